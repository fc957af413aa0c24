#include "kept_widget.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace mivo {

QRect KeptWidget::Geometry() const { return w_.geometry(); }
void KeptWidget::SetGeometry(const QRect& client) { w_.setGeometry(client); }

std::optional<QRect> KeptWidget::NativeGeometry() const {
    if (QWindow* handle = w_.windowHandle()) return handle->geometry();
    return std::nullopt;
}

void KeptWidget::SetNativeGeometry(const QRect& client) {
    if (QWindow* handle = w_.windowHandle()) handle->setGeometry(client);
}

bool KeptWidget::Visible() const { return w_.isVisible(); }
bool KeptWidget::Minimized() const { return w_.isMinimized(); }
bool KeptWidget::Maximized() const { return w_.isMaximized(); }

// A restore for a call or a countdown must not take the keyboard from the program in use.
void KeptWidget::ShowNormal() {
    w_.setAttribute(Qt::WA_ShowWithoutActivating, true);
    w_.showNormal();
}

void KeptWidget::ShowMinimized() {
    w_.setAttribute(Qt::WA_ShowWithoutActivating, true);
    w_.showMinimized();
}

void KeptWidget::ShowMaximized() {
    w_.setAttribute(Qt::WA_ShowWithoutActivating, true);
    w_.showMaximized();
}

void KeptWidget::Hide() { w_.hide(); }
void KeptWidget::Raise() { w_.raise(); }

void KeptWidget::SetNativeStates(Qt::WindowStates states) {
    if (QWindow* handle = w_.windowHandle()) handle->setWindowStates(states);
}

void KeptWidget::ClearMinimized() { w_.setWindowState(w_.windowState() & ~Qt::WindowMinimized); }

bool KeptWidget::Frameless() const { return bool(w_.windowFlags() & Qt::FramelessWindowHint); }
void KeptWidget::SetFrameless(bool frameless) { w_.setWindowFlag(Qt::FramelessWindowHint, frameless); }

uintptr_t KeptWidget::NativeId() const { return uintptr_t(w_.internalWinId()); }
uintptr_t KeptWidget::MakeNative() { return uintptr_t(w_.winId()); }

QRect KeptWidget::Screens() const {
    QRect screens;
    for (QScreen* s : QGuiApplication::screens()) screens |= s->geometry();
    return screens;
}

bool KeptWidget::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void KeptWidget::Later(std::function<void()> work) { QTimer::singleShot(0, &w_, std::move(work)); }

}  // namespace mivo
