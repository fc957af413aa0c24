#pragma once
// The keys a hotkey can use, by virtual-key code (the form set.ini stores), with their X
// keysyms, their Qt keys and the names the hotkey field shows.
#include <QKeyCombination>

#include <cstdint>
#include <string_view>
#include <vector>

namespace mivo {

// The keysyms that stand for a key: two for the keypad digits (Num Lock on and off) and for
// Enter (main block and keypad). Empty for a code that is no hotkey key.
std::vector<uint32_t> KeysymsForVk(uint16_t vk);

// The key of a keysym (upper- and lower-case letters alike); 0 when it is none.
uint16_t VkForKeysym(uint32_t keysym);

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
