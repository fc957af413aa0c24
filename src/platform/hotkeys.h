// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// System-wide hotkeys for the main window. Key codes and modifiers are those stored in
// set.ini: virtual-key codes (115 = F4) and kModAlt 1, kModControl 2, kModShift 4, kModWin 8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mivo {

// The three things a hotkey does: call a name, show or hide the window, the countdown.
enum class HotkeyAction { Call, Toggle, Countdown };

// How an action is named wherever the program names it.
struct HotkeyActionNames {
    HotkeyAction action;
    const char* portalId;     // the desktop portal's shortcut id: the desktop keeps the
                              // user's binding under it, so it never changes
    const char* description;  // shown by the desktop beside that binding
    const char* option;       // mivo --call
    const char* word;         // the command sent to the running instance
    const char* taken;        // the message for a combination another program holds
};

// One row per action, in the order of HotkeyAction.
inline constexpr std::array<HotkeyActionNames, 3> kHotkeyActions = {{
    {HotkeyAction::Call, "call", "随机点名", "--call", "call", "随机点名全局热键被占用"},
    {HotkeyAction::Toggle, "toggle", "显示或隐藏窗体", "--toggle", "toggle",
     "显示或隐藏窗体全局热键被占用"},
    {HotkeyAction::Countdown, "countdown", "倒计时", "--countdown", "countdown",
     "倒计时全局热键被占用"},
}};

constexpr std::size_t IndexOf(HotkeyAction action) { return static_cast<std::size_t>(action); }

static_assert([] {
    for (std::size_t i = 0; i < kHotkeyActions.size(); ++i)
        if (IndexOf(kHotkeyActions[i].action) != i) return false;
    return true;
}(), "kHotkeyActions holds each action at its own index");

// The row of `action`; a value outside the enumeration throws std::out_of_range.
inline const HotkeyActionNames& NamesOf(HotkeyAction action) {
    return kHotkeyActions.at(IndexOf(action));
}

class HotkeyService {
public:
    using Handler = std::function<void(uint16_t key, uint16_t modifiers)>;
    virtual ~HotkeyService() = default;
    // The identifier of a group, asked for once per group in the order call, show/hide,
    // countdown. Any value the service accepts; the three may be the same.
    virtual int32_t AcquireId() = 0;
    // False when the combination is taken by another program or has no key here.
    // Registering a combination this service already holds succeeds and is counted.
    virtual bool Register(int32_t id, uint16_t key, uint16_t modifiers) = 0;
    // Drops one registration of the combination; the grab goes when none is left.
    virtual void Unregister(int32_t id, uint16_t key, uint16_t modifiers) = 0;
    virtual void UnregisterAll() = 0;
    // Presses of a registered combination, delivered on the GUI thread.
    virtual void SetHandler(Handler handler) = 0;

    // At start-up the window's first frame need not wait for the system's answers. From
    // HoldAnswers until AnswerPending, RegisterThen may send a registration and answer it
    // only in AnswerPending (answers in the order the registrations were made); otherwise,
    // and in services that answer at once, it answers before it returns, as Register does.
    using Answer = std::function<void(bool registered)>;
    virtual void RegisterThen(int32_t id, uint16_t key, uint16_t modifiers, Answer answered) {
        answered(Register(id, key, modifiers));
    }
    virtual void HoldAnswers() {}
    virtual void AnswerPending() {}

    // Where the answers come after Register has returned, a combination that proved to be
    // taken by another program is reported here, on the GUI thread.
    using FailureHandler = std::function<void(HotkeyAction action)>;
    virtual void SetFailureHandler(FailureHandler) {}
    // Where the desktop binds the keys itself: the shortcuts it keeps without a key, told
    // together, on the GUI thread.
    using UnboundHandler = std::function<void(const std::vector<HotkeyAction>& actions)>;
    virtual void SetUnboundHandler(UnboundHandler) {}
    // Where the desktop was to bind the keys and proved unable to, the service takes key
    // grabs instead, which reach X11 windows only; told once, on the GUI thread, before the
    // grabs' own failures.
    using FallbackHandler = std::function<void()>;
    virtual void SetFallbackHandler(FallbackHandler) {}
    // True when the desktop, not set.ini, has the last word on the combinations.
    virtual bool DesktopBinds() const { return false; }
    // The binding the desktop reports for an action, as it describes it (UTF-8); empty
    // when it has told nothing.
    virtual std::string TriggerDescription(HotkeyAction) const { return {}; }
    // Opens the desktop's own page for changing the bindings; false where it has none.
    virtual bool ConfigureBindings() { return false; }
};

// The service for this desktop, chosen once at start-up. Linux: in a Wayland session the
// desktop's global-shortcuts portal when it offers one, else the X11 key grabs (a service whose
// registrations all fail where the display is not X11); `x11OnlyInWayland` is set when a
// Wayland session has no portal: the key grabs then reach X11 windows only. Windows:
// RegisterHotKey.
std::unique_ptr<HotkeyService> CreateHotkeyService(bool* x11OnlyInWayland = nullptr);

}  // namespace mivo
