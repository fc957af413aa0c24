// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The X keysyms of the hotkey keys (platform/vk_keys.h), by virtual-key code: what the X11
// key grabs and the global-shortcuts portal name a key by.
#include <cstdint>
#include <vector>

namespace mivo {

// The keysyms that stand for a key: two for the keypad digits (Num Lock on and off) and for
// Enter (main block and keypad). Empty for a code that is no hotkey key.
std::vector<uint32_t> KeysymsForVk(uint16_t vk);

// The key of a keysym (upper- and lower-case letters alike); 0 when it is none.
uint16_t VkForKeysym(uint32_t keysym);

}  // namespace mivo
