#pragma once
// One instance per user and X display: a local socket in the abstract namespace, bound
// with the plain system calls (no network library to load at start).
// Binding it is atomic, and the name vanishes with the process, even when it is killed.
// The same server takes the commands of `mivo --call`, `--toggle` and `--countdown`, so a
// desktop without a hotkey service of its own can bind them to keys.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hotkeys.h"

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
    struct Connection;
    void Serve();
    void Read(Connection* connection);
    void Drop(Connection* connection);

    int listener_ = -1;
    QSocketNotifier* accepting_ = nullptr;
    CommandHandler handler_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<std::unique_ptr<Connection>> dropped_;  // answered or given up, deleted soon
};

enum class CommandResult { Done, NoInstance, NoAnswer };

// Hands one command to the running instance and waits at most `timeoutMs` for its answer.
CommandResult SendCommand(HotkeyAction action, int timeoutMs);

}  // namespace mivo
