// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/speech_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ssip_channel.h"

namespace mivo {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The voices of one output module, from its answer to LIST SYNTHESIS_VOICES: lines
// "name<TAB>language<TAB>variant". espeak-ng also lists every voice joined with every
// variant ("Afrikaans+Adam", variant "Adam"); those combinations, thirteen thousand of them,
// are left out. The lines are only looked at in place, so that leaving them out is cheap.
void AppendModuleVoices(ssip::Channel& channel, const std::string& module,
                        ssip::Clock::time_point deadline, std::vector<VoiceToken>& out) {
    channel.Request("SET self OUTPUT_MODULE " + module, deadline);
    std::vector<std::string> lines;
    try {
        lines = channel.Request("LIST SYNTHESIS_VOICES", deadline);
    } catch (const ssip::Refused&) {
        return;  // a module that cannot list its voices offers none
    }
    struct Listed {
        std::string_view name, language, variant;
    };
    std::vector<Listed> voices;
    voices.reserve(lines.size());
    std::unordered_set<std::string_view> names;
    names.reserve(lines.size());
    for (std::string_view line : lines) {
        Listed voice;
        for (std::string_view* f : {&voice.name, &voice.language, &voice.variant}) {
            const size_t tab = line.find('\t');
            *f = line.substr(0, tab);
            line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        }
        if (voice.name.empty()) continue;
        voices.push_back(voice);
        names.insert(voice.name);
    }
    for (const Listed& v : voices) {
        const std::string_view variant = v.variant;
        const std::string_view name = v.name;
        if (variant != "none" && !variant.empty() && name.size() > variant.size() + 1 &&
            name.substr(name.size() - variant.size()) == variant &&
            name[name.size() - variant.size() - 1] == '+' &&
            names.count(name.substr(0, name.size() - variant.size() - 1)))
            continue;
        out.push_back({module, std::string(name), std::string(v.language), ""});
    }
}

// A voice's name, with its language where names repeat and its module where that is not
// enough either.
void Describe(std::vector<VoiceToken>& voices) {
    std::map<std::string, int> byName, byNameAndLanguage;
    for (const auto& v : voices) {
        ++byName[Lower(v.name)];
        ++byNameAndLanguage[Lower(v.name) + '\n' + Lower(v.language)];
    }
    for (auto& v : voices) {
        v.description = v.name;
        if (byName[Lower(v.name)] < 2) continue;
        if (byNameAndLanguage[Lower(v.name) + '\n' + Lower(v.language)] < 2)
            v.description += " (" + v.language + ")";
        else
            v.description += " (" + v.language + ", " + v.module + ")";
    }
}

class DispatcherEngine;

// One voice of the service. Requests that must be answered (connecting, listing, choosing a
// voice, the test phrase) are made on the caller's thread and end by the engine's deadline.
// Called names are spoken by a thread of the connection's own, so the caller never waits
// for the service; the newest name replaces one not yet sent.
class DispatcherConnection : public SpeechConnection {
public:
    explicit DispatcherConnection(DispatcherEngine& engine);
    ~DispatcherConnection() override;

    std::vector<VoiceToken> ListVoices() override;
    void SetVoice(const VoiceToken& voice) override;
    void Speak(const std::string& utf8) override;
    void SpeakInBackground(const std::string& utf8) override;

private:
    DispatcherEngine& engine_;
    int wake_[2] = {-1, -1};  // written when the connection closes: ends the thread's waits

    std::timed_mutex io_;  // the channel and its voice; held for one exchange at a time
    std::unique_ptr<ssip::Channel> channel_;
    std::optional<VoiceToken> voice_;

    std::mutex queue_;
    std::condition_variable wakeUp_;
    std::optional<std::string> pending_;
    bool closing_ = false;
    std::thread speaker_;

    void Lock(ssip::Clock::time_point deadline);
    void Apply(const VoiceToken& voice, ssip::Clock::time_point deadline);
    void SayLocked(const std::string& utf8, ssip::Clock::time_point deadline);
    void SpeakerLoop();
};

class DispatcherEngine : public SpeechEngine {
public:
    std::unique_ptr<SpeechConnection> Connect() override {
        return std::make_unique<DispatcherConnection>(*this);
    }
    std::optional<SpeechClock::time_point> SetWaitDeadline(
        std::optional<SpeechClock::time_point> until) override {
        std::lock_guard guard(lock_);
        if (until != until_) listed_.reset();
        return std::exchange(until_, until);
    }
    // The service takes half a second to list espeak-ng's voices, and choosing a voice
    // lists them twice: within one budget of waiting, the second listing is the first one's.
    std::optional<std::vector<VoiceToken>> Listed() {
        std::lock_guard guard(lock_);
        return until_ ? listed_ : std::nullopt;
    }
    void SetListed(const std::vector<VoiceToken>& voices) {
        std::lock_guard guard(lock_);
        if (until_) listed_ = voices;
    }
    void SetBackgroundFailureHandler(FailureHandler handler) override {
        std::lock_guard guard(lock_);
        failed_ = std::move(handler);
    }

    // The end of a wait that starts now on the caller's thread.
    ssip::Clock::time_point Deadline() {
        const auto limit = ssip::Clock::now() + kSpeechWaitLimit;
        std::lock_guard guard(lock_);
        return until_ ? std::min(*until_, limit) : limit;
    }
    void Failed(const std::string& detail) {
        FailureHandler handler;
        {
            std::lock_guard guard(lock_);
            handler = failed_;
        }
        if (handler) handler(detail);
    }

private:
    std::mutex lock_;
    std::optional<SpeechClock::time_point> until_;
    std::optional<std::vector<VoiceToken>> listed_;
    FailureHandler failed_;
};

DispatcherConnection::DispatcherConnection(DispatcherEngine& engine) : engine_(engine) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw SpeechError("cannot make a pipe for the speech connection");
    try {
        channel_ = ssip::Channel::Open(engine_.Deadline(), wake_[0]);
    } catch (...) {
        ::close(wake_[0]);
        ::close(wake_[1]);
        throw;
    }
}

DispatcherConnection::~DispatcherConnection() {
    {
        std::lock_guard guard(queue_);
        closing_ = true;
    }
    wakeUp_.notify_all();
    const char stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    if (speaker_.joinable()) speaker_.join();
    channel_.reset();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void DispatcherConnection::Lock(ssip::Clock::time_point deadline) {
    if (!io_.try_lock_until(deadline))
        throw SpeechError("Speech Dispatcher did not answer in time (still busy with a name)");
}

std::vector<VoiceToken> DispatcherConnection::ListVoices() {
    if (auto listed = engine_.Listed()) return std::move(*listed);
    const auto deadline = engine_.Deadline();
    // Listing switches modules, so it runs on a connection of its own and leaves this
    // one's voice as it is.
    const auto lister = ssip::Channel::Open(deadline);
    const std::vector<std::string> modules = lister->Request("LIST OUTPUT_MODULES", deadline);
    std::vector<VoiceToken> voices;
    for (const std::string& module : modules) AppendModuleVoices(*lister, module, deadline, voices);
    Describe(voices);
    engine_.SetListed(voices);
    return voices;
}

void DispatcherConnection::Apply(const VoiceToken& voice, ssip::Clock::time_point deadline) {
    try {
        channel_->Request("SET self OUTPUT_MODULE " + voice.module, deadline);
        channel_->Request("SET self SYNTHESIS_VOICE " + voice.name, deadline);
    } catch (const SpeechError& e) {
        throw SpeechError("Speech Dispatcher cannot use the voice " + voice.description + ": " +
                          e.what());
    }
}

void DispatcherConnection::SetVoice(const VoiceToken& voice) {
    const auto deadline = engine_.Deadline();
    Lock(deadline);
    std::lock_guard guard(io_, std::adopt_lock);
    try {
        if (!channel_) channel_ = ssip::Channel::Open(deadline, wake_[0]);
        Apply(voice, deadline);
        voice_ = voice;
    } catch (const SpeechError&) {
        channel_.reset();  // half an exchange may still be on its way: start afresh next time
        throw;
    }
}

void DispatcherConnection::SayLocked(const std::string& utf8, ssip::Clock::time_point deadline) {
    try {
        bool fresh = false;
        if (!channel_) {
            channel_ = ssip::Channel::Open(deadline, wake_[0]);
            fresh = true;
        }
        try {
            channel_->Request("CANCEL self", deadline);
        } catch (const SpeechError&) {
            // The service was restarted (or died) since the last request: one new
            // connection, with the voice this one had.
            if (fresh) throw;
            channel_.reset();
            channel_ = ssip::Channel::Open(deadline, wake_[0]);
            fresh = true;
        }
        if (fresh && voice_) Apply(*voice_, deadline);
        if (utf8.empty()) return;  // nothing to say; the service would wait for the text forever
        channel_->Say(utf8, deadline);
    } catch (const SpeechError&) {
        channel_.reset();
        throw;
    }
}

void DispatcherConnection::Speak(const std::string& utf8) {
    const auto deadline = engine_.Deadline();
    Lock(deadline);
    std::lock_guard guard(io_, std::adopt_lock);
    SayLocked(utf8, deadline);
}

void DispatcherConnection::SpeakInBackground(const std::string& utf8) {
    {
        std::lock_guard guard(queue_);
        pending_ = utf8;
        if (!speaker_.joinable()) speaker_ = std::thread([this] { SpeakerLoop(); });
    }
    wakeUp_.notify_all();
}

void DispatcherConnection::SpeakerLoop() {
    for (;;) {
        std::string text;
        {
            std::unique_lock guard(queue_);
            wakeUp_.wait(guard, [this] { return closing_ || pending_; });
            if (closing_) return;
            text = std::move(*pending_);
            pending_.reset();
        }
        std::string failure;
        {
            std::lock_guard guard(io_);
            try {
                SayLocked(text, ssip::Clock::now() + kSpeechWaitLimit);
            } catch (const SpeechError& e) {
                failure = e.what();
            }
        }
        bool closing;
        {
            std::lock_guard guard(queue_);
            closing = closing_;
        }
        if (!failure.empty() && !closing) engine_.Failed(failure);
    }
}

}  // namespace

// The speech-dispatcher service, through the program's own client of its protocol (ssip_channel).
std::unique_ptr<SpeechEngine> CreateSpeechEngine() {
    return std::make_unique<DispatcherEngine>();
}

}  // namespace mivo
