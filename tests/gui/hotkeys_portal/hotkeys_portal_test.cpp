// SPDX-License-Identifier: GPL-3.0-or-later
// The portal hotkey service in the real main window, against a stand-in portal on a private
// session bus: what it asks the desktop for, the presses the desktop reports, and what the
// window says when the desktop leaves a shortcut without a key or cannot bind at all.
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "dialogs/hotkey_edit.h"
#include "platform/linux/hotkeys_portal.h"
#include "support/fake_portal.h"
#include "support/fakes.h"
#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"
#include "support/wait.h"

namespace mivo {
namespace {

using test::FakePortal;
using test::WhenDialogOpens;

// Runs the real main window against a fake portal that shares its session bus and records the
// calls made to it. A test writes set.ini and sets the fake's answers, then StartWithPortal hands
// a service to the window and waits for the binding. Presses and changes are then sent from the
// fake's side, and the test reads the window's labels, its state and the messages collected by the
// fixture. D-Bus traffic needs the event loop, so expected results are polled with QTRY macros,
// while the absence of a reaction is checked after a fixed wait.
const char* kThreeNames =
    "[set]\n"
    "datanameone=0\n"
    "shunxu=1\n"
    "[data]\n"
    "0=|张三|李四|王五\n";

class PortalTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
        portal = std::make_unique<FakePortal>();
        ASSERT_TRUE(portal->Ok());
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        portal.reset();
    }
    // The window with the portal service; the key grabs it may hand over to are a fake.
    void StartPortalService() {
        auto service = std::make_unique<PortalHotkeyService>(
            QDBusConnection::sessionBus(), portal->version,
            [this] {
                auto g = std::make_unique<test::FakeHotkeys>();
                g->taken = grabsTaken;
                grabs = g.get();
                return std::unique_ptr<HotkeyService>(std::move(g));
            },
            300);
        service_ = service.get();
        otherHotkeys = std::move(service);
        StartShown();
    }
    // The same, once the desktop has answered the bindings.
    void StartWithPortal() {
        StartPortalService();
        WAIT_ASSERT_TRUE(!portal->CallsOf("BindShortcuts").empty());
        QTest::qWait(100);
    }
    std::vector<QString> Texts() const {
        std::vector<QString> out;
        for (const auto& m : messages) out.push_back(m.text);
        return out;
    }
    static std::map<QString, QVariantMap> ById(const QVariant& v) {
        std::map<QString, QVariantMap> out;
        for (const test::Shortcut& s : test::ToShortcuts(v)) out[s.id] = s.properties;
        return out;
    }

    std::unique_ptr<FakePortal> portal;
    PortalHotkeyService* service_ = nullptr;
    test::FakeHotkeys* grabs = nullptr;  // the key grabs, once the service took them
    std::set<std::pair<uint16_t, uint16_t>> grabsTaken;
};

// Modifiers are bits: 1 is ALT, 2 CTRL, 4 SHIFT and 8 LOGO. So 3 gives "CTRL+ALT+", with CTRL
// written first whatever the bit order. Letters come out in lower case (0x41 is "a"), and other
// keys use X keysym names such as Prior for Page Up. A key without a name gives an empty string
// even with a modifier: {0xFF, 2} must not become a bare "CTRL+".
TEST(PortalTrigger, TheShortcutsFormat) {
    struct Case {
        uint16_t key, modifiers;
        const char* trigger;
    } cases[] = {
        {115, 0, "F4"},          {115, 2, "CTRL+F4"},      {114, 4, "SHIFT+F3"},
        {0x41, 1, "ALT+a"},      {0x35, 3, "CTRL+ALT+5"},  {117, 8, "LOGO+F6"},
        {0x60, 0, "KP_0"},       {0x21, 2, "CTRL+Prior"},  {0xBA, 1, "ALT+semicolon"},
        {0x0D, 0, "Return"},     {0x87, 0, "F24"},         {0x07, 0, ""},
        {0xFF, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalTrigger(c.key, c.modifiers), c.trigger) << c.key << "/" << c.modifiers;
}

// The file sets the first hotkey to 115 with modifier 2 (CTRL+F4) and the third to 65 with
// modifier 1 (ALT+a). The second is left out, so toggle must arrive with its default, F3.
TEST_F(PortalTest, BindsTheThreeShortcutsWithTheirTriggersBothWays) {
    WriteIni("[set]\nHotKey_Key=115\nHotKey_Shift=2\nHotKey_Key3=65\nHotKey_Shift3=1\n");
    StartWithPortal();
    const auto create = portal->CallsOf("CreateSession");
    ASSERT_EQ(create.size(), 1u);
    const QVariantMap options = qdbus_cast<QVariantMap>(create[0].args.value(0));
    // One fixed token: the desktop gives a restarted program its keys back.
    EXPECT_EQ(options.value("session_handle_token").toString(), "mivo");
    const auto bind = portal->CallsOf("BindShortcuts");
    ASSERT_EQ(bind.size(), 1u);
    // The same list is sent twice, in the options of CreateSession and as the second argument of
    // BindShortcuts, and both copies must agree.
    for (const QVariant& list : {options.value("shortcuts"), bind[0].args.value(1)}) {
        const auto shortcuts = ById(list);
        ASSERT_EQ(shortcuts.size(), 3u);
        EXPECT_EQ(shortcuts.at("call").value("description").toString(), "随机点名");
        EXPECT_EQ(shortcuts.at("call").value("preferred_trigger").toString(), "CTRL+F4");
        EXPECT_EQ(shortcuts.at("toggle").value("description").toString(), "显示或隐藏窗体");
        EXPECT_EQ(shortcuts.at("toggle").value("preferred_trigger").toString(), "F3");
        EXPECT_EQ(shortcuts.at("countdown").value("description").toString(), "倒计时");
        EXPECT_EQ(shortcuts.at("countdown").value("preferred_trigger").toString(), "ALT+a");
    }
    EXPECT_EQ(bind[0].args.value(0).value<QDBusObjectPath>().path(), portal->session);
    EXPECT_EQ(service_->SessionHandle(), portal->session);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Call), "Press CTRL+F4");
}

TEST_F(PortalTest, ActivatedRunsEachActionAsItsHotkeyDoes) {
    WriteIni(kThreeNames);
    StartWithPortal();
    portal->Activate("call");
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
    portal->Activate("toggle");
    WAIT_ASSERT_TRUE(window->AppMinimized());
    portal->Activate("toggle");
    WAIT_ASSERT_TRUE(!window->AppMinimized());
    portal->Activate("countdown");
    WAIT_ASSERT_TRUE(window->Label_sdtime->isVisible());
    EXPECT_EQ(window->Label_sdtime->text(), "60");
    // Another session's shortcut, and an id the program never bound, do nothing.
    portal->Activate("call", QString::fromLatin1(FakePortal::kPath) + "/session/other/mivo");
    portal->Activate("quit");
    QTest::qWait(200);
    EXPECT_TRUE(window->Label_sdtime->isVisible());
    EXPECT_EQ(window->Label_tm->text(), "");
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortalTest, TwoActionsOnOneCombinationBothRunOnEitherPress) {
    WriteIni(std::string("[set]\nHotKey_Key3=115\n") + (kThreeNames + 6));
    StartWithPortal();
    portal->Activate("countdown");
    // The call runs first and the countdown after it, as for a shared X11 combination.
    WAIT_ASSERT_TRUE(window->Label_sdtime->isVisible());
    EXPECT_EQ(window->State().CallPos, 1);
}

// A shortcut the desktop keeps without a key is named; it is no taken combination.
TEST_F(PortalTest, AShortcutLeftWithoutAKeyIsNamedOnce) {
    WriteIni(kThreeNames);
    portal->refused = {"toggle"};
    StartWithPortal();
    WAIT_ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages[0].text, "桌面没有为“显示或隐藏窗体”绑定按键。");
    EXPECT_EQ(grabs, nullptr);
    EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Toggle), "");
    EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Countdown), "Press F6");
    portal->Activate("call");
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
}

TEST_F(PortalTest, ShortcutsBoundWithoutTheirKeysAreNamedTogether) {
    WriteIni(kThreeNames);
    portal->keyless = {"call", "countdown"};
    StartWithPortal();
    WAIT_ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "桌面没有为“随机点名”“倒计时”绑定按键。");
    EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Toggle), "Press F3");
    EXPECT_TRUE(window->Hotkeys().DesktopBinds());
}

// KDE's portal names the preferred key also for a shortcut it left without one (Ctrl+F4
// belongs to "switch to desktop 4" there); KDE's shortcut service tells the keys in force,
// under the component's name with or without the later prefix.
TEST_F(PortalTest, AShortcutKdeKeepsWithoutItsKeyIsNamed) {
    for (const char* component : {"mivo", "token_mivo"}) {
        SCOPED_TRACE(component);
        WriteIni(std::string("[set]\nHotKey_Shift=2\n") + (kThreeNames + 6));
        test::FakeKdeShortcuts kde;
        ASSERT_TRUE(kde.Ok());
        kde.component = component;
        kde.keys = {{"call", {0}}, {"toggle", {0x01000032}}, {"countdown", {0x01000034}}};
        messages.clear();
        StartWithPortal();
        WAIT_ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "桌面没有为“随机点名”绑定按键。");
        EXPECT_EQ(kde.asked, 1);
        EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Call), "");
        EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Toggle), "Press F3");
        window->close();
        window.reset();
    }
}

// A desktop that answers 2 and still names what it bound has bound it.
TEST_F(PortalTest, AFailedAnswerThatNamesTheShortcutsKeepsThem) {
    WriteIni(kThreeNames);
    portal->bindCode = 2;
    portal->listInFailedBind = true;
    StartWithPortal();
    portal->Activate("call");
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(grabs, nullptr);
    EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Countdown), "Press F6");
}

// Every way a portal shows it cannot bind: the key grabs take the three combinations, the
// commands are named once, and no combination is called taken.
TEST_F(PortalTest, APortalThatCannotBindHandsOverToTheKeyGrabs) {
    const char* kNoBackend = "org.freedesktop.DBus.Error.UnknownMethod";
    struct Case {
        const char* what;
        std::function<void(FakePortal&)> set;
    } cases[] = {
        {"CreateSession errs", [&](FakePortal& p) { p.createError = kNoBackend; }},
        {"CreateSession answers 2", [](FakePortal& p) { p.createCode = 2; }},
        {"CreateSession never answers", [](FakePortal& p) { p.answerCreate = false; }},
        {"BindShortcuts errs", [&](FakePortal& p) { p.bindError = kNoBackend; }},
        {"BindShortcuts answers 2", [](FakePortal& p) { p.bindCode = 2; }},
        {"BindShortcuts cancelled", [](FakePortal& p) { p.bindCode = 1; }},
        {"the session closed at once", [](FakePortal& p) { p.closeAtOnce = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni(kThreeNames);
        portal.reset();
        portal = std::make_unique<FakePortal>();
        ASSERT_TRUE(portal->Ok());
        c.set(*portal);
        messages.clear();
        grabs = nullptr;
        StartPortalService();
        WAIT_ASSERT_TRUE(grabs != nullptr);
        WAIT_ASSERT_EQ(messages.size(), 1u);
        QTest::qWait(100);
        ASSERT_EQ(messages.size(), 1u) << messages.back().text.toStdString();
        EXPECT_EQ(messages[0].kind, MessageKind::Hint);
        EXPECT_EQ(messages[0].caption, "提示");
        EXPECT_NE(ReadIni().find("waylandhint=1"), std::string::npos);
        EXPECT_EQ(grabs->held, (std::multiset<std::pair<uint16_t, uint16_t>>{{114, 0}, {115, 0}, {117, 0}}));
        EXPECT_FALSE(window->Hotkeys().DesktopBinds());
        grabs->Press(115, 0);
        WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
        window->close();
        window.reset();
    }
}

// After the hand-over, a combination the grabs find taken is told as on X11, after the 提示;
// the 提示 of an earlier start is not repeated.
TEST_F(PortalTest, AKeyTheGrabsFindTakenIsToldAfterTheHandOver) {
    WriteIni(std::string("[set]\nwaylandhint=1\n") + (kThreeNames + 6));
    portal->createCode = 2;
    grabsTaken = {{117, 0}};
    StartPortalService();
    WAIT_ASSERT_EQ(messages.size(), 1u);
    QTest::qWait(100);
    EXPECT_EQ(Texts(), std::vector<QString>{"倒计时全局热键被占用"});
    EXPECT_EQ(grabs->held.size(), 2u);
}

// The desktop ends the session later: the grabs take over and the old session's presses
// do nothing.
TEST_F(PortalTest, ASessionThePortalClosesLaterHandsOverToTheKeyGrabs) {
    WriteIni(kThreeNames);
    StartWithPortal();
    ASSERT_TRUE(messages.empty());
    const QString closed = portal->session;
    portal->CloseSession();
    WAIT_ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "提示");
    EXPECT_EQ(service_->SessionHandle(), "");
    ASSERT_NE(grabs, nullptr);
    EXPECT_EQ(grabs->held.size(), 3u);
    portal->Activate("call", closed);
    QTest::qWait(200);
    EXPECT_EQ(window->Label_tm->text(), "ready");
}

TEST_F(PortalTest, ShortcutsChangedUpdatesWhatTheDesktopReports) {
    WriteIni(kThreeNames);
    StartWithPortal();
    ASSERT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Call), "Press F4");
    test::ShortcutList changed = {{"call", {{"trigger_description", "Ctrl+Alt+K"}}}};
    portal->ChangeShortcuts(changed);
    WAIT_ASSERT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Call), std::string("Ctrl+Alt+K"));
    EXPECT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Toggle), "Press F3");
    // A press of the new binding still calls a name: the desktop names the shortcut.
    portal->Activate("call");
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
}

TEST_F(PortalTest, ABindingAnsweredWithoutDescriptionsAsksForTheList) {
    WriteIni(kThreeNames);
    portal->describeInBind = false;
    StartWithPortal();
    WAIT_ASSERT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Countdown), std::string("Press F6"));
    EXPECT_EQ(portal->CallsOf("ListShortcuts").size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortalTest, TheSettingsDialogShowsWhatTheDesktopBound) {
    WriteIni(std::string("[set]\nHotKey_Shift=2\n") + (kThreeNames + 6));
    portal->refused = {"toggle"};
    StartWithPortal();
    portal->ChangeShortcuts({{"call", {{"trigger_description", "Meta+K"}}}});
    WAIT_ASSERT_EQ(window->Hotkeys().TriggerDescription(HotkeyAction::Call), std::string("Meta+K"));
    QString shown, tip;
    uint16_t field = 0;
    WhenDialogOpens([&](QDialog* d) {
        auto* label = d->findChild<QLabel*>("LabelDesktopKeys");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        shown = label->text();
        tip = d->findChild<HotKeyEdit*>("HotKey1")->toolTip();
        field = d->findChild<HotKeyEdit*>("HotKey1")->HotKey();
        d->reject();
    });
    window->N6->trigger();
    EXPECT_TRUE(shown.contains("随机点名：Meta+K")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("倒计时：Press F6")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("显示或隐藏窗体：未绑定")) << shown.toStdString();
    EXPECT_EQ(tip, "桌面的快捷键：Meta+K");
    EXPECT_EQ(field, 0x4000 | 115);  // the field keeps set.ini's Ctrl+F4
}

// A change in the dialog goes to the desktop's own settings, or says where they are; the
// new combination is stored for X11 sessions and the bound shortcut keeps working.
TEST_F(PortalTest, ChangingAHotkeyInTheDialogAsksTheDesktop) {
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        WriteIni(kThreeNames);
        portal.reset();
        portal = std::make_unique<FakePortal>();
        ASSERT_TRUE(portal->Ok());
        portal->version = version;
        messages.clear();
        StartWithPortal();
        WhenDialogOpens([](QDialog* d) {
            d->findChild<HotKeyEdit*>("HotKey1")->SetHotKey(0x4000 | 116);
            d->findChild<QPushButton*>("Button1")->click();
        });
        window->N6->trigger();
        EXPECT_EQ(window->State().CallHotKey.Key, 116);
        EXPECT_EQ(window->State().CallHotKey.Modifiers, 2);
        EXPECT_NE(ReadIni().find("HotKey_Key=116"), std::string::npos);
        EXPECT_NE(ReadIni().find("HotKey_Shift=2"), std::string::npos);
        if (version >= 2) {
            WAIT_ASSERT_EQ(portal->CallsOf("ConfigureShortcuts").size(), 1u);
            EXPECT_EQ(portal->CallsOf("ConfigureShortcuts")[0].args.value(0).value<QDBusObjectPath>().path(),
                      portal->session);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(portal->CallsOf("ConfigureShortcuts").empty());
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].kind, MessageKind::Hint);
            EXPECT_TRUE(messages[0].text.contains("快捷键")) << messages[0].text.toStdString();
        }
        QTest::qWait(100);
        EXPECT_EQ(portal->CallsOf("BindShortcuts").size(), 1u);
        portal->Activate("call");
        WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
        window->close();
        window.reset();
    }
}

// After the hand-over, the dialog changes the grabs as on X11, and a taken combination is
// refused there; the portal is not asked again.
TEST_F(PortalTest, AChangeAfterTheHandOverGoesToTheKeyGrabs) {
    WriteIni(kThreeNames);
    StartWithPortal();
    portal->CloseSession();
    WAIT_ASSERT_EQ(messages.size(), 1u);
    messages.clear();
    grabs->taken = {{116, 2}};
    WhenDialogOpens([](QDialog* d) {
        d->findChild<HotKeyEdit*>("HotKey1")->SetHotKey(0x4000 | 116);
        d->findChild<QPushButton*>("Button1")->click();
        d->findChild<HotKeyEdit*>("HotKey1")->SetHotKey(0x8000 | 116);
        d->findChild<QPushButton*>("Button1")->click();
    });
    window->N6->trigger();
    EXPECT_EQ(Texts(), std::vector<QString>{"随机点名全局热键被占用，请重设"});
    EXPECT_EQ(grabs->held.count({116, 1}), 1u);
    EXPECT_EQ(grabs->held.count({115, 0}), 0u);
    EXPECT_EQ(portal->CallsOf("CreateSession").size(), 1u);
    EXPECT_EQ(portal->CallsOf("BindShortcuts").size(), 1u);
    grabs->Press(116, 1);
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
}

TEST_F(PortalTest, ClosingTheWindowClosesTheSession) {
    WriteIni(kThreeNames);
    StartWithPortal();
    window->close();
    window.reset();
    WAIT_ASSERT_EQ(portal->CallsOf("Close").size(), 1u);
}

// Which service start-up takes, by session type and portal.
TEST_F(PortalTest, ChoosesThePortalOnlyInAWaylandSessionThatOffersIt) {
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        uint32_t version;
        bool portal, x11Only;
    } cases[] = {
        {"", "x11", 1, false, false},
        {"wayland-0", "", 1, true, false},
        {"", "wayland", 2, true, false},
        {"wayland-0", "wayland", 0, false, true},
    };
    const QByteArray savedDisplay = qgetenv("WAYLAND_DISPLAY"), savedType = qgetenv("XDG_SESSION_TYPE");
    // Start-up waits for the portal's answer: the stand-in answers from a thread of its own.
    QThread thread;
    thread.start();
    portal->moveToThread(&thread);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.waylandDisplay) + "/" + c.sessionType + "/" + std::to_string(c.version));
        portal->version = c.version;
        portal->calls.clear();
        qputenv("WAYLAND_DISPLAY", c.waylandDisplay);
        qputenv("XDG_SESSION_TYPE", c.sessionType);
        bool x11Only = !c.x11Only;
        auto service = CreateHotkeyService(&x11Only);
        EXPECT_EQ(service->DesktopBinds(), c.portal);
        EXPECT_EQ(x11Only, c.x11Only);
        // An X11 session never asks the bus.
        if (!c.waylandDisplay[0] && std::string(c.sessionType) != "wayland") {
            EXPECT_TRUE(portal->calls.empty());
        }
    }
    qputenv("WAYLAND_DISPLAY", savedDisplay);
    qputenv("XDG_SESSION_TYPE", savedType);
    thread.quit();
    thread.wait();
}

TEST_F(PortalTest, WithoutThePortalTheCommandsAreNamedOnce) {
    WriteIni(kThreeNames);
    x11OnlyInWayland = true;
    StartShown();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Hint);
    EXPECT_EQ(messages[0].caption, "提示");
    for (const char* command : {" --call（随机点名）", " --toggle（显示或隐藏窗体）", " --countdown（倒计时）"})
        EXPECT_TRUE(messages[0].text.contains(QCoreApplication::applicationFilePath() + command))
            << messages[0].text.toStdString();
    EXPECT_NE(ReadIni().find("waylandhint=1"), std::string::npos);
    window->close();
    window.reset();
    messages.clear();
    x11OnlyInWayland = true;
    StartShown();
    EXPECT_TRUE(messages.empty());
}

// The 提示 of the key grabs as a person sees it: its words can be selected, and 复制 puts
// them on the clipboard and leaves the box open; they name each key with its command and
// the way to the shortcut settings of the desktop.
TEST_F(PortalTest, TheCommandsHintCanBeSelectedAndCopied) {
    const QString gnome = "“设置 → 键盘 → 键盘快捷键 → 自定义快捷键”";
    const QString kde = "“系统设置 → 快捷键 → 自定义快捷键”";
    const QString other = "桌面的键盘设置";
    const struct {
        const char* desktop;
        QString where;
    } cases[] = {{"GNOME", gnome}, {"ubuntu:GNOME", gnome}, {"KDE", kde}, {"sway", other}, {"", other}};
    const QByteArray saved = qgetenv("XDG_CURRENT_DESKTOP");
    SetMessageRecorder({});  // the real boxes
    const QString program = QCoreApplication::applicationFilePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        WriteIni(std::string("[set]\nHotKey_Shift=2\nHotKey_Key3=0\n") + (kThreeNames + 6));
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        QGuiApplication::clipboard()->setText("before");
        QString shown, copied, others;
        Qt::TextInteractionFlags flags;
        bool stayed = false;
        const QString shot = qEnvironmentVariable("MIVO_SHOT_DIR").isEmpty()
                                 ? QString()
                                 : qEnvironmentVariable("MIVO_SHOT_DIR") + "/commands-hint-" +
                                       QString::fromLatin1(c.desktop).replace(':', '-') + ".png";
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible()) return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                others += box->text();
                box->button(QMessageBox::Ok)->click();
                return;
            }
            auto* copy = modal->findChild<QPushButton*>("CopyButton");
            auto* label = modal->findChild<QLabel*>("HintText");
            if (!copy || !label) return;
            EXPECT_EQ(modal->windowTitle(), "提示");
            shown = label->text();
            flags = label->textInteractionFlags();
            copy->click();
            copied = QGuiApplication::clipboard()->text();
            stayed = modal->isVisible();
            if (!shot.isEmpty()) modal->grab().save(shot);
            modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        poll.start(20);
        x11OnlyInWayland = true;
        StartShown();
        poll.stop();
        EXPECT_EQ(others, "");
        EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
        EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByKeyboard));
        EXPECT_TRUE(stayed);
        EXPECT_EQ(copied, shown);
        EXPECT_TRUE(shown.contains(c.where)) << shown.toStdString();
        for (const QString& line : {"Ctrl+F4：" + program + " --call（随机点名）",
                                    "F3：" + program + " --toggle（显示或隐藏窗体）",
                                    "自选按键：" + program + " --countdown（倒计时）"})
            EXPECT_TRUE(shown.contains(line)) << shown.toStdString();
        EXPECT_FALSE(shown.contains("X11")) << shown.toStdString();
        window->close();
        window.reset();
    }
    qputenv("XDG_CURRENT_DESKTOP", saved);
}

}  // namespace
}  // namespace mivo
