// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>

namespace mivo {

// The program's icon for the window and the tray. Its images are rendered once per size and
// kept by the icon itself: Qt's own icon engines keep theirs in the shared pixmap cache,
// whose flush timer would wake an idle program half a minute after every first drawing.
QIcon AppIcon();

}  // namespace mivo
