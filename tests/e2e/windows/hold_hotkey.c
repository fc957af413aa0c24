// SPDX-License-Identifier: GPL-3.0-or-later
/* Holds F4 as a system-wide hotkey, as another program would, until it is ended. */
#include <stdio.h>
#include <windows.h>

int main(void) {
    if (!RegisterHotKey(NULL, 1, 0, VK_F4)) {
        printf("RegisterHotKey failed: %lu\n", GetLastError());
        return 1;
    }
    printf("holding F4\n");
    fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    }
    return 0;
}
