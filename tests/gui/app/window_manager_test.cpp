// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the window manager: its place and size from set.ini with the frame
// the manager really gives, the states it must keep, iconify and withdraw, and the keyboard.
// Some tests run under the test desktop's real manager; others put a manager in their place
// that answers only when the test says so, to see what the window does in between.
#include <QApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "platform/window_state.h"
#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"
#include "support/x11_frame.h"

namespace mivo {
namespace {


xcb_connection_t* X() { return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }

xcb_atom_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(X(), xcb_intern_atom(X(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

std::vector<uint32_t> Property(QWidget* w, const char* name, xcb_atom_t type) {
    std::vector<uint32_t> v;
    auto* r = xcb_get_property_reply(
        X(), xcb_get_property(X(), 0, xcb_window_t(w->winId()), Atom(name), type, 0, 64), nullptr);
    if (r && r->format == 32) {
        auto* d = static_cast<const uint32_t*>(xcb_get_property_value(r));
        v.assign(d, d + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return v;
}

bool HasFocus(QWidget* w) {
    auto* r = xcb_get_input_focus_reply(X(), xcb_get_input_focus(X()), nullptr);
    const bool ours = r && r->focus == xcb_window_t(w->winId());
    free(r);
    return ours;
}

// A real click of the pointer, and a real key, as the X server delivers them.
void XClick(QWidget* w, QPoint at) {
    const QPoint g = w->mapToGlobal(at);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(X())).data->root;
    xcb_test_fake_input(X(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(g.x()), int16_t(g.y()), 0);
    xcb_test_fake_input(X(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(X(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(X());
}
void XKey(uint8_t keycode) {
    xcb_test_fake_input(X(), XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(X(), XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(X());
}

// What the title bar's minimize box does: the manager is asked to iconify the window.
void MinimizeBox(QWidget* w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(w->winId());
    e.type = Atom("WM_CHANGE_STATE");
    e.data.data32[0] = 3;  // IconicState
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(X())).data->root;
    xcb_send_event(X(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(X());
}

// Returns once the manager has dealt with what it was sent before: it answers a request
// for the frame of a window it does not manage, in turn.
void ManagerCaughtUp() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(X())).data->root;
    const xcb_window_t probe = xcb_generate_id(X());
    xcb_create_window(X(), XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = probe;
    e.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(X(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(X());
    const bool answered = QTest::qWaitFor([&] {
        auto* r = xcb_get_property_reply(
            X(), xcb_get_property(X(), 0, probe, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool set = r && r->format == 32;
        free(r);
        return set;
    }, 10000);
    xcb_destroy_window(X(), probe);
    xcb_flush(X());
    ASSERT_TRUE(answered) << "the manager did not answer a request for the frame extents";
}

const char* kThreeNames =
    "datanameone=0\n"
    "shunxu=1\n"
    "[data]\n"
    "0=|张三|李四|王五\n";

class WindowManagerTest : public test::MainWindowFixture {};

// ---- place and size, under the real manager ----

// A start-up message (a taken hotkey) keeps the window unshown for as long as it is open.
TEST_F(WindowManagerTest, TheStoredOuterPlaceHoldsWhateverTimePassesBeforeTheFirstShow) {
    takenHotkeys = {{115, 0}};
    WriteIni(std::string("[set]\nformleft=120\nformtop=90\n") + kThreeNames);
    Start();
    ASSERT_EQ(messages.size(), 1u);
    QTest::qWait(2000);
    window->ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Settle();
    EXPECT_EQ(test::X11FrameRect(window.get()), QRect(120, 90, 473, 149));
    window->close();
    const std::string ini = ReadIni();
    for (const char* key : {"formwidth=473\n", "formheight=149\n", "formleft=120\n", "formtop=90\n"})
        EXPECT_NE(ini.find(key), std::string::npos) << key << ini;
    window.reset();
}

// A manager that frames the window again while it lets go of it (marco, when the border
// comes back) puts it on the root still mapped and manages it no more; the toolkit takes it
// for hidden. The next show must still reach the manager, or no close box ever ends it.
TEST_F(WindowManagerTest, AShowReachesTheManagerAfterItLeftTheWindowMapped) {
    QWidget w(nullptr, Qt::Window);
    w.setGeometry(100, 100, 200, 80);
    const auto id = xcb_window_t(w.winId());
    const std::unique_ptr<WindowState> state = CreateWindowState();
    state->Watch(&w, {});
    // Mapped past the manager, as the manager's own reparent to the root maps it.
    const uint32_t on = 1, off = 0;
    xcb_change_window_attributes(X(), id, XCB_CW_OVERRIDE_REDIRECT, &on);
    xcb_map_window(X(), id);
    xcb_change_window_attributes(X(), id, XCB_CW_OVERRIDE_REDIRECT, &off);
    auto* a = xcb_get_window_attributes_reply(X(), xcb_get_window_attributes(X(), id), nullptr);
    ASSERT_TRUE(a && a->map_state != XCB_MAP_STATE_UNMAPPED);
    free(a);
    ASSERT_FALSE(w.isVisible());
    ASSERT_TRUE(Property(&w, "WM_STATE", Atom("WM_STATE")).empty());

    state->PrepareToMap();
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::vector<uint32_t> s = Property(&w, "WM_STATE", Atom("WM_STATE"));
        return !s.empty() && s[0] == 1;  // NormalState: the manager has it
    }, 5000)) << "the manager never heard of the show";
}

// KWin, taking the window back with the border, answers the map with the extents and then
// moves the window into the new frame: the window must hear of the frame before it hears of
// the move, or it takes the move for the user's and keeps the frame below the stored place.
TEST_F(WindowManagerTest, TheFrameThatAnswersAMapIsToldBeforeTheMoveThatFollowsIt) {
    QWidget w(nullptr, Qt::Window);
    w.setGeometry(100, 100, 200, 80);
    const auto id = xcb_window_t(w.winId());
    const std::unique_ptr<WindowState> state = CreateWindowState();
    std::optional<QPoint> placeAtFrame;
    WindowState::Events events;
    events.frameChanged = [&] {
        if (!placeAtFrame) placeAtFrame = w.geometry().topLeft();
    };
    state->Watch(&w, std::move(events));
    const QPoint before = w.geometry().topLeft();

    // The manager is held off until the test has given its two answers in its place: the
    // extents, then the window 41 px lower. The window is not shown: a show would reach the
    // manager, and a widget's first show may wait for other clients (style plugins have
    // connections of their own); the request for the extents and the answers are requests
    // the server carries out itself.
    xcb_grab_server(X());
    state->PrepareToMap();
    const uint32_t extents[4] = {0, 0, 41, 0};
    xcb_change_property(X(), XCB_PROP_MODE_REPLACE, id, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        extents);
    xcb_configure_notify_event_t moved{};
    moved.response_type = XCB_CONFIGURE_NOTIFY;
    moved.event = moved.window = id;
    moved.x = int16_t(before.x());
    moved.y = int16_t(before.y() + 41);
    moved.width = uint16_t(w.width());
    moved.height = uint16_t(w.height());
    xcb_send_event(X(), 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&moved));
    xcb_ungrab_server(X());
    xcb_flush(X());

    ASSERT_TRUE(QTest::qWaitFor([&] { return placeAtFrame.has_value(); }, 3000)) << "the frame never heard";
    EXPECT_EQ(*placeAtFrame, before) << "the window heard of the move before the frame";
}

struct StoredSize {
    const char* name;
    const char *width, *height;
    bool huge;  // cut to the screens
};

class StoredSizeTest : public test::MainWindowFixture, public testing::WithParamInterface<StoredSize> {};

TEST_P(StoredSizeTest, IsCutToWhatTheScreensShowAtTheStoredPlaceAndWrittenBackUnchanged) {
    const StoredSize& p = GetParam();
    WriteIni(std::string("[set]\nformleft=50\nformtop=40\nformwidth=") + p.width + "\nformheight=" +
             p.height + "\n" + kThreeNames);
    StartShown();
    const QRect frame = test::X11FrameRect(window.get());
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(frame.topLeft(), QPoint(50, 40));
    if (p.huge) {
        EXPECT_LE(frame.width(), screen.width());
        EXPECT_LE(frame.height(), screen.height());
        EXPECT_GT(frame.width(), screen.width() / 2);
    } else {
        // The smallest window: 160 wide with its frame, 40 high where the frame leaves room.
        EXPECT_EQ(frame.width(), 160);
        const QMargins m = window->windowHandle()->frameMargins();
        if (m.top() + m.bottom() < 40) {
            EXPECT_EQ(frame.height(), 40) << "frame " << m.top() << "+" << m.bottom();
        }
    }
    // The back buffer is that of the window on the screen.
    EXPECT_LE(window->width(), screen.width());
    EXPECT_LE(window->height(), screen.height());
    window->close();
    const std::string ini = ReadIni();
    for (const std::string& key : {std::string("formwidth=") + p.width + "\n",
                                  std::string("formheight=") + p.height + "\n", std::string("formleft=50\n"),
                                  std::string("formtop=40\n")})
        EXPECT_NE(ini.find(key), std::string::npos) << key << ini;
    window.reset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoredSizeTest,
                         testing::Values(StoredSize{"Largest", "2147483647", "2147483647", true},
                                         StoredSize{"XLimit", "32767", "32767", true},
                                         StoredSize{"WiderThanTheScreen", "5000", "300", true},
                                         StoredSize{"Zero", "0", "0", false},
                                         StoredSize{"Negative", "-5", "-1", false}),
                         [](const testing::TestParamInfo<StoredSize>& i) { return i.param.name; });

TEST_F(WindowManagerTest, AMovedWindowStoresWhereItIs) {
    WriteIni(std::string("[set]\nformleft=50\nformtop=40\nformwidth=300\n") + kThreeNames);
    StartShown();
    const QRect frame = test::X11FrameRect(window.get());
    window->move(window->pos() + QPoint(30, 20));
    Settle();
    window->close();
    const std::string ini = ReadIni();
    EXPECT_NE(ini.find("formwidth=" + std::to_string(frame.width()) + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("formleft=80\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("formtop=60\n"), std::string::npos) << ini;
    window.reset();
}

// ---- the manager's answers, at the test's word ----

class AnsweringManagerTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        fakeManager = true;
    }
    // Started and shown; the manager has framed and mapped the window.
    void StartMapped(QMargins frame) {
        StartShown();
        wm->Frame(frame);
        wm->Map();
    }
};

TEST_F(AnsweringManagerTest, TheClientIsSizedOnlyFromTheFrameTheManagerGives) {
    RemoveIni();
    Start();
    window->ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Not answered yet: no frame is taken from anywhere else, the client is the outer size.
    EXPECT_EQ(window->geometry(), QRect(0, 0, 473, 149));
    wm->Frame(QMargins(4, 24, 4, 4));
    EXPECT_EQ(window->geometry(), QRect(4, 24, 465, 121));
    wm->Map();
    Settle();
    EXPECT_EQ(window->geometry(), QRect(4, 24, 465, 121));
    EXPECT_EQ(window->OuterGeometry(), QRect(0, 0, 473, 149));
    window->close();
    EXPECT_NE(ReadIni().find("formwidth=473\nformheight=149\nformleft=0\nformtop=0\n"), std::string::npos)
        << ReadIni();
    window.reset();
}

// KWin drops the frame of a shaped window (the see-through look): the place stays.
TEST_F(AnsweringManagerTest, AFrameTheManagerChangesKeepsTheOuterPlaceAndSize) {
    WriteIni(std::string("[set]\nformleft=200\nformtop=150\nformwidth=500\nformheight=180\n") + kThreeNames);
    StartMapped(QMargins(1, 20, 1, 5));
    EXPECT_EQ(window->geometry(), QRect(201, 170, 498, 155));
    window->N7->trigger();
    wm->Frame(QMargins());
    EXPECT_EQ(window->geometry(), QRect(200, 150, 500, 180));
    window->N7->trigger();
    wm->Frame(QMargins(1, 20, 1, 5));
    EXPECT_EQ(window->geometry(), QRect(201, 170, 498, 155));
    EXPECT_EQ(window->OuterGeometry(), QRect(200, 150, 500, 180));
}

enum class Remap { BorderOn, BorderOff, FromTheTray };

std::string RemapName(const testing::TestParamInfo<Remap>& i) {
    const char* names[] = {"BorderOn", "BorderOff", "FromTheTray"};
    return names[int(i.param)];
}

class RemapTest : public AnsweringManagerTest, public testing::WithParamInterface<Remap> {};

// Every map again waits until the manager has let go of the window (it clears the states
// at the withdraw), and the states are asked again once it has it back.
TEST_P(RemapTest, TheStatesAreAskedOnlyAfterTheManagerLetGo) {
    const Remap how = GetParam();
    if (how == Remap::FromTheTray && !QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no tray host";
    WriteIni(std::string("[set]\nformleft=100\nformtop=80\n") +
             (how == Remap::BorderOff ? "BorderStyleNone=1\n" : "") + kThreeNames);
    StartMapped(how == Remap::BorderOff ? QMargins() : QMargins(1, 20, 1, 5));
    switch (how) {
    case Remap::BorderOn:
    case Remap::BorderOff:
        window->N5->trigger();
        break;
    case Remap::FromTheTray:
        window->N1->trigger();
        window->MenuItem1->trigger();
        break;
    }
    const int prepared = wm->Count("prepare");
    const int held = wm->Count("hold");
    Settle(100);
    EXPECT_FALSE(window->isVisible()) << "mapped while the manager still held the window";
    EXPECT_EQ(wm->Count("prepare"), prepared);
    wm->Withdraw();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(wm->Count("prepare"), prepared + 1);
    wm->Frame(how == Remap::BorderOn ? QMargins() : QMargins(1, 20, 1, 5));
    wm->Map();
    EXPECT_EQ(wm->Count("hold"), held + 1);
    EXPECT_TRUE(wm->StatesHeld());
    EXPECT_EQ(window->OuterGeometry(), QRect(100, 80, 473, 149));
    // Only the tray's show gives the window the keyboard.
    EXPECT_EQ(wm->Count("focus"), how == Remap::FromTheTray ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Switches, RemapTest,
                         testing::Values(Remap::BorderOn, Remap::BorderOff, Remap::FromTheTray),
                         RemapName);

// Mutter does not iconify a skip-taskbar window and says so in _NET_WM_ALLOWED_ACTIONS.
TEST_F(AnsweringManagerTest, WhereTheManagerDoesNotIconifyTheApplicationIsWithdrawn) {
    WriteIni(std::string("[set]\nformleft=100\nformtop=80\n") + kThreeNames);
    Start();
    wm->canIconify = false;
    window->ShowAtStart();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    wm->Frame(QMargins(1, 20, 1, 5));
    wm->Map();
    hotkeys->Press(114, 0);
    EXPECT_TRUE(window->AppMinimized());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(window->HiddenToTray());
    wm->Withdraw();
    window->N11Click();  // a call restores the application
    EXPECT_FALSE(window->AppMinimized());
    EXPECT_TRUE(window->isVisible());
    wm->Map();
    EXPECT_EQ(window->OuterGeometry(), QRect(100, 80, 473, 149));
    EXPECT_EQ(wm->Count("focus"), 0);
}

// One that says it would and then leaves the window on the screen: the window's wait for the
// answer runs in real time, also where the roll call's timers do not (the keeper's own tests
// take the wait's length and an answer in time).
TEST_F(AnsweringManagerTest, AnIconifyTheManagerDoesNotCarryOutBecomesAWithdraw) {
    WriteIni(std::string("[set]\n") + kThreeNames);
    StartMapped(QMargins(1, 20, 1, 5));
    hotkeys->Press(114, 0);
    EXPECT_TRUE(window->AppMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "still on the screen";
    EXPECT_TRUE(window->AppMinimized());
}

// The user maximizes the window through the manager, which changes the frame first and
// lists the state after it; the toolkit hears of the state later still. The manager's word
// counts: the window is neither fitted back into its outer rectangle at the new frame nor
// put back when the maximize's configure crossed a request of the program's (either would
// undo the maximize).
TEST_F(AnsweringManagerTest, AManagersMaximizeIsLeftAloneThoughTheToolkitHearsOfItLast) {
    WriteIni(std::string("[set]\nformleft=200\nformtop=150\n") + kThreeNames);
    StartMapped(QMargins(5, 29, 5, 5));
    const QRect before = window->geometry();
    wm->maximized = true;
    wm->Frame(QMargins(0, 24, 0, 0));
    EXPECT_EQ(window->geometry(), before) << "fitted back at the maximized frame";
    wm->staleConfigure = true;
    window->setGeometry(0, 24, 1280, 776);  // the maximize's configure
    Settle(100);
    EXPECT_EQ(window->geometry(), QRect(0, 24, 1280, 776)) << "put back over the maximize";
}

// Late answers of the manager, crossing the program's own requests.

// A configure generated before the program's last request reached the server is not the
// user's move; one generated after it is.
TEST_F(AnsweringManagerTest, AConfigureThatCrossedTheProgramsRequestIsNotTheUsersMove) {
    for (const bool crossed : {true, false}) {
        SCOPED_TRACE(crossed ? "crossed the request" : "after the request");
        WriteIni(std::string("[set]\nformleft=100\nformtop=80\n") + kThreeNames);
        StartMapped(QMargins(1, 20, 1, 5));
        wm->staleConfigure = crossed;
        window->move(window->pos() + QPoint(37, 11));
        Settle(100);
        if (crossed) {
            EXPECT_EQ(window->geometry(), QRect(101, 100, 471, 124)) << "not put back";
            EXPECT_EQ(window->OuterGeometry(), QRect(100, 80, 473, 149));
        }
        window->close();
        const std::string ini = ReadIni();
        EXPECT_NE(ini.find(crossed ? "formleft=100\n" : "formleft=137\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find(crossed ? "formtop=80\n" : "formtop=91\n"), std::string::npos) << ini;
        window.reset();
    }
}

// A manager that answers the request before last late, or with the place of the last one
// and the size of the one before: the window is put back, and the place is not the user's.
TEST_F(AnsweringManagerTest, AConfigureMadeOfEarlierRequestsIsPutBack) {
    WriteIni(std::string("[set]\nformleft=100\nformtop=80\n") + kThreeNames);
    StartMapped(QMargins(1, 20, 1, 5));
    window->N7->trigger();  // see-through: the manager drops the frame
    wm->Frame(QMargins());
    ASSERT_EQ(window->geometry(), QRect(100, 80, 473, 149));
    window->resize(471, 124);  // the size asked for the framed window, at the new place
    Settle(100);
    EXPECT_EQ(window->geometry(), QRect(100, 80, 473, 149));
    window->close();
    EXPECT_NE(ReadIni().find("formleft=100\nformtop=80\n"), std::string::npos) << ReadIni();
    window.reset();
}

// The manager's own answer to the window cut to the screens (moved onto them, or made exactly
// as high as the screen by maximizing it in that direction alone) is not the user's doing: the
// shutdown writes the numbers read back unchanged. A move after that answer is the user's, and
// stored.
TEST_F(AnsweringManagerTest, TheManagersPlacementOfTheCutWindowIsNotStoredAMoveAfterItIs) {
    struct Case {
        const char* name;
        bool maximizedVertically;  // else the answer to the request
        QPoint userMove;           // none: the user does nothing
    };
    const Case cases[] = {
        {"answer, no move", false, {}},
        {"answer, then moved", false, {30, 20}},
        {"made as high as the screen, no move", true, {}},
        {"made as high as the screen, then moved sideways", true, {30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(std::string("[set]\nformleft=10\nformtop=10\nformwidth=2147483647\nformheight=2147483647\n") +
                 kThreeNames);
        StartMapped(QMargins(1, 20, 1, 5));
        const QRect cut = window->geometry();
        if (c.maximizedVertically)
            wm->maximizedAlone = Qt::Vertical;
        else
            wm->answerConfigure = true;
        window->resize(cut.size() - (c.maximizedVertically ? QSize(0, 30) : QSize(20, 30)));
        Settle(100);
        wm->answerConfigure = false;
        ASSERT_EQ(window->geometry().size(), cut.size() - (c.maximizedVertically ? QSize(0, 30) : QSize(20, 30)))
            << "the manager's size not kept";
        const QRect managers = window->OuterGeometry();
        if (!c.userMove.isNull()) {
            window->move(window->pos() + c.userMove);
            Settle(100);
        }
        window->close();
        const std::string ini = ReadIni();
        const QRect want = managers.translated(c.userMove);
        const bool moved = !c.userMove.isNull();
        const std::string keys[] = {
            "formleft=" + (moved ? std::to_string(want.x()) : "10") + "\n",
            "formtop=" + (moved ? std::to_string(want.y()) : "10") + "\n",
            "formwidth=" + (moved ? std::to_string(want.width()) : "2147483647") + "\n",
            "formheight=" + (moved ? std::to_string(want.height()) : "2147483647") + "\n"};
        for (const std::string& k : keys) EXPECT_NE(ini.find(k), std::string::npos) << k << ini;
        window.reset();
    }
}

// ---- states, focus and the minimize box, under the real manager ----

enum class Restorer { Hotkey, Call, DisplayTime };

std::string RestorerName(const testing::TestParamInfo<Restorer>& i) {
    const char* names[] = {"Hotkey", "Call", "DisplayTime"};
    return names[int(i.param)];
}

class MaximizedTest : public test::MainWindowFixture, public testing::WithParamInterface<Restorer> {};

TEST_P(MaximizedTest, ARestoreKeepsAMaximizedWindowMaximized) {
    WriteIni(std::string("[set]\ncanautomin=1\nmintime=2\n") + kThreeNames);
    StartShown();
    window->showMaximized();
    Settle();
    ASSERT_TRUE(window->isMaximized());
    hotkeys->Press(114, 0);
    Settle();
    ASSERT_TRUE(window->AppMinimized());
    switch (GetParam()) {
    case Restorer::Hotkey: hotkeys->Press(114, 0); break;
    case Restorer::Call: window->N11Click(); break;
    case Restorer::DisplayTime:
        window->N11Click();
        Settle();
        clock->AdvanceBy(2000);  // minimized again by the display time
        Settle();
        ASSERT_TRUE(window->AppMinimized());
        window->N11Click();
        break;
    }
    Settle(600);
    EXPECT_FALSE(window->AppMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized());
}

INSTANTIATE_TEST_SUITE_P(Restorers, MaximizedTest,
                         testing::Values(Restorer::Hotkey, Restorer::Call, Restorer::DisplayTime),
                         RestorerName);

TEST_F(WindowManagerTest, TheMinimizeBoxRightAfterOurRestoreHidesToTheTray) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no tray host on this display";
    WriteIni(std::string("[set]\n") + kThreeNames);
    StartShown();
    for (int afterMs : {50, 400}) {
        SCOPED_TRACE(testing::Message() << "minimize box " << afterMs << " ms after the restore");
        hotkeys->Press(114, 0);
        // Restored only once the manager has carried out the iconify: one still to come
        // after the restore is the program's own, not the minimize box.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const std::vector<uint32_t> s = Property(window.get(), "WM_STATE", Atom("WM_STATE"));
            return !s.empty() && s[0] == 3;  // IconicState
        }, 10000)) << "the manager never iconified the window";
        Settle();
        hotkeys->Press(114, 0);
        QTest::qWait(afterMs);
        ASSERT_TRUE(window->isVisible());
        MinimizeBox(window.get());
        Settle(600);
        EXPECT_TRUE(window->HiddenToTray());
        EXPECT_FALSE(window->AppMinimized());
        EXPECT_FALSE(window->isVisible());
        window->MenuItem1->trigger();
        Settle(600);
        ASSERT_TRUE(window->isVisible());
    }
}

// F3 twice before the manager has carried out the first one's iconify (a busy machine): the
// iconify still comes, after the restore, and the window comes back on the screen. Before,
// the late iconify was taken for the minimize box and the window went to the tray.
TEST_F(WindowManagerTest, AnIconifyTakenBackBeforeTheManagerCarriedItOutBringsTheWindowBack) {
    WriteIni(std::string("[set]\n") + kThreeNames);
    StartShown();
    // The manager is held off until both presses are through: in between the window only
    // sends requests the server carries out itself (the iconify's message, the map of a
    // mapped window, a configure the manager gets as a request), and waits for no client.
    xcb_grab_server(X());
    hotkeys->Press(114, 0);
    hotkeys->Press(114, 0);
    xcb_ungrab_server(X());
    xcb_flush(X());
    ASSERT_FALSE(window->AppMinimized());
    ManagerCaughtUp();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::vector<uint32_t> s = Property(window.get(), "WM_STATE", Atom("WM_STATE"));
        return !s.empty() && s[0] == 1 && window->isVisible() && !window->isMinimized();
    }, 5000)) << "the window did not come back";
    EXPECT_FALSE(window->HiddenToTray());
    EXPECT_FALSE(window->AppMinimized());
}

TEST_F(WindowManagerTest, TakesNoKeyboardFromAClickOnlyFromTheTrayThenEscStopsAutomaticCalling) {
    WriteIni(std::string("[set]\nshunxuall=1\n") + kThreeNames);
    StartShown();
    // Never focused by a manager: no keyboard input and no focus protocol (KWin, which
    // neither iconifies such a window nor lists a skip-switcher one, gets its own state).
    if (qgetenv("MIVO_WM") != "kwin") {
        const std::vector<uint32_t> hints = Property(window.get(), "WM_HINTS", Atom("WM_HINTS"));
        ASSERT_GE(hints.size(), 2u);
        EXPECT_TRUE(hints[0] & 1u);
        EXPECT_EQ(hints[1], 0u);
        const std::vector<uint32_t> protocols = Property(window.get(), "WM_PROTOCOLS", XCB_ATOM_ATOM);
        EXPECT_EQ(std::count(protocols.begin(), protocols.end(), Atom("WM_TAKE_FOCUS")), 0);
    } else {
        const std::vector<uint32_t> states = Property(window.get(), "_NET_WM_STATE", XCB_ATOM_ATOM);
        EXPECT_EQ(std::count(states.begin(), states.end(), Atom("_KDE_NET_WM_STATE_SKIP_SWITCHER")), 1);
    }
    EXPECT_FALSE(HasFocus(window.get()));
    window->N11Click();
    Settle();
    EXPECT_FALSE(HasFocus(window.get()));
    ASSERT_TRUE(window->Roll().Timer5.Running());
    // A click on the name calls and leaves the keyboard where it was (a slide show's keys
    // go on working); the tray's show gives the window the keyboard, and Esc then reaches it.
    const int pos = window->State().CallPos;
    XClick(window.get(), QPoint(window->width() / 2, window->height() / 2));
    Settle();
    EXPECT_NE(window->State().CallPos, pos);
    EXPECT_FALSE(HasFocus(window.get()));
    window->MenuItem1->trigger();
    Settle();
    EXPECT_TRUE(HasFocus(window.get()));
    EXPECT_TRUE(window->Roll().Timer5.Running());
    XKey(9);  // Escape
    Settle();
    EXPECT_FALSE(window->Roll().Timer5.Running());
}

// Another program's window with the keyboard, on a connection of its own.
class FocusedOtherProgram {
public:
    FocusedOtherProgram() {
        c_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 600, 400, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~FocusedOtherProgram() { xcb_disconnect(c_); }
    // Gives it the keyboard once the manager has mapped it; false when it never could.
    bool TakeKeyboard() {
        return QTest::qWaitFor([&] {
            xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
            return HasKeyboard();
        }, 5000);
    }
    bool HasKeyboard() {
        auto* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const bool mine = r && r->focus == window_;
        free(r);
        return mine;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_;
};

// With the window minimizing itself, a countdown started by F6 takes it off the screen 2 s
// later, brings it back for the last three seconds and takes it off again at the end: the
// program that has the keyboard keeps it throughout.
TEST_F(WindowManagerTest, TheCountdownsReturnAndEndLeaveTheKeyboardWithTheProgramInUse) {
    WriteIni(std::string("[set]\ncanautomin=1\n") + kThreeNames);
    StartShown();
    FocusedOtherProgram other;
    ASSERT_TRUE(other.TakeKeyboard());
    auto keyboardLost = [&] { return QTest::qWaitFor([&] { return !other.HasKeyboard(); }, 1000); };
    hotkeys->Press(117, 0);  // F6
    Settle();
    clock->AdvanceBy(2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() || window->isMinimized(); }, 5000));
    EXPECT_FALSE(keyboardLost()) << "the minimize after the start";
    clock->AdvanceBy(55000);  // 3 s left
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && !window->isMinimized(); }, 5000))
        << "not back for the last seconds";
    EXPECT_FALSE(keyboardLost()) << "the return for the last seconds";
    clock->AdvanceBy(3000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->AppMinimized(); }, 5000)) << "not minimized at the end";
    EXPECT_FALSE(keyboardLost()) << "the end";
}

// What keeps the window from being focused by a manager (and, under a tiling manager,
// floats it) goes on the X window the manager maps, also on the one the toolkit makes anew
// at the first show without the border or at a border switch.
class HintsOnTheMappedWindowTest : public test::MainWindowFixture, public testing::WithParamInterface<bool> {
protected:
    void ExpectHints(const char* when) {
        const std::vector<uint32_t> hints = Property(window.get(), "WM_HINTS", Atom("WM_HINTS"));
        ASSERT_GE(hints.size(), 2u) << when;
        EXPECT_TRUE(hints[0] & 1u) << when;
        EXPECT_EQ(hints[1], 0u) << when << ": takes keyboard input";
        const std::vector<uint32_t> protocols = Property(window.get(), "WM_PROTOCOLS", XCB_ATOM_ATOM);
        EXPECT_EQ(std::count(protocols.begin(), protocols.end(), Atom("WM_TAKE_FOCUS")), 0) << when;
    }
};

TEST_P(HintsOnTheMappedWindowTest, AtTheStartAndAfterABorderSwitch) {
    if (qgetenv("MIVO_WM") == "kwin") GTEST_SKIP() << "KWin gets keyboard input and a state of its own";
    const bool borderless = GetParam();
    WriteIni(std::string("[set]\nformleft=100\nformtop=80\n") + (borderless ? "BorderStyleNone=1\n" : "") +
             kThreeNames);
    StartShown();
    ExpectHints("at the start");
    window->N5->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->Manager().StatesHeld(); }, 5000));
    Settle();
    ExpectHints("after the border switch");
}

INSTANTIATE_TEST_SUITE_P(Starts, HintsOnTheMappedWindowTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "WithoutTheBorder" : "WithTheBorder");
                         });

}  // namespace
}  // namespace mivo
