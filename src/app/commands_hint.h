// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words of the "提示" that names the program's commands where its hotkeys reach only
// its own window (a Wayland desktop without a working shortcut portal).
#include <QString>

#include <array>
#include <cstdint>

namespace mivo {

struct HotKeyGroup;

// `program`: the path to put in the commands; `desktop`: XDG_CURRENT_DESKTOP, which picks
// the way to the desktop's own shortcut settings; `keys`: call, show/hide and countdown,
// each named as the key to bind (none for a cleared one).
QString CommandsHintText(const QString& program, const QString& desktop,
                         const std::array<const HotKeyGroup*, 3>& keys);

// A combination in words: "F4", "Ctrl+Alt+K"; empty for no key.
QString CombinationText(uint16_t key, uint16_t modifiers);

}  // namespace mivo
