// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance mark and command server on Windows: a mutex, and a named pipe of this
// user's for the commands (see single_instance.h).
#include "single_instance_win.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QWinEventNotifier>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/single_instance.h"

namespace mivo {

namespace single_instance_win {

CreatePipeCall createPipe = ::CreateNamedPipeW;

namespace {

struct User {
    std::vector<BYTE> sid;
    std::wstring text;
};

const User& TheUser() {
    static const User user = [] {
        User u;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return u;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
            u.sid.assign(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
            LPWSTR text = nullptr;
            if (ConvertSidToStringSidW(sid, &text)) {
                u.text = text;
                LocalFree(text);
            }
        }
        CloseHandle(token);
        return u;
    }();
    return user;
}

}  // namespace

const std::wstring& UserSid() { return TheUser().text; }

std::wstring MutexName() { return L"Local\\mivo-" + UserSid(); }

std::wstring PipeName(int index) {
    // Pipe names are seen by every session of the machine: one instance per logon session.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    std::wstring name = L"\\\\.\\pipe\\mivo-" + UserSid() + L"-" + std::to_wstring(session);
    if (index > 0) name += L"." + std::to_wstring(index);
    return name;
}

}  // namespace single_instance_win

namespace {

using namespace single_instance_win;
using Clock = std::chrono::steady_clock;

// A pipe instance that cannot listen is tried again after this long.
constexpr int kRetryMs = 100;

// Owned by the user and open to the user alone.
class UserOnly {
public:
    UserOnly() {
        const std::wstring sddl = L"O:" + UserSid() + L"D:P(A;;GA;;;" + UserSid() + L")";
        if (!UserSid().empty())
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
        attributes_ = {sizeof attributes_, descriptor_, FALSE};
    }
    ~UserOnly() { LocalFree(descriptor_); }
    UserOnly(const UserOnly&) = delete;
    UserOnly& operator=(const UserOnly&) = delete;
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

bool OwnedByUser(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const std::vector<BYTE>& sid = TheUser().sid;
    const bool ours = owner && !sid.empty() && EqualSid(owner, const_cast<BYTE*>(sid.data()));
    LocalFree(descriptor);
    return ours;
}

enum class Found { Missing, Ours, Foreign, Busy };

// Opens a pipe of that name as a client: only one owned by this user is kept. The server
// may identify the caller but not act as it.
HANDLE OpenPipe(const std::wstring& name, Found& found) {
    HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                              nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        found = error == ERROR_FILE_NOT_FOUND ? Found::Missing
                : error == ERROR_PIPE_BUSY    ? Found::Busy
                                              : Found::Foreign;
        return nullptr;
    }
    if (!OwnedByUser(pipe)) {
        CloseHandle(pipe);
        found = Found::Foreign;
        return nullptr;
    }
    found = Found::Ours;
    return pipe;
}

HANDLE NewPipeInstance(const std::wstring& name, bool first, SECURITY_ATTRIBUTES* security) {
    SetLastError(ERROR_SUCCESS);
    return createPipe(name.c_str(),
                      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                      SingleInstance::kMaxConnections, 512, 512, 0, security);
}

// Waits at most `ms` for an overlapped operation; cancels it when the time is up. The
// bytes moved, or -1 (`timedOut` set when the time was up).
long Finish(HANDLE pipe, OVERLAPPED& ov, long long ms, bool& timedOut) {
    timedOut = false;
    if (WaitForSingleObject(ov.hEvent, static_cast<DWORD>(std::max<long long>(ms, 0))) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &ov);
        DWORD ignored = 0;
        GetOverlappedResult(pipe, &ov, &ignored, TRUE);
        timedOut = true;
        return -1;
    }
    DWORD moved = 0;
    return GetOverlappedResult(pipe, &ov, &moved, FALSE) ? static_cast<long>(moved) : -1;
}

}  // namespace

struct SingleInstance::Server {
    // One instance of the pipe: waiting for a client, or holding one.
    struct Instance {
        enum class State { Idle, Listening, Reading, Answered };
        HANDLE pipe = INVALID_HANDLE_VALUE;
        HANDLE event = nullptr;
        HANDLE written = nullptr;  // the answer's event, waited for only when the instance goes
        OVERLAPPED ov{};
        bool pending = false;  // an operation on `ov` has not been taken in yet
        OVERLAPPED writeOv{};
        bool writing = false;
        QWinEventNotifier* notifier = nullptr;
        State state = State::Idle;
        Clock::time_point expires;
        unsigned long long order = 0;  // of the connection, oldest first
        char buffer[kCommandLineMax + 1];
        QByteArray line;
    };

    ~Server() {
        for (auto& i : instances) {
            delete i->notifier;
            Settle(*i);
            CloseHandle(i->pipe);
            CloseHandle(i->event);
            CloseHandle(i->written);
        }
        if (mark) CloseHandle(mark);
    }

    // Cancels what is under way on the instance and waits until the system has let go of it.
    static void Settle(Instance& i) {
        DWORD ignored = 0;
        if (i.pending) {
            CancelIoEx(i.pipe, &i.ov);
            GetOverlappedResult(i.pipe, &i.ov, &ignored, TRUE);
            i.pending = false;
        }
        if (i.writing) {
            CancelIoEx(i.pipe, &i.writeOv);
            GetOverlappedResult(i.pipe, &i.writeOv, &ignored, TRUE);
            i.writing = false;
        }
    }
    bool Acquire();
    bool ClaimPipe();
    Instance* AddInstance(HANDLE pipe);
    void Listen(Instance& i);
    void Connected(Instance& i);
    void ReadNext(Instance& i);
    void Completed(Instance& i);
    void Answer(Instance& i);
    void Reset(Instance& i);
    void ArmDeadline();
    void Expire();
    void Start() {
        for (auto& i : instances)
            if (i->state == Instance::State::Idle) Listen(*i);
    }

    QObject context;
    HANDLE mark = nullptr;  // the mutex held while this instance runs
    bool acquired = false;
    std::wstring name;
    UserOnly security;
    std::vector<std::unique_ptr<Instance>> instances;
    unsigned long long connections = 0;
    QTimer deadline;
    CommandHandler handler;
};

bool SingleInstance::Server::Acquire() {
    // The mutex is the mark: creating it is atomic, and the system closes it with the
    // process, even when that is killed. An object of that name that is not the user's own
    // was made by someone else to keep this instance from starting: it is no mark.
    HANDLE m = CreateMutexW(security.get(), FALSE, MutexName().c_str());
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (m && existed) {
        const bool ours = OwnedByUser(m);
        CloseHandle(m);
        if (ours) return false;
        m = nullptr;
    }
    mark = m;
    acquired = true;
    // With the mark taken or no mark to be had, this instance runs: better two than none.
    return ClaimPipe();
}

// The command pipe: the first instance of a name no one else holds. Windows refuses the
// first instance when the name exists; Wine does not, but counts the instances.
bool SingleInstance::Server::ClaimPipe() {
    for (int index = 0; index < kPipeNames; ++index) {
        const std::wstring candidate = PipeName(index);
        HANDLE pipe = NewPipeInstance(candidate, true, security.get());
        DWORD error = GetLastError();
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD count = 1;
            if (!GetNamedPipeHandleStateW(pipe, nullptr, &count, nullptr, nullptr, nullptr, 0)) count = 1;
            if (count <= 1) {
                name = candidate;
                AddInstance(pipe);
                deadline.setSingleShot(true);
                QObject::connect(&deadline, &QTimer::timeout, &context, [this] { Expire(); });
                if (handler) Start();
                return true;
            }
            CloseHandle(pipe);
            error = ERROR_ACCESS_DENIED;
        }
        if (error != ERROR_ACCESS_DENIED && error != ERROR_PIPE_BUSY) return true;  // no commands
        // Taken. Without the mark it may be another instance of this user's.
        if (!mark) {
            Found found;
            HANDLE probe = OpenPipe(candidate, found);
            if (probe) CloseHandle(probe);
            if (found == Found::Ours || found == Found::Busy) return false;
        }
    }
    return true;  // every name taken: this instance runs without commands
}

SingleInstance::Server::Instance* SingleInstance::Server::AddInstance(HANDLE pipe) {
    auto owned = std::make_unique<Instance>();
    Instance* i = owned.get();
    i->pipe = pipe;
    i->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    i->written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    i->notifier = new QWinEventNotifier(i->event, &context);
    QObject::connect(i->notifier, &QWinEventNotifier::activated, &context, [this, i] { Completed(*i); });
    instances.push_back(std::move(owned));
    return i;
}

void SingleInstance::Server::Listen(Instance& i) {
    i.state = Instance::State::Listening;
    i.line.clear();
    i.ov = {};
    i.ov.hEvent = i.event;
    i.pending = true;
    if (ConnectNamedPipe(i.pipe, &i.ov)) return;  // done; the event is set
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) return;
    i.pending = false;
    switch (error) {
    case ERROR_PIPE_CONNECTED:  // a client came before the call
        return Connected(i);
    default:  // a client came and went, or the pipe fails: tried again in a moment
        DisconnectNamedPipe(i.pipe);
        i.state = Instance::State::Idle;
        QTimer::singleShot(kRetryMs, &context, [this, p = &i] {
            if (p->state == Instance::State::Idle && handler) Listen(*p);
        });
    }
}

void SingleInstance::Server::Connected(Instance& i) {
    i.state = Instance::State::Reading;
    i.order = ++connections;
    i.expires = Clock::now() + std::chrono::milliseconds(kLineDeadlineMs);
    // One instance is kept listening: a new one while there is room, else the oldest
    // connection goes.
    const bool listening = std::any_of(instances.begin(), instances.end(), [](const auto& x) {
        return x->state == Instance::State::Listening || x->state == Instance::State::Idle;
    });
    if (!listening) {
        HANDLE more = instances.size() < static_cast<std::size_t>(kMaxConnections)
                          ? NewPipeInstance(name, false, security.get())
                          : INVALID_HANDLE_VALUE;
        if (more != INVALID_HANDLE_VALUE) {
            Listen(*AddInstance(more));
        } else {
            Instance* oldest = nullptr;
            for (auto& x : instances)
                if (x.get() != &i && x->order && (!oldest || x->order < oldest->order)) oldest = x.get();
            if (oldest) Reset(*oldest);
        }
    }
    ArmDeadline();
    ReadNext(i);
}

void SingleInstance::Server::ReadNext(Instance& i) {
    i.ov = {};
    i.ov.hEvent = i.event;
    i.pending = ReadFile(i.pipe, i.buffer, sizeof i.buffer, nullptr, &i.ov) || GetLastError() == ERROR_IO_PENDING;
    if (!i.pending) Reset(i);  // the client is gone
}

void SingleInstance::Server::Completed(Instance& i) {
    if (!i.pending) {  // news of an operation already taken in
        ResetEvent(i.event);
        return;
    }
    DWORD moved = 0;
    const bool ok = GetOverlappedResult(i.pipe, &i.ov, &moved, FALSE);
    if (!ok && GetLastError() == ERROR_IO_INCOMPLETE) return;  // news of an earlier, cancelled one
    i.pending = false;
    switch (i.state) {
    case Instance::State::Idle:
        return;
    case Instance::State::Listening:
        return ok ? Connected(i) : Reset(i);
    case Instance::State::Reading:
        if (!ok) return Reset(i);
        i.line.append(i.buffer, moved);
        if (i.line.contains('\n')) return Answer(i);
        if (i.line.size() > kCommandLineMax) return Reset(i);
        return ReadNext(i);
    case Instance::State::Answered:
        return Reset(i);  // closed by the client, or more than one line
    }
}

void SingleInstance::Server::Answer(Instance& i) {
    const std::optional<HotkeyAction> action = CommandOfWord(i.line.left(i.line.indexOf('\n')).trimmed());
    static const char ok[] = "ok\n";
    static const char unknown[] = "unknown\n";
    i.writeOv = {};
    i.writeOv.hEvent = i.written;
    // A few bytes into the pipe's buffer; the instance stays with the client until it has
    // read them and closed its end (the pipe's data goes when the server disconnects).
    i.writing = WriteFile(i.pipe, action ? ok : unknown, action ? 3 : 8, nullptr, &i.writeOv) ||
                GetLastError() == ERROR_IO_PENDING;
    i.state = Instance::State::Answered;
    ReadNext(i);
    // The action may open a message box with its own event loop: the sender has its
    // answer first.
    if (action)
        QTimer::singleShot(0, &context, [this, a = *action] {
            if (handler) handler(a);
        });
}

// The connection goes; the instance waits for the next client.
void SingleInstance::Server::Reset(Instance& i) {
    Settle(i);
    DisconnectNamedPipe(i.pipe);
    i.order = 0;
    i.state = Instance::State::Idle;
    ResetEvent(i.event);
    if (handler) Listen(i);
    ArmDeadline();
}

void SingleInstance::Server::ArmDeadline() {
    const Instance* first = nullptr;
    for (const auto& x : instances)
        if (x->order && (!first || x->expires < first->expires)) first = x.get();
    if (!first) {
        deadline.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first->expires - Clock::now());
    deadline.start(std::max<int>(0, static_cast<int>(left.count())));
}

void SingleInstance::Server::Expire() {
    const Clock::time_point now = Clock::now();
    for (auto& x : instances)
        if (x->order && x->expires <= now) Reset(*x);
    ArmDeadline();
}

SingleInstance::SingleInstance() : server_(std::make_unique<Server>()) {}
SingleInstance::~SingleInstance() = default;

QString SingleInstance::ChannelName() {
    for (int index = 0; index < kPipeNames; ++index) {
        Found found;
        HANDLE pipe = OpenPipe(PipeName(index), found);
        if (pipe) CloseHandle(pipe);
        if (found != Found::Foreign) return QString::fromStdWString(PipeName(index));
    }
    return {};
}

bool SingleInstance::Acquire() {
    if (server_->acquired) return true;
    return server_->Acquire();
}

void SingleInstance::SetCommandHandler(CommandHandler handler) {
    const bool first = !server_->handler;
    server_->handler = std::move(handler);
    if (first && server_->handler) server_->Start();
}

CommandResult SendCommand(HotkeyAction action, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [end] {
        return std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    };
    // The first pipe of the names that is this user's; one that is busy is waited for.
    HANDLE pipe = nullptr;
    for (;;) {
        int busy = -1;
        for (int index = 0; index < kPipeNames && !pipe; ++index) {
            Found found;
            pipe = OpenPipe(PipeName(index), found);
            if (found == Found::Missing) break;  // an instance would have taken this name
            if (found == Found::Busy && busy < 0) busy = index;
        }
        if (pipe) break;
        if (busy < 0) return CommandResult::NoInstance;
        if (left() <= 0) return CommandResult::TimedOut;
        WaitNamedPipeW(PipeName(busy).c_str(), static_cast<DWORD>(left()));
    }
    struct Closer {
        HANDLE pipe, event;
        ~Closer() {
            CloseHandle(pipe);
            CloseHandle(event);
        }
    } closer{pipe, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool timedOut = false;
    OVERLAPPED ov{};
    ov.hEvent = closer.event;
    const QByteArray line = QByteArray(CommandWord(action)) + '\n';
    if (!WriteFile(pipe, line.constData(), static_cast<DWORD>(line.size()), nullptr, &ov) &&
        GetLastError() != ERROR_IO_PENDING)
        return CommandResult::NoAnswer;
    if (Finish(pipe, ov, left(), timedOut) != line.size())
        return timedOut ? CommandResult::TimedOut : CommandResult::NoAnswer;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kCommandLineMax) {
        char buffer[kCommandLineMax + 1];
        ov = {};
        ov.hEvent = closer.event;
        if (!ReadFile(pipe, buffer, sizeof buffer, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
            return CommandResult::NoAnswer;
        const long n = Finish(pipe, ov, left(), timedOut);
        if (n <= 0) return timedOut ? CommandResult::TimedOut : CommandResult::NoAnswer;
        answer.append(buffer, n);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok" ? CommandResult::Done
                                                               : CommandResult::NoAnswer;
}

}  // namespace mivo
