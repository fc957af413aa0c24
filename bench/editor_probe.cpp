// SPDX-License-Identifier: GPL-3.0-or-later
// The name-list editor as a user waits for it, measured from outside the program.
//
//   editor_probe open MAIN_TITLE DIALOG_TITLE ENTRY_Y TIMEOUT_MS
//       Right-clicks the window titled MAIN_TITLE (XTest), waits for its pop-up menu to be
//       mapped and drawn, and clicks the menu entry ENTRY_Y pixels below the menu's top edge.
//       Prints "map_ms" and "paint_ms": from the click to the map and to the first damage of
//       the window titled DIALOG_TITLE. The dialog stays open.
//   editor_probe rename DIALOG_TITLE INPUT_TITLE FOLDER TIMEOUT_MS
//       Clicks "修改班级名称" of the open dialog, waits for the input box titled INPUT_TITLE to
//       be drawn and presses Return in it (OK, the name unchanged). Prints "written_ms" (the
//       replacement of FOLDER/set.ini that holds the name and datanameone) and "repaint_ms"
//       (the dialog's first damage after that: the class box and the memo loaded again).
//   editor_probe save DIALOG_TITLE FOLDER TIMEOUT_MS
//       Clicks "保存" of the open dialog. Prints "first_write_ms" and "saved_ms" (the first and
//       the second replacement of FOLDER/set.ini: the class list, then datanameone) and
//       "closed_ms" (the dialog unmapped).
//   editor_probe close DIALOG_TITLE TIMEOUT_MS
//       Asks the dialog to close, as its close box does, and waits until it is unmapped.
//   editor_probe floor FILE
//       The least a durable save of FILE costs: its bytes read, written to a new file beside
//       it, flushed, renamed over it, the folder flushed. Prints "floor_ms".
//   editor_probe make-ini CLASSES NAMES OUT
//       Writes a set.ini with CLASSES classes of NAMES names each (three-character names, the
//       current class the last one) after the installed file's [set] keys.
//
// Controls are found by their place in the dialog's client area, which the program fixes.
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "editor_probe: %s\n", what.c_str());
    std::exit(1);
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> Own(T* p) {
    return Reply<T>(p, &std::free);
}

// The dialog's controls, in its client area: the centre of each button.
constexpr int kRenameX = 240 + 52, kRenameY = 9 + 12;
constexpr int kSaveX = 136 + 37, kSaveY = 509 + 12;

class Display {
public:
    Display() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) Fail("cannot connect to the X display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(conn_, &xcb_damage_id);
        if (!damage || !damage->present) Fail("the X server has no DAMAGE extension");
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            conn_, xcb_damage_query_version(conn_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        syms_ = xcb_key_symbols_alloc(conn_);
        // New top-levels and their maps.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    ~Display() {
        xcb_key_symbols_free(syms_);
        xcb_disconnect(conn_);
    }

    xcb_connection_t* Conn() const { return conn_; }
    xcb_window_t Root() const { return root_; }
    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    xcb_atom_t Atom(const char* name) {
        auto r = Own(xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::strlen(name), name), nullptr));
        return r ? r->atom : XCB_NONE;
    }

    std::string Property(xcb_window_t w, xcb_atom_t property) {
        auto r = Own(xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
        if (!r || r->format != 8) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           xcb_get_property_value_length(r.get()));
    }

    bool Titled(xcb_window_t w, const std::string& title) {
        static const xcb_atom_t netName = Atom("_NET_WM_NAME");
        return Property(w, netName) == title || Property(w, XCB_ATOM_WM_NAME) == title;
    }

    // A viewable client window with that title, anywhere in the tree.
    xcb_window_t Find(const std::string& title, xcb_window_t below = XCB_NONE) {
        if (below == XCB_NONE) below = root_;
        auto tree = Own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, below), nullptr));
        if (!tree) return XCB_NONE;
        xcb_window_t* kids = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (Titled(kids[i], title) && Viewable(kids[i])) return kids[i];
            if (xcb_window_t found = Find(title, kids[i])) return found;
        }
        return XCB_NONE;
    }

    bool Viewable(xcb_window_t w) {
        auto a = Own(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The root position of a point of a window's client area.
    std::pair<int, int> OnRoot(xcb_window_t w, int x, int y) {
        auto r = Own(xcb_translate_coordinates_reply(
            conn_, xcb_translate_coordinates(conn_, w, root_, int16_t(x), int16_t(y)), nullptr));
        if (!r) Fail("window gone");
        return {r->dst_x, r->dst_y};
    }

    xcb_damage_damage_t Follow(xcb_window_t w) {
        const xcb_damage_damage_t d = xcb_generate_id(conn_);
        xcb_damage_create(conn_, d, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        return d;
    }
    bool IsDamage(const xcb_generic_event_t* e) const { return (e->response_type & 0x7F) == damageEvent_; }
    xcb_drawable_t Damaged(const xcb_generic_event_t* e) const {
        return reinterpret_cast<const xcb_damage_notify_event_t*>(e)->drawable;
    }

    void Watch(xcb_window_t w) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, w, XCB_CW_EVENT_MASK, &mask);
    }

    void Move(int x, int y) {
        xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x), int16_t(y), 0);
        xcb_flush(conn_);
    }
    void Click(int button) {
        xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn_);
    }
    void Key(uint32_t keysym) {
        auto codes = Own(xcb_key_symbols_get_keycode(syms_, keysym));
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL) Fail("no keycode");
        xcb_test_fake_input(conn_, XCB_KEY_PRESS, codes.get()[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn_, XCB_KEY_RELEASE, codes.get()[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn_);
    }

    void CloseRequest(xcb_window_t w) {
        xcb_client_message_event_t msg{};
        msg.response_type = XCB_CLIENT_MESSAGE;
        msg.format = 32;
        msg.window = w;
        msg.type = Atom("WM_PROTOCOLS");
        msg.data.data32[0] = Atom("WM_DELETE_WINDOW");
        msg.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(conn_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&msg));
        xcb_flush(conn_);
    }

    // The next event, or nullptr once `untilMs` has passed. Also wakes for `otherFd`.
    Reply<xcb_generic_event_t> Next(double untilMs, int otherFd = -1, bool* otherReady = nullptr) {
        for (;;) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) return Own(e);
            if (xcb_connection_has_error(conn_)) Fail("the X connection broke");
            const double left = untilMs - NowMs();
            if (left <= 0) return Own<xcb_generic_event_t>(nullptr);
            pollfd pfd[2] = {{xcb_get_file_descriptor(conn_), POLLIN, 0}, {otherFd, POLLIN, 0}};
            ::poll(pfd, otherFd >= 0 ? 2 : 1, static_cast<int>(std::ceil(left)));
            if (otherFd >= 0 && (pfd[1].revents & POLLIN) && otherReady) {
                *otherReady = true;
                return Own<xcb_generic_event_t>(nullptr);
            }
        }
    }

    void Drain() {
        xcb_flush(conn_);
        Sync();
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) std::free(e);
    }

private:
    xcb_connection_t* conn_;
    xcb_window_t root_;
    uint8_t damageEvent_;
    xcb_key_symbols_t* syms_;
};

// Waits for a new top-level titled `title` (or, with an empty title, any override-redirect
// one: a pop-up menu) to be mapped and first drawn; times from `since`.
struct Shown {
    xcb_window_t window = XCB_NONE;
    double mapMs = NAN, paintMs = NAN;
};
Shown WaitShown(Display& x, const std::string& title, double since, double timeoutMs) {
    Shown shown;
    std::set<xcb_window_t> followed;
    const double deadline = NowMs() + timeoutMs;
    auto matches = [&](xcb_window_t w) {
        if (title.empty()) {
            auto a = Own(xcb_get_window_attributes_reply(x.Conn(), xcb_get_window_attributes(x.Conn(), w), nullptr));
            return a && a->override_redirect;
        }
        return x.Titled(w, title);
    };
    while (auto e = x.Next(deadline)) {
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e.get());
            if (c->parent == x.Root() && followed.insert(c->window).second) {
                x.Follow(c->window);
                x.Watch(c->window);
                xcb_flush(x.Conn());
            }
        } else if (type == XCB_MAP_NOTIFY) {
            auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e.get());
            if (std::isnan(shown.mapMs) && matches(m->window)) {
                shown.mapMs = NowMs() - since;
                shown.window = m->window;
                if (!followed.count(m->window)) {  // made before we watched: follow it now
                    followed.insert(m->window);
                    x.Follow(m->window);
                    xcb_flush(x.Conn());
                }
            }
        } else if (x.IsDamage(e.get())) {
            const xcb_window_t w = x.Damaged(e.get());
            if (!std::isnan(shown.mapMs) && w == shown.window) {
                shown.paintMs = NowMs() - since;
                return shown;
            }
        }
    }
    Fail("\"" + title + "\" was not shown in time");
}

// Replacements of FOLDER/set.ini: a rename onto its name.
class Renames {
public:
    explicit Renames(const std::string& folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) Fail("inotify on " + folder);
    }
    ~Renames() { ::close(fd_); }
    int Fd() const { return fd_; }
    // How many renames onto set.ini are waiting.
    int Take() {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                auto* ev = reinterpret_cast<inotify_event*>(buffer + at);
                if (ev->len && std::strcmp(ev->name, "set.ini") == 0) ++count;
                at += ssize_t(sizeof(inotify_event) + ev->len);
            }
        }
    }

private:
    int fd_ = -1;
};

xcb_window_t Dialog(Display& x, const std::string& title) {
    const xcb_window_t w = x.Find(title);
    if (!w) Fail("no window \"" + title + "\"");
    return w;
}

int Open(const std::string& mainTitle, const std::string& dialogTitle, int entryY, double timeoutMs) {
    Display x;
    const xcb_window_t main = Dialog(x, mainTitle);
    const auto [mx, my] = x.OnRoot(main, 40, 40);
    x.Move(mx, my);
    x.Drain();
    x.Click(3);
    const Shown menu = WaitShown(x, "", NowMs(), timeoutMs);
    auto geometry = Own(xcb_get_geometry_reply(x.Conn(), xcb_get_geometry(x.Conn(), menu.window), nullptr));
    if (!geometry) Fail("menu gone");
    // On the entry; let the highlight be drawn before the click.
    x.Move(geometry->x + geometry->width / 2, geometry->y + entryY);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    x.Drain();
    const double clicked = NowMs();
    x.Click(1);
    const Shown dialog = WaitShown(x, dialogTitle, clicked, timeoutMs);
    std::printf("map_ms %.3f\npaint_ms %.3f\n", dialog.mapMs, dialog.paintMs);
    return 0;
}

// Waits for `count` replacements of set.ini and then, if `repaintOf` is set, its next damage.
void WaitWritten(Display& x, Renames& renames, int count, double since, double timeoutMs, xcb_window_t repaintOf,
                 xcb_damage_damage_t damage, double* firstMs, double* writtenMs, double* repaintMs) {
    const double deadline = NowMs() + timeoutMs;
    int seen = 0;
    for (;;) {
        bool ready = false;
        auto e = x.Next(deadline, renames.Fd(), &ready);
        if (ready) {
            const int n = renames.Take();
            const double at = NowMs() - since;
            if (n && seen == 0 && firstMs) *firstMs = at;
            seen += n;
            if (seen >= count) {
                *writtenMs = at;
                if (!repaintOf) return;
            }
            continue;
        }
        if (!e) Fail("set.ini was not replaced in time");
        if (repaintOf && seen >= count && x.IsDamage(e.get()) &&
            reinterpret_cast<xcb_damage_notify_event_t*>(e.get())->damage == damage) {
            *repaintMs = NowMs() - since;
            return;
        }
    }
}

int Rename(const std::string& dialogTitle, const std::string& inputTitle, const std::string& folder,
           double timeoutMs) {
    Display x;
    const xcb_window_t dialog = Dialog(x, dialogTitle);
    Renames renames(folder);
    const auto [bx, by] = x.OnRoot(dialog, kRenameX, kRenameY);
    x.Move(bx, by);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.Drain();
    x.Click(1);
    WaitShown(x, inputTitle, NowMs(), timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const xcb_damage_damage_t damage = x.Follow(dialog);
    x.Drain();
    renames.Take();
    const double pressed = NowMs();
    x.Key(0xFF0D);  // Return
    double written = NAN, repaint = NAN;
    WaitWritten(x, renames, 1, pressed, timeoutMs, dialog, damage, nullptr, &written, &repaint);
    std::printf("written_ms %.3f\nrepaint_ms %.3f\n", written, repaint);
    return 0;
}

int Save(const std::string& dialogTitle, const std::string& folder, double timeoutMs) {
    Display x;
    const xcb_window_t dialog = Dialog(x, dialogTitle);
    x.Watch(dialog);
    Renames renames(folder);
    const auto [bx, by] = x.OnRoot(dialog, kSaveX, kSaveY);
    x.Move(bx, by);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.Drain();
    renames.Take();
    const double clicked = NowMs();
    x.Click(1);
    double first = NAN, saved = NAN;
    WaitWritten(x, renames, 2, clicked, timeoutMs, XCB_NONE, 0, &first, &saved, nullptr);
    double closed = NAN;
    const double deadline = NowMs() + timeoutMs;
    while (auto e = x.Next(deadline))
        if ((e->response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
            reinterpret_cast<xcb_unmap_notify_event_t*>(e.get())->window == dialog) {
            closed = NowMs() - clicked;
            break;
        }
    std::printf("first_write_ms %.3f\nsaved_ms %.3f\nclosed_ms %.3f\n", first, saved, closed);
    return 0;
}

int Close(const std::string& dialogTitle, double timeoutMs) {
    Display x;
    const xcb_window_t dialog = Dialog(x, dialogTitle);
    x.Watch(dialog);
    x.Drain();
    x.CloseRequest(dialog);
    const double deadline = NowMs() + timeoutMs;
    while (auto e = x.Next(deadline))
        if ((e->response_type & 0x7F) == XCB_UNMAP_NOTIFY) return 0;
    Fail("the dialog did not close");
}

int Floor(const std::string& path) {
    const double start = NowMs();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string temp = path + ".floor";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        Fail("floor write failed");
    const std::string folder = path.substr(0, path.find_last_of('/') + 1) + ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    std::printf("floor_ms %.3f\n", NowMs() - start);
    return 0;
}

std::string Name(uint32_t i) {
    static const char* const kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴",
                                          "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "高", "罗"};
    static const char* const kGiven[] = {"子", "涵", "若", "曦", "心", "悦", "晓", "彤", "文", "博",
                                         "语", "晨", "思", "雨", "萱", "忆", "南", "远", "铭", "泽"};
    return std::string(kFamily[i % 20]) + kGiven[(i / 20) % 20] + kGiven[(i / 400) % 20];
}

int MakeIni(uint32_t classes, uint32_t names, const std::string& out) {
    std::string text = "[set]\ndatanamegs=" + std::to_string(classes) + "\ndatanameone=" +
                       std::to_string(classes - 1) +
                       "\nformwidth=473\nformheight=149\nformleft=0\nformtop=0\nlabelfontsize=60\n"
                       "labelfontname=宋体\nlabelfontcolor=clLime\nbackcolor=clBlack\n"
                       "BorderStyleNone=0\nFormTransparent=0\ncantts=0\nmintime=5\n[dataname]\n";
    for (uint32_t c = 0; c < classes; ++c) text += std::to_string(c) + "=班级" + std::to_string(c) + "\n";
    text += "[data]\n";
    for (uint32_t c = 0; c < classes; ++c) {
        text += std::to_string(c) + "=";
        for (uint32_t i = 0; i < names; ++i) text += "|" + Name(c * names + i);
        text += "\n";
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) Fail("cannot write " + out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "open" && argc == 6) return Open(argv[2], argv[3], std::atoi(argv[4]), std::atof(argv[5]));
    if (command == "rename" && argc == 6) return Rename(argv[2], argv[3], argv[4], std::atof(argv[5]));
    if (command == "save" && argc == 5) return Save(argv[2], argv[3], std::atof(argv[4]));
    if (command == "close" && argc == 4) return Close(argv[2], std::atof(argv[3]));
    if (command == "floor" && argc == 3) return Floor(argv[2]);
    if (command == "make-ini" && argc == 5)
        return MakeIni(uint32_t(std::atol(argv[2])), uint32_t(std::atol(argv[3])), argv[4]);
    std::fprintf(stderr,
                 "usage: editor_probe open MAIN_TITLE DIALOG_TITLE ENTRY_Y TIMEOUT_MS\n"
                 "       editor_probe rename DIALOG_TITLE INPUT_TITLE FOLDER TIMEOUT_MS\n"
                 "       editor_probe save DIALOG_TITLE FOLDER TIMEOUT_MS\n"
                 "       editor_probe close DIALOG_TITLE TIMEOUT_MS\n"
                 "       editor_probe floor FILE\n"
                 "       editor_probe make-ini CLASSES NAMES OUT\n");
    return 2;
}
