// SPDX-License-Identifier: GPL-3.0-or-later
#include "kept_widget.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include "platform/window_effects.h"

namespace mivo {

namespace {

int Scaled(int v, double by) { return int(std::lround(v * by)); }

// The screen's rectangle in its own pixels: the toolkit keeps a screen's top left where the
// server has it, and divides its size by the scale.
QRect DeviceRect(const QScreen* s) {
    const QRect r = s->geometry();
    const double ratio = s->devicePixelRatio();
    return QRect(r.topLeft(), QSize(Scaled(r.width(), ratio), Scaled(r.height(), ratio)));
}

}  // namespace

bool KeptWidget::ServerPixels() const {
    if (!manager_.ServerPixels()) return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [](const QScreen* s) { return s->devicePixelRatio() != 1; });
}

QRect KeptWidget::FromToolkit(const QRect& logical) const {
    const double ratio = w_.devicePixelRatioF();
    const QPoint o = w_.screen() ? w_.screen()->geometry().topLeft() : QPoint();
    return QRect(o + QPoint(Scaled(logical.x() - o.x(), ratio), Scaled(logical.y() - o.y(), ratio)),
                 QSize(Scaled(logical.width(), ratio), Scaled(logical.height(), ratio)));
}

QRect KeptWidget::ToToolkit(const QRect& device) const {
    const double by = 1 / w_.devicePixelRatioF();
    const QPoint o = w_.screen() ? w_.screen()->geometry().topLeft() : QPoint();
    return QRect(o + QPoint(Scaled(device.x() - o.x(), by), Scaled(device.y() - o.y(), by)),
                 QSize(std::max(1, Scaled(device.width(), by)), std::max(1, Scaled(device.height(), by))));
}

QRect KeptWidget::Geometry() const {
    if (!ServerPixels()) return w_.geometry();
    if (const std::optional<QRect> r = manager_.ServerGeometry()) return *r;
    return FromToolkit(w_.geometry());
}

QSize KeptWidget::DeviceSize() const {
    if (ServerPixels()) return Geometry().size();
    const double ratio = w_.devicePixelRatioF();
    return QSize(Scaled(w_.width(), ratio), Scaled(w_.height(), ratio));
}

void KeptWidget::SetGeometry(const QRect& client) {
    if (!ServerPixels()) {
        w_.setGeometry(client);
        return;
    }
    // The server is asked for the exact rectangle, which the toolkit could only round to its
    // pixels (at 200 % only even ones); the toolkit hears of it from the server's configure.
    // Before a show the toolkit is asked first, in its own pixels, so that it holds the place
    // as chosen (not the manager's to pick at the map) and the size as given. (Asked of a
    // shown window too, it would send the manager a second, rounded request to carry out on
    // the way, and a configure of its own to hear.)
    if (!w_.isVisible()) w_.setGeometry(ToToolkit(client));
    if (!manager_.RequestServerGeometry(client) && w_.isVisible()) w_.setGeometry(ToToolkit(client));
}

std::optional<QRect> KeptWidget::NativeGeometry() const {
    QWindow* handle = w_.windowHandle();
    if (!handle) return std::nullopt;
    // The server's rectangle is the native window's own.
    if (ServerPixels()) return Geometry();
    return handle->geometry();
}

void KeptWidget::SetNativeGeometry(const QRect& client) {
    if (ServerPixels()) {
        SetGeometry(client);
        return;
    }
    if (QWindow* handle = w_.windowHandle()) handle->setGeometry(client);
}

bool KeptWidget::Visible() const { return w_.isVisible(); }
bool KeptWidget::Minimized() const { return w_.isMinimized(); }
bool KeptWidget::Maximized() const { return w_.isMaximized(); }

// A restore for a call or a countdown must not take the keyboard from the program in use.
void KeptWidget::ShowNormal() {
    BeforeShow();
    // Windows' toolkit restores a minimized window with SW_SHOWNORMAL, which activates it.
    if (w_.isMinimized() && RestoreWithoutActivating(&w_)) return;
    w_.showNormal();
}

void KeptWidget::ShowMinimized() {
    BeforeShow();
    w_.showMinimized();
}

void KeptWidget::ShowMaximized() {
    BeforeShow();
    // Back in the state it was minimized from, maximized.
    if (w_.isMinimized() && RestoreWithoutActivating(&w_)) return;
    w_.showMaximized();
}

void KeptWidget::BeforeShow() {
    w_.setAttribute(Qt::WA_ShowWithoutActivating, true);
    // Scaled, the toolkit's unset base size reaches the manager at the show as a negative one,
    // which Fluxbox takes for a huge size (the window 65534 pixels wide, before the program
    // could ask again).
    if (QWindow* handle = w_.windowHandle(); handle && ServerPixels()) handle->setBaseSize(QSize(0, 0));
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

std::vector<ScreenArea> KeptWidget::Screens() const {
    const bool server = ServerPixels();
    std::vector<ScreenArea> screens;
    for (QScreen* s : QGuiApplication::screens()) {
        if (server)
            screens.push_back({DeviceRect(s), s->devicePixelRatio()});
        else
            screens.push_back({s->geometry(), 1});
    }
    return screens;
}

void KeptWidget::WatchScreens(std::function<void()> changed) {
    auto watch = [&w = w_, changed](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, &w, changed);
        QObject::connect(s, &QScreen::physicalDotsPerInchChanged, &w, changed);
        QObject::connect(s, &QScreen::logicalDotsPerInchChanged, &w, changed);
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    QObject::connect(qApp, &QGuiApplication::screenAdded, &w_, [watch, changed](QScreen* s) {
        watch(s);
        changed();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, &w_, [changed](QScreen*) { changed(); });
}

bool KeptWidget::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void KeptWidget::Later(std::function<void()> work) { QTimer::singleShot(0, &w_, std::move(work)); }

}  // namespace mivo
