// SPDX-License-Identifier: GPL-3.0-or-later
// The frame a window manager reports, as the window state reads it, against a manager of
// the test's own on an X server of the test's own (no other manager there): it frames the
// window in a frame window of the depth it is given and reports its extents as the
// manager whose name it takes does. A manager whose extents are its frame's counts them; one
// that counts the shadow around its frame into them (Weston's) counts as one without a frame,
// or the window would shrink by the shadow (Weston 14: a 397 x 52 client from 473 x 149).
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/window_state.h"

void PrintTo(const QMargins& m, std::ostream* os) {
    *os << "left " << m.left() << ", top " << m.top() << ", right " << m.right() << ", bottom " << m.bottom();
}

namespace mivo {
namespace {

// A window manager of the least kind, on a connection of its own: it claims the screen under
// a name, answers _NET_REQUEST_FRAME_EXTENTS, and puts each window it is asked to map into a
// frame window grown by its extents, then marks it NormalState.
class ManagerStandIn {
public:
    ManagerStandIn(const std::string& name, uint8_t depth, QMargins extents)
        : depth_(depth), extents_(extents) {
        c_ = xcb_connect(nullptr, nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_change_window_attributes_checked(c_, screen_->root, XCB_CW_EVENT_MASK, &redirect));
        claimed_ = !error;
        free(error);
        check_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, check_, screen_->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (xcb_window_t on : {screen_->root, check_})
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, on, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                                32, 1, &check_);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check_, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                            uint32_t(name.size()), name.data());
        xcb_flush(c_);
    }
    ~ManagerStandIn() {
        xcb_delete_property(c_, screen_->root, Atom("_NET_SUPPORTING_WM_CHECK"));
        xcb_flush(c_);
        xcb_disconnect(c_);  // the server destroys its windows and takes back the redirect
    }
    bool Claimed() const { return claimed_; }

    // Handles what has come; called while the test waits.
    void Pump() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            switch (e->response_type & 0x7f) {
            case XCB_CLIENT_MESSAGE: {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == Atom("_NET_REQUEST_FRAME_EXTENTS")) SetExtents(m->window);
                break;
            }
            case XCB_MAP_REQUEST: Frame(reinterpret_cast<xcb_map_request_event_t*>(e)->window); break;
            case XCB_CONFIGURE_REQUEST: {
                // Sizes as asked; the place stays the manager's.
                auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
                const uint32_t size[2] = {r->width, r->height};
                if (r->value_mask & (XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT))
                    xcb_configure_window(c_, r->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                break;
            }
            }
            free(e);
        }
        xcb_flush(c_);
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    void SetExtents(xcb_window_t w) {
        const uint32_t e[4] = {uint32_t(extents_.left()), uint32_t(extents_.right()), uint32_t(extents_.top()),
                               uint32_t(extents_.bottom())};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, e);
    }
    // A visual of the depth asked for (32: one with an alpha channel).
    std::optional<xcb_visualid_t> Visual() const {
        for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d))
            if (d.data->depth == depth_ && xcb_depth_visuals_length(d.data) > 0)
                return xcb_depth_visuals(d.data)[0].visual_id;
        return std::nullopt;
    }
    void Frame(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        const std::optional<xcb_visualid_t> visual = Visual();
        if (!g || !visual) {
            free(g);
            return;
        }
        const xcb_colormap_t colormap = xcb_generate_id(c_);
        xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, *visual);
        const xcb_window_t frame = xcb_generate_id(c_);
        const uint32_t values[3] = {0, 0, colormap};  // back pixel, border pixel, colormap
        xcb_create_window(c_, depth_, frame, screen_->root, int16_t(g->x - extents_.left()),
                          int16_t(g->y - extents_.top()), uint16_t(g->width + extents_.left() + extents_.right()),
                          uint16_t(g->height + extents_.top() + extents_.bottom()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, *visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
        free(g);
        SetExtents(w);
        xcb_reparent_window(c_, w, frame, int16_t(extents_.left()), int16_t(extents_.top()));
        xcb_map_window(c_, w);
        xcb_map_window(c_, frame);
        const uint32_t state[2] = {1, XCB_NONE};  // NormalState
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("WM_STATE"), Atom("WM_STATE"), 32, 2, state);
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_window_t check_;
    bool claimed_ = false;
    uint8_t depth_;
    QMargins extents_;
};

struct ReportedFrame {
    const char* name;
    const char* manager;  // its _NET_WM_NAME
    uint8_t depth;        // of its frame window
    QMargins reported;    // its _NET_FRAME_EXTENTS (left, top, right, bottom)
    QMargins frame;       // what the window state takes for the frame
};

void PrintTo(const ReportedFrame& c, std::ostream* os) { *os << c.name; }

class ReportedFrameTest : public testing::TestWithParam<ReportedFrame> {};

TEST_P(ReportedFrameTest, IsTheFrameOnceTheManagerHasMappedTheWindow) {
    const ReportedFrame& p = GetParam();
    ManagerStandIn manager(p.manager, p.depth, p.reported);
    ASSERT_TRUE(manager.Claimed()) << "another window manager runs on this display";

    QWidget w(nullptr, Qt::Window);
    w.setGeometry(100, 100, 473, 149);
    w.winId();
    const std::unique_ptr<WindowState> state = CreateWindowState();
    bool mapped = false;
    WindowState::Events events;
    events.mapped = [&] { mapped = true; };
    state->Watch(&w, std::move(events));
    state->PrepareToMap();
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        manager.Pump();
        return mapped;
    }, 5000)) << "the window state never heard of the map";
    const std::optional<QMargins> frame = state->FrameExtents();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, p.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Managers, ReportedFrameTest,
    testing::Values(
        // A frame window without an alpha channel, and one with it whose extents are the
        // frame alone (KWin's, which draws its shadow apart).
        ReportedFrame{"OpaqueFrame", "Xfwm4", 24, QMargins(5, 29, 5, 5), QMargins(5, 29, 5, 5)},
        ReportedFrame{"FrameWithAlpha", "KWin", 32, QMargins(1, 36, 1, 1), QMargins(1, 36, 1, 1)},
        // Weston 14: 32 pixels of shadow on each side in the extents it reports.
        ReportedFrame{"ShadowInTheExtents", "Weston WM", 32, QMargins(38, 59, 38, 38), QMargins()}),
    [](const testing::TestParamInfo<ReportedFrame>& i) { return i.param.name; });

}  // namespace
}  // namespace mivo

// An X server of the test's own, where the test's manager is the only one.
int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(pipe_fds[0]);
        const std::string fd = std::to_string(pipe_fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string display;
    char ch;
    while (read(pipe_fds[0], &ch, 1) == 1 && ch != '\n') display += ch;
    close(pipe_fds[0]);
    if (display.empty()) {
        waitpid(server, nullptr, 0);
        fprintf(stderr, "Xvfb did not start (scripts/packages.txt, [test])\n");
        return 1;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return rc;
}
