// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/autostart.h"
#include "platform/linux/autostart_xdg.h"

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

// The Exec value read back by the desktop-entry rules: the string escapes first, then the
// quoting of the command line into arguments, then the %% of the field codes. nullopt for
// anything the rules do not allow.
std::optional<std::vector<std::string>> ParseExec(const std::string& raw) {
    // First pass, the string escapes: `\\"` in the file becomes `\"` here, which the second pass
    // then reads as an escaped quote.
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value += raw[i];
            continue;
        }
        // Steps onto the escaped character; a backslash at the very end has none and makes the
        // value invalid.
        if (++i == raw.size()) return std::nullopt;
        switch (raw[i]) {
        case 's': value += ' '; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case '\\': value += '\\'; break;
        default: return std::nullopt;
        }
    }
    std::vector<std::string> args;
    std::string arg;
    // Tells an empty quoted argument, which counts, from no argument at all; `arg` is empty in
    // both cases.
    bool inArg = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            inArg = true;
            // Leaves `i` on the closing quote, which the outer loop then steps over, so text right
            // after the quote joins the same argument.
            for (++i;; ++i) {
                if (i == value.size()) return std::nullopt;  // unterminated
                if (value[i] == '"') break;
                if (value[i] == '\\') {
                    if (++i == value.size()) return std::nullopt;
                    // Inside quotes a backslash may stand only before these four characters. It is
                    // dropped, and the character after it is added below.
                    if (std::string("\"`$\\").find(value[i]) == std::string::npos) return std::nullopt;
                } else if (std::string("`$").find(value[i]) != std::string::npos) {
                    return std::nullopt;  // reserved inside quotes unless escaped
                }
                arg += value[i];
            }
        } else if (c == ' ') {
            // A run of spaces adds no empty arguments, because `inArg` is false after the first
            // one.
            if (inArg) args.push_back(arg);
            arg.clear();
            inArg = false;
        } else {
            // These characters are reserved and may appear only inside quotes.
            if (std::string("\t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos) return std::nullopt;
            inArg = true;
            arg += c;
        }
    }
    if (inArg) args.push_back(arg);
    // Third pass, done per argument after splitting: `100%%` becomes `100%`, while a `%` followed
    // by anything else, or by nothing, is refused.
    for (std::string& a : args) {
        std::string out;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != '%') {
                out += a[i];
                continue;
            }
            if (i + 1 == a.size() || a[i + 1] != '%') return std::nullopt;  // a field code
            out += '%';
            ++i;
        }
        a = out;
    }
    return args;
}

// Returns the values by key and appends to `order` the first line, then the keys as they come in
// the file. A repeated key shows twice in `order`, but the map keeps only its last value. `order`
// is not cleared, so callers pass an empty one. A file that cannot be opened gives an empty map
// and one empty string in `order`.
std::map<std::string, std::string> ReadEntry(const fs::path& path, std::vector<std::string>& order) {
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    order.push_back(line);
    while (std::getline(in, line)) {
        // Splits at the first `=`, so a value may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << "not a key line: " << line;
            continue;
        }
        order.push_back(line.substr(0, eq));
        keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Only the path is set; the folder is not created, so enabling autostart has to make it.
        config = dir.path().toStdString() + "/config";
        // Keeps the entry inside the temporary folder, away from the real autostart folder of
        // whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    }
    QTemporaryDir dir;
    std::string config;
};

TEST_F(AutostartTest, EntryPathFollowsXdgConfigHome) {
    EXPECT_EQ(AutostartEntryPath(), fs::path(config) / "autostart" / "mivo.desktop");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/teacher");
    // A relative path counts as unset, as does the empty one below, and both fall back to
    // `.config` under HOME.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(AutostartEntryPath(), fs::path("/home/teacher/.config/autostart/mivo.desktop"));
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(AutostartEntryPath(), fs::path("/home/teacher/.config/autostart/mivo.desktop"));
    // The environment is shared by the whole process, so HOME is put back. The checks above are
    // EXPECTs, which let the test reach this line even when they fail. XDG_CONFIG_HOME is set anew
    // by the next SetUp.
    qputenv("HOME", home);
}

class ExecQuoting : public AutostartTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExecQuoting, NoPathAddsArgumentsOrCommands) {
    const std::string exe = GetParam();
    ASSERT_EQ(EnableAutostart(exe), AutostartResult::Done);
    EXPECT_TRUE(AutostartEnabled());
    std::vector<std::string> order;
    auto keys = ReadEntry(*AutostartEntryPath(), order);
    // Comparing the whole list also catches extra, repeated or reordered keys.
    EXPECT_EQ(order, (std::vector<std::string>{"[Desktop Entry]", "Type", "Name", "Exec",
                                               "X-GNOME-Autostart-enabled"}));
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "mivo");
    EXPECT_EQ(keys["X-GNOME-Autostart-enabled"], "true");
    EXPECT_EQ(keys["Exec"], DesktopExecQuote(exe));
    const auto args = ParseExec(keys["Exec"]);
    ASSERT_TRUE(args.has_value()) << keys["Exec"];
    // However many spaces, quotes or separators the path has, it must come back as exactly one
    // argument, equal to the input.
    EXPECT_EQ(*args, std::vector<std::string>{exe}) << keys["Exec"];
    // Nothing is left behind beside the entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(config) / "autostart"), fs::directory_iterator()), 1);

    DisableAutostart();
    EXPECT_FALSE(AutostartEnabled());
    DisableAutostart();  // an entry that is gone already
}

// Between them the paths hold spaces, quotes, backslashes, shell characters, field codes and
// control characters. An unescaped line break would split the Exec line, which ReadEntry reports
// as a failure.
INSTANTIATE_TEST_SUITE_P(Paths, ExecQuoting,
                         ::testing::Values("/usr/bin/mivo",
                                           "/opt/my apps/\"mivo\" $HOME/100%/mivo",
                                           "/tmp/a\\b`touch x`/it's;rm -rf ~|&/mivo %f %%u",
                                           "/tmp/line\nbreak\tand\rreturn/mivo",
                                           "/tmp/\\\\\"\\$/mivo"));

TEST_F(AutostartTest, WritesTheExpectedQuotedForm) {
    // Without the C++ escapes the result is `"/opt/a b/\\"m\\"\\$1%%"`. Quoting puts one backslash
    // before `"` and `$`, the string escapes double it, and `%` becomes `%%`.
    EXPECT_EQ(DesktopExecQuote("/opt/a b/\"m\"$1%"), "\"/opt/a b/\\\\\"m\\\\\"\\\\$1%%\"");
}

TEST_F(AutostartTest, RewritingReplacesTheEntry) {
    ASSERT_EQ(EnableAutostart("/old/mivo"), AutostartResult::Done);
    ASSERT_EQ(EnableAutostart("/new/mivo"), AutostartResult::Done);
    std::vector<std::string> order;
    EXPECT_EQ(ReadEntry(*AutostartEntryPath(), order)["Exec"], "\"/new/mivo\"");
}

TEST_F(AutostartTest, FolderThatCannotBeMadeAndEntryThatCannotBeWritten) {
    fs::create_directories(config);
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // next call.
    std::ofstream(config + "/autostart") << "a file where the folder should be";
    EXPECT_EQ(EnableAutostart("/usr/bin/mivo"), AutostartResult::NoFolder);
    EXPECT_FALSE(AutostartEnabled());
    fs::remove(config + "/autostart");

    fs::create_directories(*AutostartEntryPath());  // a folder where the entry should be
    EXPECT_EQ(EnableAutostart("/usr/bin/mivo"), AutostartResult::WriteFailed);
    // The one item is the folder made above; the failed write left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(config) / "autostart"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace mivo::test
