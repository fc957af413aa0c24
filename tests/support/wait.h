// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting for an event in a GoogleTest test: QtTest's QTRY_VERIFY and QTRY_COMPARE only
// return from the test body when they time out, and GoogleTest then counts the test as
// passed. These wait the same way (the event loop runs, at most 5 s) and fail the test.
#include <QTest>
#include <gtest/gtest.h>

#define WAIT_ASSERT_TRUE(expr) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(expr); }, 5000)) << "waited for: " #expr

#define WAIT_ASSERT_EQ(actual, expected)                                           \
    do {                                                                           \
        (void)QTest::qWaitFor([&] { return bool((actual) == (expected)); }, 5000); \
        ASSERT_EQ(actual, expected);                                               \
    } while (0)
