// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window manager that answers only when the test says so: it holds the window, iconifies
// it, lets go of it and frames it at the test's word. It needs no widget: Watch may be given
// none.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_state.h"

namespace mivo::test {

class FakeWindowState : public WindowState {
public:
    std::optional<QMargins> extents;  // empty: the manager has not said yet
    bool managed = false;
    bool canIconify = true;
    bool answers = true;  // false: the toolkit's own handling, which tells nothing
    bool held = false;  // the states, as HoldStates or PrepareToMap leave them
    bool staleConfigure = false;  // the configure the window hears crossed a request of its own
    bool answerConfigure = false;  // it is the manager's answer to the program's request
    Qt::Orientations maximizedAlone;  // the manager keeps it maximized in this one direction
    bool maximized = false;  // the manager lists it maximized (ahead of the toolkit)
    std::vector<std::string> calls;
    Events events;

    void Watch(QWidget*, Events e) override { events = std::move(e); }
    std::optional<QMargins> FrameExtents() const override { return extents; }
    void PrepareToMap() override {
        calls.push_back("prepare");
        managed = answers;  // taken at the map, where the desktop has a manager to tell
        held = true;
    }
    void HoldStates() override {
        calls.push_back("hold");
        held = true;
    }
    bool StatesHeld() const override { return held; }
    bool Managed() const override { return managed; }
    bool CanIconify() const override { return canIconify; }
    bool Answers() const override { return answers; }
    void TakeAsWithdrawn() override { calls.push_back("taken-as-withdrawn"); }
    void TakeFocus() override { calls.push_back("focus"); }
    void DropFocusInput() override { calls.push_back("drop-focus"); }
    bool ServerPixels() const override { return false; }
    std::optional<QRect> ServerGeometry() const override { return std::nullopt; }
    bool RequestServerGeometry(const QRect&) override { return false; }
    void NoteConfigureAsked(const QRect&) override {}
    bool ConfigureStale() const override { return staleConfigure; }
    bool ConfigureAnswersRequest(const QRect&) const override { return answerConfigure; }
    bool AnswerAwaited() const override { return false; }
    Qt::Orientations MaximizedAlone() const override { return maximizedAlone; }
    bool Maximized() const override { return maximized || maximizedAlone != Qt::Orientations(); }
    Qt::WindowFlags TwinFlags() const override { return Qt::ToolTip; }
    void KeepAbove(QWidget*) override {}
    void MenuShown(bool) override {}

    // The manager's answers.
    void Map() {
        managed = true;
        if (events.mapped) events.mapped();
    }
    void Iconify() {
        if (events.iconified) events.iconified();
    }
    // Lets go of the window, clearing the states as managers do at a withdraw.
    void Withdraw() {
        managed = false;
        held = false;
        if (events.withdrawn) events.withdrawn();
    }
    // Another program's full-screen window takes the keyboard, or gives it up.
    void FullScreen(bool focused) {
        if (events.fullScreenFocused) events.fullScreenFocused(focused);
    }
    void Frame(QMargins m) {
        extents = m;
        if (events.frameChanged) events.frameChanged();
    }
    int Count(const std::string& what) const { return int(std::count(calls.begin(), calls.end(), what)); }
};

}  // namespace mivo::test
