#include "window_effects.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace mivo {
namespace {

xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

std::vector<xcb_atom_t> States(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmState) {
    std::vector<xcb_atom_t> atoms;
    auto cookie = xcb_get_property(c, 0, w, netWmState, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return atoms;
}

bool Contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t a) {
    for (xcb_atom_t x : atoms)
        if (x == a) return true;
    return false;
}

}  // namespace

void SetSkipTaskbar(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = Atom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (!window->isVisible()) {
        std::vector<xcb_atom_t> atoms = States(c, w, state);
        if (!Contains(atoms, skipTaskbar)) atoms.push_back(skipTaskbar);
        if (!Contains(atoms, skipPager)) atoms.push_back(skipPager);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
    } else {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = state;
        event.data.data32[0] = 1;  // _NET_WM_STATE_ADD
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1;  // from a normal application
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

void WaitUntilWithdrawn(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t wmState = Atom(c, "WM_STATE");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 250) {
        bool managed = false;
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
            managed = tree->parent != tree->root;  // still inside the window manager's frame
            free(tree);
        }
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 2), nullptr);
        if (reply && reply->type == wmState && xcb_get_property_value_length(reply) >= 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(reply)) != 0)
            managed = true;  // WM_STATE still Normal or Iconic
        free(reply);
        if (!managed) return;
        QThread::usleep(1000);
    }
}

bool HasSkipTaskbar(QWidget* window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    const auto w = static_cast<xcb_window_t>(window->winId());
    const std::vector<xcb_atom_t> atoms = States(c, w, Atom(c, "_NET_WM_STATE"));
    return Contains(atoms, Atom(c, "_NET_WM_STATE_SKIP_TASKBAR")) &&
           Contains(atoms, Atom(c, "_NET_WM_STATE_SKIP_PAGER"));
}

bool SetColorKey(QWidget*, bool, const QColor&) { return false; }

}  // namespace mivo
