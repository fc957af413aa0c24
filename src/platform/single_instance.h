// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One instance per user and display, and the channel through which later starts reach it.
//
// Linux: a socket in a folder only this user can open: `$XDG_RUNTIME_DIR/mivo/`, or where
// that is missing or not the user's private folder, `${TMPDIR:-/tmp}/mivo-<uid>/` (made
// with mode 0700; a folder of that name that is not the user's own and private is passed
// over for `mivo-<uid>.1`, `.2`, ...). In it, per display, `display<name>.lock`, held with
// flock(2) while the instance runs (the kernel lets go of it when the process ends, even when
// killed), and `display<name>.socket`, which the lock's holder replaces. Every connection is
// checked for the user's own uid; another account's is closed without an answer.
// Windows: a mutex `Local\mivo-<SID>`, and a named pipe `\\.\pipe\mivo-<SID>-<session>`,
// first instance claimed by this process, local clients only, open to this user alone.
//
// The same server takes the commands of `mivo --call`, `--toggle` and `--countdown`, so a
// desktop without a hotkey service of its own can bind them to keys.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "hotkeys.h"

class QByteArray;

namespace mivo {

// "--call", "--toggle", "--countdown"; nothing for any other argument.
std::optional<HotkeyAction> CommandOption(std::string_view arg);
const char* CommandOptionName(HotkeyAction action);

class SingleInstance {
public:
    using CommandHandler = std::function<void(HotkeyAction)>;
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // True when this process is the first; false when another instance of this user's holds
    // the mark. Where no safe mark can be had at all, true: better two instances than none.
    bool Acquire();
    // Where the commands reach this user's instance on this display: the socket's path on
    // Linux, the pipe's name on Windows. Empty when there is no safe place for it.
    static QString ChannelName();
    // Commands of later starts, run on the GUI thread after the sender has its answer.
    // Connections made before a handler is set wait for it.
    void SetCommandHandler(CommandHandler handler);

    // Connections held at once; a new one pushes out the oldest.
    static constexpr int kMaxConnections = 64;
    // A sender that has not ended its line by then is dropped.
    static constexpr int kLineDeadlineMs = 2000;

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

// The wire: one line each way, the command's word, then "ok" or "unknown".
constexpr long long kCommandLineMax = 64;
const char* CommandWord(HotkeyAction action);
std::optional<HotkeyAction> CommandOfWord(const QByteArray& word);

// NoInstance: none of this user's is running (or the one found is not this user's).
// NoAnswer: it closed the connection without "ok". TimedOut: no connection or no answer
// within the time given.
enum class CommandResult { Done, NoInstance, NoAnswer, TimedOut };

// Hands one command to the running instance and waits at most `timeoutMs` in all for the
// connection and the answer.
CommandResult SendCommand(HotkeyAction action, int timeoutMs);

}  // namespace mivo
