// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech_voice.h"

#include <algorithm>
#include <cstdint>

#include "../settings/errors.h"
#include "../settings/ini_file.h"
#include "../settings/run_state.h"

namespace mivo {

// An open connection is kept. If the engine throws, connection_ stays null and the next call tries
// again.
void SpeechVoiceObject::Connect() {
    if (!connection_) connection_ = engine_.Connect();
}

std::vector<VoiceToken> SpeechVoiceObject::GetVoices() {
    Connect();
    return connection_->ListVoices();
}

void SpeechVoiceObject::SetVoice(const VoiceToken& voice) {
    Connect();
    connection_->SetVoice(voice);
}

void SpeechVoiceObject::Speak(const std::string& utf8) {
    Connect();
    connection_->Speak(utf8);
}

void SpeechVoiceObject::SpeakInBackground(const std::string& utf8) {
    Connect();
    connection_->SpeakInBackground(utf8);
}

std::optional<std::string> SpeechVoiceObject::DefaultVoiceName() {
    Connect();
    return connection_->DefaultVoiceName();
}

std::string NoSpeechServiceText(const std::string& supportUrl) {
    if (supportUrl.empty())
        return "您勾选了“启用语音点名”，但系统没有安装有语音库或语音引擎。请安装语音服务"
               "speech-dispatcher和语音库espeak-ng（Debian或Ubuntu上的软件包为speech-dispatcher、"
               "speech-dispatcher-espeak-ng和espeak-ng）。";
    return "您勾选了“启用语音点名”，但windowns系统没有安装有语音库或语音引擎。可到官网：" +
           supportUrl + "中的“技术支持”中下载语音库。";
}

std::string NoSpeechServiceText() { return NoSpeechServiceText(MIVO_SUPPORT_URL); }

std::string SpeakFailedText(const std::string& detail) {
    return "未能朗读点到的名字。\n" + detail;
}

namespace {

// Bytes that are not valid UTF-8 keep their identity above the code-point range, so they
// only ever match themselves.
constexpr char32_t kRawByte = 0x110000;

// One code point in, one out, so capital sharp s meets the small one but never "ss". Letters
// outside the ranges below come back unchanged and match only themselves.
char32_t SimpleFold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    // Latin-1: À..Þ except ×
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0xB5) return 0x3BC;  // micro sign folds to Greek mu
    // Latin Extended-A: pairs of capital and small letter
    if (c >= 0x100 && c <= 0x17F) {
        // Kept out of the pairing below, which would turn 0x130 into the dotless i at 0x131 and
        // 0x138 into the unrelated 0x139.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149) return c;
        // The small letter of this capital lies in Latin-1, not next to it.
        if (c == 0x178) return 0xFF;
        if (c == 0x17F) return 's';
        // Capitals are even in most of the block (0x100 to 0x101) but odd in these two stretches
        // (0x141 to 0x142).
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool capital = oddCapitals ? (c % 2 == 1) : (c % 2 == 0);
        return capital ? c + 1 : c;
    }
    // Latin Extended-B: the regular pairs used by European and Pinyin letters
    if ((c >= 0x1CD && c <= 0x1DC) && c % 2 == 1) return c + 1;
    // From here capitals are even, while in the range above they are odd: 0x1CD becomes 0x1CE,
    // 0x1DE becomes 0x1DF.
    if ((c >= 0x1DE && c <= 0x1EF) && c % 2 == 0) return c + 1;
    if ((c >= 0x1F8 && c <= 0x21F) && c % 2 == 0) return c + 1;
    // Latin Extended Additional (Vietnamese and others)
    if (c == 0x1E9E) return 0xDF;
    if (((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) && c % 2 == 0)
        return c + 1;
    // Greek and Cyrillic capitals
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
    // With the capital 0x3A3 already mapped to 0x3C3, all three sigmas compare equal.
    if (c == 0x3C2) return 0x3C3;  // final sigma
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // Fullwidth Latin, as typed with a Chinese input method
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
    return c;
}

// Decodes UTF-8 strictly and folds each character, so two texts can be compared element by
// element.
std::u32string Fold(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        int len = 0;
        char32_t c = 0;
        if (b < 0x80) { len = 1; c = b; }
        else if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; }
        // The length is checked before any continuation byte is read, so a character cut off at
        // the end is invalid rather than read past the text.
        bool valid = len > 0 && i + len <= n;
        for (int k = 1; valid && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the last code point. E0 80 AF, for
        // instance, would decode to 0x2F and match a plain slash. Two-byte overlong forms never
        // get here, as their lead bytes C0 and C1 have no length above.
        if (valid && ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                      (len == 4 && (c < 0x10000 || c > 0x10FFFF))))
            valid = false;
        if (!valid) {
            // Byte 0xFF becomes 0x1100FF. Only this one byte is passed over, so a valid character
            // right after it is still read.
            out.push_back(kRawByte + b);
            ++i;
            continue;
        }
        out.push_back(SimpleFold(c));
        i += len;
    }
    return out;
}

// Blanks and control characters, as the dialog's trimming removes them.
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

}  // namespace

int ChineseRank(const std::string& language) {
    int rank = 0;
    std::size_t begin = 0;
    while (begin <= language.size()) {
        std::size_t end = language.find_first_of(";, ", begin);
        if (end == std::string::npos) end = language.size();
        std::string tag = language.substr(begin, end - begin);
        begin = end + 1;
        for (char& c : tag) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c == '_') c = '-';
        }
        if (tag.empty()) continue;
        int here = 0;
        if (tag.find_first_not_of("0123456789abcdef") == std::string::npos && tag.size() <= 4) {
            // A Windows LANGID: Chinese is primary language 4; PRC and Singapore write
            // Simplified characters.
            const unsigned id = static_cast<unsigned>(std::stoul(tag, nullptr, 16));
            if ((id & 0x3FF) == 0x04) here = id == 0x804 || id == 0x1004 || id == 0x04 ? 2 : 1;
        } else {
            const std::string lang = tag.substr(0, tag.find('-'));
            const std::string rest = lang.size() < tag.size() ? tag.substr(lang.size() + 1) : "";
            if (lang == "cmn") here = 2;
            else if (lang == "yue") here = 1;
            else if (lang == "zh")
                here = rest.empty() || rest.starts_with("cn") || rest.starts_with("hans") || rest.starts_with("sg") ? 2 : 1;
        }
        rank = std::max(rank, here);
    }
    return rank;
}

std::optional<std::size_t> FallbackVoice(const std::vector<VoiceToken>& voices,
                                         const std::optional<std::string>& defaultName) {
    std::optional<std::size_t> byDefault, best;
    int bestRank = 0;
    for (std::size_t i = 0; i < voices.size(); ++i) {
        if (defaultName && voices[i].name == *defaultName && !byDefault) byDefault = i;
        const int rank = ChineseRank(voices[i].language);
        if (rank > bestRank) {
            bestRank = rank;
            best = i;
        }
    }
    if (byDefault && ChineseRank(voices[*byDefault].language) == 2) return byDefault;
    if (best) return best;
    if (byDefault) return byDefault;
    return std::nullopt;
}

std::string VoiceReplacedText(const std::string& missing, const std::string& used) {
    return "没有找到设置的语音库“" + missing + "”，点名时改用本机的语音库“" + used +
           "”。可以在“其它设置”中另选语音库。";
}

int FindVoice(const std::vector<std::string>& descriptions, const std::string& name) {
    // Each side as set.ini gives it back: a description that ends in a blank ("Cherokee ")
    // is stored with it and read without it, and must still be found at the next start.
    const std::u32string wanted = Fold(ValueAsRead(name));
    for (size_t i = 0; i < descriptions.size(); ++i)
        if (Fold(ValueAsRead(descriptions[i])) == wanted) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> Descriptions(const std::vector<VoiceToken>& voices) {
    std::vector<std::string> out;
    out.reserve(voices.size());
    for (const auto& voice : voices) out.push_back(voice.description);
    return out;
}

void SelectVoice(RunState& state, SpeechVoiceObject& speechVoice,
                 const std::filesystem::path& ini, SpeechMessages& messages) {
    state.SpeechReady = false;
    const SpeechWaitBudget budget(speechVoice.Engine());
    try {
        const std::vector<VoiceToken> listed = speechVoice.GetVoices();
        int found = FindVoice(Descriptions(listed), state.VoiceName);
        bool replaced = false;
        if (found < 0) {
            if (!speechVoice.Engine().ReplacesAMissingVoice()) return;
            const std::optional<std::size_t> fallback = FallbackVoice(listed, speechVoice.DefaultVoiceName());
            if (!fallback) return;
            found = static_cast<int>(*fallback);
            replaced = true;
        }
        // A fresh connection, so nothing said before carries over to the new voice.
        speechVoice.Disconnect();
        const std::vector<VoiceToken> voices = speechVoice.GetVoices();
        if (static_cast<size_t>(found) >= voices.size())
            throw SpeechError("the installed voices changed while one was being chosen");
        speechVoice.SetVoice(voices[found]);
        speechVoice.Connect();
        state.SpeechReady = true;
        if (replaced) {
            const std::string missing = state.VoiceName;
            state.VoiceName = voices[found].description;
            try {
                IniFile(ini).WriteString("set", "ttsname", state.VoiceName);
            } catch (const WriteError&) {
                // The voice is used all the same; the message comes again at the next start.
            }
            messages.Hint(VoiceReplacedText(missing, state.VoiceName));
        }
    } catch (const SpeechError&) {
        IniFile(ini).WriteBool("set", "cantts", false);
        state.SpeechEnabled = false;
        messages.Hint(NoSpeechServiceText());
    }
}

void SpeakCalledName(const RunState& state, SpeechVoiceObject& speechVoice,
                     const std::string& text) {
    if (!state.SpeechEnabled || !state.SpeechReady) return;
    try {
        speechVoice.SpeakInBackground(text);
    } catch (const SpeechError& e) {
        // Covers only what fails during the call; later failures go to the engine's background
        // handler.
        throw SpeechError(SpeakFailedText(e.what()));
    }
}

std::vector<std::string> FillVoiceList(SpeechVoiceObject& testVoice) {
    std::vector<std::string> items;
    const SpeechWaitBudget budget(testVoice.Engine());
    try {
        for (const auto& voice : testVoice.GetVoices()) items.push_back(voice.description);
    } catch (const SpeechError&) {
        // Without a speech service the list simply stays short or empty.
    }
    return items;
}

void TestVoiceAt(SpeechVoiceObject& speechVoice, SpeechVoiceObject& testVoice, int index,
                 const std::string& pickedText, SpeechMessages& messages) {
    // No selection or a blank entry is ignored without a message.
    if (index < 0 || Trim(pickedText).empty()) return;
    // Set on speechVoice's engine, so it limits testVoice's waits only when both objects share one
    // engine.
    const SpeechWaitBudget budget(speechVoice.Engine());
    try {
        // Dropping only the test connection leaves the voice set on speechVoice as it was.
        testVoice.Disconnect();
        const std::vector<VoiceToken> voices = speechVoice.GetVoices();
        if (static_cast<size_t>(index) >= voices.size())
            throw SpeechError("no installed voice at the picked position");
        testVoice.SetVoice(voices[index]);
        testVoice.Connect();
        // Uses the waiting form, so that a refusal by the service is caught here and shown.
        testVoice.Speak(kVoiceTestText);
    } catch (const SpeechError&) {
        messages.Hint(kVoiceTestFailedText);
    }
}

}  // namespace mivo
