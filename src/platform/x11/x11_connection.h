// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolkit's own connection to the X server, or null where the program does not run on X11
// (Wayland's own platform, Windows).
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace mivo {

inline xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace mivo
