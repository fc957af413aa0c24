// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program needs of a speech service. The Linux one is speech-dispatcher
// (src/platform); tests use their own.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivo {

using SpeechClock = std::chrono::steady_clock;

// The longest the program waits for the speech service in one go, at start-up, when the
// settings dialog lists the voices or a voice is tried: a service that has not answered by
// then counts as one that cannot be reached.
inline constexpr std::chrono::milliseconds kSpeechWaitLimit{2000};

class SpeechError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One installed voice, as listed by the service.
struct VoiceToken {
    std::string module;       // output module that speaks it
    std::string name;         // the service's own name of the voice
    std::string language;     // a tag ("zh-CN", "cmn") or SAPI's hexadecimal LANGIDs ("804;404")
    std::string description;  // what the user sees and set.ini stores
};

class SpeechConnection {
public:
    virtual ~SpeechConnection() = default;
    // The installed voices in the service's order, stable from run to run.
    virtual std::vector<VoiceToken> ListVoices() = 0;
    virtual void SetVoice(const VoiceToken& voice) = 0;
    // Cancels what this connection is still saying, then hands `utf8` to the service as
    // plain text. Waits for the service to take it, not for the speech.
    virtual void Speak(const std::string& utf8) = 0;
    // The same without waiting for anything: returns at once, and a failure is told later
    // to the engine's background failure handler, from another thread.
    virtual void SpeakInBackground(const std::string& utf8) { Speak(utf8); }
    // The `name` of the voice the system speaks in when nobody chose one, where it has such a
    // default.
    virtual std::optional<std::string> DefaultVoiceName() { return std::nullopt; }
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Throws SpeechError when the service cannot be reached or started.
    virtual std::unique_ptr<SpeechConnection> Connect() = 0;
    // Until it is taken back (nullopt), every wait for the service ends by `until` at the
    // latest. Returns the deadline that held before.
    virtual std::optional<SpeechClock::time_point> SetWaitDeadline(
        std::optional<SpeechClock::time_point> until) {
        (void)until;
        return std::nullopt;
    }
    // Receives the service's account of a background speak that failed. Called on a thread
    // of the engine's own.
    using FailureHandler = std::function<void(const std::string& detail)>;
    virtual void SetBackgroundFailureHandler(FailureHandler handler) { (void)handler; }
    // Whether a stored voice that is not installed is replaced by one that is (FallbackVoice).
    // Windows 10 and 11 have none of the name set.ini comes with, and a set.ini carried to
    // another machine names that machine's voices.
    virtual bool ReplacesAMissingVoice() const { return false; }
};

// One budget of kSpeechWaitLimit for everything done while it lives; an enclosing budget
// that ends sooner keeps its deadline.
class SpeechWaitBudget {
public:
    explicit SpeechWaitBudget(SpeechEngine& engine) : engine_(engine) {
        const auto until = SpeechClock::now() + kSpeechWaitLimit;
        previous_ = engine_.SetWaitDeadline(until);
        if (previous_ && *previous_ < until) engine_.SetWaitDeadline(previous_);
    }
    ~SpeechWaitBudget() { engine_.SetWaitDeadline(previous_); }
    SpeechWaitBudget(const SpeechWaitBudget&) = delete;
    SpeechWaitBudget& operator=(const SpeechWaitBudget&) = delete;

private:
    SpeechEngine& engine_;
    std::optional<SpeechClock::time_point> previous_;
};

}  // namespace mivo
