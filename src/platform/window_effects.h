#pragma once
class QColor;
class QWidget;

namespace mivo {
// The see-through look by the window system's own colour key: while `on`, no pixel of the
// window in `key` is drawn. False where the window system has no colour key (X11): the
// caller then shapes the window from its pixels itself.
bool SetColorKey(QWidget* window, bool on, const QColor& key);

#ifdef _WIN32
// The tool-window style: no taskbar button and no place in the task switcher, kept through
// the toolkit's own restyling of the window.
void SetToolWindow(QWidget* window);
bool IsToolWindow(QWidget* window);
#endif
}  // namespace mivo
