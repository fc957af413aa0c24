// The single-instance mark and command server on Linux: an abstract local socket.
#include "single_instance.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace mivo {

namespace {

// The mark's address: the name in the abstract namespace, exactly its length (as Qt's local
// sockets name it too).
socklen_t MarkAddress(sockaddr_un& addr) {
    const QByteArray name = SingleInstance::MarkName().toLocal8Bit();
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::size_t n = std::min<std::size_t>(name.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, name.constData(), n);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

void CloseFd(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

struct SingleInstance::Connection {
    int fd = -1;
    QSocketNotifier* readable = nullptr;
    QTimer* deadline = nullptr;
    QByteArray line;
    ~Connection() {
        delete readable;
        delete deadline;
        CloseFd(fd);
    }
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    connections_.clear();
    delete accepting_;
    CloseFd(listener_);
}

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
    if (listener_ >= 0) return true;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_un addr;
    const socklen_t length = MarkAddress(addr);
    // Binding is the test: the name is taken while another instance lives.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    listener_ = fd;
    accepting_ = new QSocketNotifier(fd, QSocketNotifier::Read);
    // Connections made before there is a handler wait in the queue for it.
    accepting_->setEnabled(static_cast<bool>(handler_));
    QObject::connect(accepting_, &QSocketNotifier::activated, accepting_, [this] { Serve(); });
    return true;
}

void SingleInstance::SetCommandHandler(CommandHandler handler) {
    handler_ = std::move(handler);
    if (accepting_) accepting_->setEnabled(static_cast<bool>(handler_));
    Serve();
}

void SingleInstance::Serve() {
    if (listener_ < 0 || !handler_) return;
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // nothing pending (EAGAIN), or a connection that went away first
        }
        auto owned = std::make_unique<Connection>();
        Connection* c = owned.get();
        c->fd = fd;
        c->readable = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(c->readable, &QSocketNotifier::activated, c->readable, [this, c] { Read(c); });
        // A sender that never finishes its line is dropped.
        c->deadline = new QTimer;
        c->deadline->setSingleShot(true);
        QObject::connect(c->deadline, &QTimer::timeout, c->deadline, [this, c] { Drop(c); });
        c->deadline->start(2000);
        connections_.push_back(std::move(owned));
        Read(c);
    }
}

void SingleInstance::Drop(Connection* connection) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (it->get() == connection) {
            // Deleted once its notifier's or timer's signal has returned.
            it->release();
            connections_.erase(it);
            QTimer::singleShot(0, [connection] { delete connection; });
            connection->readable->setEnabled(false);
            connection->deadline->stop();
            return;
        }
}

void SingleInstance::Read(Connection* c) {
    char buffer[kCommandLineMax + 1];
    for (;;) {
        const ssize_t n = ::read(c->fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return Drop(c);  // closed before its line ended, or an error
        c->line.append(buffer, n);
        if (c->line.contains('\n') || c->line.size() > kCommandLineMax) break;
    }
    const qsizetype end = c->line.indexOf('\n');
    if (end < 0) {
        if (c->line.size() > kCommandLineMax) Drop(c);
        return;
    }
    const QByteArray line = c->line.left(end).trimmed();
    const std::optional<HotkeyAction> action = CommandOfWord(line);
    // A few bytes into a new socket's buffer: never a short write.
    const char* answer = action ? "ok\n" : "unknown\n";
    [[maybe_unused]] const ssize_t written = ::send(c->fd, answer, std::strlen(answer), MSG_NOSIGNAL);
    Drop(c);
    // The action may open a message box with its own event loop: the sender has its
    // answer first.
    if (action)
        QTimer::singleShot(0, accepting_, [this, a = *action] {
            if (handler_) handler_(a);
        });
}

CommandResult SendCommand(HotkeyAction action, int timeoutMs) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return CommandResult::NoInstance;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_un addr;
    const socklen_t length = MarkAddress(addr);
    // A local connection is made or refused at once.
    int rc;
    do rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), length);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return CommandResult::NoInstance;
    const std::string line = std::string(CommandWord(action)) + '\n';
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return CommandResult::NoAnswer;
    // The answer, within the time left.
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains('\n') && answer.size() <= kCommandLineMax) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return CommandResult::NoAnswer;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return CommandResult::NoAnswer;
        char buffer[kCommandLineMax + 1];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return CommandResult::NoAnswer;
        answer.append(buffer, n);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok" ? CommandResult::Done : CommandResult::NoAnswer;
}

}  // namespace mivo
