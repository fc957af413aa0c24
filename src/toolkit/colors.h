// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>

#include "settings/values.h"

namespace mivo {
// A stored colour as the screen shows it: plain colours from $00BBGGRR, system colours from
// the desktop's palette, clNone and clDefault as the window's own background.
QColor ToQColor(Color color);
// A picked colour back to the stored form ($00BBGGRR).
Color FromQColor(const QColor& color);
}  // namespace mivo
