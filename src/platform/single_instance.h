#pragma once
// One instance per user and X display: a local socket in the abstract namespace, bound
// with the plain system calls (no network library to load at start).
// Binding it is atomic, and the name vanishes with the process, even when it is killed.
// On Windows, one per logon session: a named mutex, with the server on a named pipe.
// The same server takes the commands of `mivo --call`, `--toggle` and `--countdown`, so a
// desktop without a hotkey service of its own can bind them to keys.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hotkeys.h"

class QByteArray;
class QLocalSocket;
class QLocalServer;
class QSocketNotifier;

namespace mivo {

// "--call", "--toggle", "--countdown"; nothing for any other argument.
std::optional<HotkeyAction> CommandOption(std::string_view arg);
const char* CommandOptionName(HotkeyAction action);

class SingleInstance {
public:
    using CommandHandler = std::function<void(HotkeyAction)>;
    SingleInstance();
    ~SingleInstance();
    // True when this process is the first; false when another instance holds the mark.
    bool Acquire();
    static QString MarkName();
    // Commands of later starts, run on the GUI thread after the sender has its answer.
    // Connections made before a handler is set wait for it.
    void SetCommandHandler(CommandHandler handler);

private:
    void Serve();
#ifdef _WIN32
    void Read(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    void* mark_ = nullptr;  // the mutex held while this instance runs
#else
    struct Connection;
    void Read(Connection* connection);
    void Drop(Connection* connection);

    int listener_ = -1;
    QSocketNotifier* accepting_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
#endif
    CommandHandler handler_;
};

// The wire: one line each way, the command's word, then "ok" or "unknown".
constexpr long long kCommandLineMax = 64;
const char* CommandWord(HotkeyAction action);
std::optional<HotkeyAction> CommandOfWord(const QByteArray& word);

enum class CommandResult { Done, NoInstance, NoAnswer };

// Hands one command to the running instance and waits at most `timeoutMs` for its answer.
CommandResult SendCommand(HotkeyAction action, int timeoutMs);

}  // namespace mivo
