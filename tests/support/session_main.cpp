// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests that use the private desktop's services without the toolkit (the
// speech service, the sound server): on the desktop ctest gave the test, if it gave one.
#include <gtest/gtest.h>

#include "support/desktop_slot.h"

int main(int argc, char** argv) {
    mivo::test::UseDesktopSlot();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
