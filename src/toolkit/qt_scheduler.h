// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Timers on Qt's event loop: one precise single-shot QTimer per armed Timer, aimed at the
// tick's due time on a monotonic clock, so ticks do not drift and an idle program has no
// wake-ups.
#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>

#include "rollcall/scheduler.h"

class QTimer;

namespace mivo {

class QtScheduler : public QObject, public Scheduler {
public:
    explicit QtScheduler(QObject* parent = nullptr);
    int64_t NowMs() const override;
    void Arm(Timer& t, int64_t dueMs) override;
    void Disarm(Timer& t) override;

private:
    QElapsedTimer clock_;
    std::unordered_map<Timer*, QTimer*> timers_;
};

}  // namespace mivo
