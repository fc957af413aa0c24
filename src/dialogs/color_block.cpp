// SPDX-License-Identifier: GPL-3.0-or-later
#include "color_block.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "toolkit/colors.h"

namespace mivo {

// Paints a flat colour swatch and turns a left press and release inside it into clicked(); the
// block never changes its own colour, so the receiver calls PickColor and then SetBlockColor.
ColorBlock::ColorBlock(QWidget* parent) : QLabel(parent) {}

void ColorBlock::SetBlockColor(Color color) {
    color_ = color;
    update();
}

bool ColorBlock::PickColor(QWidget* parent, Color& color) {
    const QColor picked = QColorDialog::getColor(ToQColor(color), parent,
                                                 QStringLiteral("颜色"),
                                                 QColorDialog::DontUseNativeDialog);
    // Cancelling yields an invalid colour, so the caller's value stays untouched.
    if (!picked.isValid()) return false;
    color = FromQColor(picked);
    return true;
}

void ColorBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(color_));
}

void ColorBlock::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left is held clears the flag, so that left release no
    // longer counts.
    pressed_ = event->button() == Qt::LeftButton;
}

void ColorBlock::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Cleared before the signal, since a handler may run a modal picker before returning.
    pressed_ = false;
    if (click) emit clicked();
}

}  // namespace mivo
