// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's twin above a focused full-screen window: a window no manager handles, at
// the main window's place, showing the main window's pixels (the name, the countdown, the
// clock) and handing the mouse back to it, so that a click calls, a drag moves and the right
// button opens the menu as on the main window itself. It never takes the keyboard.
#include <QWidget>
#include <functional>

class QMouseEvent;

namespace mivo {

class TwinWindow : public QWidget {
public:
    struct Handlers {
        // A button pressed, the mouse moved or a button released over `label`, the main
        // window's child under the mouse (the main window itself where it has none there).
        std::function<void(QWidget* label, QMouseEvent* event)> mouse;
        std::function<void(const QPoint& global)> menu;
    };
    // `original` outlives the twin. `translucent`: the main window has an alpha channel, and
    // its see-through look leaves its clear pixels clear.
    TwinWindow(QWidget& original, Qt::WindowFlags flags, bool translucent, Handlers handlers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Mouse(QMouseEvent* event);

    QWidget& original_;
    bool translucent_;
    Handlers handlers_;
    QWidget* pressedOn_ = nullptr;  // where a press began: the release and the drag go there too
};

}  // namespace mivo
