#include "single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mivo {
namespace {

// One line each way: the command, then "ok" or "unknown".
constexpr qint64 kMaxLine = 64;

struct Command {
    HotkeyAction action;
    const char* option;
    const char* word;
};
constexpr Command kCommands[] = {
    {HotkeyAction::Call, "--call", "call"},
    {HotkeyAction::Toggle, "--toggle", "toggle"},
    {HotkeyAction::Countdown, "--countdown", "countdown"},
};

}  // namespace

std::optional<HotkeyAction> CommandOption(std::string_view arg) {
    for (const Command& c : kCommands)
        if (arg == c.option) return c.action;
    return std::nullopt;
}

const char* CommandOptionName(HotkeyAction action) {
    for (const Command& c : kCommands)
        if (c.action == action) return c.option;
    return "";
}

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() {
    delete server_;
#ifdef _WIN32
    if (mark_) CloseHandle(mark_);
#endif
}

#ifdef _WIN32
QString SingleInstance::MarkName() {
    // One instance per logon session; pipe names are seen by every session of the machine.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QStringLiteral("mivo-%1").arg(session);
}

bool SingleInstance::Acquire() {
    if (server_) return true;
    // The mutex is the mark: creating it is atomic, and the system closes it with the
    // process, even when that is killed. The command server is a named pipe of this user's.
    HANDLE mark = CreateMutexW(nullptr, FALSE, L"Local\\mivo");
    if (!mark) return true;  // no mark to be had: better two instances than none
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mark);
        return false;
    }
    mark_ = mark;
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(MarkName())) {
        delete server;  // commands cannot reach this instance; it still runs alone
        return true;
    }
    server_ = server;
    QObject::connect(server_, &QLocalServer::newConnection, server_, [this] { Serve(); });
    return true;
}
#else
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
    QObject::connect(server_, &QLocalServer::newConnection, server_, [this] { Serve(); });
    return true;
}
#endif

void SingleInstance::SetCommandHandler(CommandHandler handler) {
    handler_ = std::move(handler);
    Serve();
}

void SingleInstance::Serve() {
    if (!server_ || !handler_) return;
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Read(socket); });
        // A sender that never finishes its line is dropped.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

void SingleInstance::Read(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxLine).trimmed();
    std::optional<HotkeyAction> action;
    for (const Command& c : kCommands)
        if (line == c.word) action = c.action;
    socket->write(action ? "ok\n" : "unknown\n");
    socket->flush();
    socket->disconnectFromServer();
    // The action may open a message box with its own event loop: the sender has its
    // answer first.
    if (action)
        QTimer::singleShot(0, server_, [this, a = *action] {
            if (handler_) handler_(a);
        });
}

CommandResult SendCommand(HotkeyAction action, int timeoutMs) {
    QLocalSocket socket;
#ifndef _WIN32
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
#endif
    socket.connectToServer(SingleInstance::MarkName());
    if (!socket.waitForConnected(timeoutMs)) return CommandResult::NoInstance;
    const char* word = "";
    for (const Command& c : kCommands)
        if (c.action == action) word = c.word;
    socket.write(QByteArray(word) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return CommandResult::NoAnswer;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return CommandResult::NoAnswer;
    return socket.readLine(kMaxLine).trimmed() == "ok" ? CommandResult::Done
                                                       : CommandResult::NoAnswer;
}

}  // namespace mivo
