// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's widget as the window keeper sees it.
#include <functional>

#include "../platform/window_state.h"
#include "window_keeper.h"

class QWidget;

namespace mivo {

class KeptWidget : public KeptWindow {
public:
    // `widget` and `manager` outlive this object. The widget's moves, resizes and state changes
    // reach the keeper from the widget's own event handlers. Where the toolkit scales its pixels
    // and the window system has pixels of its own (X11 on a high-DPI screen), the rectangles are
    // the server's, and a place is asked of the server exactly; elsewhere they are the toolkit's.
    // `showTwin` shows or hides the window's twin over a full-screen window.
    KeptWidget(QWidget& widget, WindowState& manager, std::function<void(bool)> showTwin)
        : w_(widget), manager_(manager), showTwin_(std::move(showTwin)) {}

    QRect Geometry() const override;
    void SetGeometry(const QRect& client) override;
    std::optional<QRect> NativeGeometry() const override;
    void SetNativeGeometry(const QRect& client) override;
    bool Visible() const override;
    bool Minimized() const override;
    bool Maximized() const override;
    void ShowNormal() override;
    void ShowMinimized() override;
    void ShowMaximized() override;
    void Hide() override;
    void Raise() override;
    void SetNativeStates(Qt::WindowStates states) override;
    void ClearMinimized() override;
    bool Frameless() const override;
    void SetFrameless(bool frameless) override;
    uintptr_t NativeId() const override;
    uintptr_t MakeNative() override;
    void ShowTwin(bool shown) override { showTwin_(shown); }
    std::vector<ScreenArea> Screens() const override;
    bool TrayAvailable() const override;
    void Later(std::function<void()> work) override;

    // The client area's size in the window system's pixels.
    QSize DeviceSize() const;
    // Calls `changed` when a screen is added or removed or changes its place, size or scale.
    void WatchScreens(std::function<void()> changed);

private:
    void BeforeShow();
    // Whether the rectangles are the server's.
    bool ServerPixels() const;
    // The toolkit's own conversion, for a window the server has not told of yet.
    QRect FromToolkit(const QRect& logical) const;
    QRect ToToolkit(const QRect& device) const;

    QWidget& w_;
    WindowState& manager_;
    std::function<void(bool)> showTwin_;
};

}  // namespace mivo
