// SPDX-License-Identifier: GPL-3.0-or-later
// The window state on Windows: the toolkit's own window handling, and the tool-window style,
// which keeps the window off the taskbar and out of the task switcher.
#include "platform/window_state.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <utility>

#include "platform/toolkit_window_state.h"
#include "window_effects_win.h"

namespace mivo {
namespace {

class WindowsWindowState final : public ToolkitWindowState {
public:
    void Watch(QWidget* window, Events events) override {
        ToolkitWindowState::Watch(window, std::move(events));
        // Windows tells no other program of a change of the foreground window but by hooks
        // that Wine lacks: it is looked at four times a second, and only a change is told.
        foreground_.setInterval(250);
        QObject::connect(&foreground_, &QTimer::timeout, [this] { LookAtForeground(); });
        foreground_.start();
        LookAtForeground();
    }
    void PrepareToMap() override { SetToolWindow(window_); }
    void HoldStates() override { SetToolWindow(window_); }
    bool StatesHeld() const override { return IsToolWindow(window_); }
    // A tool window iconified sits as a small title bar above the taskbar, and its restore
    // takes the keyboard on some desktops (Wine's managers focus a window brought back from
    // the iconified state): the application's minimize hides it, as it did on Windows.
    bool CanIconify() const override { return false; }
    void KeepAbove(QWidget* twin) override {
        twin_ = twin;
        if (twin_) RaiseTopmost(twin_);
    }
    // The toolkit makes a menu of a program without the keyboard the foreground window, and
    // Windows activates the main window when it closes.
    void MenuShown(bool shown) override {
        if (shown)
            beforeMenu_ = OtherForeground();
        else if (beforeMenu_)
            GiveForegroundBack(beforeMenu_);
    }

private:
    void LookAtForeground() {
        uintptr_t now = 0;
        bool ourPopup = false;
        const bool full = ForegroundFullScreen(&now, &ourPopup);
        // The program's own menu, opened from the twin, leaves the twin where it is.
        if (ourPopup) return;
        // A slide show that came to the foreground is on top of the top-most windows: the twin
        // goes over it once.
        if (now != foreground_window_ && twin_) RaiseTopmost(twin_);
        foreground_window_ = now;
        if (full == fullScreen_) return;
        fullScreen_ = full;
        if (events_.fullScreenFocused) events_.fullScreenFocused(full);
    }
    QTimer foreground_;
    uintptr_t beforeMenu_ = 0;  // another program's window that had the keyboard
    uintptr_t foreground_window_ = 0;
    bool fullScreen_ = false;
    QWidget* twin_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowState> CreateWindowState() { return std::make_unique<WindowsWindowState>(); }

}  // namespace mivo
