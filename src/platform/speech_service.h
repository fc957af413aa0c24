// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's speech service, which the voice choice speaks through (speech/speech_engine.h).
#include <memory>

#include "speech/speech_engine.h"

namespace mivo {

// This desktop's speech service: speech-dispatcher on Linux (linux/speech_dispatcher.cpp),
// SAPI 5 on Windows (win/speech_sapi_win.cpp).
std::unique_ptr<SpeechEngine> CreateSpeechEngine();

}  // namespace mivo
