// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label without text filled with a colour; a click asks for another one.
#include <QLabel>

#include "../settings/values.h"

namespace mivo {

class ColorBlock : public QLabel {
    Q_OBJECT
public:
    explicit ColorBlock(QWidget* parent = nullptr);
    Color BlockColor() const { return color_; }
    void SetBlockColor(Color color);

    // The colour picker with `color` preset; false when the user cancels.
    static bool PickColor(QWidget* parent, Color& color);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Color color_ = 0;
    bool pressed_ = false;
};

}  // namespace mivo
