// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys a hotkey can use, by virtual-key code (the form set.ini stores), with their Qt keys
// and the names the hotkey field shows. Their X keysyms: x11/keysyms.h.
#include <QKeyCombination>

#include <cstdint>
#include <string_view>

namespace mivo {

// "F4", "A", "Num 0", "PgUp", ";"; empty for a code that is no hotkey key.
std::string_view VkDisplayName(uint16_t vk);

// The Qt key of a key code, with Qt::KeypadModifier for the keypad keys; Qt::Key_unknown
// for a code that is no hotkey key.
QKeyCombination QtKeyForVk(uint16_t vk);

// The key code of a key event's key. Only Qt::KeypadModifier of the modifiers counts: it
// tells the keypad digits and operators from the main block's. Shifted characters of a US
// keyboard ("!", ":") give the code of their key. 0 when the key is no hotkey key.
uint16_t VkForQtKey(QKeyCombination key);

}  // namespace mivo
