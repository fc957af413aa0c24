// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows' own window effects, beside those of platform/window_effects.h.
#include <cstdint>

class QWidget;

namespace mivo {
// The tool-window style: no taskbar button and no place in the task switcher, kept through
// the toolkit's own restyling of the window. A click in its client area (on the name) leaves
// the keyboard with the program that has it; one on its title bar gives it the keyboard.
void SetToolWindow(QWidget* window);
bool IsToolWindow(QWidget* window);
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
}  // namespace mivo
