#pragma once
// One instance per user and X display: a local server in the abstract socket namespace.
// Binding it is atomic, and the name vanishes with the process, even when it is killed.
// On Windows, one per logon session: a named mutex, with the server on a named pipe.
// The same server takes the commands of `mivo --call`, `--toggle` and `--countdown`, so a
// desktop without a hotkey service of its own can bind them to keys.
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "hotkeys.h"

class QLocalServer;
class QLocalSocket;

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
    void Read(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    void* mark_ = nullptr;  // Windows: the mutex held while this instance runs
    CommandHandler handler_;
};

enum class CommandResult { Done, NoInstance, NoAnswer };

// Hands one command to the running instance and waits at most `timeoutMs` for its answer.
CommandResult SendCommand(HotkeyAction action, int timeoutMs);

}  // namespace mivo
