// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows hotkey service: registrations counted per combination, the system's refusal of
// a combination someone else holds, and WM_HOTKEY decoded into key and modifiers.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "platform/hotkeys.h"

namespace mivo {
namespace {

// Whether another owner could register the combination now; gives it back at once.
bool FreeForOthers(UINT modifiers, UINT key) {
    if (!RegisterHotKey(nullptr, 0x7000, modifiers, key)) return false;
    UnregisterHotKey(nullptr, 0x7000);
    return true;
}

TEST(HotkeysWin, RegistrationsOfOneCombinationAreCountedAndTheLastReleaseFreesIt) {
    auto service = CreateHotkeyService();
    const int32_t id = service->AcquireId();
    ASSERT_TRUE(service->Register(id, VK_F4, 0));
    EXPECT_FALSE(FreeForOthers(0, VK_F4));
    EXPECT_TRUE(service->Register(id, VK_F4, 0));  // held already: counted
    service->Unregister(id, VK_F4, 0);
    EXPECT_FALSE(FreeForOthers(0, VK_F4));  // one registration is left
    service->Unregister(id, VK_F4, 0);
    EXPECT_TRUE(FreeForOthers(0, VK_F4));
}

TEST(HotkeysWin, ACombinationAnotherOwnerHoldsIsRefused) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 0x7001, MOD_CONTROL | MOD_ALT, 'K'));
    auto service = CreateHotkeyService();
    EXPECT_FALSE(service->Register(service->AcquireId(), 'K', MOD_CONTROL | MOD_ALT));
    // The same key with other modifiers is another combination.
    EXPECT_TRUE(service->Register(service->AcquireId(), 'K', MOD_CONTROL));
    UnregisterHotKey(nullptr, 0x7001);
}

TEST(HotkeysWin, UnregisterAllAndTheServicesEndFreeEveryCombination) {
    {
        auto service = CreateHotkeyService();
        ASSERT_TRUE(service->Register(1, VK_F6, 0));
        ASSERT_TRUE(service->Register(1, VK_F3, MOD_SHIFT));
        service->UnregisterAll();
        EXPECT_TRUE(FreeForOthers(0, VK_F6));
        EXPECT_TRUE(FreeForOthers(MOD_SHIFT, VK_F3));
        ASSERT_TRUE(service->Register(1, VK_F6, 0));
    }
    EXPECT_TRUE(FreeForOthers(0, VK_F6));
}

TEST(HotkeysWin, APressReachesTheHandlerWithItsKeyAndModifiers) {
    auto service = CreateHotkeyService();
    std::vector<std::pair<uint16_t, uint16_t>> pressed;
    service->SetHandler(
        [&](uint16_t key, uint16_t modifiers) { pressed.push_back({key, modifiers}); });
    ASSERT_TRUE(service->Register(1, VK_F4, MOD_CONTROL | MOD_SHIFT));
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"mivo hotkeys", nullptr);
    ASSERT_NE(window, nullptr);
    // What the system posts for a press: the identifier, then modifiers and key in lParam.
    PostMessageW(window, WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F4));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0], std::make_pair(uint16_t(VK_F4), uint16_t(MOD_CONTROL | MOD_SHIFT)));
}

}  // namespace
}  // namespace mivo
