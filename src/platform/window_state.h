// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window asks of the window manager, and what it hears back: the frame the
// manager puts around the window, the states that keep it on top and off the taskbar, the
// pager and the task switcher, iconifying, and when the manager has taken or let go of the
// window. The X11 form is the real one; elsewhere (Wayland, Windows) every question has the
// answer of a manager that does as it is told. Tests pass a double.
#include <QMargins>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace mivo {

class WindowState {
public:
    // What the manager did with the window, as it tells it (all on the GUI thread).
    struct Events {
        std::function<void()> mapped;     // it manages the window, shown (WM_STATE Normal)
        std::function<void()> iconified;  // it has iconified the window
        std::function<void()> withdrawn;  // it has let go of the hidden window
        std::function<void()> frameChanged;  // the frame around the window is another now
        // Another program's full-screen window has the keyboard now (true), or no longer.
        std::function<void(bool)> fullScreenFocused;
    };

    virtual ~WindowState() = default;

    // Starts listening for the window's events; `window` outlives this object.
    virtual void Watch(QWidget* window, Events events) = 0;

    // The frame the manager has really put, or is going to put, around the window: its
    // _NET_FRAME_EXTENTS; where the manager sets none, the frame window around the mapped
    // window (none when that window has an alpha channel: its edges are a shadow as much as
    // a frame); without a manager, none. Empty while the manager has not said yet.
    virtual std::optional<QMargins> FrameExtents() const = 0;

    // Before each show, on the hidden window: on top, no taskbar or pager entry, no
    // keyboard input, and the manager asked for the frame it will give.
    virtual void PrepareToMap() = 0;
    // On the mapped window, once the manager manages it: asks again for the states it may
    // have dropped.
    virtual void HoldStates() = 0;
    // Whether the manager lists on top, skip-taskbar and skip-pager on the window now.
    virtual bool StatesHeld() const = 0;

    // Whether the window is the manager's: from PrepareToMap (or its taking of the window)
    // until it has let go of it again.
    virtual bool Managed() const = 0;
    // Whether the manager carries out an iconify of this window.
    virtual bool CanIconify() const = 0;
    // Whether the desktop tells the window what it did with it (the events above). The
    // toolkit's own window handling does as it is asked and tells nothing.
    virtual bool Answers() const = 0;
    // The manager has not answered an unmap in time: it is taken to have let go of the window,
    // and what it said of the window before no longer counts.
    virtual void TakeAsWithdrawn() = 0;

    // The program has just asked the server for a new place or size of the window, `client`
    // on the root. Until the server has carried that out, the configures the window hears are
    // of the place it had before (the two cross on the way), neither the manager's nor the
    // user's doing. A request of the rectangle the window has (or had by then) is answered by
    // no configure at all.
    virtual void NoteConfigureAsked(const QRect& client) = 0;
    // Whether the configure the window hears now is such an earlier one.
    virtual bool ConfigureStale() const = 0;
    // Whether the client rectangle (on the root) the window has now is the manager's own
    // placement, not the user's: what its answer to the program's last request gave (the
    // first configure the server made after that request, and those it made along with it),
    // whatever place and size that is.
    virtual bool ConfigureAnswersRequest(const QRect& client) const = 0;
    // Whether the manager's answer to the program's last request is still to come.
    virtual bool AnswerAwaited() const = 0;
    // The one direction the manager keeps the window maximized in, when it is maximized in
    // one only (as managers do on their own with a window about as high or as wide as the
    // screen); none otherwise.
    virtual Qt::Orientations MaximizedAlone() const = 0;
    // Whether the manager lists the window maximized, in either direction, now. Its word
    // may be ahead of the toolkit's: a manager's maximize changes the frame first.
    virtual bool Maximized() const = 0;

    // The window system's own pixels, where they are not the toolkit's: the X server counts
    // the screen's pixels while the toolkit scales its own on a high-DPI screen. Whether there
    // are such pixels; the client rectangle on the root in them, as the window last heard it
    // from the server or the program last asked for it since (none while there is no native
    // window); and a request of exactly such a rectangle, which the window hears of only from
    // the server's configures. Where the toolkit's pixels are the window system's: false,
    // none, and false (the caller asks the toolkit).
    virtual bool ServerPixels() const = 0;
    virtual std::optional<QRect> ServerGeometry() const = 0;
    virtual bool RequestServerGeometry(const QRect& client) = 0;

    // Gives the shown window the keyboard, after the user clicked it or showed it from the
    // tray. It takes no keyboard otherwise (PrepareToMap), so that no manager focuses it at
    // a map or lists it in its task switcher; DropFocusInput goes back to that once the
    // window has lost the focus.
    virtual void TakeFocus() = 0;
    virtual void DropFocusInput() = 0;

    // Above a focused full-screen window, which most managers stack over every window they
    // keep on top, the window is shown by a twin that no manager handles: a window of these
    // flags, at the window's place, with its pixels. KeepAbove keeps the shown `twin` above
    // the managers' windows, raising it once each time one of them is put over it; null:
    // no longer.
    virtual Qt::WindowFlags TwinFlags() const = 0;
    virtual void KeepAbove(QWidget* twin) = 0;

    // The program's pop-up menu opens (true) or has closed (false: told as it closes, and
    // again once its command has run). Where the desktop gives an open menu the keyboard
    // (Windows, for a program that does not have it) and hands it to another window of the
    // program as the menu or a window it changed goes, the program that had the keyboard
    // before the menu gets it back.
    virtual void MenuShown(bool shown) = 0;
};

// The window manager of this desktop.
std::unique_ptr<WindowState> CreateWindowState();

}  // namespace mivo
