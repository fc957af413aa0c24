#pragma once
// The roll call in time: the call, the flash, automatic calling, the after-display timers,
// the clock and the countdown. The handlers keep the names and the order of steps of the
// program's design; the window is reached only through RollCallView.
#include <cstdint>
#include <string>

#include "call_order.h"
#include "scheduler.h"

namespace mivo {

struct RunState;

struct LocalTime {
    int hour = 0, minute = 0, second = 0;
};

// "hh:nn:ss", 24-hour, two digits each.
std::string ClockText(const LocalTime& t);
// The countdown label's size: 20 points less; below 0 gives 10; exactly 0 stays 0.
int CountdownFontSize(int bigLabelPoints);

inline constexpr const char* kReadyText = "ready";
inline constexpr const char* kEmptyClassText = "名单为空";

class RollCallView {
public:
    virtual ~RollCallView() = default;
    virtual void SetNameText(const std::string& text) = 0;  // Label_tm's caption
    virtual std::string NameText() const = 0;
    virtual int NameFontSize() const = 0;  // Label_tm's font size in points
    // Label_sdtime gets a copy of Label_tm's font at this size.
    virtual void SetCountdownFont(int points) = 0;
    virtual void SetCountdownText(const std::string& text) = 0;
    virtual void SetCountdownVisible(bool visible) = 0;
    virtual void MinimizeApp() = 0;  // nothing when already minimized
    virtual void RestoreApp() = 0;   // nothing when not minimized
    virtual void Speak(const std::string& text) = 0;  // may throw; see ShowNextName
    virtual void PlayEndSound() = 0;
    virtual LocalTime Now() const = 0;
};

class RollCall {
public:
    RollCall(RunState& state, Scheduler& scheduler, RollCallView& view,
             SeedSource seeds = SystemSeedSource());

    // Timer1 minimize after the display time, Timer2 minimize 5 s after start, Timer3 flash,
    // Timer4 countdown, Timer5 automatic calling, Timer6 clock.
    Timer Timer1, Timer2, Timer3, Timer4, Timer5, Timer6;
    CallRandom Random;

    void N11Click();
    void ShowNextName();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer5Timer();
    void Timer6Timer();
    void FormKeyPress(int ch);  // Esc (27) stops automatic calling
    void N9Click();
    void Timer4Timer();
    void CancelCountdown();

    void LoadClassNames(std::string_view classList);
    void LoadClassNames(SharedText classList);
    // The start's class: as LoadClassNames, but a class too large for its first pass to be
    // drawn before the first frame gets it from EnsurePass, or from its first call.
    void LoadStartClass(SharedText classList);
    void EnsurePass();
    static constexpr std::size_t kPassLaterFrom = 20000;  // names; a pass of 500,000 takes 20-30 ms
    void BuildCallOrder();  // with state.Sequential, CallPos kept

    // Start-up's last step: Timer1 when AutoMinimize, Timer2 when MinimizeAfterStart.
    void StartUpTimers();
    // Opening a dialog: stop Timer1, Timer2, Timer3 (tag back to 5); cancel a countdown
    // and put "ready" on the label.
    void BeforeDialog();
    // A dialog closed: Timer1 again when AutoMinimize.
    void AfterDialog();

private:
    RunState& state_;
    RollCallView& view_;
};

}  // namespace mivo
