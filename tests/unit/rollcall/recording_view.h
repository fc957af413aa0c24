// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window stand-in that records every call the roll call makes, with the virtual time of it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rollcall/roll_call.h"
#include "rollcall/scheduler.h"

namespace mivo::test {

struct ViewCall {
    int64_t at;
    std::string what;  // name, font, countdown, show, hide, minimize, restore, speak, sound
    std::string text;
};

class RecordingView : public RollCallView {
public:
    explicit RecordingView(const Scheduler& clock) : clock_(clock) {}

    void SetNameText(const std::string& text) override {
        name = text;
        Record("name", text);
    }
    std::string NameText() const override { return name; }
    int NameFontSize() const override { return fontPoints; }
    void SetCountdownFont(int points) override { Record("font", std::to_string(points)); }
    void SetCountdownText(const std::string& text) override {
        countdownText = text;
        Record("countdown", text);
    }
    void SetCountdownVisible(bool visible) override {
        countdownVisible = visible;
        Record(visible ? "show" : "hide");
    }
    void MinimizeApp() override {
        Record("minimize");
        if (!minimized) minimizedChanges.emplace_back(clock_.NowMs(), true);
        minimized = true;
    }
    void RestoreApp() override {
        Record("restore");
        if (minimized) minimizedChanges.emplace_back(clock_.NowMs(), false);
        minimized = false;
    }
    void Speak(const std::string& text) override {
        Record("speak", text);
        if (speakFails) throw std::runtime_error("speech service gone");
    }
    void PlayEndSound() override { Record("sound"); }
    // The school day starts at 08:00:00 at virtual time 0, on Monday 1 September 2025; the
    // next day begins 16 virtual hours later.
    LocalTime Now() const override {
        const int64_t s = 8 * 3600 + clock_.NowMs() / 1000;
        LocalTime t{int(s / 3600 % 24), int(s / 60 % 60), int(s % 60)};
        CivilDate(20332 + s / 86400, t);  // 2025-09-01 is day 20332 since 1970-01-01
        return t;
    }
    // Days since 1970-01-01 to a date (Howard Hinnant's civil_from_days).
    static void CivilDate(int64_t days, LocalTime& t) {
        days += 719468;
        const int64_t era = days / 146097;
        const int64_t doe = days - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        t.day = int(doy - (153 * mp + 2) / 5 + 1);
        t.month = int(mp < 10 ? mp + 3 : mp - 9);
        t.year = int(yoe + era * 400 + (t.month <= 2));
    }

    // (time, text) of every call of one kind.
    std::vector<std::pair<int64_t, std::string>> Of(const std::string& what) const {
        std::vector<std::pair<int64_t, std::string>> out;
        for (const auto& c : calls)
            if (c.what == what) out.emplace_back(c.at, c.text);
        return out;
    }
    std::vector<int64_t> TimesOf(const std::string& what) const {
        std::vector<int64_t> out;
        for (const auto& c : calls)
            if (c.what == what) out.push_back(c.at);
        return out;
    }
    void Clear() {
        calls.clear();
        minimizedChanges.clear();
    }

    std::vector<ViewCall> calls;
    std::vector<std::pair<int64_t, bool>> minimizedChanges;  // (time, minimized) on each real change
    std::string name = kReadyText;
    std::string countdownText = "0";
    bool countdownVisible = false;
    bool minimized = false;
    int fontPoints = 60;
    bool speakFails = false;

private:
    void Record(std::string what, std::string text = {}) {
        calls.push_back({clock_.NowMs(), std::move(what), std::move(text)});
    }
    const Scheduler& clock_;
};

// Seeds that put the generator at state 0 before the draws of a shuffle.
inline SeedSource ZeroSeeds() {
    return {[](uint32_t& v) {
                v = 0;
                return true;
            },
            [] { return 0u; }, [] { return 0u; }};
}

}  // namespace mivo::test
