// SPDX-License-Identifier: GPL-3.0-or-later
/* A slide show under Windows: a window without a frame over the whole primary monitor, in
 * one plain colour (blue), in the foreground with the keyboard, that prints every key it is
 * given ("key VIRTUAL-KEY", one a line), "active 0 CLASS TITLE" when it loses the keyboard to
 * another window (1 when it gets it back), and "mapped" once it is shown. It runs until it is
 * ended. */
#include <stdio.h>
#include <windows.h>

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_KEYDOWN:
        printf("key %u\n", (unsigned)wparam);
        fflush(stdout);
        return 0;
    case WM_ACTIVATE: {
        /* Which window took the keyboard, when one did: its class and title. */
        wchar_t name[64] = L"", title[64] = L"";
        if (lparam) {
            GetClassNameW((HWND)lparam, name, 64);
            GetWindowTextW((HWND)lparam, title, 64);
        }
        printf("active %u %ls %ls\n", (unsigned)LOWORD(wparam), name, title);
        fflush(stdout);
        break;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

int main(void) {
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = L"mivo_slides";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"slides", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), NULL, NULL, wc.hInstance, NULL);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    printf("mapped\n");
    fflush(stdout);
    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
