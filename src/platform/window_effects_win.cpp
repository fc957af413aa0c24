// Windows: the tool-window style keeps the window off the taskbar and the task switcher;
// a layered window's colour key gives the see-through look.
#include "window_effects.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include <map>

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

    LONG_PTR Kept(HWND window) const {
        auto it = kept_.find(window);
        return it == kept_.end() ? 0 : it->second;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_NCDESTROY) {
            kept_.erase(msg->hwnd);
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
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetExStyle(hwnd, (style | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW));
}

bool IsToolWindow(QWidget* window) {
    const HWND hwnd = Handle(window);
    return hwnd && (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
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
