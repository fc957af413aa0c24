// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the desktop services, for tests that drive the real windows.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/hotkeys.h"
#include "speech/speech_engine.h"

namespace mivo::test {

// Records registrations; combinations in `taken` belong to "another program".
class FakeHotkeys : public HotkeyService {
public:
    struct Call {
        std::string what;
        int32_t id;
        uint16_t key, modifiers;
        // Lets a test compare logged calls whole, field by field.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    // A multiset: a combination registered twice is held twice and needs two Unregister calls. Ids
    // play no part.
    std::multiset<std::pair<uint16_t, uint16_t>> held;
    std::set<std::pair<uint16_t, uint16_t>> taken;
    Handler handler;

    int32_t AcquireId() override { return 7; }
    bool Register(int32_t id, uint16_t key, uint16_t modifiers) override {
        // Logged before the check, so a refused attempt shows up too.
        calls.push_back({"register", id, key, modifiers});
        if (taken.count({key, modifiers})) return false;
        held.insert({key, modifiers});
        return true;
    }
    void Unregister(int32_t id, uint16_t key, uint16_t modifiers) override {
        calls.push_back({"unregister", id, key, modifiers});
        auto it = held.find({key, modifiers});
        // Erasing by iterator removes one copy; erasing by value would drop them all.
        if (it != held.end()) held.erase(it);
    }
    void UnregisterAll() override {
        calls.push_back({"unregister-all", 0, 0, 0});
        held.clear();
    }
    void SetHandler(Handler h) override { handler = std::move(h); }
    void Press(uint16_t key, uint16_t modifiers) {
        // A combination that is not held, or a missing handler, makes this do nothing.
        if (held.count({key, modifiers}) && handler) handler(key, modifiers);
    }
};

// A speech service with a fixed voice list that records what it was asked to say.
class FakeSpeech : public SpeechEngine {
public:
    std::vector<VoiceToken> voices{{"espeak-ng", "cmn", "zh", "Chinese (Mandarin)"},
                                   {"espeak-ng", "en", "en", "English"}};
    bool available = true;
    bool speakFails = false;
    int connects = 0;
    std::vector<std::pair<std::string, std::string>> spoken;  // (voice, text)

    // Keeps a reference to its FakeSpeech, which must outlive it. Text spoken before SetVoice is
    // logged with an empty voice name.
    class Connection : public SpeechConnection {
    public:
        explicit Connection(FakeSpeech& s) : s_(s) {}
        std::vector<VoiceToken> ListVoices() override { return s_.voices; }
        void SetVoice(const VoiceToken& v) override { voice_ = v.name; }
        void Speak(const std::string& text) override {
            // Thrown before logging, so `spoken` holds only what succeeded.
            if (s_.speakFails) throw SpeechError("the speech service went away");
            s_.spoken.emplace_back(voice_, text);
        }

    private:
        FakeSpeech& s_;
        std::string voice_;
    };
    std::unique_ptr<SpeechConnection> Connect() override {
        if (!available) throw SpeechError("no speech service");
        // Counts successful connections only.
        ++connects;
        return std::make_unique<Connection>(*this);
    }
};

}  // namespace mivo::test
