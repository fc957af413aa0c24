// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Esc closes a dialog only where it has a cancel button. The others take Esc and do nothing
// with it, so it cannot throw away what was typed in them.
#include <QKeyEvent>
#include <QKeySequence>

namespace mivo {

// True when `event` was Esc and has been taken.
inline bool SwallowEscape(QKeyEvent* event) {
    if (!event->matches(QKeySequence::Cancel)) return false;
    event->accept();
    return true;
}

}  // namespace mivo
