// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest main for tests that need a QApplication on a real X server: on the desktop ctest
// gave the test, if it gave one (support/desktop_slot.h). Listing the tests (which the build
// does to register them) needs no display.
#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "support/desktop_slot.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
    std::unique_ptr<QApplication> app;
    if (!listing) {
        mivo::test::UseDesktopSlot();
        app = std::make_unique<QApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
