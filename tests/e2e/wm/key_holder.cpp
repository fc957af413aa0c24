// SPDX-License-Identifier: GPL-3.0-or-later
/* Holds a passive grab of one key without modifiers, as another program that has taken a
 * hotkey does: key_holder KEYSYM (hexadecimal, e.g. 0xffc1 for F4). Prints "held" once the
 * X server has granted the grab and keeps it until it is killed. */
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: key_holder KEYSYM\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "key_holder: no X display\n");
        return 1;
    }
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, (xcb_keysym_t)strtoul(argv[1], NULL, 16));
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        fprintf(stderr, "key_holder: no key has keysym %s\n", argv[1]);
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, 0, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (e) {
        fprintf(stderr, "key_holder: the key is taken already\n");
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    xcb_generic_event_t* ev;
    while ((ev = xcb_wait_for_event(c))) free(ev);
    return 0;
}
