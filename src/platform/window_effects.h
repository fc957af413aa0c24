#pragma once
class QColor;
class QWidget;

namespace mivo {
// Keeps the window off the taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER). Before the window is mapped the states go into its property,
// which Qt keeps when it adds its own; on a mapped window they are asked of the window
// manager. Call it before every show, since a window manager drops the states when the
// window is withdrawn. No effect outside X11.
void SetSkipTaskbar(QWidget* window);
// After hiding a window: waits (a quarter of a second at most) until the window manager has
// let go of it, so that mapping it again makes a new window rather than a deiconified one,
// which window managers would activate.
void WaitUntilWithdrawn(QWidget* window);
// Whether the window manager lists both states on the window now (for tests).
bool HasSkipTaskbar(QWidget* window);
// The see-through look by the window system's own colour key: while `on`, no pixel of the
// window in `key` is drawn. False where the window system has no colour key (X11): the
// caller then shapes the window from its pixels itself.
bool SetColorKey(QWidget* window, bool on, const QColor& key);
}  // namespace mivo
