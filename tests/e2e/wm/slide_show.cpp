// SPDX-License-Identifier: GPL-3.0-or-later
/* A slide show as a teacher runs one: a full-screen window in one plain colour that takes the
 * keyboard when it is mapped and prints every key it is given ("key KEYCODE", one a line), so
 * that a test sees from outside which program has the keyboard and where its pixels are.
 * slide_show [COLOUR] (0xRRGGBB, blue by default). Prints "mapped WINDOW" once the manager
 * shows the window, and runs until it is killed.
 * slide_show --keyboard-grabbed: exits 0 when another client holds the keyboard grabbed (an
 * open menu does), 1 when not. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

int main(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "slide_show: no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (argc > 1 && strcmp(argv[1], "--keyboard-grabbed") == 0) {
        xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool held = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        free(r);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return held ? 0 : 1;
    }
    const uint32_t colour = argc > 1 ? uint32_t(strtoul(argv[1], nullptr, 16)) : 0x0000ff;
    const xcb_window_t w = xcb_generate_id(c);
    // The server paints the background itself: the colour is there from the first frame.
    const uint32_t values[] = {colour, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                           XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    static const char kClass[] = "mivo_slides\0mivo_slides";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass - 1, kClass);
    static const char kName[] = "slides";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kName - 1, kName);
    // Keyboard input, as any document window.
    const uint32_t hints[9] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Started by the user just now: the time of the server now is its user time, so that a
    // manager that prevents focus stealing gives it the keyboard (the time is the one of a
    // property change of its own).
    {
        const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, mask);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c);
        xcb_timestamp_t now = XCB_CURRENT_TIME;
        while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
            const bool property = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (property) now = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
            free(e);
            if (property) break;
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &now);
        const uint32_t events[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE};
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, events);
    }
    // Full screen from the map on, as a slide show starts.
    const xcb_atom_t fullScreen = Atom(c, "_NET_WM_STATE_FULLSCREEN");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &fullScreen);
    xcb_map_window(c, w);
    xcb_flush(c);

    bool told = false;
    xcb_generic_event_t* e;
    while ((e = xcb_wait_for_event(c))) {
        switch (e->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            printf("key %u\n", unsigned(reinterpret_cast<xcb_key_press_event_t*>(e)->detail));
            fflush(stdout);
            break;
        case XCB_MAP_NOTIFY:
            if (!told) {
                told = true;
                printf("mapped 0x%x\n", unsigned(w));
                fflush(stdout);
            }
            break;
        default:
            break;
        }
        free(e);
    }
    return 0;
}
