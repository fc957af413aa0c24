// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the tests of the single-instance channel on each platform: the event loop run
// while a client blocks on another thread, and an instance that records the commands it
// runs.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "platform/single_instance.h"

namespace mivo::test {

// Runs the event loop until `done` is true or `ms` have passed.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A command sent from another thread while this one serves the channel.
inline CommandResult Send(HotkeyAction action, int timeoutMs = 2000) {
    std::future<CommandResult> result =
        std::async(std::launch::async, [=] { return SendCommand(action, timeoutMs); });
    PumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    return result.get();
}

// A running instance that records the commands it runs.
struct Instance {
    SingleInstance mark;
    std::vector<HotkeyAction> done;
    bool Start() {
        if (!mark.Acquire()) return false;
        mark.SetCommandHandler([this](HotkeyAction a) { done.push_back(a); });
        return true;
    }
};

// A command against a stand-in for the running instance: it ends as `expected`, after its
// whole time when `wholeTime` (less `earlyMs` the system's clocks may round off), and never
// much later: a command without a limit would hang here. `stop` ends the stand-in.
inline void ExpectCommandEnds(CommandResult expected, bool wholeTime, int earlyMs,
                              const std::function<void()>& stop) {
    constexpr int kLimitMs = 400;
    QElapsedTimer clock;
    clock.start();
    const CommandResult result = SendCommand(HotkeyAction::Toggle, kLimitMs);
    const qint64 took = clock.elapsed();
    stop();
    EXPECT_EQ(result, expected);
    if (wholeTime) {
        EXPECT_GE(took, kLimitMs - earlyMs);
    }
    EXPECT_LT(took, kLimitMs + 3000);  // generous: the machine may be busy
}

}  // namespace mivo::test
