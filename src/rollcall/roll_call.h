// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The roll call in time: the call, the flash, automatic calling, the after-display timers,
// the clock and the countdown. The handlers keep the names and the order of steps of the
// program's design; the window is reached only through RollCallView.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "call_order.h"
#include "class_book.h"
#include "scheduler.h"

namespace mivo {

struct RunState;

struct LocalTime {
    int hour = 0, minute = 0, second = 0;
    int year = 0, month = 0, day = 0;  // the local date, for the class book
};

// "hh:nn:ss", 24-hour, two digits each.
std::string ClockText(const LocalTime& t);
// The countdown label's size: 20 points less; below 0 gives 10; exactly 0 stays 0.
int CountdownFontSize(int bigLabelPoints);

inline constexpr const char* kReadyText = "ready";
inline constexpr const char* kEmptyClassText = "名单为空";
// A call while every name of the class is marked absent today.
inline constexpr const char* kAllAbsentText = "全部缺席";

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
    // The same for the class stored under `classKey` in [data]; its book comes with it.
    void LoadClassNames(SharedText classList, std::string classKey);
    // The start's class: as LoadClassNames, but a class too large for its first pass to be
    // drawn before the first frame gets it from EnsurePass, or from its first call.
    void LoadStartClass(SharedText classList);
    void EnsurePass();
    static constexpr std::size_t kPassLaterFrom = 20000;  // names; a pass of 500,000 takes 20-30 ms
    // With state.Sequential, CallPos kept; with KeepPass the names already called stay
    // called, the rest in the new order.
    void BuildCallOrder();

    // The class book: today's absent marks, the record of calls and the readings. Read from
    // set.ini with the options KeepPass and KeepRecord once a class is loaded (EnsureBook,
    // after the start's first frame or at the first call); a kept pass goes on from there.
    ClassBook Book;
    // Where the book is kept; without it (the default) it lives in memory only.
    void UseSettings(std::function<std::filesystem::path()> settingsFile);
    void EnsureBook();
    // The class book's commands. Each writes set.ini first and throws WriteError when it
    // cannot, leaving everything as it was.
    void SetKeepPass(bool on);                       // off forgets every class's kept pass
    void SetKeepRecord(bool on);                     // on writes the record there is
    void SetAbsent(std::vector<std::string> names);  // today's marks of the current class
    // Those marks as they stand now (a new day has none).
    const std::vector<std::string>& AbsentToday();
    void SetReadings(std::vector<Reading> readings);
    void ClearRecord();
    bool CanUndo() const { return !Book.Record().empty(); }
    // The class's last call off the record and its name back among those the pass is still
    // to call (a pass it ended is open again); the name, or nothing when there was no call.
    std::optional<std::string> UndoLastCall();
    // The names the pass under way has called, in order.
    std::vector<std::string> CalledNames() const;

    // Start-up's last step: Timer1 when AutoMinimize, Timer2 when MinimizeAfterStart.
    void StartUpTimers();
    // Opening a dialog: stop Timer1, Timer2, Timer3 (tag back to 5); cancel a countdown
    // and put "ready" on the label.
    void BeforeDialog();
    // A dialog closed: Timer1 again when AutoMinimize.
    void AfterDialog();

private:
    // Puts the next name to call at CallPos when absent marks or the kept pass's rule steer
    // the choice; false when nobody of the class is here today.
    bool TakeNext();
    bool TakeFrom(bool avoidLastEnded);
    bool PresentFrom(std::size_t pos) const;
    bool AnyPresent() const;
    void EndPass(std::string_view lastName);
    void ApplyKeptPass(const std::vector<std::string>& called);
    void Write(const std::vector<IniFile::Placed>& entries);
    // The pass and the record after a call, as the options say; a refused write is held and
    // reported at the end of the call, once until a write goes through again.
    void PersistCall();
    void ReportHeld();

    RunState& state_;
    RollCallView& view_;
    std::function<std::filesystem::path()> settingsFile_;
    bool bookLoaded_ = false;
    std::string bookKey_;
    std::string lastEnded_;  // kept pass: the name that ended the last one, not to begin the next
    // The pass before this one while it ended in this run and nothing was called since.
    bool havePrevious_ = false;
    std::vector<int32_t> previousOrder_;
    int32_t previousCalled_ = 0;
    std::string previousLastEnded_;
    std::exception_ptr held_;
    bool writeRefused_ = false;
};

}  // namespace mivo
