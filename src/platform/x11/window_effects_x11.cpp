// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_effects.h"
#include "x11_connection.h"
#include <QRegion>
#include <QWidget>
#include <cstdlib>
#include <vector>
#include <xcb/shape.h>

namespace mivo {

// X11 has no colour key; the window shapes itself from its pixels.
bool SetColorKey(QWidget*, bool, const QColor&) { return false; }

// A compositing manager owns this selection for screen 0 while it runs. The server is asked at
// each call, so the answer follows one that starts or quits.
bool Composited() {
    xcb_connection_t* c = X11Connection();
    if (!c) return false;
    static const char kName[] = "_NET_WM_CM_S0";
    // With only-if-exists set, a name nobody has interned gives XCB_NONE instead of a new atom.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    if (!atom) return false;
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, name), nullptr);
    // A failed request leaves a null reply, which counts as no compositor.
    const bool held = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return held;
}

namespace {

// A null region and an empty one are opposites: null takes the shape off and gives the whole
// window back, empty sends zero rectangles and leaves nothing of it.
void SetShape(QWidget* window, xcb_shape_kind_t kind, const QRegion* region) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    // winId() makes the native window if there is none yet, so a shape can be set before the first
    // show.
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (!region) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_NONE);
    } else {
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : *region)
            rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                             static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
        // Unsorted promises the server nothing about the rectangles' order, so none can be wrong.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED,
                             id, 0, 0, static_cast<uint32_t>(rects.size()), rects.data());
    }
    // No reply is waited for, so without the flush the request could stay in the connection's
    // buffer.
    xcb_flush(c);
}

}  // namespace

// Only where the pointer hits changes; the window is still drawn whole.
void SetInputRegion(QWidget* window, const QRegion* region) { SetShape(window, XCB_SHAPE_SK_INPUT, region); }

void SetWindowShape(QWidget* window, const QRegion* region) { SetShape(window, XCB_SHAPE_SK_BOUNDING, region); }

// The toolkit's restore maps the window again, and the window's input hint and
// _NET_WM_USER_TIME keep the manager from giving it the keyboard.
bool RestoreWithoutActivating(QWidget*) { return false; }

}  // namespace mivo
