// SPDX-License-Identifier: GPL-3.0-or-later
#include "twin_window.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace mivo {

TwinWindow::TwinWindow(QWidget& original, Qt::WindowFlags flags, bool translucent, Handlers handlers)
    : QWidget(nullptr, flags), original_(original), translucent_(translucent), handlers_(std::move(handlers)) {
    setObjectName(QStringLiteral("FrmMain_mivo_twin"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
}

void TwinWindow::paintEvent(QPaintEvent*) {
    // The main window's pixels as it draws them itself, its labels over it: the same
    // pixels, whichever look. (Drawn straight onto this window, the labels of the see-through
    // look come out without their text.) With the alpha channel its clear pixels stay clear;
    // without, the shape keeps those of the window colour off the screen.
    QPainter painter(this);
    if (translucent_) painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, original_.grab());
}

void TwinWindow::Mouse(QMouseEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || !pressedOn_) {
        QWidget* under = original_.childAt(event->position().toPoint());
        pressedOn_ = under ? under : &original_;
    }
    QWidget* label = pressedOn_;
    if (event->type() == QEvent::MouseButtonRelease && !event->buttons()) pressedOn_ = nullptr;
    if (handlers_.mouse) handlers_.mouse(label, event);
}

void TwinWindow::mousePressEvent(QMouseEvent* event) { Mouse(event); }
void TwinWindow::mouseMoveEvent(QMouseEvent* event) { Mouse(event); }
void TwinWindow::mouseReleaseEvent(QMouseEvent* event) { Mouse(event); }

void TwinWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (handlers_.menu) handlers_.menu(event->globalPos());
}

}  // namespace mivo
