#pragma once
// System-wide hotkeys for the main window. Key codes and modifiers are those stored in
// set.ini: virtual-key codes (115 = F4) and MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8.
#include <cstdint>
#include <functional>
#include <memory>

namespace mivo {

// The three things a hotkey does: call a name, show or hide the window, the countdown.
enum class HotkeyAction { Call, Toggle, Countdown };

class HotkeyService {
public:
    using Handler = std::function<void(uint16_t key, uint16_t modifiers)>;
    virtual ~HotkeyService() = default;
    // Identifier the three groups share (any value the service accepts).
    virtual int32_t AcquireId() = 0;
    // False when the combination is taken by another program or has no key here.
    // Registering a combination this service already holds succeeds and is counted.
    virtual bool Register(int32_t id, uint16_t key, uint16_t modifiers) = 0;
    // Drops one registration of the combination; the grab goes when none is left.
    virtual void Unregister(int32_t id, uint16_t key, uint16_t modifiers) = 0;
    virtual void UnregisterAll() = 0;
    // Presses of a registered combination, delivered on the GUI thread.
    virtual void SetHandler(Handler handler) = 0;
};

// The X11 service when the display is X11, else one whose registrations all fail.
std::unique_ptr<HotkeyService> CreateHotkeyService();

}  // namespace mivo
