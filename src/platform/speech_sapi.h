#pragma once
#include <memory>

#include "../speech/speech_engine.h"

namespace mivo {
// SAPI 5: one SpVoice per connection, the voices of the system's voice token category and
// those of the OneCore category (Windows 10 and 11); a stored voice that is missing is
// replaced by the best Chinese voice there is.
// Create it on the GUI thread, which it initialises for COM; every call comes from there.
std::unique_ptr<SpeechEngine> CreateSapiEngine();
}  // namespace mivo
