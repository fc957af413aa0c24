// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the X server really has a window's frame: the child of the root window that holds
// it, as the window manager placed it.
#include <QGuiApplication>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <optional>

#include <cstdlib>

namespace mivo::test {

// The child of the root window that holds the window: its frame, or the window itself.
inline xcb_window_t X11TopWindow(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return XCB_NONE;
    xcb_connection_t* c = x11->connection();
    xcb_window_t win = static_cast<xcb_window_t>(w->winId());
    for (;;) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t parent = tree->parent, root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_NONE) break;
        win = parent;
    }
    return win;
}

// Whether the X server stacks the frame of `upper` above that of `lower`.
inline bool X11StackedAbove(QWidget* upper, QWidget* lower) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t a = X11TopWindow(upper), b = X11TopWindow(lower);
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int ia = -1, ib = -1;  // bottom to top
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == a) ia = i;
        if (children[i] == b) ib = i;
    }
    free(tree);
    return ia >= 0 && ib >= 0 && ia > ib;
}

inline QRect X11FrameRect(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {};
    xcb_connection_t* c = x11->connection();
    const xcb_window_t win = X11TopWindow(w);
    if (win == XCB_NONE) return {};
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr);
    if (!g) return {};
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(g);
    return r;
}

// The window's own bounding shape as the X server has it, in the server's pixels; none when
// the window is not shaped.
inline std::optional<QRegion> X11BoundingShape(QWidget* w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const auto win = static_cast<xcb_window_t>(w->winId());
    auto* e = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, win), nullptr);
    const bool shaped = e && e->bounding_shaped;
    free(e);
    if (!shaped) return std::nullopt;
    QRegion region;
    auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, win, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (r) {
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
            region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    }
    free(r);
    return region;
}

}  // namespace mivo::test
