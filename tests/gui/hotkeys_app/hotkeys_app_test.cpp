// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with the real X11 hotkeys, pressed through XTest while another client's
// window has the keyboard focus.
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "dialogs/other_settings.h"
#include "rollcall/scheduler.h"
#include "support/fakes.h"
#include "support/ini_fixture.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

// Another program on the same display, with a window of its own that has the focus.
class OtherClient {
public:
    // A separate connection makes the X server treat this as another client, so its grabs can
    // conflict with those of the window under test although both live in one process.
    OtherClient() {
        c_ = xcb_connect(nullptr, nullptr);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        syms_ = xcb_key_symbols_alloc(c_);
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 600, 400, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~OtherClient() {
        xcb_key_symbols_free(syms_);
        xcb_disconnect(c_);
    }
    void Focus() {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        // Waiting for a reply proves the server has handled the focus request before the next key
        // is sent.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    bool HasFocus() {
        auto* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const bool mine = r && r->focus == window_;
        free(r);
        return mine;
    }
    // Gives the first keycode that produces the keysym, or 0 when the keyboard has none. The list
    // is allocated by the library and freed here.
    xcb_keycode_t Code(xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        return code;
    }
    // XTest input passes through the server like real typing, so it can trigger key grabs. On
    // return the server has processed the events, but the application may not have, which is why
    // the tests follow a tap with WaitFor.
    void Tap(xcb_keysym_t sym, xcb_keysym_t modifier = 0) {
        if (modifier) Key(Code(modifier), true);
        Key(Code(sym), true);
        Key(Code(sym), false);
        if (modifier) Key(Code(modifier), false);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // round trip
    }
    // A plain grab of the key on the root window; true when the server granted it.
    bool Grab(xcb_keysym_t sym, uint16_t mask = 0) {
        auto cookie = xcb_grab_key_checked(c_, 1, screen_->root, mask, Code(sym),
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The check blocks until the server has answered. A combination that another client
        // already holds comes back as an error.
        xcb_generic_error_t* e = xcb_request_check(c_, cookie);
        const bool ok = !e;
        free(e);
        return ok;
    }
    // Whether some client holds an active grab of the whole keyboard (an open menu does).
    bool KeyboardGrabbed() {
        // The state is probed by trying to take the keyboard. A successful attempt is undone at
        // once, and the final round trip makes sure that this has happened before returning.
        auto* r = xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool grabbed = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (r && r->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        free(r);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // round trip
        return grabbed;
    }
    void Ungrab(xcb_keysym_t sym, uint16_t mask = 0) {
        xcb_ungrab_key(c_, Code(sym), screen_->root, mask);
        xcb_flush(c_);
    }

private:
    void Key(xcb_keycode_t code, bool press) {
        xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_key_symbols_t* syms_;
    xcb_window_t window_;
};

// Waits for what the keys do; the bound only matters when it never comes (a loaded machine
// may take seconds to pass key, hotkey and the manager's answer along).
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        QTest::qWait(10);
    }
    return done();
}

class HotkeysAppTest : public test::IniFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X11";
        SetMessageRecorder([this](MessageKind, const QString&, const QString& t) { messages << t; });
        WriteIni(
            "[set]\ndatanameone=0\nshunxu=1\n" + extraSettings +
            "[data]\n0=|张三|李四|王五\n");
    }
    void TearDown() override {
        if (window) {
            window->close();
            window.reset();
        }
        SetMessageRecorder({});
        RemoveIni();
    }
    // The real hotkeys and window manager; the program's timers in virtual time, so that a
    // countdown stands still while the test looks at it.
    MainWindowServices Services() {
        MainWindowServices s = MainWindowServices::System(Settings());
        s.speech = std::make_unique<test::FakeSpeech>();
        s.endSound = [] {};
        s.scheduler = std::make_unique<VirtualScheduler>();
        return s;
    }
    void Start() {
        window = std::make_unique<TFrmMain_mivo>(Services());
        window->ShowAtStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(200);
        other.Focus();
    }
    QString Name() const { return window->Label_tm->text(); }

    std::string extraSettings;
    OtherClient other;
    QStringList messages;
    std::unique_ptr<TFrmMain_mivo> window;
};

TEST_F(HotkeysAppTest, F4F3F6WorkWhileAnotherProgramHasTheKeyboard) {
    Start();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    other.Tap(XK_F4);
    EXPECT_TRUE(WaitFor([&] { return Name() == "张三"; }));
    EXPECT_TRUE(other.HasFocus());
    other.Tap(XK_F3);
    EXPECT_TRUE(WaitFor([&] { return window->AppMinimized() && window->isMinimized(); }));
    other.Tap(XK_F3);
    EXPECT_TRUE(WaitFor([&] { return !window->AppMinimized() && window->isVisible() && !window->isMinimized(); }));
    EXPECT_TRUE(WaitFor([&] { return other.HasFocus(); }));  // restored without taking focus
    other.Tap(XK_F6);
    EXPECT_TRUE(WaitFor([&] { return window->Label_sdtime->isVisible(); }));
    EXPECT_EQ(window->Label_sdtime->text(), "60");
    EXPECT_TRUE(other.HasFocus());
}

// X11 counts the lock keys as modifiers, so a grab for bare F4 doesn't match while one is on. The
// second tap of each lock restores the keyboard and lets the plain case be checked too.
TEST_F(HotkeysAppTest, WorkWithNumLockAndCapsLockOn) {
    Start();
    other.Tap(XK_Num_Lock);
    other.Tap(XK_Caps_Lock);
    other.Tap(XK_F4);
    EXPECT_TRUE(WaitFor([&] { return Name() == "张三"; }));
    other.Tap(XK_Num_Lock);
    other.Tap(XK_Caps_Lock);
    other.Tap(XK_F4);
    EXPECT_TRUE(WaitFor([&] { return Name() == "李四"; }));
}

TEST_F(HotkeysAppTest, ACombinationTakenBeforeStartIsReportedAndTheOthersWork) {
    // This must come before Start, so that the window finds F4 already held when it registers its
    // keys.
    ASSERT_TRUE(other.Grab(XK_F4));
    Start();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "随机点名全局热键被占用");
    other.Tap(XK_F6);
    EXPECT_TRUE(WaitFor([&] { return window->Label_sdtime->isVisible(); }));
    other.Tap(XK_F3);
    EXPECT_TRUE(WaitFor([&] { return window->AppMinimized(); }));
    other.Ungrab(XK_F4);
}

// Combinations another program holds before the start. The grabs go out as the window is
// built and their answers are read after its first frame: no message comes before the
// window is shown, then one for each group whose combination is taken, in the groups'
// order, and the free ones work.
struct TakenCase {
    const char* name;
    std::vector<std::pair<xcb_keysym_t, uint16_t>> grabbed;  // by the other program
    const char* settings;
    std::vector<const char*> expected;
    xcb_keysym_t freeKey;  // F4 calls, F3 minimizes, F6 counts down
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class TakenAtStart : public HotkeysAppTest, public ::testing::WithParamInterface<TakenCase> {
protected:
    void SetUp() override {
        extraSettings = GetParam().settings;
        HotkeysAppTest::SetUp();
    }
};

TEST_P(TakenAtStart, IsToldAfterTheFirstFrameInOrderAndTheFreeOnesWork) {
    const TakenCase& c = GetParam();
    for (const auto& [sym, mask] : c.grabbed) ASSERT_TRUE(other.Grab(sym, mask)) << sym;
    window = std::make_unique<TFrmMain_mivo>(Services());
    window->ShowAtStart();
    EXPECT_TRUE(messages.isEmpty()) << "told before the window was shown";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(WaitFor([&] { return messages.size() >= qsizetype(c.expected.size()); }));
    QTest::qWait(200);
    QStringList expected;
    for (const char* m : c.expected) expected << QString::fromUtf8(m);
    EXPECT_EQ(messages, expected);
    // What was grabbed of a taken combination is let go again (here: the key without
    // Num Lock, where only the Num Lock variant was taken).
    for (const auto& [sym, mask] : c.grabbed)
        if (mask) {
            EXPECT_TRUE(other.Grab(sym)) << sym << " still held without Num Lock";
            other.Ungrab(sym);
        }
    other.Focus();
    other.Tap(c.freeKey);
    const std::function<bool()> acted = c.freeKey == XK_F4   ? std::function<bool()>([&] { return Name() == "张三"; })
                                        : c.freeKey == XK_F3 ? std::function<bool()>([&] { return window->AppMinimized(); })
                                                             : [&] { return window->Label_sdtime->isVisible(); };
    EXPECT_TRUE(WaitFor(acted)) << "the free hotkey did nothing";
    for (const auto& [sym, mask] : c.grabbed) other.Ungrab(sym, mask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenAtStart,
    ::testing::Values(
        TakenCase{"ShowHideAndCountdown", {{XK_F3, 0}, {XK_F6, 0}}, "",
                  {"显示或隐藏窗体全局热键被占用", "倒计时全局热键被占用"}, XK_F4},
        TakenCase{"OneCombinationOfTwoGroups", {{XK_F4, 0}}, "HotKey_Key3=115\n",
                  {"随机点名全局热键被占用", "倒计时全局热键被占用"}, XK_F3},
        TakenCase{"OnlyWithNumLock", {{XK_F4, XCB_MOD_MASK_2}}, "", {"随机点名全局热键被占用"}, XK_F6}),
    [](const auto& info) { return std::string(info.param.name); });

// A start-up message that comes before the first frame (no speech service while speaking is
// on) has the taken combination told before it, as when every answer was awaited at once.
class TakenWithAnEarlierMessage : public HotkeysAppTest {
protected:
    void SetUp() override {
        extraSettings = "cantts=1\n";
        HotkeysAppTest::SetUp();
    }
};

TEST_F(TakenWithAnEarlierMessage, IsToldBeforeIt) {
    ASSERT_TRUE(other.Grab(XK_F4));
    MainWindowServices s = Services();
    auto speech = std::make_unique<test::FakeSpeech>();
    speech->available = false;
    s.speech = std::move(speech);
    window = std::make_unique<TFrmMain_mivo>(std::move(s));
    ASSERT_EQ(messages.size(), 2) << messages.join("; ").toStdString();
    EXPECT_EQ(messages[0], "随机点名全局热键被占用");
    EXPECT_TRUE(messages[1].startsWith("您勾选了“启用语音点名”")) << messages[1].toStdString();
    window->ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(200);
    EXPECT_EQ(messages.size(), 2) << "told twice";
    other.Ungrab(XK_F4);
}

class SharedCombinationTest : public HotkeysAppTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, which writes the ini. 115 is F4, so that key now also starts
        // the countdown that F6 starts by default.
        extraSettings = "HotKey_Key3=115\n";
        HotkeysAppTest::SetUp();
    }
};

TEST_F(SharedCombinationTest, TwoGroupsOnOneCombinationRunBothInOrder) {
    Start();
    EXPECT_TRUE(messages.isEmpty());
    other.Tap(XK_F4);
    // The call, then the countdown, which empties the label.
    EXPECT_TRUE(WaitFor([&] { return window->Label_sdtime->isVisible(); }));
    // The position shows that the call ran although its name is gone. An empty label shows that
    // the countdown came second; in the opposite order the name would remain.
    EXPECT_EQ(window->State().CallPos, 1);
    EXPECT_EQ(Name(), "");
}

TEST_F(HotkeysAppTest, StillWorkAfterTheBorderIsSwitched) {
    Start();
    window->N5Click();
    QTest::qWait(200);
    // With the focus elsewhere again, F4 can reach the window only as a global hotkey. The second
    // switch repeats this for the way back.
    other.Focus();
    other.Tap(XK_F4);
    EXPECT_TRUE(WaitFor([&] { return Name() == "张三"; }));
    window->N5Click();
    QTest::qWait(200);
    other.Focus();
    other.Tap(XK_F4);
    EXPECT_TRUE(WaitFor([&] { return Name() == "李四"; }));
}

// The window's pop-up menu and the tray icon's menu hold the keyboard while they are open.
class HotkeysWithAMenuOpen : public HotkeysAppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HotkeysWithAMenuOpen, F4AndF6Act) {
    Start();
    QMenu* menu = GetParam() ? window->PopupMenu2 : window->PopupMenu1;
    menu->popup(QPoint(300, 300));
    // While a client holds the whole keyboard, the server doesn't activate single-key grabs.
    // Tapping before the menu has its grab would test only the ordinary path.
    ASSERT_TRUE(WaitFor([&] { return other.KeyboardGrabbed(); }));
    other.Tap(XK_F4);
    EXPECT_TRUE(WaitFor([&] { return Name() == "张三"; }));
    other.Tap(XK_F6);
    EXPECT_TRUE(WaitFor([&] { return window->Label_sdtime->isVisible(); }));
    menu->close();
}

TEST_F(HotkeysAppTest, F4ActsWhileADropDownOfTheSettingsDialogIsOpen) {
    Start();
    bool checked = false;
    // Queued first because N6Click doesn't return until the dialog closes; the timer fires inside
    // the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TForm_set*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->ComboBox1->showPopup();
        EXPECT_TRUE(WaitFor([&] { return other.KeyboardGrabbed(); }));
        other.Tap(XK_F4);
        EXPECT_TRUE(WaitFor([&] { return Name() == "张三"; }));
        dialog->ComboBox1->hidePopup();
        checked = true;
        dialog->reject();
    });
    window->N6Click();
    // A failed assertion leaves only the lambda, so the flag shows whether its steps ran to the
    // end.
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Menus, HotkeysWithAMenuOpen, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Tray" : "PopUp"); });

TEST_F(HotkeysAppTest, CombinationsAreFreeAgainAfterTheProgramCloses) {
    Start();
    // Proves that the window really held F4; otherwise the grabs after closing would show nothing.
    EXPECT_FALSE(other.Grab(XK_F4));
    window->close();
    window.reset();
    for (xcb_keysym_t sym : {XK_F4, XK_F3, XK_F6}) {
        EXPECT_TRUE(other.Grab(sym)) << sym;
        other.Ungrab(sym);
    }
}

}  // namespace
}  // namespace mivo
