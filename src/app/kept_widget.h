#pragma once
// The main window's widget as the window keeper sees it.
#include "window_keeper.h"

class QWidget;

namespace mivo {

class KeptWidget : public KeptWindow {
public:
    // `widget` outlives this object. Its moves, resizes and state changes reach the keeper
    // from the widget's own event handlers.
    explicit KeptWidget(QWidget& widget) : w_(widget) {}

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
    QRect Screens() const override;
    bool TrayAvailable() const override;
    void Later(std::function<void()> work) override;

private:
    QWidget& w_;
};

}  // namespace mivo
