/*
 * Maps each command action to its command-line option and its socket word, and back, by scanning
 * one shared table.
 */
#include "single_instance.h"

#include <QByteArray>

namespace mivo {
namespace {

struct Command {
    HotkeyAction action;
    const char* option;
    const char* word;
};
// Options and words must each stay unique, because a lookup returns the first matching row.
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

const char* CommandWord(HotkeyAction action) {
    for (const Command& c : kCommands)
        if (c.action == action) return c.word;
    // Not null, because SendCommand builds a std::string from the result.
    return "";
}

std::optional<HotkeyAction> CommandOfWord(const QByteArray& word) {
    // Compares the whole word, case included; Read has already cut the newline, so "call\n"
    // arrives as "call".
    for (const Command& c : kCommands)
        if (word == c.word) return c.action;
    return std::nullopt;
}

}  // namespace mivo
