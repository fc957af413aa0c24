// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// set.ini of one test, in a folder made for that test alone and removed after it: tests that
// run at the same time, or one after the other, never see each other's file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "settings/settings_path.h"

namespace mivo::test {

class IniFolder {
public:
    IniFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mivo-test.XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
        folder_ = pattern;
    }
    ~IniFolder() {
        std::error_code ec;
        ::chmod(folder_.c_str(), 0700);  // a test may have left it read-only
        std::filesystem::remove_all(folder_, ec);
    }
    IniFolder(const IniFolder&) = delete;
    IniFolder& operator=(const IniFolder&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path File() const { return folder_ / "set.ini"; }

private:
    std::filesystem::path folder_;
};

// A test with a set.ini of its own; the window and the dialogs under test are handed
// Settings().
class IniFixture : public ::testing::Test {
protected:
    std::filesystem::path IniPath() const { return ini_.File(); }
    SettingsLocation Settings() const { return {ini_.File(), {}}; }

    void RemoveIni() const {
        std::error_code ec;
        ::chmod(IniPath().c_str(), 0644);
        std::filesystem::remove_all(IniPath(), ec);
    }
    void WriteIni(const std::string& text) const {
        RemoveIni();
        std::ofstream(IniPath(), std::ios::binary) << text;
    }
    std::string ReadIni() const {
        std::ifstream in(IniPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    IniFolder ini_;
};

}  // namespace mivo::test
