// SPDX-License-Identifier: GPL-3.0-or-later
#include "roll_call.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/run_state.h"
#include "settings/settings_prefetch.h"

namespace mivo {

namespace {
// Runs the calls of names, one pass at a time: a pass is an order of indexes into the name list,
// and CallPos counts how many of them have been called. A click or a Timer5 tick enters N11Click,
// which loads pass and book, then flashes names on Timer3 or goes straight to ShowNextName; that
// picks, shows, records, saves and speaks one name and closes the pass when nobody is left. The
// indexes mean nothing once the list changes, so a pass outlives a reload only as names. The class
// book is read on demand by EnsureBook, and its commands write the file before they touch memory.
constexpr int32_t kFlashTicks = 5;
constexpr int32_t kCountdownStart = 60;
// Timer1 borrows this shorter period while a countdown starts; Timer1Timer puts the display time
// back.
constexpr int32_t kCountdownMinimizeMs = 2000;
constexpr int kEsc = 27;
}  // namespace

std::string ClockText(const LocalTime& t) {
    // Three ints of up to 11 characters, two colons and the end mark need 36 bytes, so even odd
    // field values fit.
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

int CountdownFontSize(int bigLabelPoints) {
    // Widened first, so that a size near the lowest int cannot overflow. 48 gives 28, while 19
    // gives -1 and so falls back to 10.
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
    // The handlers hold this, so the object has to stay at its address while its timers live.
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
    EnsureBook();
    // Done before AnyPresent is asked below, or yesterday's marks could suppress the flash.
    Book.ExpireAbsent(DateStamp(view_.Now()));
    // Clock, countdown and minimizing would each disturb the label or the window during the call;
    // ShowNextName starts the clock and Timer1 again when the options ask for them.
    Timer6.Stop();
    if (Timer4.Running()) CancelCountdown();
    Timer1.Stop();
    view_.RestoreApp();
    // Started before the call, because ShowNextName stops Timer5 when the pass ends. On a tick of
    // Timer5 itself Start finds it running and does nothing, so the rhythm is kept.
    if (state_.Sequential && state_.CallAll) {
        Timer5.SetPeriod(state_.CallAllIntervalMs);
        Timer5.Start();
    }
    // An empty class, or one whose names are all away, has nothing to flash; its call ends at once.
    if (state_.FlashEffect && !state_.NameList.empty() && AnyPresent())
        Timer3.Start();
    else
        ShowNextName();
}

void RollCall::ShowNextName() {
    const size_t n = state_.NameList.size();
    // One reading of the time serves both the day of the marks and the stamp of the record. The
    // marks are checked again here because midnight may pass during the flash.
    const LocalTime now = view_.Now();
    Book.ExpireAbsent(DateStamp(now));
    if (n == 0) {
        // Nothing to call: say so, and let no timer come back to an empty list.
        view_.SetNameText(kEmptyClassText);
        // CallPos is reset too, so that a list loaded later is not entered in the middle.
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
        // On success the name to call stands at CallPos, moved there if others had to be passed
        // over.
        if (!TakeNext()) {
            // Everyone is away today: say so, and let automatic calling end here.
            view_.SetNameText(kAllAbsentText);
            Timer5.Stop();
        } else {
            const std::string_view name = state_.NameList[static_cast<size_t>(
                state_.CallOrder[static_cast<size_t>(state_.CallPos)])];
            view_.SetNameText(std::string(name));
            // Moved on before the end test, which looks only at the names after this one.
            state_.CallPos += 1;
            Book.AddCall(TimeStamp(now), std::string(name));
            // A new call gives up the undo of the former pass. It has to come before EndPass,
            // which sets the flag again when this very call ends a pass.
            havePrevious_ = false;
            // With names away, the pass is complete once everyone here has been called.
            if (static_cast<size_t>(state_.CallPos) >= n ||
                (Book.AnyAbsent() && !PresentFrom(static_cast<size_t>(state_.CallPos)))) {
                // With three names and one away, CallPos is 2 after the second call, still below
                // 3, but PresentFrom(2) finds nobody and the pass ends here.
                Timer5.Stop();
                EndPass(name);
            }
            // After EndPass, so that a finished pass is stored as a new one with nothing called,
            // and before the voice, which may throw.
            PersistCall();
            if (state_.SpeechEnabled && state_.SpeechReady)
                view_.Speak(Book.Spoken(view_.NameText()));
        }
    }
    if (state_.AutoMinimize) Timer1.Start();
    if (state_.ShowClock) {
        // The tag counts the seconds the name has been shown; Timer6Timer compares it with the
        // display time.
        Timer6.Tag = 0;
        Timer6.Start();
    }
    // Last, because it may throw: by now the name is shown and the timers are running.
    ReportHeld();
}

bool RollCall::TakeNext() {
    // Only the first call of a shuffled, kept pass avoids the name that ended the one before, so
    // nobody is called twice in a row across the border.
    const bool avoid =
        state_.KeepPass && !state_.Sequential && state_.CallPos == 0 && !lastEnded_.empty();
    if (!Book.AnyAbsent() && !avoid) return true;  // the pass as it stands
    // The second try drops the avoidance, for the case that the name to avoid is the only one
    // here.
    if (TakeFrom(avoid) || (avoid && TakeFrom(false))) return true;
    // The rest of the pass is away: once anyone is here, the next pass begins with this call.
    if (state_.CallPos == 0 || !AnyPresent()) return false;
    // Reached when, say, A and B were called and C, the only one left, was then marked away. The
    // pass is closed with B as its last name and a new one is drawn.
    Timer5.Stop();
    const size_t last =
        static_cast<size_t>(state_.CallOrder[static_cast<size_t>(state_.CallPos - 1)]);
    EndPass(state_.NameList[last]);
    // Worked out again, since EndPass has just changed lastEnded_.
    const bool avoidNow = state_.KeepPass && !state_.Sequential && !lastEnded_.empty();
    return TakeFrom(avoidNow) || TakeFrom(false);
}

// Searches from CallPos on and brings the first allowed entry there. When none is allowed it
// returns false and leaves the order as it was.
bool RollCall::TakeFrom(bool avoidLastEnded) {
    std::vector<int32_t>& order = state_.CallOrder;
    for (size_t p = static_cast<size_t>(state_.CallPos); p < order.size(); ++p) {
        const std::string_view name = state_.NameList[static_cast<size_t>(order[p])];
        if (Book.IsAbsent(name) || (avoidLastEnded && name == lastEnded_)) continue;
        // The names passed over keep their order behind it: in stored order the pass still
        // goes in stored order, and a shuffled rest stays as shuffled.
        std::rotate(order.begin() + state_.CallPos, order.begin() + static_cast<std::ptrdiff_t>(p),
                    order.begin() + static_cast<std::ptrdiff_t>(p) + 1);
        return true;
    }
    return false;
}

bool RollCall::PresentFrom(size_t pos) const {
    for (size_t p = pos; p < state_.CallOrder.size(); ++p)
        if (!Book.IsAbsent(state_.NameList[static_cast<size_t>(state_.CallOrder[p])])) return true;
    return false;
}

bool RollCall::AnyPresent() const {
    // True for an empty class as well, so callers test for an empty list themselves.
    if (!Book.AnyAbsent()) return true;
    for (std::string_view name : state_.NameList)
        if (!Book.IsAbsent(name)) return true;
    return false;
}

void RollCall::EndPass(std::string_view lastName) {
    // Kept for an undo of the call that ended it.
    havePrevious_ = true;
    // The swap keeps the finished order without copying it; what it leaves in CallOrder is
    // replaced by BuildCallOrder below.
    previousOrder_.swap(state_.CallOrder);
    previousCalled_ = state_.CallPos;
    previousLastEnded_ = lastEnded_;
    if (state_.KeepPass) lastEnded_ = std::string(lastName);
    // Set to 0 before the rebuild, or a kept pass would hold on to its called names;
    // previousCalled_ has to be taken before that.
    state_.CallPos = 0;
    BuildCallOrder();
}

void RollCall::Timer1Timer() {
    // Stopped by its own handler, so it minimizes once for each start.
    Timer1.Stop();
    Timer1.SetPeriod(state_.DisplayMs);
    view_.MinimizeApp();
}

void RollCall::Timer2Timer() {
    Timer2.Stop();
    view_.MinimizeApp();
}

// Each tick shows a random name and takes one from the tag. From 5 at 200 ms a tick the call comes
// after one second, and the fifth random name is replaced at once by the real one.
void RollCall::Timer3Timer() {
    const size_t n = state_.NameList.size();
    if (n == 0 || !AnyPresent()) {
        // The class was emptied, or everyone marked away, while the flash ran: end the flash
        // with the call, which says so.
        Timer3.Stop();
        Timer3.Tag = kFlashTicks;
        ShowNextName();
        return;
    }
    if (Book.AnyAbsent()) {
        // Only names of those here flash by.
        std::vector<size_t> here;
        for (size_t i = 0; i < n; ++i)
            if (!Book.IsAbsent(state_.NameList[i])) here.push_back(i);
        view_.SetNameText(std::string(
            state_.NameList[here[Random.RandomBelow(static_cast<uint32_t>(here.size()))]]));
    } else {
        view_.SetNameText(
            std::string(state_.NameList[Random.RandomBelow(static_cast<uint32_t>(n))]));
    }
    Timer3.Tag -= 1;
    if (Timer3.Tag < 1) {
        // Stopped and reset before the call, so the next flash has its full length even if the
        // call throws.
        Timer3.Stop();
        Timer3.Tag = kFlashTicks;
        ShowNextName();
    }
}

// Goes the way of a click, so a tick that falls into a running flash is dropped as well.
void RollCall::Timer5Timer() { N11Click(); }

void RollCall::Timer6Timer() {
    // With a display time of 2500 ms the tags 0, 1 and 2 only count, and the fourth tick is the
    // first to show the clock. The product is taken in 64 bits so that it cannot overflow.
    if (int64_t{Timer6.Tag} * 1000 < int64_t{state_.DisplayMs})
        Timer6.Tag += 1;
    else
        view_.SetNameText(ClockText(view_.Now()));
}

void RollCall::FormKeyPress(int ch) {
    // A flash already running still ends in its call; only the following automatic calls are
    // stopped.
    if (ch == kEsc) Timer5.Stop();
}

// Starts a countdown, or adds a minute to the one running: pressed at 45 it goes on from 105.
void RollCall::N9Click() {
    if (Timer3.Running()) return;
    Timer6.Stop();
    if (Timer4.Running()) {
        constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
        // Compared before adding, because the sum could overflow; near the limit the value stays
        // at the maximum.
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
        // Stopped first, since Start does nothing on a running timer and an unchanged period does
        // not arm it anew; this way the two seconds count from now.
        Timer1.Stop();
        Timer1.SetPeriod(kCountdownMinimizeMs);
        Timer1.Start();
    }
}

void RollCall::Timer4Timer() {
    state_.CountdownLeft -= 1;
    view_.SetCountdownText(std::to_string(state_.CountdownLeft));
    // From 3 down the window is brought back at each tick, in case it was minimized in the
    // meantime.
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

void RollCall::LoadClassNames(std::string_view classList) {
    LoadClassNames(SharedText(std::string(classList)), state_.ClassKey);
}
void RollCall::LoadClassNames(SharedText classList) {
    LoadClassNames(std::move(classList), state_.ClassKey);
}

void RollCall::LoadClassNames(SharedText classList, std::string classKey) {
    // The class loaded again (its list saved): a kept pass goes on with the names it has
    // called that the list still has, one entry for each call of a name.
    const bool same = bookLoaded_ && classKey == bookKey_;
    std::vector<std::string> called;
    // Read before the new list goes in, because CallOrder holds indexes into the old one.
    if (same && state_.KeepPass) called = CalledNames();
    state_.ClassKey = std::move(classKey);
    mivo::LoadClassNames(state_, Random, std::move(classList));
    havePrevious_ = false;
    // Another class, or a book not read yet: EnsureBook reads it and takes up the stored pass.
    // Otherwise the book in memory stays and only the pass is fitted to the new list.
    if (!same) {
        bookLoaded_ = false;
        EnsureBook();
    } else if (state_.KeepPass) {
        ApplyKeptPass(called);
        PersistCall();
        // No call follows that would report a refused write, so it is reported here.
        ReportHeld();
    }
}

void RollCall::LoadStartClass(SharedText classList) {
    if (std::optional<NameList> early = TakeEarlySplit(classList))
        state_.NameList = std::move(*early);
    else
        state_.NameList = NameList::Split(std::move(classList));
    state_.CallPos = 0;
    // An order of another size than the list is the sign that the pass is still to be drawn;
    // EnsurePass looks for just that.
    state_.CallOrder.clear();
    // The book is read after the first frame (or at the first call): none of it is needed
    // before, and the start reads set.ini once.
    bookLoaded_ = false;
    havePrevious_ = false;
    if (state_.NameList.size() < kPassLaterFrom) EnsurePass();
}

void RollCall::EnsurePass() {
    if (state_.CallOrder.size() == state_.NameList.size()) return;
    BuildCallOrder();
    state_.CallPos = 0;
}

void RollCall::BuildCallOrder() {
    const size_t n = state_.NameList.size();
    // Without called names to keep, or with an order that does not fit the list, the whole order
    // is drawn anew.
    if (!state_.KeepPass || state_.CallPos <= 0 || state_.CallOrder.size() != n) {
        mivo::BuildCallOrder(state_, Random, state_.Sequential);
        return;
    }
    // The names called stay called, where they are; the rest follow in the new order.
    const size_t pos = std::min(static_cast<size_t>(state_.CallPos), n);
    std::vector<int32_t> called(state_.CallOrder.begin(),
                                state_.CallOrder.begin() + static_cast<std::ptrdiff_t>(pos));
    std::vector<char> isCalled(n, 0);
    for (int32_t i : called) isCalled[static_cast<size_t>(i)] = 1;
    // Overwrites CallOrder, hence the copy above. With 2 and 0 called and a new order 3 2 1 0, the
    // result is 2 0 3 1, and CallPos still fits.
    mivo::BuildCallOrder(state_, Random, state_.Sequential);
    for (int32_t i : state_.CallOrder)
        if (!isCalled[static_cast<size_t>(i)]) called.push_back(i);
    state_.CallOrder = std::move(called);
}

std::vector<std::string> RollCall::CalledNames() const {
    std::vector<std::string> names;
    if (state_.CallOrder.size() != state_.NameList.size()) return names;
    // A negative CallPos is raised to 0 before the cast, which would turn it into a huge number.
    const size_t pos =
        std::min(static_cast<size_t>(std::max(state_.CallPos, 0)), state_.CallOrder.size());
    names.reserve(pos);
    for (size_t p = 0; p < pos; ++p)
        names.emplace_back(state_.NameList[static_cast<size_t>(state_.CallOrder[p])]);
    return names;
}

void RollCall::ApplyKeptPass(const std::vector<std::string>& called) {
    const size_t n = state_.NameList.size();
    if (called.empty() || state_.CallOrder.size() != n) return;
    // Each call takes the first entry of its name not yet taken: the pass is kept by name.
    std::unordered_map<std::string_view, std::vector<int32_t>> entries;
    // Filled from the end so that back() is the lowest index. For the list A, B, A the entries of
    // A are 2, 0: its first call takes 0, its second takes 2, and a third is skipped.
    for (size_t i = n; i-- > 0;) entries[state_.NameList[i]].push_back(static_cast<int32_t>(i));
    std::vector<int32_t> order;
    order.reserve(n);
    std::vector<char> taken(n, 0);
    for (const std::string& name : called) {
        auto it = entries.find(name);
        if (it == entries.end() || it->second.empty()) continue;  // no longer in the class
        order.push_back(it->second.back());
        taken[static_cast<size_t>(it->second.back())] = 1;
        it->second.pop_back();
    }
    if (order.size() == n) {
        // Everyone left in the class was called: the fresh pass stands, not begun by the last.
        state_.CallPos = 0;
        lastEnded_ = called.back();
        return;
    }
    const size_t pos = order.size();
    // Those not called follow in the fresh order: with order 2 0 1 and only entry 1 called, it
    // becomes 1 2 0 with CallPos 1.
    for (int32_t i : state_.CallOrder)
        if (!taken[static_cast<size_t>(i)]) order.push_back(i);
    state_.CallOrder = std::move(order);
    state_.CallPos = static_cast<int32_t>(pos);
}

void RollCall::UseSettings(std::function<std::filesystem::path()> settingsFile) {
    // The path is asked for at each read or write, not kept. Clearing the flag makes the next
    // EnsureBook read from the new place.
    settingsFile_ = std::move(settingsFile);
    bookLoaded_ = false;
}

void RollCall::EnsureBook() {
    if (bookLoaded_ && bookKey_ == state_.ClassKey) return;
    bookLoaded_ = true;
    bookKey_ = state_.ClassKey;
    // Without a settings file the defaults of StoredBook take effect, for the two options as well.
    StoredBook stored;
    if (settingsFile_) {
        const IniFile ini(settingsFile_());
        stored = ReadBook(ini, bookKey_);
    }
    state_.KeepPass = stored.keepPass;
    state_.KeepRecord = stored.keepRecord;
    Book.SetAbsent(std::move(stored.absentDate), std::move(stored.absent));
    Book.SetRecord(std::move(stored.record));
    Book.SetReadings(std::move(stored.readings));
    lastEnded_.clear();
    havePrevious_ = false;
    if (state_.KeepPass) {
        // Set before ApplyKeptPass, which may replace it when everyone in the list was already
        // called. EnsurePass comes between because ApplyKeptPass needs an order that covers the
        // class.
        lastEnded_ = std::move(stored.lastEnded);
        EnsurePass();
        ApplyKeptPass(stored.called);
    }
}

void RollCall::Write(const std::vector<IniFile::Placed>& entries) {
    if (!settingsFile_) return;
    // The file is opened afresh for each write, and all entries of one step go in together.
    // WriteError is left to the caller.
    IniFile ini(settingsFile_());
    ini.WriteStrings(entries);
}

void RollCall::PersistCall() {
    if (!state_.KeepPass && !state_.KeepRecord) return;
    std::vector<IniFile::Placed> entries;
    const std::vector<std::string> called =
        state_.KeepPass ? CalledNames() : std::vector<std::string>();
    if (state_.KeepPass) entries.push_back(PassEntry(state_.ClassKey, lastEnded_, called));
    if (state_.KeepRecord) entries.push_back(RecordEntries(state_.ClassKey, Book.Record()));
    try {
        // The call itself stands even when the write is refused; only the report waits for
        // ReportHeld.
        Write(entries);
        writeRefused_ = false;
    } catch (const WriteError&) {
        // Told once: automatic calling would otherwise bring the report at every call.
        if (!writeRefused_) held_ = std::current_exception();
        writeRefused_ = true;
    }
}

void RollCall::ReportHeld() {
    if (!held_) return;
    std::exception_ptr error = std::move(held_);
    // Cleared before the throw, so that the same error is not reported by the next call too.
    held_ = nullptr;
    std::rethrow_exception(error);
}

void RollCall::SetKeepPass(bool on) {
    // The option has to be read before it is compared; a later load of the book would otherwise
    // overwrite the change.
    EnsureBook();
    if (on == state_.KeepPass) return;
    // Switching on stores the pass under way, so names already called in it stay called after a
    // restart.
    const std::vector<std::string> called = CalledNames();
    if (on)
        Write({KeepEntry(kKeepPassKey, true), PassEntry(state_.ClassKey, {}, called)});
    else
        Write({KeepEntry(kKeepPassKey, false), ForgetPasses()});
    // Reached only when the write went through; a throw above leaves option and pass as they were.
    state_.KeepPass = on;
    lastEnded_.clear();
}

void RollCall::SetKeepRecord(bool on) {
    EnsureBook();
    if (on == state_.KeepRecord) return;
    if (on)
        Write({KeepEntry(kKeepRecordKey, true), RecordEntries(state_.ClassKey, Book.Record())});
    else
        Write({KeepEntry(kKeepRecordKey, false)});
    state_.KeepRecord = on;
}

void RollCall::SetAbsent(std::vector<std::string> names) {
    EnsureBook();
    // A scratch book removes repeated names first, so file and memory get the same list and a
    // refused write leaves the marks alone.
    ClassBook marked;
    const std::string today = DateStamp(view_.Now());
    marked.SetAbsent(today, std::move(names));
    Write({AbsentEntry(state_.ClassKey, today, marked.Absent())});
    Book.SetAbsent(today, marked.Absent());
}

const std::vector<std::string>& RollCall::AbsentToday() {
    EnsureBook();
    Book.ExpireAbsent(DateStamp(view_.Now()));
    // A reference into the book: its content changes with the next marks or a new day.
    return Book.Absent();
}

void RollCall::SetReadings(std::vector<Reading> readings) {
    EnsureBook();
    ClassBook table;
    table.SetReadings(std::move(readings));
    // Written without a class key, unlike marks, pass and record.
    Write({ReadingsEntry(table.Readings())});
    Book.SetReadings(table.Readings());
}

void RollCall::ClearRecord() {
    EnsureBook();
    // Written whatever KeepRecord says, so a record stored earlier is emptied too.
    Write({RecordEntries(state_.ClassKey, {})});
    Book.SetRecord({});
}

std::optional<std::string> RollCall::UndoLastCall() {
    EnsureBook();
    if (Book.Record().empty()) return std::nullopt;
    const std::string name = Book.Record().back().name;
    const size_t n = state_.NameList.size();
    // Order, position and last name are changed as copies and put in place only after the write.
    std::vector<int32_t> order = state_.CallOrder;
    size_t pos = order.size() == n ? static_cast<size_t>(std::max(state_.CallPos, 0)) : 0;
    std::string lastEnded = lastEnded_;
    auto calledAt = [&](size_t p) {
        return state_.NameList[static_cast<size_t>(order[p])] == name;
    };
    // at equal to pos means not found. The search runs backwards because a name may stand in the
    // list more than once and its latest call is the one to undo.
    size_t at = pos;
    for (size_t p = pos; p-- > 0;)
        if (calledAt(p)) {
            at = p;
            break;
        }
    bool reopened = false;
    if (at == pos && pos == 0 && havePrevious_ && previousCalled_ > 0 &&
        previousOrder_.size() == n) {
        // The call ended the last pass: that pass is open again, its last call undone.
        order = previousOrder_;
        pos = static_cast<size_t>(previousCalled_);
        lastEnded = previousLastEnded_;
        if (calledAt(pos - 1)) at = pos - 1, reopened = true;
    }
    if (at < pos) {
        // Moves the entry behind the other called ones: with order 3 1 4 0, pos 3 and at 1 it
        // becomes 3 4 1 0, and pos drops to 2, where the name is the first still to call.
        std::rotate(order.begin() + static_cast<std::ptrdiff_t>(at),
                    order.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                    order.begin() + static_cast<std::ptrdiff_t>(pos));
        --pos;
        // Back among those still to call, anywhere among them; in stored order it is next.
        if (!state_.Sequential && n - pos > 1)
            std::swap(order[pos], order[pos + Random.RandomBelow(static_cast<uint32_t>(n - pos))]);
    } else if (!reopened) {
        order = state_.CallOrder;  // not called in this pass (a start, a new list): the record only
        pos = static_cast<size_t>(std::max(state_.CallPos, 0));
        lastEnded = lastEnded_;
    }
    std::vector<RecordEntry> record = Book.Record();
    record.pop_back();
    std::vector<IniFile::Placed> entries;
    std::vector<std::string> called;
    if (state_.KeepPass) {
        for (size_t p = 0; p < pos && order.size() == n; ++p)
            called.emplace_back(state_.NameList[static_cast<size_t>(order[p])]);
        entries.push_back(PassEntry(state_.ClassKey, lastEnded, called));
    }
    if (state_.KeepRecord) entries.push_back(RecordEntries(state_.ClassKey, record));
    if (!entries.empty()) Write(entries);
    // From here on nothing is written any more, so memory follows what the file has.
    state_.CallOrder = std::move(order);
    state_.CallPos = static_cast<int32_t>(pos);
    lastEnded_ = std::move(lastEnded);
    // The former pass is now the current one and cannot be opened a second time.
    if (reopened) havePrevious_ = false;
    Book.SetRecord(std::move(record));
    // The label is changed only if it still shows the undone name, not when the clock or another
    // text has taken its place.
    if (view_.NameText() == name) view_.SetNameText(kReadyText);
    return name;
}

void RollCall::StartUpTimers() {
    if (state_.AutoMinimize) Timer1.Start();
    if (state_.MinimizeAfterStart) Timer2.Start();
}

void RollCall::BeforeDialog() {
    Timer1.Stop();
    Timer2.Stop();
    Timer3.Stop();
    // The flash is given up without its call; the full tag lets the next one run its whole length.
    Timer3.Tag = kFlashTicks;
    if (Timer4.Running()) {
        CancelCountdown();
        view_.SetNameText(kReadyText);
    }
}

void RollCall::AfterDialog() {
    // Counts the whole period again from the closing of the dialog. Timer2 is not resumed, so a
    // dialog opened soon after the start cancels that minimizing.
    if (state_.AutoMinimize) Timer1.Start();
}

}  // namespace mivo
