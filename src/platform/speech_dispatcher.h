#pragma once
#include <memory>

#include "../speech/speech_engine.h"

namespace mivo {
// The speech-dispatcher service through libspeechd.
std::unique_ptr<SpeechEngine> CreateSpeechDispatcherEngine();
}  // namespace mivo
