// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixed-pixel layout of the dialogs, widened only where a caption would be cut off.
#include <QFont>
#include <QWidget>

#include <vector>

class QDialog;

namespace mivo {

// "宋体" at a pixel size; fontconfig picks the installed Chinese face for it.
inline QFont SongFont(int pixels) {
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    return font;
}

// A control with a caption (button, check box, label) at its place, made wider or taller
// when its caption needs more room.
inline void PlaceCaptioned(QWidget* widget, int left, int top, int width = 0, int height = 0) {
    const QSize hint = widget->sizeHint();
    widget->setGeometry(left, top, qMax(width, hint.width()), qMax(height, hint.height()));
}

// Makes a dialog of fixed places fit a screen too small for it (a 1024 x 768 projector at
// 150 %). Shown, its frame is kept inside the screen's free area, moved as little as needed;
// where the dialog is still too high (or the manager makes it lower), the stretching controls
// (a memo, lists side by side) give up the height it lacks, down to a few lines, and the
// controls below them move up by as much. On a screen that holds it nothing moves. Call it
// once the dialog and its controls have their places.
void FitToScreen(QDialog* dialog, std::vector<QWidget*> stretching = {});

}  // namespace mivo
