// The single-instance mark and command server on Windows: a named mutex, and a named pipe
// of this user's for the commands.
#include "single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <windows.h>

namespace mivo {

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() {
    delete server_;
    if (mark_) CloseHandle(mark_);
}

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
        if (socket->bytesAvailable() > kCommandLineMax) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kCommandLineMax).trimmed();
    const std::optional<HotkeyAction> action = CommandOfWord(line);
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
    socket.connectToServer(SingleInstance::MarkName());
    if (!socket.waitForConnected(timeoutMs)) return CommandResult::NoInstance;
    socket.write(QByteArray(CommandWord(action)) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return CommandResult::NoAnswer;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return CommandResult::NoAnswer;
    return socket.readLine(kCommandLineMax).trimmed() == "ok" ? CommandResult::Done
                                                       : CommandResult::NoAnswer;
}

}  // namespace mivo
