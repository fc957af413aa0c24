// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hotkeys on X11: passive key grabs on the root window over the toolkit's own X connection.
#include <memory>

#include "platform/hotkeys.h"

namespace mivo {

// The X11 service when the display is X11, else one whose registrations all fail. Linux's
// CreateHotkeyService makes it where no desktop portal binds the keys.
std::unique_ptr<HotkeyService> CreateX11HotkeyService();

}  // namespace mivo
