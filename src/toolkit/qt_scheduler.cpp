// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_scheduler.h"

#include <QTimer>
#include <algorithm>

#include "messages.h"

namespace mivo {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) { clock_.start(); }

int64_t QtScheduler::NowMs() const { return clock_.elapsed(); }

void QtScheduler::Arm(Timer& t, int64_t dueMs) {
    QTimer*& qt = timers_[&t];
    if (!qt) {
        qt = new QTimer(this);
        qt->setSingleShot(true);
        qt->setTimerType(Qt::PreciseTimer);
        Timer* timer = &t;
        // A tick is an event handler of its own: an error it reports ends only that tick.
        connect(qt, &QTimer::timeout, this, [timer] { Guarded(nullptr, [timer] { timer->Fire(); }); });
    }
    const int64_t wait = std::clamp<int64_t>(dueMs - NowMs(), 0, INT32_MAX);
    qt->start(static_cast<int>(wait));
}

void QtScheduler::Disarm(Timer& t) {
    auto it = timers_.find(&t);
    if (it != timers_.end()) it->second->stop();
}

}  // namespace mivo
