// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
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
// Brings a minimized window back in its normal (or maximized) state without taking the
// keyboard, where the toolkit's own restore would take it (Windows); false where it did
// nothing: the caller then restores it the toolkit's way.
bool RestoreWithoutActivating(QWidget* window);

}  // namespace mivo
