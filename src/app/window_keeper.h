// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window negotiates with the window manager: where the window is, whether it is
// shown, iconified, maximized or withdrawn, which of the manager's answers are the program's
// own requests coming back and which are the user's moves. The keeper sees the window through
// KeptWindow and the manager through WindowState, and needs no widget of its own.
#include <QMargins>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "../platform/window_state.h"
#include "../rollcall/scheduler.h"
#include "../settings/startup_settings.h"

namespace mivo {

// A screen as the window system counts it: its rectangle, and how many of those pixels one of
// the toolkit's (logical) pixels takes there.
struct ScreenArea {
    QRect rect;
    double ratio = 1;
};

// The window as the keeper sees it. Rectangles are the client area's on the desktop, in the
// window system's pixels: the X server's where the toolkit scales its own (a high-DPI screen),
// else the toolkit's, which are then the same.
class KeptWindow {
public:
    virtual ~KeptWindow() = default;

    // The client rectangle the toolkit has for the window: the one it last asked for, until a
    // configure of the manager says otherwise. Setting it on a shown window is heard at once
    // (the toolkit reports what it asks for), as the keeper's NoteGeometry.
    virtual QRect Geometry() const = 0;
    virtual void SetGeometry(const QRect& client) = 0;
    // The toolkit's native window keeps the rectangle it had while the window was hidden;
    // none while there is no native window.
    virtual std::optional<QRect> NativeGeometry() const = 0;
    virtual void SetNativeGeometry(const QRect& client) = 0;

    virtual bool Visible() const = 0;
    virtual bool Minimized() const = 0;
    virtual bool Maximized() const = 0;
    // Each show leaves the keyboard where it is.
    virtual void ShowNormal() = 0;
    virtual void ShowMinimized() = 0;
    virtual void ShowMaximized() = 0;
    virtual void Hide() = 0;
    virtual void Raise() = 0;
    // The states the native window is mapped in next (the toolkit may still take it for
    // iconified), and the minimized state taken off the window without a show.
    virtual void SetNativeStates(Qt::WindowStates states) = 0;
    virtual void ClearMinimized() = 0;

    // The border. Changing it hides the window, and the toolkit may make a new native window.
    virtual bool Frameless() const = 0;
    virtual void SetFrameless(bool frameless) = 0;
    // The native window's id, 0 while there is none; MakeNative makes one where there is none.
    virtual uintptr_t NativeId() const = 0;
    virtual uintptr_t MakeNative() = 0;

    // The twin that shows the window above a focused full-screen window, on or off.
    virtual void ShowTwin(bool shown) = 0;


    // The screens as they are now; none when the toolkit knows of no screen.
    virtual std::vector<ScreenArea> Screens() const = 0;
    // Whether a tray can show the program's icon, to bring the window back from.
    virtual bool TrayAvailable() const = 0;
    // Runs `work` once the events now waiting have been handled.
    virtual void Later(std::function<void()> work) = 0;
};

class WindowKeeper {
public:
    // The waits run on `clock`; all three outlive the keeper.
    WindowKeeper(KeptWindow& window, WindowState& manager, Scheduler& clock);
    WindowKeeper(const WindowKeeper&) = delete;
    WindowKeeper& operator=(const WindowKeeper&) = delete;

    // What the manager's answers are to call; the window hands them to WindowState::Watch.
    WindowState::Events Events();

    // The place and size read at start-up: the window is to have them, as far as the screens
    // and an X window allow, and where they would leave it out of reach, on the nearest screen.
    void PlaceAtStart(const WindowSettings& stored);
    // The place and size the shutdown stores: those read, unless the user moved or resized
    // the window since; not a place the program or the manager moved it to because its
    // screen went away.
    void StorePlace(WindowSettings& w) const;
    // Screens were added, removed or changed. A window on a screen of another scale keeps its
    // logical size, and one left out of reach is moved onto the nearest screen, once the
    // manager has had a moment to place it itself.
    void ScreensChanged();

    // The window's outer place and size, frame included, in the window system's pixels.
    QRect OuterGeometry() const;
    void SetOuterGeometry(const QRect& outer);
    // The border on or off; a shown window is withdrawn and shown again with the new border.
    void SetBorderless(bool none);

    // The two visibility conditions: the application minimized, the window hidden to the tray.
    bool AppMinimized() const { return appMinimized_; }
    bool HiddenToTray() const { return hiddenToTray_; }
    void ShowAtStart() { ShowKeepingState(false); }
    void MinimizeApp();
    void RestoreApp();
    void HideToTray();
    // Shown from the tray: in its normal state, with the keyboard.
    void ShowFromTray();

    // The window's own events: moved or resized, and its state changed.
    void NoteGeometry();
    void StateChanged();

    // Whether the twin shows the window now: while another program's full-screen window has
    // the keyboard (the manager stacks that above every window it keeps on top) and the
    // window is on the screen, or on its way back there from a border switch.
    bool TwinShown() const { return twinShown_; }

private:
    void ShowKeepingState(bool activate);
    void Withdraw();
    void Iconify();
    void ShowRestored();  // brought back from the iconified state
    void FitToTarget();
    bool BelowSmallest() const;
    // Maximized as the toolkit knows it, or already as the manager says.
    bool MaximizedNow() const;
    // What the window manager did with the window.
    void Mapped();
    void Iconified();
    void Withdrawn();
    void IconifyIgnored();
    void FrameChanged();
    void WithdrawTimedOut();
    void FullScreenFocused(bool focused);
    void UpdateTwin();

    // set.ini's (logical) pixels and the window system's.
    ScreenArea ScreenAtLogical(QPoint at) const;
    ScreenArea ScreenAtDevice(QPoint at) const;
    std::array<int32_t, 4> Logical(const QRect& outer) const;
    // Whether enough of the window shows on some screen to take hold of it, and the nearest
    // place where it does.
    QRect Reached(const QRect& outer) const;
    int TitleHeight() const;
    void Rescale();
    void Rescue();
    void KeepTeacherPlace(const std::optional<QRect>& outerBefore);
    void MoveTo(const QRect& outer);

    KeptWindow& window_;
    WindowState& manager_;

    bool appMinimized_ = false;
    bool hiddenToTray_ = false;
    // The outer rectangle the window is to have, held until the manager has mapped it with
    // its real frame; then the client rectangle and that frame make the outer one.
    std::optional<QRect> target_;
    QMargins extents_;  // the frame as the manager last said
    bool frameKnown_ = false;  // the manager has said it once
    std::optional<QRect> placed_;  // where the window last was placed, by the program or the user
    // set.ini's place and size as read: the shutdown writes the numbers back unchanged while
    // the window still has what it got.
    std::array<int32_t, 4> storedPlace_{0, 0, 0, 0};
    // Where the teacher had the window before a screen went away and the window was moved onto
    // another, until the user moves it: the next start, with the screen back, puts it there.
    std::optional<std::array<int32_t, 4>> teacherPlace_;
    double ratio_ = 1;  // the scale the window's size was made for
    QRect askedClient_;  // the client rectangle last asked of the manager
    // Places and sizes the window had or was asked for before askedClient_, until the
    // manager has carried that out: a configure made of them is an old request or state
    // the manager answers late, not the user's doing.
    std::vector<QPoint> earlierPlaces_;
    std::vector<QSize> earlierSizes_;
    bool refitted_ = false;  // put back once after such a late answer
    bool asking_ = false;    // inside the program's own request of a place and size
    bool userGeometry_ = false;  // moved or resized by the user since
    // Asked of the manager and not yet answered.
    bool iconifyAsked_ = false;
    // The application was restored before the manager carried out its iconify, which it
    // still does: the window is brought back once it has.
    bool iconifyTakenBack_ = false;
    bool awaitingWithdraw_ = false;
    bool showPending_ = false, activatePending_ = false;
    bool focusOnMap_ = false;
    bool mapped_ = false;  // the manager has said it shows the window
    bool restoreMaximized_ = false;
    bool shown_ = false;            // shown at start, so the twin may stand in for it
    bool fullScreenFocused_ = false;
    bool twinShown_ = false;
    // A manager that does not answer an unmap or an iconify within a second is taken to have
    // let go of the window, or to have ignored the iconify.
    Timer withdrawWait_, iconifyWait_;
    // After the screens change, what the manager does with the window for a while is its
    // answer to the new screens, not the user's doing.
    Timer screensSettle_;
};

}  // namespace mivo
