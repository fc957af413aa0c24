// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolkit's own window handling, which does what it is asked and tells nothing: the window
// state where the display is not X11 (Wayland's own platform), and the ground of Windows' one.
#include <QWidget>
#include <QWindow>

#include <utility>

#include "window_state.h"

namespace mivo {

// Answers the window-state interface from Qt alone. Watch stores the window and its callbacks;
// frame margins and activation are asked of that window, and the other methods do nothing or
// return fixed values. A derived class reaches the stored window and callbacks through the
// protected members and overrides what it can do better.
class ToolkitWindowState : public WindowState {
public:
    void Watch(QWidget* window, Events events) override {
        window_ = window;
        events_ = std::move(events);
    }
    std::optional<QMargins> FrameExtents() const override {
        // The handle is null before Watch and until the widget has a native window; both cases
        // give zero margins, never nullopt.
        QWindow* w = window_ ? window_->windowHandle() : nullptr;
        return w ? w->frameMargins() : QMargins();
    }
    void PrepareToMap() override {}
    void HoldStates() override {}
    bool StatesHeld() const override { return true; }
    bool Managed() const override { return false; }
    bool CanIconify() const override { return true; }
    bool Answers() const override { return false; }
    void TakeAsWithdrawn() override {}
    void TakeFocus() override {
        // Only a request: the window system may refuse to move the focus.
        if (window_) window_->activateWindow();
    }
    void DropFocusInput() override {}
    bool ServerPixels() const override { return false; }
    std::optional<QRect> ServerGeometry() const override { return std::nullopt; }
    bool RequestServerGeometry(const QRect&) override { return false; }
    void NoteConfigureAsked(const QRect&) override {}
    bool ConfigureStale() const override { return false; }
    bool ConfigureAnswersRequest(const QRect&) const override { return false; }
    bool AnswerAwaited() const override { return false; }
    Qt::Orientations MaximizedAlone() const override { return {}; }
    bool Maximized() const override { return false; }
    Qt::WindowFlags TwinFlags() const override {
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    }
    void KeepAbove(QWidget*) override {}
    void MenuShown(bool) override {}

protected:
    // Not owned, and not cleared when the widget is destroyed: it must outlive the calls that use
    // it.
    QWidget* window_ = nullptr;
    Events events_;
};

}  // namespace mivo
