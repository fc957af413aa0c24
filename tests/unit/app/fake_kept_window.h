// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window as the toolkit keeps it, without a display: what the keeper asks is done at
// once and told as the toolkit tells it (a new rectangle of the shown window is heard at
// once, a state change too), and the manager's own doings come at the test's word.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window_keeper.h"

namespace mivo::test {

class FakeKeptWindow : public KeptWindow {
public:
    // As the toolkit makes a top-level window: its native window made at once (FormCreate).
    QRect geometry{0, 0, 640, 480};
    std::optional<QRect> native = QRect(0, 0, 640, 480);
    bool visible = false, minimized = false, maximized = false, frameless = false;
    Qt::WindowStates nativeStates;
    uintptr_t id = 1;
    bool newNativeAtBorderSwitch = false;  // the toolkit makes another native window
    std::vector<ScreenArea> screens{{QRect(0, 0, 1280, 800), 1}};
    bool tray = true;
    bool twin = false;
    std::vector<std::string> calls;
    int geometryAsked = 0;
    // The window's events, as the widget hands them to the keeper.
    std::function<void()> moved, stateChanged;

    QRect Geometry() const override { return geometry; }
    void SetGeometry(const QRect& client) override {
        ++geometryAsked;
        if (visible && native) native = client;  // hidden, the native window keeps its own
        Change(client);
    }
    std::optional<QRect> NativeGeometry() const override { return native; }
    void SetNativeGeometry(const QRect& client) override {
        if (native) native = client;
    }
    bool Visible() const override { return visible; }
    bool Minimized() const override { return minimized; }
    bool Maximized() const override { return maximized; }
    void ShowNormal() override { Show("show-normal", false, false); }
    void ShowMinimized() override { Show("show-minimized", true, maximized); }
    void ShowMaximized() override { Show("show-maximized", false, true); }
    void Hide() override {
        calls.push_back("hide");
        visible = false;
    }
    void Raise() override { calls.push_back("raise"); }
    void SetNativeStates(Qt::WindowStates states) override { nativeStates = states; }
    void ClearMinimized() override { SetStates(false, maximized); }
    bool Frameless() const override { return frameless; }
    void SetFrameless(bool on) override {
        frameless = on;
        visible = false;
        if (newNativeAtBorderSwitch) id = 0;
    }
    uintptr_t NativeId() const override { return id; }
    uintptr_t MakeNative() override {
        if (!id) id = nextId++;
        return id;
    }
    void ShowTwin(bool shown) override {
        twin = shown;
        calls.push_back(shown ? "twin-on" : "twin-off");
    }
    std::vector<ScreenArea> Screens() const override { return screens; }
    bool TrayAvailable() const override { return tray; }
    void Later(std::function<void()> work) override { later.push_back(std::move(work)); }

    // The posted work, as the event loop runs it (and what that posts in turn).
    void RunLater() {
        while (!later.empty()) {
            std::vector<std::function<void()>> now;
            now.swap(later);
            for (auto& work : now) work();
        }
    }

    // The manager's doings: a configure, the title bar's minimize box, a maximize.
    void Configure(const QRect& client) {
        if (native) native = client;
        Change(client);
    }
    void MinimizeBox() { SetStates(true, maximized); }
    void MaximizeBy(const QRect& client) {
        SetStates(false, true);
        Configure(client);
    }

private:
    void Change(const QRect& client) {
        if (client == geometry) return;
        geometry = client;
        if (visible && moved) moved();
    }
    void Show(const char* what, bool min, bool max) {
        calls.push_back(what);
        visible = true;
        SetStates(min, max);
    }
    void SetStates(bool min, bool max) {
        if (min == minimized && max == maximized) return;
        minimized = min;
        maximized = max;
        if (stateChanged) stateChanged();
    }

    std::vector<std::function<void()>> later;
    uintptr_t nextId = 2;
};

}  // namespace mivo::test
