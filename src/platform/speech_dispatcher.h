#pragma once
#include <memory>

#include "../speech/speech_engine.h"

namespace mivo {
// The speech-dispatcher service, through the program's own client of its protocol (ssip_channel).
std::unique_ptr<SpeechEngine> CreateSpeechDispatcherEngine();
}  // namespace mivo
