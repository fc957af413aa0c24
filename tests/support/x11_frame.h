#pragma once
// Where the X server really has a window's frame: the child of the root window that holds
// it, as the window manager placed it.
#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>

namespace mivo::test {

inline QRect X11FrameRect(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {};
    xcb_connection_t* c = x11->connection();
    xcb_window_t win = static_cast<xcb_window_t>(w->winId());
    for (;;) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr);
        if (!tree) return {};
        const xcb_window_t parent = tree->parent, root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_NONE) break;
        win = parent;
    }
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr);
    if (!g) return {};
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(g);
    return r;
}

}  // namespace mivo::test
