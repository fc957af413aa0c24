#pragma once
#include <cstdint>
class QColor;
class QRegion;
class QWidget;

namespace mivo {
// The see-through look by the window system's own colour key: while `on`, no pixel of the
// window in `key` is drawn. False where the window system has no colour key (X11): the
// caller then shapes the window from its pixels itself.
bool SetColorKey(QWidget* window, bool on, const QColor& key);

// Whether a compositing manager draws the X11 desktop now: then a window with an alpha channel
// shows what lies under its clear pixels, and the see-through look needs no bounding shape
// (a manager may place that shape wrongly inside its frame when it hit-tests a click).
bool Composited();
// The part of the window that takes the mouse (its X11 input shape), and the part that is
// drawn at all (its bounding shape), in the window system's pixels; null: all of it.
void SetInputRegion(QWidget* window, const QRegion* region);
void SetWindowShape(QWidget* window, const QRegion* region);

#ifdef _WIN32
// The tool-window style: no taskbar button and no place in the task switcher, kept through
// the toolkit's own restyling of the window. A click in its client area (on the name) leaves
// the keyboard with the program that has it; one on its title bar gives it the keyboard.
void SetToolWindow(QWidget* window);
bool IsToolWindow(QWidget* window);
// Brings a minimized window back in its normal (or maximized) state without taking the
// keyboard; false where it was not minimized.
bool RestoreWithoutActivating(QWidget* window);
// Whether the foreground window is another program's and covers a whole monitor (a slide
// show, a video in full screen); `foreground` is set to it, and `ourPopup` to whether it is
// one of this program's pop-up menus (which take the foreground while they are open).
bool ForegroundFullScreen(uintptr_t* foreground, bool* ourPopup);
// The foreground window when it is another program's, else 0; and the foreground given back
// to it from this program's window that has it now (nothing when this program has none).
uintptr_t OtherForeground();
void GiveForegroundBack(uintptr_t window);
// Puts `window` on top of every top-most window, never to be activated.
void RaiseTopmost(QWidget* window);
#endif
}  // namespace mivo
