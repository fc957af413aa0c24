// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a real X server, with stand-ins for hotkeys and speech and the timers
// in virtual time.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "support/fakes.h"
#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"
#include "support/x11_frame.h"
#include "toolkit/colors.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {


using Message = test::RecordedBox;
using test::WhenDialogOpens;

// These tests drive the window through its menu actions, label and recorded hotkeys, and move time
// on with the clock of the fixture. Settings such as `takenHotkeys`, `speechAvailable` and
// `realTime` are assigned before the window is started, because start-up already depends on them.
class MainWindowTest : public test::MainWindowFixture {
protected:
    // Reads the text of the label afresh, so a value kept from before a call is not changed by the
    // next one. It needs a started window.
    QString Name() const { return window->Label_tm->text(); }
};

// The first line, `[set]` with its line break, is six characters long. Tests that need further
// settings write their own `[set]` header and keys and append `kThreeNames + 6`, so the section
// header appears once and the added keys join the same section. Changing that first line means
// changing each `+ 6`. With `shunxu=1` the tests can expect the names in the order listed.
const char* kThreeNames =
    "[set]\n"
    "datanameone=0\n"
    "shunxu=1\n"
    "[data]\n"
    "0=|张三|李四|王五\n";

TEST_F(MainWindowTest, StartsWithDefaultsWhenThereIsNoSetIni) {
    RemoveIni();
    StartShown();
    // The place is checked twice: as the window itself reports it, and as measured from the X
    // server. A window that only believed it was in the right place would pass the first check and
    // fail the second.
    EXPECT_EQ(window->OuterGeometry(), QRect(0, 0, 473, 149));
    EXPECT_EQ(test::X11FrameRect(window.get()), QRect(0, 0, 473, 149));
    EXPECT_EQ(Name(), "ready");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->N5->isChecked());
    EXPECT_FALSE(window->N7->isChecked());
    const QFont f = window->Label_tm->font();
    EXPECT_EQ(f.family(), "宋体");
    EXPECT_EQ(f.pointSize(), 60);
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(window->Label_tm->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(window->Label_tm->palette().color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_TRUE(window->State().NameList.empty());
    // F4, F3 and F6 without modifiers, in that order, under one identifier.
    ASSERT_EQ(hotkeys->calls.size(), 3u);
    // Function key codes run on from 112 for F1, so 115 is F4, 114 is F3 and 117 is F6. The last
    // number holds the modifiers, with 0 for none.
    EXPECT_EQ(hotkeys->calls[0], (test::FakeHotkeys::Call{"register", 7, 115, 0}));
    EXPECT_EQ(hotkeys->calls[1], (test::FakeHotkeys::Call{"register", 7, 114, 0}));
    EXPECT_EQ(hotkeys->calls[2], (test::FakeHotkeys::Call{"register", 7, 117, 0}));
    EXPECT_TRUE(window->Manager().StatesHeld());
    EXPECT_TRUE(messages.empty());
}

// The whole file is compared, not single keys. Starting without a file means that the defaults
// alone decide the values, and a key that is added, lost or moved makes the test fail.
TEST_F(MainWindowTest, ShutdownWritesTheTenKeysInOrder) {
    RemoveIni();
    StartShown();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ReadIni(),
              "[set]\n"
              "formwidth=473\n"
              "formheight=149\n"
              "formleft=0\n"
              "formtop=0\n"
              "labelfontsize=60\n"
              "labelfontname=宋体\n"
              "labelfontcolor=clLime\n"
              "backcolor=clBlack\n"
              "BorderStyleNone=0\n"
              "FormTransparent=0\n");
    // The hotkeys are released after the settings are written.
    ASSERT_EQ(hotkeys->calls.size(), 6u);
    // Calls 0 to 2 are the registrations from start-up, so call 3 is the first one made by the
    // shutdown. That all three were released shows in `held` being empty.
    EXPECT_EQ(hotkeys->calls[3].what, "unregister");
    EXPECT_TRUE(hotkeys->held.empty());
    window.reset();
}

// The input is deliberately awkward: an upper-case section name, negative coordinates and a colour
// name in lower case. The section must be found all the same, and the shutdown must write back the
// place in use rather than the place that was stored.
TEST_F(MainWindowTest, StoredPlaceLookAndColoursAreUsedAndWrittenBack) {
    WriteIni(
        "[SET]\n"
        "formleft=-5\n"
        "formtop=-300\n"
        "formwidth=600\n"
        "formheight=200\n"
        "labelfontcolor=cllime\n"
        "backcolor=clBtnFace\n"
        "BorderStyleNone=1\n");
    StartShown();
    // The stored place of -5, -300 becomes 10, 10, while the stored size of 600 by 200 is kept.
    EXPECT_EQ(test::X11FrameRect(window.get()), QRect(10, 10, 600, 200));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->Label_tm->palette().color(QPalette::Window), ToQColor(TextToColor("clBtnFace")));
    window->close();
    const std::string ini = ReadIni();
    // The colour goes back as the text that was read: `cllime` stays in lower case, although the
    // default is written as `clLime`.
    EXPECT_NE(ini.find("labelfontcolor=cllime\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("backcolor=clBtnFace\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("formleft=10\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("BorderStyleNone=1\n"), std::string::npos) << ini;
    window.reset();
}

// One bad value must cost no more than that value. The names, the hotkeys and the timer are
// checked because a start-up broken off at the colour could leave them without their setup.
TEST_F(MainWindowTest, BadColourTextIsReportedAndStartUpGoesOn) {
    WriteIni(std::string("[set]\nlabelfontcolor=red\nsoftautomin=1\n") + (kThreeNames + 6));
    StartShown();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    EXPECT_EQ(messages[0].caption, "Vokel");
    EXPECT_EQ(messages[0].text, "'red' is not a valid integer value");
    // The reader's default colour, and the rest of start-up done.
    EXPECT_EQ(window->Label_tm->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(window->State().NameList.size(), 3u);
    EXPECT_EQ(hotkeys->held.size(), 3u);
    EXPECT_TRUE(window->Roll().Timer2.Running());
}

// The file is made read-only only after the start, so start-up still finds a writable one. The
// test relies on file permissions being enforced, which Linux does not do for root.
TEST_F(MainWindowTest, ReadOnlySetIniKeepsTheProgramOpen) {
    WriteIni(kThreeNames);
    StartShown();
    ::chmod(IniPath().c_str(), 0444);
    const std::string before = ReadIni();
    window->close();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), "Unable to write to " + IniPath().string());
    // Settings are written before anything is released, so a failed write must leave a fully
    // working window: still visible, with its three hotkeys and its three names.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(hotkeys->held.size(), 3u);
    EXPECT_EQ(window->State().NameList.size(), 3u);
    EXPECT_EQ(ReadIni(), before);
    // Every further attempt repeats the report.
    window->N4Click();
    // One report came from `close()` and one from `N4Click()`, so both ways of leaving end in the
    // same failed write.
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, ClickCallsANameAndDragDoesNot) {
    WriteIni(kThreeNames);
    StartShown();
    QTest::mouseClick(window->Label_tm, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(Name(), "张三");
    // A press that moves drags the window and calls nobody.
    QTest::mousePress(window->Label_tm, Qt::LeftButton, {}, QPoint(50, 50));
    // The event is built by hand to look like a move during a drag: no button caused it, but the
    // left button is held. It goes 10 pixels right and 5 down from the press at 50, 50.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 55), window->Label_tm->mapToGlobal(QPointF(60, 55)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->Label_tm, &move);
    QTest::mouseRelease(window->Label_tm, Qt::LeftButton, {}, QPoint(60, 55));
    EXPECT_EQ(Name(), "张三");
    // The click after the drag must give the second name. Getting the third would mean that the
    // drag had used up a turn without showing it.
    QTest::mouseClick(window->Label_tm, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(Name(), "李四");
}

TEST_F(MainWindowTest, NamesAreShownAsPlainText) {
    WriteIni("[set]\ndatanameone=0\nshunxu=1\n[data]\n0=|<b>x</b>|<img src=a.png>\n");
    StartShown();
    window->N11Click();
    // The format has to be checked as well as the text, because `text()` returns the same string
    // with its tags even when a label draws it as rich text. Under Qt's automatic format,
    // `<b>x</b>` would be drawn as a bold x.
    EXPECT_EQ(window->Label_tm->textFormat(), Qt::PlainText);
    EXPECT_EQ(Name(), "<b>x</b>");
}

// Starting the countdown empties the name label, and calling a name hides the countdown again, so
// the two displays replace each other.
TEST_F(MainWindowTest, CountdownFromTheMenuAndACallCancellingIt) {
    WriteIni(kThreeNames);
    StartShown();
    window->N9->trigger();
    EXPECT_TRUE(window->Label_sdtime->isVisible());
    EXPECT_EQ(window->Label_sdtime->text(), "60");
    EXPECT_EQ(window->Label_sdtime->font().pointSize(), 40);
    EXPECT_EQ(Name(), "");
    clock->AdvanceBy(1000);
    EXPECT_EQ(window->Label_sdtime->text(), "59");
    window->N11->trigger();
    EXPECT_FALSE(window->Label_sdtime->isVisible());
    EXPECT_EQ(Name(), "张三");
    EXPECT_EQ(window->State().CountdownLeft, 0);
    // Twice the full 60 seconds pass here. A countdown that was merely hidden and still running
    // would reach its end in that time and play the sound.
    clock->AdvanceBy(120000);
    EXPECT_EQ(endSounds, 0);
}

TEST_F(MainWindowTest, CountdownEndsWithReadyAndTheSound) {
    WriteIni(kThreeNames);
    StartShown();
    window->N9Click();
    // Exactly 60 seconds, so the end must come with the sixtieth tick and not one tick later. The
    // sound is counted to show that it plays once.
    clock->AdvanceBy(60000);
    EXPECT_FALSE(window->Label_sdtime->isVisible());
    EXPECT_EQ(Name(), "ready");
    EXPECT_EQ(endSounds, 1);
}

// Two separate states are followed here: hidden to the tray, and the application minimized. Each
// step changes one of them and checks that the other stayed. Without a tray the same menu entry
// minimizes instead, so the test has to be skipped there.
TEST_F(MainWindowTest, HideToTrayAndMinimizedAreIndependent) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no tray host on this display";
    WriteIni(kThreeNames);
    StartShown();
    window->N1->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->HiddenToTray());
    EXPECT_FALSE(window->AppMinimized());
    // The show/hide hotkey then minimizes the application; the window stays hidden.
    hotkeys->Press(114, 0);
    EXPECT_TRUE(window->AppMinimized());
    EXPECT_FALSE(window->isVisible());
    // A call restores the application but leaves the window in the tray.
    window->N11Click();
    EXPECT_FALSE(window->AppMinimized());
    EXPECT_FALSE(window->isVisible());
    // Only the tray brings it back.
    window->MenuItem1->trigger();
    Settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->Manager().StatesHeld());
}

// Whether `image` shows the program's icon: the green figure's head on the dark red square,
// transparent outside the rounded corners.
void ExpectTheIcon(const QImage& image) {
    // A fatal assertion leaves only this helper, so the calling test goes on to its next icon.
    ASSERT_FALSE(image.isNull());
    // Positions are fractions of the image, so the same three points serve every size. At 16 by 16
    // the head is looked up at 8, 5, since 0.34 * 16 = 5.44 is cut to 5. The two colour checks
    // compare `rgb()`, which leaves out transparency; only the corner check looks at alpha.
    auto at = [&](double x, double y) { return image.pixelColor(int(x * image.width()), int(y * image.height())); };
    EXPECT_EQ(at(0.5, 0.34).rgb(), QColor(0, 255, 0).rgb()) << image.width();
    EXPECT_EQ(at(0.15, 0.5).rgb(), QColor(0x7f, 0, 0).rgb()) << image.width();
    EXPECT_EQ(at(0, 0).alpha(), 0) << image.width();
}

TEST_F(MainWindowTest, WindowAndTrayShowTheIconAtEverySize) {
    WriteIni(kThreeNames);
    StartShown();
    // What the window manager draws from: _NET_WM_ICON, width, height and ARGB pixels per size.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The property is read back over the window's own X connection, so the test sees what other X
    // clients get and not what Qt keeps for itself. In the calls below, 12 is the length of the
    // property's name, and the read limit of 1 << 20 counts 32-bit units. The seven sizes need
    // 25138 of them: 25124 pixels and 14 header words.
    xcb_connection_t* c = x11->connection();
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_ICON"), nullptr);
    ASSERT_NE(atom, nullptr);
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window->winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20),
        nullptr);
    free(atom);
    ASSERT_NE(reply, nullptr);
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    // The length comes in bytes, and each entry is 32 bits wide.
    const size_t words = xcb_get_property_value_length(reply) / 4;
    std::vector<int> sizes;
    // Every icon is two header words followed by its pixels, so a 16 by 16 icon moves `i` on by
    // 258. The loop condition guards the reading of the header, and the assertion guards the
    // pixels before an image is laid over them.
    for (size_t i = 0; i + 2 <= words;) {
        const uint32_t w = data[i], h = data[i + 1];
        ASSERT_LE(i + 2 + size_t(w) * h, words);
        // This image only refers to the memory of the reply, which must therefore not be freed
        // before the loop is done.
        QImage image(reinterpret_cast<const uchar*>(data + i + 2), int(w), int(h), QImage::Format_ARGB32);
        ExpectTheIcon(image.copy());
        sizes.push_back(int(w));
        i += 2 + size_t(w) * h;
    }
    free(reply);
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128}));
    // The tray's, at the odd sizes trays ask for, square or not.
    for (QSize size : {QSize(22, 22), QSize(24, 24), QSize(30, 26)}) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        window->TrayIcon1->icon().paint(&painter, image.rect());
        painter.end();
        // An icon painted into a rectangle that is not square sits centred in it. For 30 by 26 the
        // side is 26, and the square compared starts at 2, 0.
        const int side = std::min(size.width(), size.height());
        ExpectTheIcon(image.copy((size.width() - side) / 2, (size.height() - side) / 2, side, side));
    }
}

// The display time's minimize and a hide to the tray from the already open menu can come
// within a few milliseconds of each other; the window manager is then still busy with the
// first. The tray must still bring the window back, on screen and at its place.
TEST_F(MainWindowTest, HideToTrayRightAfterOurMinimizeComesBackFromTheTray) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no tray host on this display";
    WriteIni(std::string("[set]\nformleft=140\nformtop=160\n") + (kThreeNames + 6));
    StartShown();
    const QRect outer = test::X11FrameRect(window.get());
    // The rounds share one window, so each starts from the state the last one restored. With a gap
    // of 0 the hide follows at once, without the event loop running in between.
    for (int gapMs : {0, 1, 3, 8, 20, 60}) {
        SCOPED_TRACE(testing::Message() << "hidden " << gapMs << " ms after the minimize");
        hotkeys->Press(114, 0);
        if (gapMs) QTest::qWait(gapMs);
        window->N1->trigger();
        Settle(600);
        EXPECT_FALSE(window->isVisible());
        window->MenuItem1->trigger();
        Settle(600);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
        EXPECT_FALSE(window->AppMinimized());
        // The frame on the screen and the window's own record must both match the place measured
        // at the start. If they drifted apart, the shutdown could store a place where the window
        // is not.
        EXPECT_EQ(test::X11FrameRect(window.get()), outer);
        EXPECT_EQ(window->OuterGeometry(), outer);
    }
}

TEST_F(MainWindowTest, WithoutATrayMinimizeMinimizesTheApplication) {
    // The variable marks a session that was set up without a tray. The assertion after it makes a
    // wrongly prepared session fail instead of letting the test pass for the wrong reason.
    if (!qEnvironmentVariableIsSet("MIVO_SESSION_NO_TRAY"))
        GTEST_SKIP() << "needs a desktop without a tray; ctest runs it in one of its own";
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    WriteIni(kThreeNames);
    StartShown();
    // Hidden to a tray that is not there, the window could never come back.
    window->N1->trigger();
    Settle();
    EXPECT_FALSE(window->HiddenToTray());
    EXPECT_TRUE(window->AppMinimized());
    EXPECT_TRUE(window->isMinimized());
    // The same hotkey must now restore the window, since there is no tray icon to do it.
    hotkeys->Press(114, 0);
    Settle();
    EXPECT_FALSE(window->AppMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, ShowHideHotkeyMinimizesAndRestoresInPlace) {
    WriteIni(std::string("[set]\nformleft=100\nformtop=120\n") + (kThreeNames + 6));
    StartShown();
    // The place is measured rather than taken from the settings, so the comparison at the end is
    // between two readings of the same kind.
    const QRect outer = test::X11FrameRect(window.get());
    hotkeys->Press(114, 0);
    Settle();
    EXPECT_TRUE(window->AppMinimized());
    EXPECT_TRUE(window->isMinimized());
    hotkeys->Press(114, 0);
    Settle();
    EXPECT_FALSE(window->AppMinimized());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(test::X11FrameRect(window.get()), outer);
}

TEST_F(MainWindowTest, BorderSwitchKeepsTheOuterPlaceAndSize) {
    WriteIni(std::string("[set]\nformleft=200\nformtop=150\nformwidth=500\nformheight=180\n") +
             (kThreeNames + 6));
    StartShown();
    // Here the expected rectangle comes from the stored settings and includes the frame. When the
    // border goes or returns, the area inside has to grow or shrink by the room the frame takes,
    // while this rectangle stays the same.
    const QRect outer(200, 150, 500, 180);
    EXPECT_EQ(test::X11FrameRect(window.get()), outer);
    // The see-through look on and off first, as a teacher trying the menu would.
    window->N7->trigger();
    Settle();
    window->N7->trigger();
    Settle();
    EXPECT_EQ(test::X11FrameRect(window.get()), outer);
    window->N5->trigger();
    Settle();
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(test::X11FrameRect(window.get()), outer);
    EXPECT_TRUE(window->Manager().StatesHeld());
    window->N5->trigger();
    Settle();
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(test::X11FrameRect(window.get()), outer);
    EXPECT_TRUE(window->Manager().StatesHeld());
}

TEST_F(MainWindowTest, SeeThroughLeavesOnlyTheText) {
    WriteIni(kThreeNames);
    StartShown();
    window->N7->trigger();
    // Asks the X server anew at each use. An empty result means that the window has no shape of
    // its own, which is different from a shape with nothing in it. The shape arrives some time
    // after the action, so the checks wait for it for up to 3 seconds.
    auto shape = [&] { return test::X11BoundingShape(window.get()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shape() && !shape()->isEmpty(); }, 3000)) << "the window is not shaped";
    // Only the letters remain: far less than the window, and not its corners.
    const QRegion before = *shape();
    // The box around the letters must cover less than half of the window's area, and the point at
    // 1, 1 must be cut away.
    EXPECT_LT(before.boundingRect().width() * before.boundingRect().height(), window->width() * window->height() / 2);
    EXPECT_FALSE(before.contains(QPoint(1, 1)));
    window->N11Click();
    // Rebuilt for the new text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shape() && *shape() != before; }, 3000));
    // A font colour equal to the window colour vanishes too.
    window->State().LabelFontColor = "clMaroon";
    window->ApplyNameFontColor();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shape() && !shape()->boundingRect().intersects(QRect(QPoint(), window->size())); }, 3000));
    window->N7->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shape(); }, 3000)) << "still shaped without the look";
}

// Virtual time is never advanced here, so the timer cannot have stopped by reaching the end of the
// list. Only the Escape key can account for it.
TEST_F(MainWindowTest, EscStopsAutomaticCalling) {
    WriteIni(std::string("[set]\nshunxuall=1\n") + (kThreeNames + 6));
    StartShown();
    window->N11Click();
    EXPECT_TRUE(window->Roll().Timer5.Running());
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->Roll().Timer5.Running());
}

TEST_F(MainWindowTest, HotkeysThatShareACombinationRunBothActions) {
    // 115 is also the default key for calling a name, so one press now matches two actions.
    WriteIni(std::string("[set]\nHotKey_Key3=115\n") + (kThreeNames + 6));
    StartShown();
    hotkeys->Press(115, 0);
    // The call ran first, then the countdown emptied the label and started.
    EXPECT_EQ(Name(), "");
    EXPECT_TRUE(window->Label_sdtime->isVisible());
    // The position has moved from 0 to 1, which proves that the call took place although its name
    // is no longer shown. In the opposite order the call would have cancelled the countdown.
    EXPECT_EQ(window->State().CallPos, 1);
}

TEST_F(MainWindowTest, AClearedHotkeyIsNoneAtStartUp) {
    // The desktop refuses a combination without a key, as it refuses a taken one.
    takenHotkeys = {{0, 0}};
    WriteIni(std::string("[set]\nHotKey_Key=0\nHotKey_Shift=0\n") + (kThreeNames + 6));
    StartShown();
    EXPECT_TRUE(messages.empty());
    // The list of calls shows that no registration was even tried for the cleared key. An empty
    // message list alone could also come from a refusal that was swallowed.
    for (const auto& call : hotkeys->calls) EXPECT_NE(call.key, 0) << call.what;
    EXPECT_EQ(hotkeys->held.size(), 2u);  // F3 and F6
}

TEST_F(MainWindowTest, TakenHotkeyIsReportedAndTheOthersRegister) {
    takenHotkeys = {{115, 0}};
    WriteIni(kThreeNames);
    StartShown();
    ASSERT_EQ(messages.size(), 1u);
    // A taken key is an ordinary notice and not an error, and it costs only its own hotkey: two of
    // the three are still held.
    EXPECT_EQ(messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages[0].caption, "Vokel");
    EXPECT_EQ(messages[0].text, "随机点名全局热键被占用");
    EXPECT_EQ(hotkeys->held.size(), 2u);
}

TEST_F(MainWindowTest, NoSpeechServiceSwitchesSpeakingOff) {
    speechAvailable = false;
    WriteIni(std::string("[set]\ncantts=1\n") + (kThreeNames + 6));
    Start();  // the message comes before the window is shown
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "提示");
    EXPECT_TRUE(messages[0].text.startsWith("您勾选了“启用语音点名”"));
    // The file already holds the change while the program is still running, so the setting does
    // not depend on a later shutdown.
    EXPECT_NE(ReadIni().find("cantts=0"), std::string::npos);
    EXPECT_FALSE(window->State().SpeechEnabled);
    // Calling works without the window being on the screen, and nothing may reach the speech
    // service now that speaking is off.
    window->N11Click();
    EXPECT_TRUE(speech->spoken.empty());
}

TEST_F(MainWindowTest, CalledNamesAreSpokenInTheChosenVoice) {
    // The voice name is stored in an unusual mix of upper and lower case, and must still lead to
    // the voice `cmn`.
    WriteIni(std::string("[set]\ncantts=1\nttsname=chinese (MANDARIN)\n") + (kThreeNames + 6));
    StartShown();
    EXPECT_TRUE(window->State().SpeechReady);
    window->N11Click();
    ASSERT_EQ(speech->spoken.size(), 1u);
    EXPECT_EQ(speech->spoken[0], std::make_pair(std::string("cmn"), std::string("张三")));
}

TEST_F(MainWindowTest, ASpeakErrorInATimerTickIsReportedAndCallingGoesOn) {
    // With real timers the failure arises inside Qt's event loop, not in a call made directly by
    // the test. That is the path where an error must be reported without stopping the ticks that
    // follow.
    realTime = true;
    WriteIni(std::string("[set]\ncantts=1\nttsname=English\nshunxuall=1\nshunxuallInterval=50\n") +
             (kThreeNames + 6));
    StartShown();
    ASSERT_TRUE(window->State().SpeechReady);
    speech->speakFails = true;
    window->N11Click();  // the first call, by hand
    // At 50 ms a tick, the second and third names are due after about 50 and 100 ms. The rest of
    // the 300 ms is slack for a slow machine.
    QTest::qWait(300);   // the automatic calls that follow come from the timer
    EXPECT_EQ(Name(), "王五");
    EXPECT_FALSE(window->Roll().Timer5.Running());  // the pass ended as usual
    // One report for each of the three names: the one called by hand and the two called by the
    // timer.
    ASSERT_EQ(messages.size(), 3u);
    for (const Message& m : messages) {
        EXPECT_EQ(m.kind, MessageKind::Error);
        EXPECT_EQ(m.text, "未能朗读点到的名字。\nthe speech service went away");
    }
}

TEST_F(MainWindowTest, AboutBoxShowsTheTwoTexts) {
    StartShown();
    window->N8->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "关于");
    // Only the beginning is compared, so the text after the blank line can change without touching
    // this test.
    EXPECT_TRUE(messages[0].text.startsWith("mivo 点名器 V1.9\n\n"));
}

TEST_F(MainWindowTest, SavingInTheEditorChangesTheNextCall) {
    // `kThreeNames` ends inside `[data]`, so the appended `1=` line becomes the second class
    // there, before `[dataname]` opens a new section.
    WriteIni(std::string("[set]\ndatanamegs=2\n") + (kThreeNames + 6) + "1=|赵六|钱七\n[dataname]\n0=一班\n1=二班\n");
    StartShown();
    window->N11Click();
    EXPECT_EQ(Name(), "张三");
    // The handler is set up before the menu entry is triggered, because the trigger returns only
    // after the dialog has closed. The blank line in the new text must not become a name.
    WhenDialogOpens([](QDialog* d) {
        auto* memo = d->findChild<QPlainTextEdit*>("Memo1");
        ASSERT_NE(memo, nullptr);
        memo->setPlainText("孙八\n\n周九");
        d->findChild<QPushButton*>("Button1")->click();
    });
    window->N3->trigger();
    EXPECT_EQ(window->State().NameList, (std::vector<std::string>{"孙八", "周九"}));
    window->N11Click();
    EXPECT_EQ(Name(), "孙八");  // a new pass of the saved list
    EXPECT_NE(ReadIni().find("0=|孙八|周九"), std::string::npos) << ReadIni();
}

// Two things can be under way when a dialog opens. A countdown ends as if finished but without its
// sound, and a flash stops on whatever it was showing.
TEST_F(MainWindowTest, OpeningADialogEndsACountdownSilentlyAndAFlashWithoutAName) {
    WriteIni(std::string("[set]\ncanrun=1\ncanautomin=1\nmintime=2\n") + (kThreeNames + 6));
    StartShown();
    window->N9Click();
    clock->AdvanceBy(3000);
    WhenDialogOpens([](QDialog* d) { d->reject(); });
    window->N6->trigger();
    EXPECT_EQ(Name(), "ready");
    EXPECT_FALSE(window->Label_sdtime->isVisible());
    // 57 seconds of the countdown were left, so 100 seconds would be more than enough for a
    // surviving one to sound.
    clock->AdvanceBy(100000);
    EXPECT_EQ(endSounds, 0);
    // With the display-time minimize on, the window minimizes 2 s after the dialog closed.
    EXPECT_TRUE(window->AppMinimized());

    window->N11Click();  // restores, and starts a flash
    clock->AdvanceBy(400);
    const QString flashed = Name();
    WhenDialogOpens([](QDialog* d) { d->reject(); });
    window->N3->trigger();
    // The time for the flash to settle on a name passes with nothing happening: the label keeps
    // the text noted at 400 ms, and the position stays at 0, so the pass has not lost a turn.
    clock->AdvanceBy(5000);
    EXPECT_EQ(window->State().CallPos, 0);  // no name was called
    EXPECT_EQ(Name(), flashed);
}

}  // namespace
}  // namespace mivo
