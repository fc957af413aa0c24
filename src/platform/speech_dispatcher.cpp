#include "speech_dispatcher.h"

#include <speech-dispatcher/libspeechd.h>

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Opens a connection, starting the service when none runs yet.
SPDConnection* Open() {
    char* error = nullptr;
    SPDConnection* connection =
        spd_open2("mivo", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    const std::string reason = error ? error : "unknown error";
    std::free(error);
    if (!connection) throw SpeechError("Cannot connect to Speech Dispatcher: " + reason);
    if (spd_set_data_mode(connection, SPD_DATA_TEXT) != 0) {
        spd_close(connection);
        throw SpeechError("Speech Dispatcher refused plain-text mode");
    }
    return connection;
}

// Everything libspeechd hands out goes back through its own release function.
struct Release {
    void operator()(SPDConnection* connection) const { spd_close(connection); }
    void operator()(char** modules) const { free_spd_modules(modules); }
    void operator()(char* text) const { std::free(text); }
};
using ConnectionPtr = std::unique_ptr<SPDConnection, Release>;
using ModulesPtr = std::unique_ptr<char*, Release>;

struct ListedVoice {
    std::string name, language, variant;
};

// The module's answer to LIST SYNTHESIS_VOICES, read straight from the reply: with espeak-ng
// it runs to thirteen thousand lines, which libspeechd's own list parsing takes seconds for.
// Lines are "249-name<TAB>language<TAB>variant", the last one "249 OK VOICE LIST SENT".
std::vector<ListedVoice> ListModuleVoices(SPDConnection* connection) {
    char* raw = nullptr;
    const int result = spd_execute_command_with_reply(connection, "LIST SYNTHESIS_VOICES", &raw);
    const std::unique_ptr<char, Release> reply(raw);
    std::vector<ListedVoice> voices;
    if (result != 0 || !reply) return voices;  // a module that cannot list its voices offers none
    std::string_view rest(reply.get());
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 4 || line[3] != '-') continue;
        line.remove_prefix(4);
        ListedVoice voice;
        std::string* field[] = {&voice.name, &voice.language, &voice.variant};
        for (std::string* f : field) {
            const size_t tab = line.find('\t');
            *f = std::string(line.substr(0, tab));
            line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        }
        if (!voice.name.empty()) voices.push_back(std::move(voice));
    }
    return voices;
}

// The voices of one output module. espeak-ng also lists every voice joined with every
// variant ("Afrikaans+Adam", variant "Adam"); those combinations are left out.
void AppendModuleVoices(SPDConnection* connection, const char* module,
                        std::vector<VoiceToken>& out) {
    if (spd_set_output_module(connection, module) != 0)
        throw SpeechError(std::string("Speech Dispatcher cannot switch to module ") + module);
    const std::vector<ListedVoice> voices = ListModuleVoices(connection);
    std::set<std::string> names;
    for (const auto& v : voices) names.insert(v.name);
    for (const auto& v : voices) {
        const std::string suffix = "+" + v.variant;
        if (v.variant != "none" && !v.variant.empty() && v.name.size() > suffix.size() &&
            v.name.compare(v.name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            names.count(v.name.substr(0, v.name.size() - suffix.size())))
            continue;
        out.push_back({module, v.name, v.language, ""});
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

// A service that has gone away turns libspeechd's socket writes into SIGPIPE, which would end
// the program. The signal is held back while this thread talks to the service, and one it
// raised is taken off again, so such a write just fails.
class HoldBrokenPipe {
public:
    HoldBrokenPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~HoldBrokenPipe() {
        sigset_t pending;
        sigpending(&pending);
        if (!alreadyPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    HoldBrokenPipe(const HoldBrokenPipe&) = delete;
    HoldBrokenPipe& operator=(const HoldBrokenPipe&) = delete;

private:
    sigset_t pipe_, saved_;
    bool alreadyPending_ = false;
};

class DispatcherConnection : public SpeechConnection {
public:
    DispatcherConnection() {
        HoldBrokenPipe hold;
        connection_.reset(Open());
    }
    ~DispatcherConnection() override {
        HoldBrokenPipe hold;
        connection_.reset();
    }

    std::vector<VoiceToken> ListVoices() override {
        HoldBrokenPipe hold;
        // Listing switches modules, so it runs on a connection of its own and leaves this
        // one's voice as it is.
        ConnectionPtr lister(Open());
        const ModulesPtr modules(spd_list_modules(lister.get()));
        if (!modules) throw SpeechError("Speech Dispatcher lists no output modules");
        std::vector<VoiceToken> voices;
        for (char** m = modules.get(); *m; ++m) AppendModuleVoices(lister.get(), *m, voices);
        Describe(voices);
        return voices;
    }

    void SetVoice(const VoiceToken& voice) override {
        HoldBrokenPipe hold;
        Apply(voice);
        voice_ = voice;
    }

    void Speak(const std::string& utf8) override {
        HoldBrokenPipe hold;
        if (spd_cancel(connection_.get()) != 0) {
            // The service was restarted (or died) since the last request: one new connection,
            // with the voice this one had.
            connection_.reset(Open());
            if (voice_) Apply(*voice_);
        }
        if (utf8.empty()) return;  // nothing to say; the service would wait for the text forever
        if (spd_say(connection_.get(), SPD_TEXT, utf8.c_str()) < 0)
            throw SpeechError("Speech Dispatcher cannot say the text");
    }

private:
    ConnectionPtr connection_;
    std::optional<VoiceToken> voice_;

    void Apply(const VoiceToken& voice) {
        if (spd_set_output_module(connection_.get(), voice.module.c_str()) != 0 ||
            spd_set_synthesis_voice(connection_.get(), voice.name.c_str()) != 0)
            throw SpeechError("Speech Dispatcher cannot use the voice " + voice.description);
    }
};

class DispatcherEngine : public SpeechEngine {
public:
    std::unique_ptr<SpeechConnection> Connect() override {
        return std::make_unique<DispatcherConnection>();
    }
};

}  // namespace

std::unique_ptr<SpeechEngine> CreateSpeechDispatcherEngine() {
    return std::make_unique<DispatcherEngine>();
}

}  // namespace mivo
