#include "single_instance.h"

#include <QLocalServer>
#include <unistd.h>

namespace mivo {

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() { delete server_; }

QString SingleInstance::MarkName() {
    // ":0.0" and ":0" are the same display.
    QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
    if (dot > colon && colon >= 0) display.truncate(dot);
    if (display.isEmpty()) display = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
    return QStringLiteral("mivo-%1-%2").arg(getuid()).arg(display);
}

bool SingleInstance::Acquire() {
    if (server_) return true;
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(MarkName())) {
        delete server;
        return false;
    }
    server_ = server;
    return true;
}

}  // namespace mivo
