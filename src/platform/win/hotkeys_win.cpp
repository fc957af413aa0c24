// SPDX-License-Identifier: GPL-3.0-or-later
// Hotkeys on Windows: RegisterHotKey on a message-only window of this service. The system
// posts WM_HOTKEY to that window while any program has the focus.
#include "platform/hotkeys.h"

#include <windows.h>

#include <map>
#include <utility>

namespace mivo {
namespace {

constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
// Identifiers an application may give RegisterHotKey; the rest belong to shared libraries.
constexpr int kLastAppId = 0xBFFF;

class WindowsHotkeyService final : public HotkeyService {
public:
    WindowsHotkeyService() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        static const ATOM windowClass = [instance] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &WindowsHotkeyService::WindowProc;
            wc.hInstance = instance;
            wc.lpszClassName = L"mivo hotkeys";
            return RegisterClassExW(&wc);
        }();
        if (windowClass)
            window_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(ULONG_PTR(windowClass)), L"",
                                      0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~WindowsHotkeyService() override {
        if (!window_) return;
        UnregisterAll();
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }

    int32_t AcquireId() override { return 1; }

    bool Register(int32_t, uint16_t key, uint16_t modifiers) override {
        const Combo combo{key, uint16_t(modifiers & kModifierMask)};
        if (auto it = held_.find(combo); it != held_.end()) {
            ++it->second.count;
            return true;
        }
        if (!window_ || key == 0) return false;
        const int id = FreeId();
        if (id == 0 || !RegisterHotKey(window_, id, combo.second, combo.first)) return false;
        held_[combo] = {id, 1};
        return true;
    }

    void Unregister(int32_t, uint16_t key, uint16_t modifiers) override {
        auto it = held_.find({key, uint16_t(modifiers & kModifierMask)});
        if (it == held_.end() || --it->second.count > 0) return;
        UnregisterHotKey(window_, it->second.id);
        held_.erase(it);
    }

    void UnregisterAll() override {
        for (const auto& [combo, held] : held_) UnregisterHotKey(window_, held.id);
        held_.clear();
    }

    void SetHandler(Handler handler) override { handler_ = std::move(handler); }

private:
    using Combo = std::pair<uint16_t, uint16_t>;  // virtual-key code, MOD_ flags
    struct Held {
        int id;
        int count;
    };

    // The lowest identifier no held combination uses.
    int FreeId() const {
        for (int id = 1; id <= kLastAppId; ++id) {
            bool used = false;
            for (const auto& [combo, held] : held_) used = used || held.id == id;
            if (!used) return id;
        }
        return 0;
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_HOTKEY) {
            auto* self = reinterpret_cast<WindowsHotkeyService*>(
                GetWindowLongPtrW(window, GWLP_USERDATA));
            // The handler may open a dialog with its own event loop or change the
            // registrations: nothing of this object is used after the call.
            if (self && self->handler_) {
                Handler handler = self->handler_;
                handler(HIWORD(lParam), LOWORD(lParam) & kModifierMask);
            }
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    std::map<Combo, Held> held_;
    Handler handler_;
};

}  // namespace

std::unique_ptr<HotkeyService> CreateHotkeyService(bool* x11OnlyInWayland) {
    if (x11OnlyInWayland) *x11OnlyInWayland = false;
    return std::make_unique<WindowsHotkeyService>();
}

}  // namespace mivo
