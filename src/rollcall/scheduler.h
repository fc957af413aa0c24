// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Timers of the main window and the clock they run on. The program runs them on Qt's
// event loop; tests run them on VirtualScheduler, where time only moves when told to.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace mivo {

class Timer;

class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual int64_t NowMs() const = 0;
    // Have t.Fire() called once at dueMs (replacing any earlier arming of t).
    virtual void Arm(Timer& t, int64_t dueMs) = 0;
    virtual void Disarm(Timer& t) = 0;
};

// A timer with a period, a running state and an integer tag. Starting a running timer,
// stopping a stopped one or giving it the period it has changes nothing; any real change
// restarts its period from that moment; a period of 0 (or less) never ticks. Each tick is
// due one period after the previous one was due, not after it was handled.
class Timer {
public:
    Timer(Scheduler& scheduler, int32_t periodMs, int32_t tag = 0);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetHandler(std::function<void()> onTimer) { onTimer_ = std::move(onTimer); }
    void Start();
    void Stop();
    void SetEnabled(bool enabled) { enabled ? Start() : Stop(); }
    void SetPeriod(int32_t periodMs);
    bool Running() const { return running_; }
    int32_t Period() const { return period_; }
    int64_t DueMs() const { return due_; }  // meaningful while armed

    int32_t Tag = 0;

    // Called by the scheduler when the tick is due.
    void Fire();

private:
    void Rearm(int64_t from);
    Scheduler& scheduler_;
    std::function<void()> onTimer_;
    int32_t period_;
    bool running_ = false;
    int64_t due_ = 0;
};

// Virtual time: Advance fires every due tick in order of due time (ties in order of arming).
class VirtualScheduler : public Scheduler {
public:
    int64_t NowMs() const override { return now_; }
    void Arm(Timer& t, int64_t dueMs) override;
    void Disarm(Timer& t) override;
    void AdvanceTo(int64_t ms);
    void AdvanceBy(int64_t ms) { AdvanceTo(now_ + ms); }
    bool Armed(const Timer& t) const;

private:
    int64_t now_ = 0;
    uint64_t seq_ = 0;
    std::map<std::pair<int64_t, uint64_t>, Timer*> queue_;
    std::map<const Timer*, std::pair<int64_t, uint64_t>> index_;
};

}  // namespace mivo
