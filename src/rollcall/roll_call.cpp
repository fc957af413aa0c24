#include "roll_call.h"

#include <cstdio>
#include <limits>

#include "settings/run_state.h"
#include "settings/settings_prefetch.h"

namespace mivo {

namespace {
constexpr int32_t kFlashTicks = 5;
constexpr int32_t kCountdownStart = 60;
constexpr int32_t kCountdownMinimizeMs = 2000;
constexpr int kEsc = 27;
}  // namespace

std::string ClockText(const LocalTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

int CountdownFontSize(int bigLabelPoints) {
    const int64_t size = int64_t{bigLabelPoints} - 20;
    return size < 0 ? 10 : static_cast<int>(size);
}

RollCall::RollCall(RunState& state, Scheduler& scheduler, RollCallView& view, SeedSource seeds)
    : Timer1(scheduler, 1000),
      Timer2(scheduler, 5000),
      Timer3(scheduler, 200, kFlashTicks),
      Timer4(scheduler, 1000),
      Timer5(scheduler, 1000),
      Timer6(scheduler, 1000),
      Random(std::move(seeds)),
      state_(state),
      view_(view) {
    Timer1.SetPeriod(state.DisplayMs);
    Timer1.SetHandler([this] { Timer1Timer(); });
    Timer2.SetHandler([this] { Timer2Timer(); });
    Timer3.SetHandler([this] { Timer3Timer(); });
    Timer4.SetHandler([this] { Timer4Timer(); });
    Timer5.SetHandler([this] { Timer5Timer(); });
    Timer6.SetHandler([this] { Timer6Timer(); });
}

void RollCall::N11Click() {
    if (Timer3.Running()) return;  // dropped, not queued
    EnsurePass();  // the flash draws from the generator the pass seeds
    Timer6.Stop();
    if (Timer4.Running()) CancelCountdown();
    Timer1.Stop();
    view_.RestoreApp();
    if (state_.Sequential && state_.CallAll) {
        Timer5.SetPeriod(state_.CallAllIntervalMs);
        Timer5.Start();
    }
    // An empty class has nothing to flash; its call ends at once.
    if (state_.FlashEffect && !state_.NameList.empty())
        Timer3.Start();
    else
        ShowNextName();
}

void RollCall::ShowNextName() {
    const size_t n = state_.NameList.size();
    if (n == 0) {
        // Nothing to call: say so, and let no timer come back to an empty list.
        view_.SetNameText(kEmptyClassText);
        Timer5.Stop();
        state_.CallPos = 0;
    } else {
        // Only reachable if the pass was changed behind our back; start it over.
        if (state_.CallOrder.size() != n) {
            BuildCallOrder();
            state_.CallPos = 0;
        } else if (state_.CallPos < 0 || static_cast<size_t>(state_.CallPos) >= n) {
            state_.CallPos = 0;
        }
        view_.SetNameText(std::string(state_.NameList[static_cast<size_t>(state_.CallOrder[static_cast<size_t>(state_.CallPos)])]));
        state_.CallPos += 1;
        if (static_cast<size_t>(state_.CallPos) >= n) {
            Timer5.Stop();
            state_.CallPos = 0;
            BuildCallOrder();
        }
        if (state_.SpeechEnabled && state_.SpeechReady) view_.Speak(view_.NameText());
    }
    if (state_.AutoMinimize) Timer1.Start();
    if (state_.ShowClock) {
        Timer6.Tag = 0;
        Timer6.Start();
    }
}

void RollCall::Timer1Timer() {
    Timer1.Stop();
    Timer1.SetPeriod(state_.DisplayMs);
    view_.MinimizeApp();
}

void RollCall::Timer2Timer() {
    Timer2.Stop();
    view_.MinimizeApp();
}

void RollCall::Timer3Timer() {
    const size_t n = state_.NameList.size();
    if (n == 0) {
        // The class was emptied while the flash ran: end the flash with the empty call.
        Timer3.Stop();
        Timer3.Tag = kFlashTicks;
        ShowNextName();
        return;
    }
    view_.SetNameText(std::string(state_.NameList[Random.RandomBelow(static_cast<uint32_t>(n))]));
    Timer3.Tag -= 1;
    if (Timer3.Tag < 1) {
        Timer3.Stop();
        Timer3.Tag = kFlashTicks;
        ShowNextName();
    }
}

void RollCall::Timer5Timer() { N11Click(); }

void RollCall::Timer6Timer() {
    if (int64_t{Timer6.Tag} * 1000 < int64_t{state_.DisplayMs})
        Timer6.Tag += 1;
    else
        view_.SetNameText(ClockText(view_.Now()));
}

void RollCall::FormKeyPress(int ch) {
    if (ch == kEsc) Timer5.Stop();
}

void RollCall::N9Click() {
    if (Timer3.Running()) return;
    Timer6.Stop();
    if (Timer4.Running()) {
        constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
        state_.CountdownLeft = state_.CountdownLeft > kMax - 60 ? kMax : state_.CountdownLeft + 60;
    } else {
        state_.CountdownLeft = kCountdownStart;
        view_.SetCountdownFont(CountdownFontSize(view_.NameFontSize()));
        view_.SetCountdownText(std::to_string(state_.CountdownLeft));
        view_.SetCountdownVisible(true);
        Timer4.Start();
    }
    view_.SetNameText("");
    view_.RestoreApp();
    if (state_.AutoMinimize) {
        Timer1.Stop();
        Timer1.SetPeriod(kCountdownMinimizeMs);
        Timer1.Start();
    }
}

void RollCall::Timer4Timer() {
    state_.CountdownLeft -= 1;
    view_.SetCountdownText(std::to_string(state_.CountdownLeft));
    if (state_.CountdownLeft < 4) view_.RestoreApp();
    if (state_.CountdownLeft < 1) {
        CancelCountdown();
        view_.SetNameText(kReadyText);
        if (state_.EndSound) view_.PlayEndSound();
        if (state_.AutoMinimize) view_.MinimizeApp();
    }
}

void RollCall::CancelCountdown() {
    Timer4.Stop();
    state_.CountdownLeft = 0;
    view_.SetCountdownVisible(false);
}

void RollCall::LoadClassNames(std::string_view classList) { mivo::LoadClassNames(state_, Random, classList); }
void RollCall::LoadClassNames(SharedText classList) { mivo::LoadClassNames(state_, Random, std::move(classList)); }

void RollCall::LoadStartClass(SharedText classList) {
    if (std::optional<NameList> early = TakeEarlySplit(classList))
        state_.NameList = std::move(*early);
    else
        state_.NameList = NameList::Split(std::move(classList));
    state_.CallPos = 0;
    state_.CallOrder.clear();
    if (state_.NameList.size() < kPassLaterFrom) EnsurePass();
}

void RollCall::EnsurePass() {
    if (state_.CallOrder.size() == state_.NameList.size()) return;
    BuildCallOrder();
    state_.CallPos = 0;
}

void RollCall::BuildCallOrder() { mivo::BuildCallOrder(state_, Random, state_.Sequential); }

void RollCall::StartUpTimers() {
    if (state_.AutoMinimize) Timer1.Start();
    if (state_.MinimizeAfterStart) Timer2.Start();
}

void RollCall::BeforeDialog() {
    Timer1.Stop();
    Timer2.Stop();
    Timer3.Stop();
    Timer3.Tag = kFlashTicks;
    if (Timer4.Running()) {
        CancelCountdown();
        view_.SetNameText(kReadyText);
    }
}

void RollCall::AfterDialog() {
    if (state_.AutoMinimize) Timer1.Start();
}

}  // namespace mivo
