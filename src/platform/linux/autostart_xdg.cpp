// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "autostart_xdg.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Whether an autostart entry, as the desktops read it, starts the program: its group
// "Desktop Entry" without Hidden=true (how a desktop's session settings switch an entry
// off) or X-GNOME-Autostart-enabled=false.
bool EntryStarts(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // there but unreadable: the desktop may still read it
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
        return s;
    };
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        const std::string_view t = trim(line);
        if (t.starts_with('[')) {
            inEntry = t == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = t.find('=');
        if (!inEntry || eq == std::string_view::npos) continue;
        const std::string_view key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
        if (key == "Hidden" && (value == "true" || value == "1")) return false;
        if (key == "X-GNOME-Autostart-enabled" && (value == "false" || value == "0")) return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> AutostartEntryPath() {
    // A relative XDG_CONFIG_HOME is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config && fs::path(config).is_absolute()) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return std::nullopt;
        base = fs::path(home) / ".config";
    }
    return base / "autostart" / "mivo.desktop";
}

bool AutostartEnabled() {
    const auto path = AutostartEntryPath();
    std::error_code ec;
    return path && fs::exists(*path, ec) && EntryStarts(*path);
}

std::string DesktopExecQuote(const std::string& path) {
    // Inside the quoted argument: ", `, $ and \ take a backslash; % is a field code unless
    // doubled.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // The Exec value is a string value too: its own escapes come on top.
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

AutostartResult EnableAutostart(const fs::path& executable) {
    const auto path = AutostartEntryPath();
    if (!path) return AutostartResult::NoFolder;
    const fs::path folder = path->parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return AutostartResult::NoFolder;

    const std::string content = "[Desktop Entry]\nType=Application\nName=mivo\nExec=" +
                                DesktopExecQuote(executable.string()) +
                                "\nX-GNOME-Autostart-enabled=true\n";
    // A new entry in a temporary file, renamed over the old one: never half an entry.
    std::string temp = (folder / "mivo.desktop.XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return AutostartResult::WriteFailed;
    const bool written = WriteAll(fd, content) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path->c_str()) != 0) {
        ::unlink(temp.c_str());
        return AutostartResult::WriteFailed;
    }
    return AutostartResult::Done;
}

void DisableAutostart() {
    const auto path = AutostartEntryPath();
    std::error_code ec;
    // An entry that is not there is as good as removed; one the desktop has switched off
    // stays as the user left it.
    if (path && fs::exists(*path, ec) && EntryStarts(*path)) fs::remove(*path, ec);
}

}  // namespace mivo
