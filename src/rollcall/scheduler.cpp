// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduler.h"

namespace mivo {

Timer::Timer(Scheduler& scheduler, int32_t periodMs, int32_t tag)
    : Tag(tag), scheduler_(scheduler), period_(periodMs) {}

Timer::~Timer() { scheduler_.Disarm(*this); }

void Timer::Start() {
    if (running_) return;
    running_ = true;
    Rearm(scheduler_.NowMs());
}

void Timer::Stop() {
    if (!running_) return;
    running_ = false;
    scheduler_.Disarm(*this);
}

void Timer::SetPeriod(int32_t periodMs) {
    if (periodMs == period_) return;
    period_ = periodMs;
    if (running_) Rearm(scheduler_.NowMs());
}

void Timer::Rearm(int64_t from) {
    if (period_ <= 0) {
        // Running but silent until it is given a usable period.
        scheduler_.Disarm(*this);
        return;
    }
    due_ = from + period_;
    scheduler_.Arm(*this, due_);
}

void Timer::Fire() {
    if (!running_ || period_ <= 0) return;
    // The next tick keeps the rhythm of the due times, however late this one is handled;
    // ticks that are already in the past are dropped, never delivered in a burst.
    const int64_t now = scheduler_.NowMs();
    int64_t next = due_ + period_;
    if (next < now) next += (now - next + period_ - 1) / period_ * period_;
    due_ = next;
    scheduler_.Arm(*this, due_);
    // Armed first, so the handler may stop, restart or re-period the timer.
    if (onTimer_) onTimer_();
}

void VirtualScheduler::Arm(Timer& t, int64_t dueMs) {
    Disarm(t);
    const std::pair<int64_t, uint64_t> key{dueMs, seq_++};
    queue_.emplace(key, &t);
    index_.emplace(&t, key);
}

void VirtualScheduler::Disarm(Timer& t) {
    const auto it = index_.find(&t);
    if (it == index_.end()) return;
    queue_.erase(it->second);
    index_.erase(it);
}

void VirtualScheduler::AdvanceTo(int64_t ms) {
    while (!queue_.empty() && queue_.begin()->first.first <= ms) {
        const auto first = queue_.begin();
        Timer* t = first->second;
        if (first->first.first > now_) now_ = first->first.first;
        index_.erase(t);
        queue_.erase(first);
        t->Fire();
    }
    if (ms > now_) now_ = ms;
}

bool VirtualScheduler::Armed(const Timer& t) const { return index_.contains(&t); }

}  // namespace mivo
