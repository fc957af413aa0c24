#pragma once
// What the program needs of a speech service. The Linux one is speech-dispatcher
// (src/platform); tests use their own.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivo {

class SpeechError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One installed voice, as listed by the service.
struct VoiceToken {
    std::string module;       // output module that speaks it
    std::string name;         // the service's own name of the voice
    std::string language;
    std::string description;  // what the user sees and set.ini stores
};

class SpeechConnection {
public:
    virtual ~SpeechConnection() = default;
    // The installed voices in the service's order, stable from run to run.
    virtual std::vector<VoiceToken> ListVoices() = 0;
    virtual void SetVoice(const VoiceToken& voice) = 0;
    // Cancels what this connection is still saying, then says `utf8` as plain text
    // without waiting.
    virtual void Speak(const std::string& utf8) = 0;
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Throws SpeechError when the service cannot be reached or started.
    virtual std::unique_ptr<SpeechConnection> Connect() = 0;
};

}  // namespace mivo
