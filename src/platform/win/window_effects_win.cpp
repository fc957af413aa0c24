// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the tool-window style keeps the window off the taskbar and the task switcher;
// a layered window's colour key gives the see-through look.
#include "platform/window_effects.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include <cwchar>
#include <map>

#include "window_effects_win.h"

namespace mivo {
namespace {

// The toolkit sets a window's extended style anew when its flags change and, for a window
// without a frame, at every repaint, dropping styles it did not set itself. This filter
// keeps the tool-window style, and the layered style while a colour key is on, on the
// windows given here.
class KeptStyles final : public QAbstractNativeEventFilter {
public:
    static KeptStyles& Instance() {
        static KeptStyles* const kept = [] {
            auto* k = new KeptStyles;
            QCoreApplication::instance()->installNativeEventFilter(k);
            return k;
        }();
        return *kept;
    }

    // Adds `add` to the styles kept on `window` and drops `drop`; returns what is kept now.
    LONG_PTR Change(HWND window, LONG_PTR add, LONG_PTR drop) {
        LONG_PTR& kept = kept_[window];
        kept = (kept | add) & ~drop;
        return kept;
    }

    void KeepKeyboardOnClicks(HWND window) { clicksKeepKeyboard_[window] = true; }
    // Windows activates another window of the program when the active one goes (Wine even one
    // of the no-activate style): a window given here hands the keyboard straight back to the
    // last other program's window that had it.
    void NeverActive(HWND window) { neverActive_[window] = true; }
    void NoteOtherForeground(HWND window) { lastOther_ = window; }

    LONG_PTR Kept(HWND window) const {
        auto it = kept_.find(window);
        return it == kept_.end() ? 0 : it->second;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_MOUSEACTIVATE && LOWORD(msg->lParam) == HTCLIENT &&
            clicksKeepKeyboard_.count(msg->hwnd)) {
            *result = MA_NOACTIVATE;
            return true;
        }
        if (msg->message == WM_ACTIVATE && LOWORD(msg->wParam) != WA_INACTIVE && neverActive_.count(msg->hwnd) &&
            lastOther_ && IsWindow(lastOther_) && IsWindowVisible(lastOther_)) {
            SetForegroundWindow(lastOther_);
            return false;
        }
        if (msg->message == WM_NCDESTROY) {
            kept_.erase(msg->hwnd);
            clicksKeepKeyboard_.erase(msg->hwnd);
            neverActive_.erase(msg->hwnd);
        } else if (msg->message == WM_STYLECHANGING && msg->wParam == WPARAM(GWL_EXSTYLE)) {
            if (const LONG_PTR kept = Kept(msg->hwnd)) {
                auto* style = reinterpret_cast<STYLESTRUCT*>(msg->lParam);
                style->styleNew |= DWORD(kept);
                if (kept & WS_EX_TOOLWINDOW) style->styleNew &= ~DWORD(WS_EX_APPWINDOW);
            }
        }
        return false;  // the toolkit handles the message as usual
    }

private:
    std::map<HWND, LONG_PTR> kept_;
    std::map<HWND, bool> clicksKeepKeyboard_;
    std::map<HWND, bool> neverActive_;
    HWND lastOther_ = nullptr;
};

HWND Handle(QWidget* window) {
    return window ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

void SetExStyle(HWND window, LONG_PTR style) {
    if (GetWindowLongPtrW(window, GWL_EXSTYLE) == style) return;
    SetWindowLongPtrW(window, GWL_EXSTYLE, style);
    // A shown window takes a new frame style only when told so.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

void SetToolWindow(QWidget* window) {
    const HWND hwnd = Handle(window);
    if (!hwnd) return;
    KeptStyles::Instance().Change(hwnd, WS_EX_TOOLWINDOW, 0);
    KeptStyles::Instance().KeepKeyboardOnClicks(hwnd);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetExStyle(hwnd, (style | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW));
}

bool IsToolWindow(QWidget* window) {
    const HWND hwnd = Handle(window);
    return hwnd && (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
}

bool RestoreWithoutActivating(QWidget* window) {
    const HWND hwnd = Handle(window);
    if (!hwnd || !IsIconic(hwnd)) return false;
    // The toolkit's own restore (SW_SHOWNORMAL) would activate the window; told of the new
    // state by WM_SIZE, it has nothing left to do.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return true;
}

bool ForegroundFullScreen(uintptr_t* foreground, bool* ourPopup) {
    const HWND hwnd = GetForegroundWindow();
    *foreground = reinterpret_cast<uintptr_t>(hwnd);
    *ourPopup = false;
    if (!hwnd || !IsWindowVisible(hwnd) || IsIconic(hwnd)) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (process == GetCurrentProcessId()) {
        *ourPopup = wcsstr(name, L"Popup") != nullptr;  // the toolkit's class of menus
        return false;
    }
    KeptStyles::Instance().NoteOtherForeground(hwnd);
    if (hwnd == GetShellWindow() || hwnd == GetDesktopWindow()) return false;
    if (wcscmp(name, L"Progman") == 0 || wcscmp(name, L"WorkerW") == 0) return false;  // the desktop
    RECT r;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(hwnd, &r) || !GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    const RECT& m = monitor.rcMonitor;
    return r.left <= m.left && r.top <= m.top && r.right >= m.right && r.bottom >= m.bottom;
}

uintptr_t OtherForeground() {
    const HWND hwnd = GetForegroundWindow();
    DWORD process = 0;
    if (!hwnd || !GetWindowThreadProcessId(hwnd, &process) || process == GetCurrentProcessId()) return 0;
    return reinterpret_cast<uintptr_t>(hwnd);
}

void GiveForegroundBack(uintptr_t window) {
    const HWND hwnd = GetForegroundWindow();
    DWORD process = 0;
    if (!hwnd || !GetWindowThreadProcessId(hwnd, &process) || process != GetCurrentProcessId()) return;
    const HWND back = reinterpret_cast<HWND>(window);
    if (IsWindow(back) && IsWindowVisible(back)) SetForegroundWindow(back);
}

void RaiseTopmost(QWidget* window) {
    const HWND hwnd = Handle(window);
    if (!hwnd) return;
    // Never activated, not even when another window of the program goes (the toolkit only
    // refuses the activation of a click).
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    KeptStyles::Instance().NeverActive(hwnd);
    if (!(style & WS_EX_NOACTIVATE)) {
        KeptStyles::Instance().Change(hwnd, WS_EX_NOACTIVATE, 0);
        SetExStyle(hwnd, style | WS_EX_NOACTIVATE);
    }
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The colour key keys the window out; nothing here needs the alpha channel or an input region.
bool Composited() { return false; }
void SetInputRegion(QWidget*, const QRegion*) {}
void SetWindowShape(QWidget*, const QRegion*) {}

bool SetColorKey(QWidget* window, bool on, const QColor& key) {
    const HWND hwnd = Handle(window);
    if (!hwnd) return true;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (on) {
        KeptStyles::Instance().Change(hwnd, WS_EX_LAYERED, 0);
        SetExStyle(hwnd, style | WS_EX_LAYERED);
        SetLayeredWindowAttributes(hwnd, RGB(key.red(), key.green(), key.blue()), 0,
                                   LWA_COLORKEY);
    } else if (KeptStyles::Instance().Kept(hwnd) & WS_EX_LAYERED) {
        KeptStyles::Instance().Change(hwnd, 0, WS_EX_LAYERED);
        SetExStyle(hwnd, style & ~LONG_PTR(WS_EX_LAYERED));
        // Taking the layered style away leaves the window unpainted until it is drawn anew.
        RedrawWindow(hwnd, nullptr, nullptr,
                     RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return true;
}

}  // namespace mivo
