#pragma once
// Fixed-pixel layout of the dialogs, widened only where a caption would be cut off.
#include <QFont>
#include <QWidget>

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

}  // namespace mivo
