// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listening to the test desktop's null sink (tests/env/with-session.sh): a recording of what
// it plays while a test makes its sound, and how loud and how long that sound was.
// MIVO_TEST_ENV_DIR names the folder of the session's scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace mivo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string EnvTool(const char* name) { return std::string(MIVO_TEST_ENV_DIR) + "/" + name; }

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Fails the test when it does not run inside the test desktop.
inline void ExpectTestDesktop() {
    ASSERT_FALSE(Env("MIVO_TEST_SINK").empty()) << "run these tests inside tests/env/with-session.sh";
}

// First and last moment of sound in a recording, in seconds; both negative when silent.
struct Span {
    double first = -1, last = -1;
    double Length() const { return last - first; }
};

// Records the null sink's monitor while the test makes its sound.
class Recording {
public:
    Recording(const std::string& name, double seconds)
        : path_(fs::path(Env("MIVO_SESSION_DIR")) / (name + ".wav")) {
        const std::string count = Capture("pactl list short source-outputs | wc -l");
        const std::string length = std::to_string(seconds);
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string tool = EnvTool("record.sh");
            ::execl(tool.c_str(), tool.c_str(), path_.c_str(), length.c_str(), nullptr);
            ::_exit(127);
        }
        // The sound must not start before the recorder's stream is attached.
        for (int i = 0; Capture("pactl list short source-outputs | wc -l") == count; ++i) {
            if (i == 100) {
                ADD_FAILURE() << "the recorder did not start";
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    ~Recording() {
        if (pid_ > 0) Finish();
    }

    void Finish() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "record.sh failed";
    }
    double Rms() const {
        return std::atof(Capture(EnvTool("loudness.sh") + " " + path_.string()).c_str());
    }
    Span Sound() const {
        Span span;
        std::istringstream(Capture(EnvTool("sound-span.sh") + " " + path_.string())) >> span.first >>
            span.last;
        return span;
    }

private:
    fs::path path_;
    pid_t pid_ = -1;
};

// Louder than anything but sound; the null sink is exactly silent otherwise.
constexpr double kAudible = 0.005;

// Waits (ten seconds at most) until the sink has been quiet for half a second, so that a test
// that listens for silence does not hear the end of what an earlier test set going.
inline bool WaitForSilence(double audible) {
    for (int i = 0; i < 20; ++i) {
        Recording quiet("quiet", 0.5);
        quiet.Finish();
        if (quiet.Rms() < audible) return true;
    }
    return false;
}

}  // namespace mivo::test
