#include "window_keeper.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace mivo {

namespace {

// The smallest window, frame included: wide enough for the title bar of every desktop's
// manager to hold its icon and all its buttons (IceWM's five buttons and menu need 158
// pixels, KWin's Breeze 135, the others less), and no lower than a title bar with a strip of
// the window under it. Where the manager's frame alone is higher, the client area is the
// smallest the manager gives.
constexpr QSize kSmallestOuter(160, 40);

// How long the manager has to answer an unmap or an iconify.
constexpr int32_t kAnswerWaitMs = 1000;

// Runs a wait from now, also when it was already running.
void Restart(Timer& wait) {
    wait.Stop();
    wait.Start();
}

}  // namespace

WindowKeeper::WindowKeeper(KeptWindow& window, WindowState& manager, Scheduler& clock)
    : window_(window), manager_(manager), withdrawWait_(clock, kAnswerWaitMs), iconifyWait_(clock, kAnswerWaitMs) {
    withdrawWait_.SetHandler([this] { WithdrawTimedOut(); });
    iconifyWait_.SetHandler([this] {
        iconifyWait_.Stop();
        IconifyIgnored();
    });
}

WindowState::Events WindowKeeper::Events() {
    return {.mapped = [this] { Mapped(); },
            .iconified = [this] { Iconified(); },
            .withdrawn = [this] { Withdrawn(); },
            .frameChanged = [this] { FrameChanged(); },
            .fullScreenFocused = [this](bool focused) { FullScreenFocused(focused); }};
}

// ---- device and logical pixels ----

// The manager measures in the X server's pixels, the toolkit's rectangles (the window's and
// the screens') are logical pixels. Every quantity that passes between the two passes here;
// for now one device pixel is taken for one logical pixel.
std::optional<QMargins> WindowKeeper::ManagerFrame() const { return manager_.FrameExtents(); }

QRect WindowKeeper::ToManager(const QRect& client) const { return client; }

// ---- start-up and shutdown ----

void WindowKeeper::PlaceAtStart(const WindowSettings& stored) {
    storedPlace_[0] = stored.left;
    storedPlace_[1] = stored.top;
    storedPlace_[2] = stored.width;
    storedPlace_[3] = stored.height;
    // The size is cut to what the screens show (a bigger window shows nothing more and its
    // back buffer would take gigabytes), the place to what an X window can have. A width or
    // height of 0 or less is that of the smallest window, at the stored place.
    QRect screens = window_.Screens();
    if (screens.isEmpty()) screens = QRect(0, 0, 32767, 32767);
    // A size past the screens ends where they end, seen from the stored place (managers
    // push a window wider than the room it has back onto the screen).
    auto size = [](int32_t v, int64_t at, int from, int length, int smallest) {
        if (v <= 0) return smallest;
        if (v <= length) return int(v);
        const int64_t room = at >= from && at < int64_t(from) + length ? int64_t(from) + length - at : length;
        return int(room);
    };
    auto place = [](int32_t v) { return std::clamp<int32_t>(v, -32768, 32767); };
    SetOuterGeometry(QRect(place(stored.left), place(stored.top),
                           size(stored.width, stored.left, screens.x(), screens.width(), kSmallestOuter.width()),
                           size(stored.height, stored.top, screens.y(), screens.height(), kSmallestOuter.height())));
}

void WindowKeeper::StorePlace(WindowSettings& w) const {
    if (!userGeometry_) {
        // Not moved or resized: what set.ini said, also where the window could not have it.
        w.left = storedPlace_[0];
        w.top = storedPlace_[1];
        w.width = storedPlace_[2];
        w.height = storedPlace_[3];
        return;
    }
    const QRect outer = OuterGeometry();
    w.left = outer.x();
    w.top = outer.y();
    w.width = outer.width();
    w.height = outer.height();
}

// ---- visibility ----

void WindowKeeper::MinimizeApp() {
    if (appMinimized_) return;
    appMinimized_ = true;
    iconifyTakenBack_ = false;  // the iconify still coming answers this one
    restoreMaximized_ = window_.Maximized();
    UpdateTwin();
    if (!hiddenToTray_ && window_.Visible()) Iconify();
}

void WindowKeeper::Iconify() {
    // A manager that does not iconify this window (mutter leaves skip-taskbar windows
    // alone) gets it withdrawn instead; so does one that says it would and then does not.
    // The toolkit iconifies a maximized window by taking the maximized state off and
    // putting it back, which managers take for a wish to see it again: it is withdrawn.
    if (!manager_.CanIconify() || window_.Maximized()) {
        Withdraw();
        return;
    }
    iconifyAsked_ = true;
    window_.ShowMinimized();
    if (manager_.Answers()) Restart(iconifyWait_);
}

void WindowKeeper::RestoreApp() {
    if (!appMinimized_) return;
    appMinimized_ = false;
    if (hiddenToTray_) return;
    UpdateTwin();
    const QRect outer = OuterGeometry();
    if (!restoreMaximized_) target_ = outer;
    if (window_.Visible() && window_.Minimized() && !awaitingWithdraw_) {
        // Brought back from the iconified state, as the manager keeps it; the window takes
        // no keyboard input, so no manager gives it the focus (managers do not all answer
        // a withdraw of an iconified window, so it is not mapped anew).
        iconifyTakenBack_ = iconifyAsked_;
        iconifyAsked_ = false;
        ShowRestored();
        return;
    }
    Withdraw();
    ShowKeepingState(false);
}

void WindowKeeper::ShowRestored() {
    if (restoreMaximized_)
        window_.ShowMaximized();
    else
        window_.ShowNormal();
    window_.Raise();
    FitToTarget();
}

void WindowKeeper::ShowKeepingState(bool activate) {
    // Mapped again before the manager has let go of it, the window would lose the states
    // the manager clears at the withdraw: the show waits for its answer.
    if (awaitingWithdraw_) {
        showPending_ = true;
        activatePending_ = activatePending_ || activate;
        return;
    }
    manager_.PrepareToMap();
    mapped_ = false;
    shown_ = true;
    UpdateTwin();
    if (appMinimized_) {
        Iconify();
        return;
    }
    // Not as the iconified window the toolkit may still take it for (it counts a withdraw
    // after an iconify as one more): mapped iconified, it would stay off the screen.
    window_.SetNativeStates(restoreMaximized_ ? Qt::WindowMaximized : Qt::WindowNoState);
    if (restoreMaximized_)
        window_.ShowMaximized();
    else
        window_.ShowNormal();
    window_.Raise();
    focusOnMap_ = activate;  // the keyboard once the manager shows it
    FitToTarget();
    // A desktop that tells nothing (Windows) has shown the window once asked.
    if (!manager_.Answers()) Mapped();
}

void WindowKeeper::Withdraw() {
    if (!window_.Visible()) return;
    window_.Hide();
    mapped_ = false;
    // A managed window is the manager's until it has answered the unmap.
    if (manager_.Managed()) {
        awaitingWithdraw_ = true;
        Restart(withdrawWait_);
    }
}

void WindowKeeper::HideToTray() {
    hiddenToTray_ = true;
    showPending_ = iconifyTakenBack_ = false;
    UpdateTwin();
    Withdraw();
}

void WindowKeeper::ShowFromTray() {
    hiddenToTray_ = false;
    appMinimized_ = false;
    restoreMaximized_ = false;  // shown in its normal state
    UpdateTwin();
    if (window_.Visible() && !window_.Minimized()) {
        if (window_.Maximized()) window_.ShowNormal();
        window_.Raise();
        manager_.TakeFocus();
        return;
    }
    // An iconified window is mapped anew, as from the tray.
    const QRect outer = OuterGeometry();
    Withdraw();
    target_ = outer;
    ShowKeepingState(true);
}

void WindowKeeper::StateChanged() {
    UpdateTwin();
    if (!window_.Minimized()) return;
    if (iconifyTakenBack_) {
        // The iconify the restore took back, carried out late: the window comes back.
        iconifyTakenBack_ = false;
        window_.Later([this] {
            if (window_.Visible() && window_.Minimized() && !appMinimized_ && !hiddenToTray_ && !awaitingWithdraw_)
                ShowRestored();
        });
        return;
    }
    // An iconify we asked for, or the state of a minimized application: ours. So is the
    // late answer to an iconify heard while the window is being withdrawn, or once it is:
    // nobody clicks the minimize box of a window that is not on the screen.
    auto ours = [this] { return iconifyAsked_ || appMinimized_ || awaitingWithdraw_ || !window_.Visible(); };
    if (ours()) return;
    // The title bar's minimize box: hide to the tray, the application not minimized.
    window_.Later([this, ours] {
        if (!window_.Minimized() || ours()) return;
        if (!window_.TrayAvailable()) {
            appMinimized_ = true;  // no tray to come back from: stay minimized instead
            return;
        }
        window_.ClearMinimized();
        HideToTray();
    });
}

// ---- above a full-screen window ----

void WindowKeeper::FullScreenFocused(bool focused) {
    fullScreenFocused_ = focused;
    UpdateTwin();
}

void WindowKeeper::UpdateTwin() {
    // A border switch takes the window off the screen for a moment and leaves the twin as it
    // is; an iconified window (also one the manager iconified on its own) has none.
    const bool wanted = fullScreenFocused_ && shown_ && !appMinimized_ && !hiddenToTray_ && !window_.Minimized();
    if (wanted == twinShown_) return;
    twinShown_ = wanted;
    window_.ShowTwin(wanted);
}

// ---- what the manager did ----

void WindowKeeper::Mapped() {
    withdrawWait_.Stop();
    if (!window_.Visible()) return;
    mapped_ = true;
    iconifyTakenBack_ = false;  // shown by the manager: the iconify came before the restore
    manager_.HoldStates();
    // Wherever the manager put the window it maps, it goes where it was.
    if (!target_ && placed_ && !window_.Maximized()) target_ = placed_;
    FitToTarget();
    if (focusOnMap_) {
        focusOnMap_ = false;
        manager_.TakeFocus();
    }
}

void WindowKeeper::Iconified() {
    iconifyWait_.Stop();
    iconifyAsked_ = false;
    mapped_ = false;  // shown again only once the manager says so
    UpdateTwin();
}

void WindowKeeper::Withdrawn() {
    withdrawWait_.Stop();
    iconifyWait_.Stop();
    iconifyAsked_ = iconifyTakenBack_ = false;  // whatever of the iconify was still coming has come
    if (!awaitingWithdraw_) return;
    awaitingWithdraw_ = false;
    if (showPending_) {
        showPending_ = false;
        const bool activate = activatePending_;
        activatePending_ = false;
        ShowKeepingState(activate);
    }
}

void WindowKeeper::WithdrawTimedOut() {
    withdrawWait_.Stop();
    manager_.TakeAsWithdrawn();
    Withdrawn();
}

void WindowKeeper::IconifyIgnored() {
    // Asked to iconify, the manager left the window as it was: off the screen another way.
    if (iconifyAsked_ && appMinimized_ && !hiddenToTray_) {
        iconifyAsked_ = false;
        Withdraw();
    }
}

// ---- place and size ----

QRect WindowKeeper::OuterGeometry() const {
    if (target_) return *target_;
    // Off the screen (iconified, hidden, or not yet shown by the manager) the toolkit's
    // rectangle is whatever the last configure said, not a place: the window is where it
    // was last put.
    if (placed_ && !window_.Maximized() && (!window_.Visible() || window_.Minimized() || !mapped_)) return *placed_;
    return window_.Geometry().marginsAdded(extents_);
}

void WindowKeeper::SetOuterGeometry(const QRect& outer) {
    target_ = outer;
    FitToTarget();
}

void WindowKeeper::SetBorderless(bool none) {
    if (window_.Frameless() == none) return;
    const bool wasVisible = window_.Visible();
    const bool managed = wasVisible && manager_.Managed();
    const uintptr_t before = window_.NativeId();
    window_.SetFrameless(none);  // hides the window, or makes a new one
    mapped_ = false;
    if (!wasVisible) return;
    // The toolkit may make a new X window for the new flags; only the old one is withdrawn.
    if (managed && window_.MakeNative() == before) {
        awaitingWithdraw_ = true;
        Restart(withdrawWait_);
    }
    ShowKeepingState(false);
}

void WindowKeeper::FitToTarget() {
    // While the manager lets go of the window, what it says of the frame is of no map.
    if (!target_ || awaitingWithdraw_) return;
    // Only the manager's own word on the frame counts; until it has spoken the frame it
    // last gave (none at first) stands in, and its answer fits the window again.
    const std::optional<QMargins> frame = ManagerFrame();
    if (frame) extents_ = *frame;
    // The client rectangle is placed exactly; the frame goes around it.
    const QRect client = target_->marginsRemoved(extents_);
    const QRect wanted(client.x(), client.y(), std::max(1, client.width()), std::max(1, client.height()));
    // A size below the manager's smallest is not asked again of the window it shows.
    const bool sizeRefused = mapped_ && wanted == askedClient_ && BelowSmallest() &&
                             window_.Geometry().topLeft() == wanted.topLeft();
    bool asked = false;
    // The toolkit reports the rectangle it asks for at once; only the configures that
    // follow say what the manager did with it.
    const QScopedValueRollback<bool> asking(asking_, true);
    if (window_.Geometry() != wanted && !sizeRefused) {
        asked = true;
        for (const QRect& r : {window_.Geometry(), askedClient_}) {
            if (std::find(earlierPlaces_.begin(), earlierPlaces_.end(), r.topLeft()) == earlierPlaces_.end())
                earlierPlaces_.push_back(r.topLeft());
            if (std::find(earlierSizes_.begin(), earlierSizes_.end(), r.size()) == earlierSizes_.end())
                earlierSizes_.push_back(r.size());
        }
        askedClient_ = wanted;
        window_.SetGeometry(wanted);
    }
    // The toolkit's own window keeps the rectangle it had while the widget was hidden, and
    // would put it back after the show.
    if (const std::optional<QRect> native = window_.NativeGeometry(); native && *native != wanted) {
        asked = true;
        window_.SetNativeGeometry(wanted);
    }
    if (asked) manager_.NoteConfigureAsked();
    if (frame && window_.Visible() && mapped_ && !window_.Minimized()) {
        placed_ = *target_;
        target_.reset();
    }
}

void WindowKeeper::FrameChanged() {
    if (awaitingWithdraw_) return;
    const std::optional<QMargins> frame = ManagerFrame();
    if (!frame || (!target_ && *frame == extents_)) return;
    // A frame of another size (a look switched, a manager that drops the frame of a shaped
    // window) leaves the outer place and size as they were. Not so the frame of a maximize,
    // which the manager changes before the toolkit has heard of the state: its word counts.
    if (!target_ && !MaximizedNow()) target_ = OuterGeometry();
    FitToTarget();
}

bool WindowKeeper::MaximizedNow() const { return window_.Maximized() || manager_.Maximized(); }

bool WindowKeeper::BelowSmallest() const { return askedClient_.width() <= 1 || askedClient_.height() <= 1; }

void WindowKeeper::NoteGeometry() {
    // A place or size the program did not ask for, on the window the manager has: the user's.
    // (The manager's own smallest size for a smaller one asked is not the user's doing.)
    if (BelowSmallest() && window_.Geometry().topLeft() == askedClient_.topLeft()) return;
    if (asking_) return;
    const QRect now = window_.Geometry();
    if (now == askedClient_) {
        // Carried out: what came before it is over.
        earlierPlaces_.clear();
        earlierSizes_.clear();
        refitted_ = false;
        return;
    }
    // Nor is a configure from before the program's last request reached the server, or one
    // the manager made of an earlier request or state (answering the requests late, or one
    // part of one and another part of the next).
    auto earlier = [&] {
        const bool place = now.topLeft() == askedClient_.topLeft() ||
                           std::find(earlierPlaces_.begin(), earlierPlaces_.end(), now.topLeft()) !=
                               earlierPlaces_.end();
        const bool size = now.size() == askedClient_.size() ||
                          std::find(earlierSizes_.begin(), earlierSizes_.end(), now.size()) != earlierSizes_.end();
        return place && size;
    };
    if (manager_.ConfigureStale() || earlier()) {
        // Left there, the window would stay off its place: put back once where it was.
        if (!target_ && placed_ && !refitted_ && window_.Visible() && !MaximizedNow() && !window_.Minimized() &&
            mapped_) {
            refitted_ = true;
            window_.Later([this] {
                if (target_ || !placed_ || window_.Geometry() == askedClient_ || !mapped_ || window_.Minimized() ||
                    MaximizedNow())
                    return;
                target_ = placed_;
                FitToTarget();
            });
        }
        return;
    }
    // Maximized by the manager in one direction alone (a window about as high as the screen
    // made exactly as high), the window keeps the place and size asked in the other: a
    // change in that direction only is the manager's too.
    const Qt::Orientations alone = manager_.MaximizedAlone();
    const bool acrossKept =
        (alone == Qt::Vertical && now.x() == askedClient_.x() && now.width() == askedClient_.width()) ||
        (alone == Qt::Horizontal && now.y() == askedClient_.y() && now.height() == askedClient_.height());
    if (manager_.ConfigureAnswersRequest(ToManager(now)) || acrossKept) {
        // The manager's own place or size for what was asked (it keeps a window as big as
        // the screens on them, or makes it as high as the screen): where the window is now,
        // and what later configures are measured against, but not the user's doing.
        if (!target_ && window_.Visible() && !window_.Maximized() && !window_.Minimized() && mapped_)
            placed_ = now.marginsAdded(extents_);
        askedClient_ = now;
        earlierPlaces_.clear();
        earlierSizes_.clear();
        refitted_ = false;
        return;
    }
    if (!target_ && window_.Visible() && !window_.Maximized() && !window_.Minimized() && mapped_) {
        userGeometry_ = true;
        placed_ = window_.Geometry().marginsAdded(extents_);
    }
}

}  // namespace mivo
