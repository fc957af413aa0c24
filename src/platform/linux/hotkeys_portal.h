// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hotkeys through the desktop's global-shortcuts portal, for Wayland sessions, where key
// grabs reach X11 windows only. The desktop binds three shortcuts ("call", "toggle",
// "countdown") and says when one is pressed. The combinations of set.ini are only the
// triggers the program prefers: the desktop may bind others, and reports what it bound.
// A portal that offers the interface without being able to serve it (a backend of another
// desktop, a session it refuses or ends, no answer) hands over to the key grabs.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/x11/hotkeys_x11.h"

namespace mivo {

// The portal's text of a combination: F4 -> "F4", Ctrl+F4 -> "CTRL+F4", Alt+A -> "ALT+a";
// empty for a key it has no name for.
std::string PortalTrigger(uint16_t key, uint16_t modifiers);

// WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland.
bool IsWaylandSession();

// The `version` of the portal's GlobalShortcuts interface on `bus`; 0 when the portal does
// not answer within `timeoutMs` or has no such interface.
uint32_t GlobalShortcutsVersion(const QDBusConnection& bus, int timeoutMs);

class PortalHotkeyService final : public QObject, public HotkeyService {
    Q_OBJECT
public:
    using GrabsFactory = std::function<std::unique_ptr<HotkeyService>()>;
    // `grabs` makes the key-grab service taken when the portal fails; `answerMs` bounds the
    // wait for the portal's answer to a request that needs no word from the user.
    PortalHotkeyService(const QDBusConnection& bus, uint32_t version,
                        GrabsFactory grabs = CreateX11HotkeyService, int answerMs = 10000);
    ~PortalHotkeyService() override;

    // 1, 2, 3 for call, show/hide and countdown, in the order the groups ask.
    int32_t AcquireId() override;
    // Queues a binding of every wanted shortcut and returns true; the desktop's answer
    // comes later (a refusal through the failure handler). A shortcut the open session has
    // bound already keeps the desktop's binding: only the combination its presses are
    // delivered with changes. False only for a key the portal has no name for.
    bool Register(int32_t id, uint16_t key, uint16_t modifiers) override;
    void Unregister(int32_t id, uint16_t key, uint16_t modifiers) override;
    void UnregisterAll() override;
    void SetHandler(Handler handler) override;
    void SetFailureHandler(FailureHandler handler) override;
    void SetUnboundHandler(UnboundHandler handler) override { unbound_ = std::move(handler); }
    void SetFallbackHandler(FallbackHandler handler) override { fallback_ = std::move(handler); }
    bool DesktopBinds() const override { return !grabs_; }
    std::string TriggerDescription(HotkeyAction action) const override;
    bool ConfigureBindings() override;

    // The session's object path once the portal has opened it.
    QString SessionHandle() const { return session_; }

private slots:
    void OnActivated(const QDBusMessage& message);
    void OnShortcutsChanged(const QDBusMessage& message);
    void OnSessionClosed(const QDBusMessage& message);

private:
    struct Entry {
        bool wanted = false;
        uint16_t key = 0, modifiers = 0;
        int count = 0;
        bool sent = false;  // part of the session's binding request
        std::string description;
    };
    enum class Session { None, Opening, Open };

    void QueueBind();
    void Bind();
    void CreateSession();
    void BindShortcuts();
    void ListShortcuts(const QList<QString>& ids);
    void CloseSession();
    QVariant WantedShortcuts() const;
    void TakeDescriptions(const QVariant& shortcuts, bool* found);
    // Tells the unbound handler which of `sent` are wanted and have no key.
    void ReportUnbound(const QList<QString>& sent, const bool* found);
    // Adds the shortcuts KDE's shortcut service holds without a key, then tells them all.
    void CheckKdeKeys(const QList<QString>& ids, std::vector<HotkeyAction> unbound, int component);
    void TellUnbound(std::vector<HotkeyAction> unbound);
    // The portal cannot bind: the key grabs take every wanted combination.
    void FallBack();
    // Calls a method whose answer comes as a Response signal of a request object, and
    // runs `done` with its code and results (code 2 when the call itself fails, or when
    // `bounded` and the answer has not come within answerMs_).
    void Request(const QString& method, QList<QVariant> args, QVariantMap options, bool bounded,
                 std::function<void(uint32_t, const QVariantMap&)> done);
    QString RequestPath(const QString& token) const;

    QDBusConnection bus_;
    uint32_t version_;
    GrabsFactory makeGrabs_;
    int answerMs_;
    std::unique_ptr<HotkeyService> grabs_;  // once the portal has failed
    std::array<Entry, kHotkeyActions.size()> entries_;
    Session state_ = Session::None;
    QString session_;
    bool bindQueued_ = false;
    bool bindAgain_ = false;  // wanted shortcuts changed while a request was under way
    bool requesting_ = false;
    int nextId_ = 0;
    int tokens_ = 0;
    Handler handler_;
    FailureHandler failed_;
    UnboundHandler unbound_;
    FallbackHandler fallback_;
};

}  // namespace mivo
