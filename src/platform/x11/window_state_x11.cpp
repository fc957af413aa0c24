// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_state.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/toolkit_window_state.h"
#include "x11_connection.h"

namespace mivo {
namespace {

// WM_STATE's values (ICCCM 4.1.3.1).
enum class WmState { None, Withdrawn, Normal, Iconic, Mapping };

class X11WindowState : public WindowState, private QAbstractNativeEventFilter {
public:
    explicit X11WindowState(xcb_connection_t* c) : c_(c) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // Every atom used below, asked for at once: the answers come while the window is
        // built, and the first show does not wait for them one by one.
        for (const char* name :
             {"UTF8_STRING", "WM_HINTS", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
              "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
              "_NET_ACTIVE_WINDOW", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_NAME", "_NET_WM_STATE",
              "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY"})
            asked_.emplace(name, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name));
    }
    ~X11WindowState() override {
        if (window_) qApp->removeNativeEventFilter(this);
        if (window_ && QCoreApplication::instance()) qApp->removeEventFilter(&presses_);
        if (active_) SelectOn(active_, 0);
        if (QCoreApplication::instance())
            for (const auto& [name, cookie] : asked_) xcb_discard_reply(c_, cookie.sequence);
    }

    void Watch(QWidget* window, Events events) override {
        window_ = window;
        events_ = std::move(events);
        qApp->installNativeEventFilter(this);
        if (const xcb_window_t w = Id()) known_ = State(w);
        // Which window has the keyboard, and whether it is full screen, as the manager says.
        AddRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
        ActiveChanged();
        // The toolkit reads the mouse through XInput 2: a press on the window is heard as the
        // toolkit's event, with the server's time.
        presses_.window = window;
        presses_.pressed = [this](xcb_timestamp_t when) {
            if (kwin_) Pressed(when);
        };
        qApp->installEventFilter(&presses_);
    }

    bool Answers() const override { return true; }
    void TakeAsWithdrawn() override {
        known_ = WmState::Withdrawn;
        requested_ = answered_ = false;
    }

    std::optional<QMargins> ReadFrameExtents() const {
        const xcb_window_t w = Id();
        if (!w) return QMargins();
        // Weston's window manager counts the shadow around its frame into the extents it
        // reports (Weston 14: 38, 38, 59, 38, of which 32 on each side are shadow) and draws
        // both into one frame window with an alpha channel, so what of them is frame cannot be
        // told: its extents count as none, as in Weston 10, which set none.
        const std::vector<uint32_t> e = Cardinals(w, Atom("_NET_FRAME_EXTENTS"));
        if (e.size() >= 4 && !shadowInExtents_)  // left, right, top, bottom
            return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
        if (known_ == WmState::Normal) {
            // A manager that sets no extents: the frame window it put the window in, or
            // no frame at all when it did not reparent it.
            return FrameWindowMargins(w);
        }
        // Not mapped yet: a manager will say (or frame it once mapped); none comes without.
        return ManagerName().has_value() ? std::nullopt : std::optional<QMargins>(QMargins());
    }

    std::optional<QMargins> FrameExtents() const override {
        // What a manager leaves on a window it let go of is not the frame it will give; its
        // answer to the request of the next map is, and only once it has come: until then
        // the property still holds what the manager set before.
        if (known_ != WmState::Normal && known_ != WmState::Iconic && !(requested_ && answered_))
            return std::nullopt;
        return ReadFrameExtents();
    }

    void PrepareToMap() override {
        // New flags (the border switched) leave the toolkit without an X window until the
        // show makes one, with window types of its own; the hints below go on that window,
        // so it is made now.
        if (window_ && !window_->internalWinId()) window_->winId();
        const xcb_window_t w = Id();
        if (!w) return;
        // A manager that lets go of a window it has just framed again (marco, when the border
        // comes back while the window is being withdrawn) puts it back on the root still
        // mapped: the toolkit takes it for hidden, and its map would change nothing, so the
        // manager would never hear of it. Unmapped first, the map goes to the manager.
        if (!window_->isVisible()) {
            auto* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
            if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED && !attributes->override_redirect)
                xcb_unmap_window(c_, w);
            free(attributes);
        }
        const std::optional<std::string> manager = ManagerName();
        // KWin keeps a window out of its switcher by a state of its own, and neither iconifies
        // nor gives a minimize box to a window that takes no keyboard input; it keeps the
        // focus where it is at a map with a user time of 0.
        kwin_ = manager && *manager == "KWin";
        shadowInExtents_ = manager && *manager == "Weston WM";
        // Elsewhere no keyboard input: Qt writes the input hint from this flag at the map.
        if (QWindow* handle = window_->windowHandle())
            handle->setFlag(Qt::WindowDoesNotAcceptFocus, !kwin_);
        // Mapped in the normal state: the toolkit leaves the iconic start state of an earlier
        // iconify in WM_HINTS, and the manager would map the window iconified.
        {
            const xcb_atom_t hintsAtom = Atom("WM_HINTS");
            std::vector<uint32_t> hints = Property(w, hintsAtom, hintsAtom);
            hints.resize(std::max<size_t>(hints.size(), 9), 0);
            hints[0] |= 1u | 2u;  // InputHint, StateHint
            hints[1] = kwin_ ? 1 : 0;  // keyboard input
            hints[2] = 1;         // NormalState
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, hintsAtom, hintsAtom, 32,
                                uint32_t(hints.size()), hints.data());
        }
        // Nor the focus protocol, which managers take for a wish to be focused.
        const xcb_atom_t protocols = Atom("WM_PROTOCOLS"), takeFocus = Atom("WM_TAKE_FOCUS");
        std::vector<uint32_t> list = Atoms(w, protocols);
        const size_t before = list.size();
        std::erase(list, takeFocus);
        if (list.size() != before && !kwin_)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32,
                                uint32_t(list.size()), list.data());
        // The states go into the property of the withdrawn window; Qt keeps them when it
        // adds its own at the map.
        const xcb_atom_t netWmState = Atom("_NET_WM_STATE");
        std::vector<uint32_t> states = Atoms(w, netWmState);
        for (xcb_atom_t a : OurStates())
            if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.data());
        // Tiling managers float a utility window at the size it asks for; sway's XWayland
        // names its manager "wlroots wm".
        if (manager && (*manager == "i3" || manager->starts_with("sway") || *manager == "wlroots wm")) {
            const xcb_atom_t types[2] = {Atom("_NET_WM_WINDOW_TYPE_UTILITY"),
                                         Atom("_NET_WM_WINDOW_TYPE_NORMAL")};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_WINDOW_TYPE"),
                                XCB_ATOM_ATOM, 32, 2, types);
        }
        // The manager sets the extents it will give the window before it maps it.
        requestSequence_ = SendToRoot(w, Atom("_NET_REQUEST_FRAME_EXTENTS"), {});
        requested_ = true;
        answered_ = !manager;  // without a manager nobody answers, and there is no frame
        // From the map on the window is the manager's, before it has said so.
        if (manager) known_ = WmState::Mapping;
        xcb_flush(c_);
    }

    void HoldStates() override {
        const xcb_window_t w = Id();
        if (!w) return;
        const auto ours = OurStates();
        // _NET_WM_STATE_ADD, two states at most in one message, from a normal application.
        SendToRoot(w, Atom("_NET_WM_STATE"), {1, ours[0], 0, 1});
        SendToRoot(w, Atom("_NET_WM_STATE"), {1, ours[1], ours[2], 1});
        if (ours.size() > 3) SendToRoot(w, Atom("_NET_WM_STATE"), {1, ours[3], 0, 1});
        xcb_flush(c_);
    }

    bool StatesHeld() const override {
        const xcb_window_t w = Id();
        if (!w) return false;
        const std::vector<uint32_t> states = Atoms(w, Atom("_NET_WM_STATE"));
        for (xcb_atom_t a : OurStates())
            if (std::find(states.begin(), states.end(), a) == states.end()) return false;
        return true;
    }

    // As the last WM_STATE the window heard of says, in order with the window's other
    // events (the property itself may be ahead of them).
    // A running manager answers every unmap of a window it was given, also one it had not
    // yet taken when the unmap came; without one nothing is ever the manager's.
    bool Managed() const override {
        return (known_ != WmState::None && known_ != WmState::Withdrawn) || ManagerName().has_value();
    }

    bool CanIconify() const override {
        const xcb_window_t w = Id();
        if (!w) return true;
        // A manager that lists what it allows and leaves out the iconify does not do it.
        const std::vector<uint32_t> allowed = Atoms(w, Atom("_NET_WM_ALLOWED_ACTIONS"));
        if (allowed.empty()) return true;
        return std::find(allowed.begin(), allowed.end(), Atom("_NET_WM_ACTION_MINIMIZE")) !=
               allowed.end();
    }

    void NoteConfigureAsked(const QRect& client) override {
        // The toolkit has just sent its configure, the last request on the connection: a
        // request queued behind it has the next number. Whatever the server generates once it
        // has carried the configure out carries the configure's number or a later one (the
        // configure of a window not yet mapped, which the server carries out itself, included).
        configureAsked_ = xcb_no_operation(c_).sequence - 1;
        askedRect_ = client;
        answerOpen_ = !(heardId_ == Id() && heard_ == client);
    }
    bool ConfigureStale() const override { return int32_t(configureHeard_ - configureAsked_) < 0; }
    bool AnswerAwaited() const override { return answerOpen_; }
    bool ConfigureAnswersRequest(const QRect& client) const override {
        // Of the answer only what it said: a move the program makes itself afterwards (a
        // drag without the platform's) is heard at once, before any configure.
        return answeredSeq_ && configureHeard_ == *answeredSeq_ &&
               std::find(answer_.begin(), answer_.end(), client) != answer_.end();
    }
    Qt::Orientations MaximizedAlone() const override {
        const Qt::Orientations m = MaximizedIn();
        return m == (Qt::Vertical | Qt::Horizontal) ? Qt::Orientations() : m;
    }
    bool Maximized() const override { return MaximizedIn() != Qt::Orientations(); }

    bool ServerPixels() const override { return true; }
    std::optional<QRect> ServerGeometry() const override {
        const xcb_window_t w = Id();
        if (!w) return std::nullopt;
        if (serverId_ != w) {
            // A native window not heard of yet: where the server has it now.
            auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
            const std::optional<QPoint> at = OnRoot(w);
            if (g && at) {
                server_ = QRect(*at, QSize(g->width, g->height));
                serverId_ = w;
            }
            free(g);
            if (serverId_ != w) return std::nullopt;
        }
        return server_;
    }
    bool RequestServerGeometry(const QRect& client) override {
        const xcb_window_t w = Id();
        if (!w) return false;
        AlignSizeHints(w, client);
        Configure(w, client);
        return true;
    }

    void TakeFocus() override {
        const xcb_window_t w = Id();
        if (!w || !window_->isVisible()) return;
        if (QWindow* handle = window_->windowHandle()) handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        // A client may move the focus to its own window; managers that would refuse an
        // activation request of a window they took for input-less see it done.
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
        xcb_flush(c_);
    }

    void DropFocusInput() override {
        if (!Id() || kwin_) return;
        if (QWindow* handle = window_->windowHandle())
            handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    }

    // Override-redirect: no manager stacks, frames or focuses it.
    Qt::WindowFlags TwinFlags() const override {
        return Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
               Qt::WindowDoesNotAcceptFocus;
    }

    // The toolkit's menus grab the keyboard while open and leave the focus where it was.
    void MenuShown(bool) override {}

    void KeepAbove(QWidget* twin) override {
        twin_ = twin;
        if (!twin_) return;
        // The root's children: each window a manager maps or restacks over the twin is heard of.
        AddRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        RaiseTwin();
    }

private:
    // Adds to the events this connection hears on the root; the toolkit's own stay.
    void AddRootEvents(uint32_t mask) {
        auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr);
        const uint32_t now = a ? a->your_event_mask : 0;
        free(a);
        if ((now & mask) == mask) return;
        const uint32_t values[] = {now | mask};
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, values);
        xcb_flush(c_);
    }
    // On another program's window, which may be gone by now: its error is dropped.
    void SelectOn(xcb_window_t w, uint32_t mask) {
        const uint32_t values[] = {mask};
        xcb_discard_reply(c_, xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, values).sequence);
        xcb_flush(c_);
    }

    void RaiseTwin() {
        if (!twin_ || !twin_->internalWinId()) return;
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, xcb_window_t(twin_->internalWinId()), XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(c_);
    }

    // Whether `w` is a window of this program (its dialogs, the twin, the main window).
    static bool Ours(xcb_window_t w) {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->handle() && xcb_window_t(window->winId()) == w) return true;
        return false;
    }

    // The manager named another active window: its state and place are listened to.
    void ActiveChanged(xcb_timestamp_t when = XCB_CURRENT_TIME) {
        const std::vector<uint32_t> a = Property(root_, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        const xcb_window_t now = a.empty() ? 0 : a[0];
        if (now != active_) {
            // A foreign window: its events are ours to ask for and to drop again.
            const xcb_window_t before = active_;
            if (before && !Ours(before)) SelectOn(before, 0);
            active_ = now;
            if (active_ && !Ours(active_))
                SelectOn(active_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            activeFrom_ = before && !Ours(before) ? before : 0;
            activeSince_ = when;
            // Activated for a click on it that was heard first.
            if (now && now == Id() && press_ && when != XCB_CURRENT_TIME && when - press_ < 1000) GiveKeyboardBack();
        }
        TellFullScreen();
    }

    // KWin gives a window that takes keyboard input the keyboard at a click on it; a click on
    // the name must leave it with the program that had it (a slide show, a clicker's
    // program). A click on the frame's title bar is the manager's own and still gives it.
    void Pressed(xcb_timestamp_t when) {
        press_ = when;
        // Activated already by this press: the manager answers the press before passing it on.
        if (active_ && active_ == Id() && activeSince_ != XCB_CURRENT_TIME && activeSince_ - when < 1000)
            GiveKeyboardBack();
    }
    void GiveKeyboardBack() {
        const xcb_window_t to = activeFrom_;
        press_ = 0;
        if (!to) return;
        activeFrom_ = 0;
        // As a pager asks it, which KWin does not weigh against its focus-stealing rules.
        SendToRoot(to, Atom("_NET_ACTIVE_WINDOW"), {2u, uint32_t(XCB_CURRENT_TIME), 0u});
        xcb_flush(c_);
    }

    bool ActiveFullScreen() const {
        if (!active_) {
            // Under XWayland no X window is active while a Wayland window has the keyboard,
            // and whether that one is full screen is not told to X clients.
            return wayland_;
        }
        if (Ours(active_)) return false;
        const std::vector<uint32_t> states = Atoms(active_, Atom("_NET_WM_STATE"));
        if (std::find(states.begin(), states.end(), Atom("_NET_WM_STATE_FULLSCREEN")) != states.end()) return true;
        // A window that covers a whole screen without saying so (sized to it, undecorated).
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, active_), nullptr);
        auto* at = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, active_, root_, 0, 0), nullptr);
        bool covers = false;
        if (g && at) {
            const QRect r(at->dst_x, at->dst_y, g->width, g->height);
            for (QScreen* s : QGuiApplication::screens()) {
                const qreal ratio = s->devicePixelRatio();
                const QRect screen(s->geometry().topLeft() * ratio, s->geometry().size() * ratio);
                covers = covers || r.contains(screen);
            }
        }
        free(g);
        free(at);
        return covers;
    }

    void TellFullScreen() {
        const bool now = ActiveFullScreen();
        if (now == fullScreen_) return;
        fullScreen_ = now;
        // Out of the event filter: the twin is shown or hidden from the event loop.
        QMetaObject::invokeMethod(window_, [this, now] {
            if (events_.fullScreenFocused) events_.fullScreenFocused(now);
        }, Qt::QueuedConnection);
    }

    // An event on the root's children or on the active window; true when it is one.
    bool Others(const xcb_generic_event_t* event) {
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_PROPERTY_NOTIFY) {
            auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window == root_ && e->atom == Atom("_NET_ACTIVE_WINDOW")) {
                ActiveChanged(e->time);
                return true;
            }
            if (active_ && e->window == active_ && e->window != Id() && e->atom == Atom("_NET_WM_STATE")) {
                TellFullScreen();
                return true;
            }
            return false;
        }
        if (kind == XCB_CONFIGURE_NOTIFY) {
            auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (e->event == root_) {
                // A window the manager put over the twin (not another program's menu) is
                // answered once, with one raise.
                if (twin_ && !e->override_redirect && e->window != xcb_window_t(twin_->internalWinId())) RaiseTwin();
                return true;
            }
            if (active_ && e->event == active_ && e->window != Id()) {
                TellFullScreen();
                return true;
            }
            return false;
        }
        if (kind == XCB_MAP_NOTIFY) {
            auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (e->event != root_) return false;
            if (twin_ && !e->override_redirect) RaiseTwin();
            return true;
        }
        return false;
    }

    // The directions _NET_WM_STATE lists the window maximized in.
    Qt::Orientations MaximizedIn() const {
        const xcb_window_t w = Id();
        if (!w) return {};
        const std::vector<uint32_t> states = Atoms(w, Atom("_NET_WM_STATE"));
        auto has = [&](const char* name) { return std::find(states.begin(), states.end(), Atom(name)) != states.end(); };
        Qt::Orientations m;
        if (has("_NET_WM_STATE_MAXIMIZED_VERT")) m |= Qt::Vertical;
        if (has("_NET_WM_STATE_MAXIMIZED_HORZ")) m |= Qt::Horizontal;
        return m;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !window_) return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The toolkit goes on with these too (it drops those of windows that are not its own).
        if (Others(event)) return false;
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_CONFIGURE_NOTIFY) {
            // Heard before the toolkit handles it: the configure a resize or move event
            // comes from.
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (window_->internalWinId() && e->window == Id()) {
                configureHeard_ = event->full_sequence;
                // The first one made after the program's request is the manager's answer;
                // the server gives the others of the same answer the same number.
                if (answerOpen_ && !ConfigureStale()) {
                    answerOpen_ = false;
                    answeredSeq_ = configureHeard_;
                    answer_.clear();
                }
                // Where the configure puts the window on the root: a real one gives the place
                // in the frame, a synthetic one the place on the root.
                QPoint at(e->x, e->y);
                if (!(event->response_type & 0x80)) {
                    if (const std::optional<QPoint> root = OnRoot(e->window)) at = *root;
                }
                server_ = heard_ = QRect(at, QSize(e->width, e->height));
                serverId_ = heardId_ = e->window;
                // Carried out by a configure that crossed the request: nothing answers it.
                if (answerOpen_ && ConfigureStale() && heard_ == askedRect_) answerOpen_ = false;
                if (answeredSeq_ && configureHeard_ == *answeredSeq_) answer_.push_back(server_);
                if (beforeSteps_) {
                    // Sized to the toolkit's steps (at 200 % an odd size made even): asked back
                    // to the size it had, and this configure, older than that request, is no
                    // one's move.
                    const QRect before = *beforeSteps_;
                    beforeSteps_.reset();
                    if (server_.size() != before.size()) {
                        Configure(e->window, before);
                        NoteConfigureAsked(before);
                    }
                }
                // A manager that answers a map with the extents and then moves the window into
                // its new frame (KWin, taking the window back with the border) has the window
                // hear of the frame first: the move is its doing, not the user's. Other changes
                // of the extents wait until the toolkit has heard the rest (a maximize).
                if (framePending_ && answerPending_) TellFrame();
            }
            return false;
        }
        if (kind != XCB_PROPERTY_NOTIFY) return false;
        auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (!window_->internalWinId() || e->window != Id()) return false;

        if (e->atom == Atom("WM_STATE")) {
            // After Qt has seen the event too, so that the window's state is current.
            const WmState s = e->state == XCB_PROPERTY_DELETE ? WmState::Withdrawn : State(e->window);
            QMetaObject::invokeMethod(window_, [this, s] { Tell(s); }, Qt::QueuedConnection);
        } else if (e->atom == XCB_ATOM_WM_NORMAL_HINTS && e->state == XCB_PROPERTY_NEW_VALUE) {
            // The toolkit wrote its size hints again (at a show, or for a screen of another
            // scale): they are made to agree again. A manager that sizes the window to its
            // steps first tells it with the next configure, which is then answered below.
            if (serverId_ == e->window && AlignSizeHints(e->window, server_)) beforeSteps_ = server_;
        } else if (e->atom == Atom("_NET_FRAME_EXTENTS")) {
            // The answer to the request is a change the server made after it had the request;
            // one made before it, still on its way, is the frame of an earlier map.
            if (requested_ && !answered_ && int32_t(event->full_sequence - requestSequence_) >= 0)
                answered_ = answerPending_ = true;
            framePending_ = true;
            QMetaObject::invokeMethod(window_, [this] {
                if (framePending_) TellFrame();
            }, Qt::QueuedConnection);
        }
        return false;
    }

    void TellFrame() {
        framePending_ = answerPending_ = false;
        if (events_.frameChanged) events_.frameChanged();
    }

    void Tell(WmState s) {
        known_ = s;
        if (s == WmState::Withdrawn || s == WmState::None) requested_ = answered_ = false;
        const std::function<void()>* f = nullptr;
        switch (s) {
        case WmState::Normal: f = &events_.mapped; break;
        case WmState::Iconic: f = &events_.iconified; break;
        case WmState::Withdrawn:
        case WmState::None: f = &events_.withdrawn; break;
        case WmState::Mapping: break;
        }
        if (f && *f) (*f)();
    }

    void Configure(xcb_window_t w, const QRect& client) {
        const uint32_t values[4] = {uint32_t(client.x()), uint32_t(client.y()), uint32_t(std::max(1, client.width())),
                                    uint32_t(std::max(1, client.height()))};
        xcb_configure_window(c_, w,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(c_);
        server_ = client;
        serverId_ = w;
    }

    // The toolkit's size hints, made to agree with the exact rectangle asked of the server:
    // the toolkit asks the manager to size a scaled window in steps of its scale (at 200 % only
    // even sizes, so that the size is whole in its own pixels), which are taken off, as is the
    // unset base size it sends scaled, as a negative one (Fluxbox takes that for a huge size);
    // and the place and size they name, the toolkit's rounded ones, become the exact ones.
    // Whatever else they say stays. Whether there were steps to take off.
    bool AlignSizeHints(xcb_window_t w, const QRect& client) {
        std::vector<uint32_t> hints = Property(w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
        if (hints.size() < 18) return false;
        constexpr uint32_t kPosition = 1u | 4u, kSize = 2u | 8u, kResizeSteps = 1u << 6, kBaseSize = 1u << 8;
        const bool steps = (hints[0] & kResizeSteps) && (hints[9] > 1 || hints[10] > 1);
        const bool negativeBase = (hints[0] & kBaseSize) && (int32_t(hints[15]) < 0 || int32_t(hints[16]) < 0);
        const std::vector<uint32_t> before = hints;
        if (steps || negativeBase) hints[0] &= ~(kResizeSteps | kBaseSize);
        if (hints[0] & kPosition) {
            hints[1] = uint32_t(client.x());
            hints[2] = uint32_t(client.y());
        }
        if (hints[0] & kSize) {
            hints[3] = uint32_t(client.width());
            hints[4] = uint32_t(client.height());
        }
        if (hints != before)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                                uint32_t(hints.size()), hints.data());
        return steps;
    }

    // Where the window's top left is on the root now.
    std::optional<QPoint> OnRoot(xcb_window_t w) const {
        auto* r = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
        std::optional<QPoint> at;
        if (r) at = QPoint(r->dst_x, r->dst_y);
        free(r);
        return at;
    }

    xcb_window_t Id() const {
        return window_ && window_->internalWinId() ? static_cast<xcb_window_t>(window_->internalWinId()) : 0;
    }

    xcb_atom_t Atom(const char* name) const {
        auto it = atoms_.find(name);
        if (it != atoms_.end()) return it->second;
        xcb_intern_atom_cookie_t cookie;
        if (auto a = asked_.find(name); a != asked_.end()) {
            cookie = a->second;
            asked_.erase(a);
        } else {
            cookie = xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name);
        }
        auto* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        atoms_.emplace(name, atom);
        return atom;
    }

    std::vector<xcb_atom_t> OurStates() const {
        std::vector<xcb_atom_t> states{Atom("_NET_WM_STATE_ABOVE"), Atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                       Atom("_NET_WM_STATE_SKIP_PAGER")};
        if (kwin_) states.push_back(Atom("_KDE_NET_WM_STATE_SKIP_SWITCHER"));
        return states;
    }

    std::vector<uint32_t> Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const {
        std::vector<uint32_t> values;
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1024), nullptr);
        if (reply && reply->type == type && reply->format == 32) {
            auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }
    std::vector<uint32_t> Atoms(xcb_window_t w, xcb_atom_t property) const {
        return Property(w, property, XCB_ATOM_ATOM);
    }
    std::vector<uint32_t> Cardinals(xcb_window_t w, xcb_atom_t property) const {
        return Property(w, property, XCB_ATOM_CARDINAL);
    }

    WmState State(xcb_window_t w) const {
        const xcb_atom_t wmState = Atom("WM_STATE");
        const std::vector<uint32_t> v = Property(w, wmState, wmState);
        if (v.empty()) return WmState::None;
        switch (v[0]) {
        case 1: return WmState::Normal;
        case 3: return WmState::Iconic;
        default: return WmState::Withdrawn;
        }
    }

    // The name of the running EWMH manager, or none when no manager says it runs.
    std::optional<std::string> ManagerName() const {
        const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
        const std::vector<uint32_t> a = Property(root_, check, XCB_ATOM_WINDOW);
        if (a.empty()) return std::nullopt;
        const std::vector<uint32_t> b = Property(a[0], check, XCB_ATOM_WINDOW);
        if (b.empty() || b[0] != a[0]) return std::nullopt;  // a stale mark of a manager gone
        std::string name;
        const xcb_atom_t utf8 = Atom("UTF8_STRING");
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, a[0], Atom("_NET_WM_NAME"), utf8, 0, 64), nullptr);
        if (reply && reply->type == utf8 && reply->format == 8)
            name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        size_t(xcb_get_property_value_length(reply)));
        free(reply);
        return name;
    }

    // The frame window's edges around the client, as the server has them now.
    QMargins FrameWindowMargins(xcb_window_t w) const {
        xcb_window_t top = w;
        for (;;) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, top), nullptr);
            if (!tree) return {};
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root_ || parent == XCB_NONE) break;
            top = parent;
        }
        if (top == w) return {};
        auto* frame = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, top), nullptr);
        auto* client = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        auto* at = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
        QMargins m;
        // A frame window with an alpha channel draws an invisible shadow around the frame,
        // which the window's edges cannot tell apart from it: no frame is counted then.
        if (frame && frame->depth == 32) {
            free(frame);
            free(client);
            free(at);
            return {};
        }
        if (frame && client && at) {
            const int fx = frame->x + frame->border_width, fy = frame->y + frame->border_width;
            m = QMargins(at->dst_x - fx, at->dst_y - fy, fx + frame->width - (at->dst_x + client->width),
                         fy + frame->height - (at->dst_y + client->height));
            // A frame window smaller than the client (not sized yet) is no frame.
            if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) m = QMargins();
        }
        free(frame);
        free(client);
        free(at);
        return m;
    }

    // Returns the request's sequence number.
    uint32_t SendToRoot(xcb_window_t w, xcb_atom_t type, std::initializer_list<uint32_t> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = type;
        int i = 0;
        for (uint32_t d : data) event.data.data32[i++] = d;
        return xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event)).sequence;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    QWidget* window_ = nullptr;
    QWidget* twin_ = nullptr;       // kept above while shown
    xcb_window_t active_ = 0;       // the manager's active window
    xcb_window_t activeFrom_ = 0;   // another program's window active before it
    // The presses of the mouse button on the window, from the toolkit's events.
    struct PressWatch : QObject {
        QWidget* window = nullptr;
        std::function<void(xcb_timestamp_t)> pressed;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress && window && o == window->windowHandle())
                pressed(xcb_timestamp_t(static_cast<QMouseEvent*>(e)->timestamp()));
            return false;
        }
    } presses_;
    xcb_timestamp_t activeSince_ = XCB_CURRENT_TIME;  // when it became active (server time)
    xcb_timestamp_t press_ = 0;     // a press of the mouse on the window, not yet answered
    bool fullScreen_ = false;       // and it is another program's, full screen
    // In a Wayland session, through XWayland.
    const bool wayland_ = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                          qgetenv("XDG_SESSION_TYPE") == "wayland";
    Events events_;
    WmState known_ = WmState::None;
    bool kwin_ = false;
    bool shadowInExtents_ = false;  // the manager's extents take in its frame's shadow
    bool requested_ = false;  // the frame of the next map asked for
    bool answered_ = false;   // and the manager's answer heard
    bool framePending_ = false;  // a change of the extents the window has not heard of yet
    bool answerPending_ = false;  // and it is the manager's answer to the request of a map
    uint32_t requestSequence_ = 0;
    uint32_t configureAsked_ = 0, configureHeard_ = 0;
    bool answerOpen_ = false;  // a request of a place or size the manager has not answered
    std::optional<uint32_t> answeredSeq_;  // the number of the configures of its answer
    std::vector<QRect> answer_;             // and the client rectangles they gave
    QRect askedRect_;  // the client rectangle last asked for
    QRect heard_;      // and the one the server last told, of the window heardId_
    xcb_window_t heardId_ = 0;
    // The client rectangle when the toolkit last wrote its size steps, until the next configure.
    std::optional<QRect> beforeSteps_;
    // The client rectangle on the root as last heard or asked, and the window it is of.
    mutable QRect server_;
    mutable xcb_window_t serverId_ = 0;
    mutable std::map<std::string, xcb_atom_t> atoms_;
    mutable std::map<std::string, xcb_intern_atom_cookie_t> asked_;  // answers not yet read
};

}  // namespace

std::unique_ptr<WindowState> CreateWindowState() {
    if (xcb_connection_t* c = X11Connection()) return std::make_unique<X11WindowState>(c);
    return std::make_unique<ToolkitWindowState>();
}

}  // namespace mivo
