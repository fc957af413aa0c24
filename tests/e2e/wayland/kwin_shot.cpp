// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of KWin's screen in a Wayland session, as the compositor draws it (XWayland's
// root holds none): kwin_shot FILE.png. Asks KWin's screenshot service, which lets any client
// in where KWin runs with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 (tests/env/with-wayland.sh).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: kwin_shot FILE.png\n");
        return 2;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    QDBusMessage reply;
    {
        // The message holds a copy of the pipe's end: it goes with the message, so that the
        // read below ends where KWin's writing does.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureActiveScreen"));
        call << QVariantMap() << QVariant::fromValue(QDBusUnixFileDescriptor(pipeFds[1]));
        close(pipeFds[1]);
        reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        fprintf(stderr, "kwin_shot: %s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().at(0));
    QByteArray data;
    char buffer[65536];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) data.append(buffer, int(n));
    close(pipeFds[0]);
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toUInt());
    if (width <= 0 || height <= 0 || data.size() < qsizetype(stride) * height) {
        fprintf(stderr, "kwin_shot: %d x %d, %lld bytes\n", width, height, (long long)data.size());
        return 1;
    }
    const QImage image(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format);
    return image.convertToFormat(QImage::Format_RGB32).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
