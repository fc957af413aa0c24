// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech-voice objects (SpeechVoice, TestVoice) and voice selection.
#include <filesystem>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech_engine.h"

namespace mivo {

struct RunState;

// Disconnected after creation; any list, voice or speak operation connects it first.
class SpeechVoiceObject {
public:
    explicit SpeechVoiceObject(SpeechEngine& engine) : engine_(engine) {}
    bool Connected() const { return connection_ != nullptr; }
    void Connect();
    void Disconnect() { connection_.reset(); }
    std::vector<VoiceToken> GetVoices();
    void SetVoice(const VoiceToken& voice);
    void Speak(const std::string& utf8);
    // Returns at once; a failure reaches the engine's background failure handler.
    void SpeakInBackground(const std::string& utf8);
    std::optional<std::string> DefaultVoiceName();
    SpeechEngine& Engine() { return engine_; }

private:
    SpeechEngine& engine_;
    std::unique_ptr<SpeechConnection> connection_;
};

// Message boxes the speech code shows ("提示" boxes and the toolkit's plain message).
class SpeechMessages {
public:
    virtual ~SpeechMessages() = default;
    virtual void Hint(const std::string& text) = 0;        // caption "提示"
    virtual void PlainMessage(const std::string& text) = 0;  // caption "Vokel"
};

// "您勾选了“启用语音点名”…" with the support address of the build between its two parts;
// without an address, where a Linux desktop gets its voices.
std::string NoSpeechServiceText();
std::string NoSpeechServiceText(const std::string& supportUrl);
// The settings dialog's refusal of speaking without a voice while the service lists voices.
inline constexpr const char* kNoVoiceChosenText =
    "您勾选了“启用语音点名”，但还没有选择语音库。请在“语音库：”的列表中选择一个语音库，再按“确定”。";
// The error report of a name that could not be spoken: a short sentence, then the
// service's own account.
std::string SpeakFailedText(const std::string& detail);
inline constexpr const char* kVoiceTestText = "语音库";
inline constexpr const char* kVoiceTestFailedText =
    "该语音库不能正常工作！可能该语音库不存在或语音引擎有问题。";

// Position of the first description equal to `name` without regard to case, each taken as
// set.ini reads it back (ValueAsRead: blanks at the ends do not count); -1 if none.
int FindVoice(const std::vector<std::string>& descriptions, const std::string& name);
std::vector<std::string> Descriptions(const std::vector<VoiceToken>& voices);

// How Chinese a voice's language is: 2 for Simplified (SAPI's 804, 1004 or 4, zh-CN, zh-Hans,
// cmn, plain zh), 1 for other Chinese (404, C04, 1404, zh-TW, zh-HK, yue), else 0.
int ChineseRank(const std::string& language);
// The installed voice to speak in when the stored one is missing: the system's default voice
// when it is Simplified Chinese, else the first Simplified Chinese voice, else the first
// other Chinese one, else the system's default; nothing when there is no voice at all.
std::optional<std::size_t> FallbackVoice(const std::vector<VoiceToken>& voices,
                                         const std::optional<std::string>& defaultName);
// "提示" text: the stored voice `missing` is not installed, `used` speaks instead.
std::string VoiceReplacedText(const std::string& missing, const std::string& used);

// Binds SpeechVoice to RunState::VoiceName. No service: cantts=0 written to `ini`,
// SpeechEnabled false and the message. An unknown voice: silent, SpeechReady stays false;
// where the engine replaces a missing voice, the FallbackVoice is bound instead, its
// description stored as ttsname (so the next start finds it) and named once in a "提示" box.
void SelectVoice(RunState& state, SpeechVoiceObject& speechVoice,
                 const std::filesystem::path& ini, SpeechMessages& messages);

// The speak step of a call: speaks `text` when SpeechEnabled and SpeechReady, without
// waiting for the service. A failure the engine sees at once is thrown as SpeakFailedText.
void SpeakCalledName(const RunState& state, SpeechVoiceObject& speechVoice,
                     const std::string& text);

// The other-settings dialog's voice operations.
// Fills the list through TestVoice; an error ends the filling silently with what was added.
std::vector<std::string> FillVoiceList(SpeechVoiceObject& testVoice);
// Speaks "语音库" through TestVoice in the voice at `index` of SpeechVoice's list; on any
// error the "提示" box with kVoiceTestFailedText.
void TestVoiceAt(SpeechVoiceObject& speechVoice, SpeechVoiceObject& testVoice, int index,
                 const std::string& pickedText, SpeechMessages& messages);

}  // namespace mivo
