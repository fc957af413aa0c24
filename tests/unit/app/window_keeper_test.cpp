// SPDX-License-Identifier: GPL-3.0-or-later
// The window keeper between a window and a manager that answer at the test's word: the place
// and size from set.ini with the frame the manager gives, which configures are the program's
// own requests coming back and which the user's, the show, iconify and withdraw, and the
// waits for the manager's answers in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/window_keeper.h"
#include "rollcall/scheduler.h"
#include "support/fake_window_state.h"
#include "fake_kept_window.h"

// Rectangles printed as people read them (found by their namespace, Qt's global one).
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace mivo {
namespace {

const QMargins kFrame(1, 20, 1, 5);

// set.ini's place and size keys, as start-up reads them.
WindowSettings Place(int32_t left, int32_t top, int32_t width = 473, int32_t height = 149, bool borderNone = false) {
    WindowSettings w;
    w.left = left;
    w.top = top;
    w.width = width;
    w.height = height;
    w.borderNone = borderNone;
    return w;
}

// The four stored numbers: left, top, width, height. Not a QRect, whose right edge would
// overflow for the largest stored sizes.
using Numbers = std::array<int32_t, 4>;
Numbers StoredRect(const WindowSettings& w) { return {w.left, w.top, w.width, w.height}; }

class KeeperTest : public testing::Test {
protected:
    void SetUp() override {
        wm.Watch(nullptr, keeper.Events());
        window.moved = [this] { keeper.NoteGeometry(); };
        window.stateChanged = [this] { keeper.StateChanged(); };
    }

    // As start-up does it: the border, the place and size read, the first show.
    void Start(const WindowSettings& stored = WindowSettings()) {
        keeper.SetBorderless(stored.borderNone);
        keeper.PlaceAtStart(stored);
        keeper.ShowAtStart();
    }
    // Started; the manager has framed and mapped the window.
    void StartMapped(const WindowSettings& stored, QMargins frame) {
        Start(stored);
        wm.Frame(frame);
        wm.Map();
        window.RunLater();
    }
    // What the shutdown writes.
    Numbers Stored() const {
        WindowSettings w;
        keeper.StorePlace(w);
        return StoredRect(w);
    }
    // The border switched from the menu: the outer place and size stay.
    void SwitchBorder() {
        const QRect outer = keeper.OuterGeometry();
        keeper.SetBorderless(!window.frameless);
        keeper.SetOuterGeometry(outer);
    }

    test::FakeKeptWindow window;
    test::FakeWindowState wm;
    VirtualScheduler clock;
    WindowKeeper keeper{window, wm, clock};
};

// ---- place and size ----

TEST_F(KeeperTest, TheClientIsSizedOnlyFromTheFrameTheManagerGives) {
    Start();
    // Not answered yet: no frame is taken from anywhere else, the client is the outer size,
    // also that of the toolkit's native window, which was made before the place was known.
    EXPECT_EQ(window.geometry, QRect(0, 0, 473, 149));
    EXPECT_EQ(window.native, QRect(0, 0, 473, 149));
    wm.Frame(QMargins(4, 24, 4, 4));
    EXPECT_EQ(window.geometry, QRect(4, 24, 465, 121));
    wm.Map();
    window.RunLater();
    EXPECT_EQ(window.geometry, QRect(4, 24, 465, 121));
    EXPECT_EQ(window.native, QRect(4, 24, 465, 121));
    EXPECT_EQ(keeper.OuterGeometry(), QRect(0, 0, 473, 149));
    EXPECT_EQ(Stored(), (Numbers{0, 0, 473, 149}));
}

struct StartCase {
    const char* name;
    WindowSettings stored;
    QRect screens;
    QRect outer;  // what the window gets
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StoredPlaceTest : public KeeperTest, public testing::WithParamInterface<StartCase> {};

// The size is cut to what the screens show from the stored place, the place to what an X
// window can have, and a width or height of 0 or less is the smallest window's; whatever the
// window got, the numbers read go back unchanged.
TEST_P(StoredPlaceTest, IsCutToTheScreensAndWrittenBackUnchanged) {
    const StartCase& c = GetParam();
    window.screens.clear();
    if (!c.screens.isEmpty()) window.screens.push_back({c.screens, 1});
    StartMapped(c.stored, QMargins());
    EXPECT_EQ(keeper.OuterGeometry(), c.outer);
    EXPECT_EQ(window.geometry, c.outer);
    EXPECT_EQ(Stored(), StoredRect(c.stored));
}

const QRect kScreen(0, 0, 1280, 800);

INSTANTIATE_TEST_SUITE_P(
    Sizes, StoredPlaceTest,
    testing::Values(
        StartCase{"AsStored", Place(200, 150, 473, 149), kScreen, QRect(200, 150, 473, 149)},
        StartCase{"Largest", Place(50, 40, 2147483647, 2147483647), kScreen, QRect(50, 40, 1230, 760)},
        StartCase{"XLimit", Place(50, 40, 32767, 32767), kScreen, QRect(50, 40, 1230, 760)},
        StartCase{"WiderThanTheScreen", Place(50, 40, 5000, 300), kScreen, QRect(50, 40, 1230, 300)},
        // Seen from a place off the screens, the room is the screens' whole width; out of
        // reach there, the window comes back until its title bar's buttons show.
        StartCase{"WiderAndOffTheScreens", Place(5000, 40, 5000, 300), kScreen, QRect(1120, 40, 1280, 300)},
        // No screen known: nothing to bring it back to.
        StartCase{"PlacePastWhatXHas", Place(100000, 40, 300, 100), QRect(), QRect(32767, 40, 300, 100)},
        // Two screens side by side: the room runs across both.
        StartCase{"AcrossTwoScreens", Place(1000, 40, 5000, 300), QRect(0, 0, 3200, 1080),
                  QRect(1000, 40, 2200, 300)},
        StartCase{"Zero", Place(50, 40, 0, 0), kScreen, QRect(50, 40, 160, 40)},
        StartCase{"Negative", Place(50, 40, -5, -2147483647 - 1), kScreen, QRect(50, 40, 160, 40)},
        // No screen known: the room is what an X window can have.
        StartCase{"NoScreens", Place(0, 0, 40000, 100), QRect(), QRect(0, 0, 32767, 100)}),
    [](const testing::TestParamInfo<StartCase>& i) { return i.param.name; });

struct SmallestCase {
    const char* name;
    WindowSettings stored;
    QMargins frame;  // what the manager gives
    QRect client;    // the client area asked of it
    QRect outer;
};

void PrintTo(const SmallestCase& c, std::ostream* os) { *os << c.name; }

class SmallestWindowTest : public KeeperTest, public testing::WithParamInterface<SmallestCase> {};

// The smallest window at the stored place, its client area inside the frame the manager gives.
TEST_P(SmallestWindowTest, AtTheStoredPlaceInsideTheManagersFrame) {
    const SmallestCase& c = GetParam();
    StartMapped(c.stored, c.frame);
    EXPECT_EQ(window.geometry, c.client);
    EXPECT_EQ(keeper.OuterGeometry(), c.outer);
    EXPECT_EQ(Stored(), StoredRect(c.stored));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallestWindowTest,
    testing::Values(
        SmallestCase{"Zero", Place(50, 50, 0, 0), QMargins(1, 20, 1, 5), QRect(51, 70, 158, 15),
                     QRect(50, 50, 160, 40)},
        SmallestCase{"Negative", Place(50, 50, -5, -2147483647 - 1), QMargins(5, 24, 5, 5), QRect(55, 74, 150, 11),
                     QRect(50, 50, 160, 40)},
        SmallestCase{"WidthOnly", Place(70, 60, 0, 200), QMargins(1, 20, 1, 5), QRect(71, 80, 158, 175),
                     QRect(70, 60, 160, 200)},
        SmallestCase{"HeightOnly", Place(70, 60, 300, -1), QMargins(1, 20, 1, 5), QRect(71, 80, 298, 15),
                     QRect(70, 60, 300, 40)},
        // A frame higher than the smallest window leaves the smallest client area.
        SmallestCase{"FrameHigherThanTheWindow", Place(50, 50, 0, 0), QMargins(0, 41, 0, 0),
                     QRect(50, 91, 160, 1), QRect(50, 50, 160, 42)},
        SmallestCase{"WithoutTheBorder", Place(50, 50, 0, 0, true), QMargins(), QRect(50, 50, 160, 40),
                     QRect(50, 50, 160, 40)}),
    [](const testing::TestParamInfo<SmallestCase>& i) { return i.param.name; });

// A manager that gives no client area lower than its own smallest (KWin's 41 px under a frame
// as high) answers the 1 px asked with its own height: neither asked again at every frame
// nor taken for the user's doing.
TEST_F(KeeperTest, TheManagersSmallestClientAreaIsNotAskedAgainNorStored) {
    StartMapped(Place(50, 50, 0, 0), QMargins(0, 41, 0, 0));
    ASSERT_EQ(window.geometry, QRect(50, 91, 160, 1));
    window.Configure(QRect(50, 91, 160, 41));
    window.RunLater();
    const int asked = window.geometryAsked;
    wm.Frame(QMargins(0, 41, 0, 0));
    wm.Map();
    window.RunLater();
    EXPECT_EQ(window.geometryAsked, asked);
    EXPECT_EQ(window.geometry, QRect(50, 91, 160, 41));
    EXPECT_EQ(Stored(), (Numbers{50, 50, 0, 0}));
}

// KWin drops the frame of a shaped window (the see-through look): the place stays.
TEST_F(KeeperTest, AFrameTheManagerChangesKeepsTheOuterPlaceAndSize) {
    StartMapped(Place(200, 150, 500, 180), kFrame);
    EXPECT_EQ(window.geometry, QRect(201, 170, 498, 155));
    wm.Frame(QMargins());
    EXPECT_EQ(window.geometry, QRect(200, 150, 500, 180));
    wm.Frame(kFrame);
    EXPECT_EQ(window.geometry, QRect(201, 170, 498, 155));
    EXPECT_EQ(keeper.OuterGeometry(), QRect(200, 150, 500, 180));
}

// ---- scales ----

struct ScaleCase {
    const char* name;
    double ratio;
    QMargins frame;  // the manager's, in the server's pixels
    QRect outer;     // what a stored 100, 100, 473 x 149 becomes there
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ScaledStartTest : public KeeperTest, public testing::WithParamInterface<ScaleCase> {};

// set.ini's numbers are logical pixels: scaled once into the server's, the frame the manager
// gives taken off in the server's pixels, and the numbers written back unchanged.
TEST_P(ScaledStartTest, TheStoredPlaceIsScaledAndTheFrameIsTheServers) {
    const ScaleCase& c = GetParam();
    window.screens = {{QRect(0, 0, 2560, 1600), c.ratio}};
    StartMapped(Place(100, 100), c.frame);
    EXPECT_EQ(keeper.OuterGeometry(), c.outer);
    EXPECT_EQ(window.geometry, c.outer.marginsRemoved(c.frame));
    EXPECT_EQ(Stored(), (Numbers{100, 100, 473, 149}));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ScaledStartTest,
    testing::Values(ScaleCase{"Unscaled", 1, kFrame, QRect(100, 100, 473, 149)},
                    // Xft.dpi 100
                    ScaleCase{"By1_04", 100.0 / 96, kFrame, QRect(104, 104, 493, 155)},
                    ScaleCase{"By1_25", 1.25, kFrame, QRect(125, 125, 591, 186)},
                    ScaleCase{"By1_5", 1.5, QMargins(4, 30, 4, 4), QRect(150, 150, 710, 224)},
                    ScaleCase{"By2", 2, kFrame, QRect(200, 200, 946, 298)},
                    ScaleCase{"By2WithoutAFrame", 2, QMargins(), QRect(200, 200, 946, 298)}),
    [](const testing::TestParamInfo<ScaleCase>& i) { return i.param.name; });

// A laptop at 200 % with a projector at 100 % to its right, as the toolkit has them: each
// screen's logical rectangle starts where its device one does.
const std::vector<ScreenArea> kLaptopAndProjector = {{QRect(0, 0, 2560, 1600), 2}, {QRect(2560, 0, 1024, 768), 1}};

// The stored place counts in the scale of the screen it lies on: on the projector the
// window has its logical size in the projector's pixels.
TEST_F(KeeperTest, OnScreensOfTwoScalesThePlaceCountsInTheScaleOfItsScreen) {
    window.screens = kLaptopAndProjector;
    StartMapped(Place(2600, 100), kFrame);
    EXPECT_EQ(keeper.OuterGeometry(), QRect(2600, 100, 473, 149));
    EXPECT_EQ(Stored(), (Numbers{2600, 100, 473, 149}));
}

struct RoundTripCase {
    const char* name;
    double ratio;
    QRect movedTo;     // the client area the user drags the window to
    QRect firstStart;  // the outer rectangle the next start gives
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public KeeperTest, public testing::WithParamInterface<RoundTripCase> {};

// A window the user moved is stored in logical pixels; the next start shows it where it was,
// to the nearest place the numbers can hold (an odd pixel at 200 % cannot be halved), and
// every start after that at the same place.
TEST_P(RoundTripTest, AMovedWindowComesBackAndStays) {
    const RoundTripCase& c = GetParam();
    auto run = [&](const WindowSettings& stored, const QRect* move) {
        test::FakeKeptWindow w;
        w.screens = {{QRect(0, 0, 2560, 1600), c.ratio}};
        test::FakeWindowState m;
        VirtualScheduler t;
        WindowKeeper k(w, m, t);
        m.Watch(nullptr, k.Events());
        w.moved = [&] { k.NoteGeometry(); };
        k.SetBorderless(false);
        k.PlaceAtStart(stored);
        k.ShowAtStart();
        m.Frame(kFrame);
        m.Map();
        w.RunLater();
        if (move) {
            w.Configure(*move);
            w.RunLater();
        }
        WindowSettings out;
        k.StorePlace(out);
        return std::make_pair(k.OuterGeometry(), out);
    };
    const auto [moved, stored] = run(Place(100, 100), &c.movedTo);
    EXPECT_EQ(moved, c.movedTo.marginsAdded(kFrame));
    const auto [first, storedAgain] = run(stored, nullptr);
    EXPECT_EQ(first, c.firstStart);
    EXPECT_EQ(StoredRect(storedAgain), StoredRect(stored));
    const auto [second, unused] = run(storedAgain, nullptr);
    EXPECT_EQ(second, first);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RoundTripTest,
    testing::Values(RoundTripCase{"Unscaled", 1, QRect(301, 420, 471, 124), QRect(300, 400, 473, 149)},
                    RoundTripCase{"By2", 2, QRect(601, 820, 944, 273), QRect(600, 800, 946, 298)},
                    // 201 device pixels are 100.5 logical ones: stored as 101, back at 202.
                    RoundTripCase{"By2AtAnOddPixel", 2, QRect(202, 420, 944, 273), QRect(202, 400, 946, 298)},
                    RoundTripCase{"By1_5", 1.5, QRect(451, 320, 708, 199), QRect(450, 300, 710, 224)},
                    RoundTripCase{"By1_25", 1.25, QRect(251, 270, 589, 161), QRect(250, 250, 591, 186)}),
    [](const testing::TestParamInfo<RoundTripCase>& i) { return i.param.name; });

// Dragged from the 200 % laptop onto the 100 % projector and back, the window keeps its
// logical size, and is stored in the scale of the screen it is on.
TEST_F(KeeperTest, TakenToAScreenOfAnotherScaleItKeepsItsLogicalSize) {
    window.screens = kLaptopAndProjector;
    StartMapped(Place(100, 100), kFrame);
    ASSERT_EQ(keeper.OuterGeometry(), QRect(200, 200, 946, 298));
    window.Configure(QRect(2701, 70, 944, 273));  // the user's drag
    window.RunLater();
    EXPECT_EQ(window.geometry, QRect(2701, 70, 471, 124));
    EXPECT_EQ(Stored(), (Numbers{2700, 50, 473, 149}));
    window.Configure(QRect(401, 420, 471, 124));
    window.RunLater();
    EXPECT_EQ(window.geometry, QRect(401, 420, 944, 273));
    EXPECT_EQ(Stored(), (Numbers{200, 200, 473, 149}));
}

// ---- a window that can be reached ----

struct ReachCase {
    const char* name;
    std::vector<ScreenArea> screens;
    WindowSettings stored;
    QRect outer;  // where the window goes
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class ReachAtStartTest : public KeeperTest, public testing::WithParamInterface<ReachCase> {};

// A stored place that would leave less than the title bar's buttons on the screens (without a
// border, less than most of the name) is left for the nearest screen, as little as needed; a
// place that shows that much is kept, partly off the edge as the user left it. set.ini keeps
// the place read either way.
TEST_P(ReachAtStartTest, OutOfReachTheWindowGoesToTheNearestScreen) {
    const ReachCase& c = GetParam();
    window.screens = c.screens;
    StartMapped(c.stored, c.stored.borderNone ? QMargins() : kFrame);
    EXPECT_EQ(keeper.OuterGeometry(), c.outer);
    EXPECT_EQ(Stored(), StoredRect(c.stored));
}

const std::vector<ScreenArea> kWide = {{QRect(0, 0, 1920, 1080), 1}};
const std::vector<ScreenArea> kProjector = {{QRect(0, 0, 1024, 768), 1}};
const std::vector<ScreenArea> kTwoScreens = {{QRect(0, 0, 1280, 800), 1}, {QRect(1280, 0, 1024, 768), 1}};

INSTANTIATE_TEST_SUITE_P(
    Places, ReachAtStartTest,
    testing::Values(
        ReachCase{"PartlyOffTheRightEdgeKept", kWide, Place(1750, 100), QRect(1750, 100, 473, 149)},
        ReachCase{"PastTheRightEdge", kWide, Place(2128, 100), QRect(1760, 100, 473, 149)},
        ReachCase{"JustTooFarRight", kWide, Place(1761, 100), QRect(1760, 100, 473, 149)},
        ReachCase{"TitleBarBelowTheScreen", kWide, Place(100, 1070), QRect(100, 1060, 473, 149)},
        ReachCase{"FarBelowAndRight", kWide, Place(5000, 3000), QRect(1760, 1060, 473, 149)},
        // The projector, without a border: three quarters of the window on the screen.
        ReachCase{"BorderlessOffTheProjector", kProjector, Place(1500, 900, 473, 149, true),
                  QRect(669, 656, 473, 149)},
        ReachCase{"BorderlessMostlyOnKept", kProjector, Place(600, 600, 473, 149, true), QRect(600, 600, 473, 149)},
        // Of two screens the nearer one, also where the other is wider.
        ReachCase{"NearestOfTwo", kTwoScreens, Place(2400, 700), QRect(2144, 700, 473, 149)},
        ReachCase{"OnTheSecondScreenKept", kTwoScreens, Place(1500, 500), QRect(1500, 500, 473, 149)},
        // A window larger than the screen, cut to it, is on it.
        ReachCase{"LargerThanTheScreen", kProjector, Place(0, 0, 5000, 5000), QRect(0, 0, 1024, 768)},
        // At 200 %, the buttons' strip is the smallest window's width at that scale.
        ReachCase{"ScaledPastTheRightEdge", {{QRect(0, 0, 2560, 1600), 2}}, Place(1200, 100),
                  QRect(2240, 200, 946, 298)}),
    [](const testing::TestParamInfo<ReachCase>& i) { return i.param.name; });

enum class While { Shown, HiddenByF3, HiddenToTheTray, Borderless };

struct UnplugCase {
    const char* name;
    While state;
};

void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.name; }

class UnplugTest : public KeeperTest, public testing::WithParamInterface<UnplugCase> {};

// The projector the teacher had put the window on is unplugged while the program runs: the
// window goes onto the laptop's screen once the manager has had its moment (shown at once, or
// where it shows again), and set.ini keeps the teacher's place for the day the projector is
// back. A move by the user after that is the new place.
TEST_P(UnplugTest, TheWindowComesToTheScreenLeftAndTheTeachersPlaceIsKept) {
    const UnplugCase& c = GetParam();
    window.screens = kTwoScreens;
    const bool borderless = c.state == While::Borderless;
    StartMapped(Place(100, 80, 473, 149, borderless), borderless ? QMargins() : kFrame);
    const QMargins frame = borderless ? QMargins() : kFrame;
    window.Configure(QRect(1500, 300, 473, 149).marginsRemoved(frame));  // the teacher's drag
    window.RunLater();
    ASSERT_EQ(Stored(), (Numbers{1500, 300, 473, 149}));
    if (c.state == While::HiddenByF3) {
        keeper.MinimizeApp();
        wm.Iconify();
    } else if (c.state == While::HiddenToTheTray) {
        keeper.HideToTray();
        wm.Withdraw();
    }
    window.screens = {kTwoScreens[0]};
    keeper.ScreensChanged();
    clock.AdvanceBy(999);
    EXPECT_EQ(keeper.OuterGeometry(), QRect(1500, 300, 473, 149)) << "moved before the manager's moment";
    clock.AdvanceBy(1);
    const QRect reached = borderless ? QRect(925, 300, 473, 149) : QRect(1120, 300, 473, 149);
    EXPECT_EQ(keeper.OuterGeometry(), reached);
    if (c.state == While::HiddenByF3) {
        keeper.RestoreApp();
        wm.Map();
        window.RunLater();
    } else if (c.state == While::HiddenToTheTray) {
        keeper.ShowFromTray();
        wm.Map();
        window.RunLater();
    }
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.geometry, reached.marginsRemoved(frame));
    EXPECT_EQ(Stored(), (Numbers{1500, 300, 473, 149}));
    window.Configure(QRect(600, 200, 473, 149).marginsRemoved(frame));
    window.RunLater();
    EXPECT_EQ(Stored(), (Numbers{600, 200, 473, 149}));
}

INSTANTIATE_TEST_SUITE_P(States, UnplugTest,
                         testing::Values(UnplugCase{"Shown", While::Shown}, UnplugCase{"HiddenByF3", While::HiddenByF3},
                                         UnplugCase{"HiddenToTheTray", While::HiddenToTheTray},
                                         UnplugCase{"Borderless", While::Borderless}),
                         [](const testing::TestParamInfo<UnplugCase>& i) { return i.param.name; });

// KWin moves a window onto the screens left by itself: its move is not the user's, the
// teacher's place is kept, and nothing is moved again. Nor is a window still within reach.
TEST_F(KeeperTest, TheManagersOwnMoveAfterAnUnplugIsNotTheUsers) {
    window.screens = kTwoScreens;
    StartMapped(Place(1500, 300), kFrame);
    window.screens = {kTwoScreens[0]};
    keeper.ScreensChanged();
    window.Configure(QRect(801, 320, 471, 124));  // the manager's
    window.RunLater();
    const int asked = window.geometryAsked;
    clock.AdvanceBy(1000);
    EXPECT_EQ(window.geometryAsked, asked);
    EXPECT_EQ(window.geometry, QRect(801, 320, 471, 124));
    EXPECT_EQ(Stored(), (Numbers{1500, 300, 473, 149}));
    // A screen plugged in, on which the window was well within reach all along.
    window.screens = kTwoScreens;
    keeper.ScreensChanged();
    clock.AdvanceBy(1000);
    EXPECT_EQ(window.geometryAsked, asked);
}

// ---- the manager's configures: its own, late ones, and the user's ----

class CrossedConfigureTest : public KeeperTest, public testing::WithParamInterface<bool> {};

// A configure generated before the program's last request reached the server is not the
// user's move, and the window is put back; one generated after it is the user's, and stored.
TEST_P(CrossedConfigureTest, IsNotTheUsersMove) {
    const bool crossed = GetParam();
    StartMapped(Place(100, 80), kFrame);
    ASSERT_EQ(window.geometry, QRect(101, 100, 471, 124));
    wm.staleConfigure = crossed;
    window.Configure(QRect(138, 111, 471, 124));
    window.RunLater();
    if (crossed) {
        EXPECT_EQ(window.geometry, QRect(101, 100, 471, 124)) << "not put back";
        EXPECT_EQ(keeper.OuterGeometry(), QRect(100, 80, 473, 149));
        EXPECT_EQ(Stored(), (Numbers{100, 80, 473, 149}));
    } else {
        EXPECT_EQ(window.geometry, QRect(138, 111, 471, 124));
        EXPECT_EQ(keeper.OuterGeometry(), QRect(137, 91, 473, 149));
        EXPECT_EQ(Stored(), (Numbers{137, 91, 473, 149}));
    }
}

INSTANTIATE_TEST_SUITE_P(Configures, CrossedConfigureTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "CrossedTheRequest" : "AfterTheRequest");
                         });

// A manager that answers the request before last late, or with the place of the last one and
// the size of the one before: the window is put back once (not again and again, should the
// manager insist), and the place is not the user's. Once the manager has carried out the last
// request, what came before it is over: a change to an earlier size is the user's.
TEST_F(KeeperTest, AConfigureMadeOfEarlierRequestsIsPutBackOnce) {
    StartMapped(Place(100, 80), kFrame);
    wm.Frame(QMargins());  // see-through: the manager drops the frame
    ASSERT_EQ(window.geometry, QRect(100, 80, 473, 149));
    window.Configure(QRect(100, 80, 471, 124));  // the size asked for the framed window
    window.RunLater();
    EXPECT_EQ(window.geometry, QRect(100, 80, 473, 149));
    const int asked = window.geometryAsked;
    window.Configure(QRect(100, 80, 471, 124));
    window.RunLater();
    EXPECT_EQ(window.geometryAsked, asked) << "put back again";
    EXPECT_EQ(Stored(), (Numbers{100, 80, 473, 149}));
    window.Configure(QRect(100, 80, 473, 149));  // carried out
    window.Configure(QRect(100, 80, 471, 124));
    window.RunLater();
    EXPECT_EQ(window.geometry, QRect(100, 80, 471, 124));
    EXPECT_EQ(Stored(), (Numbers{100, 80, 471, 124}));
}

// The manager's own answer to the window cut to the screens (moved onto them, or made exactly
// as high as the screen by maximizing it in that direction alone) is not the user's doing: the
// numbers read go back unchanged. A move after that answer is the user's, and stored.
struct AnswerCase {
    const char* name;
    bool maximizedVertically;  // else the answer to the request
    QRect managers;            // the client area the manager gives
    QRect moved;               // the user's move after it; empty: none
    Numbers stored;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ManagersAnswerTest : public KeeperTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ManagersAnswerTest, IsNotStoredAMoveAfterItIs) {
    const AnswerCase& c = GetParam();
    StartMapped(Place(10, 10, 2147483647, 2147483647), kFrame);
    ASSERT_EQ(window.geometry, QRect(11, 30, 1268, 765));
    if (c.maximizedVertically)
        wm.maximizedAlone = Qt::Vertical;
    else
        wm.answerConfigure = true;
    window.Configure(c.managers);
    window.RunLater();
    wm.answerConfigure = false;
    EXPECT_EQ(window.geometry, c.managers) << "the manager's size not kept";
    EXPECT_EQ(keeper.OuterGeometry(), c.managers.marginsAdded(kFrame));
    if (!c.moved.isEmpty()) {
        window.Configure(c.moved);
        window.RunLater();
    }
    EXPECT_EQ(Stored(), c.stored);
    // Iconified, the window is where the manager or the user put it last.
    keeper.MinimizeApp();
    wm.Iconify();
    EXPECT_EQ(keeper.OuterGeometry(), (c.moved.isEmpty() ? c.managers : c.moved).marginsAdded(kFrame));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ManagersAnswerTest,
    testing::Values(
        AnswerCase{"Answer", false, QRect(11, 30, 1248, 735), QRect(), Numbers{10, 10, 2147483647, 2147483647}},
        AnswerCase{"AnswerThenMoved", false, QRect(11, 30, 1248, 735), QRect(41, 50, 1248, 735),
                   Numbers{40, 30, 1250, 760}},
        AnswerCase{"AsHighAsTheScreen", true, QRect(11, 30, 1268, 735), QRect(),
                   Numbers{10, 10, 2147483647, 2147483647}},
        AnswerCase{"AsHighAsTheScreenThenMovedSideways", true, QRect(11, 30, 1268, 735),
                   QRect(41, 30, 1268, 735), Numbers{40, 10, 1270, 760}}),
    [](const testing::TestParamInfo<AnswerCase>& i) { return i.param.name; });

class MappedAgainTest : public KeeperTest, public testing::WithParamInterface<bool> {};

// Wherever the manager puts the window it maps again, it goes where it was: after the
// application's restore, and when the manager shows the iconified window again by itself.
TEST_P(MappedAgainTest, GoesWhereItWas) {
    const bool byTheManager = GetParam();
    wm.canIconify = byTheManager;
    StartMapped(Place(100, 80), kFrame);
    keeper.MinimizeApp();
    if (byTheManager) {
        wm.Iconify();
        window.ClearMinimized();
    } else {
        wm.Withdraw();
        keeper.RestoreApp();
    }
    ASSERT_TRUE(window.visible);
    window.Configure(QRect(300, 300, 471, 124));  // the manager's own place for the map
    wm.Map();
    window.RunLater();
    EXPECT_EQ(window.geometry, QRect(101, 100, 471, 124));
    EXPECT_EQ(Stored(), (Numbers{100, 80, 473, 149}));
}

INSTANTIATE_TEST_SUITE_P(Maps, MappedAgainTest, testing::Bool(), [](const testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "ByTheManager" : "AfterARestore");
});

// Off the screen the toolkit's rectangle is whatever the manager last configured (an
// iconified window moved to its icon): the window is where it was last put, and is stored so.
TEST_F(KeeperTest, AWindowOffTheScreenIsWhereItWasLastPut) {
    StartMapped(Place(100, 80), kFrame);
    window.Configure(QRect(138, 111, 471, 124));  // the user's move
    keeper.MinimizeApp();
    wm.Iconify();
    window.Configure(QRect(0, 776, 160, 24));
    EXPECT_EQ(keeper.OuterGeometry(), QRect(137, 91, 473, 149));
    EXPECT_EQ(Stored(), (Numbers{137, 91, 473, 149}));
    keeper.RestoreApp();
    wm.Map();
    window.RunLater();
    EXPECT_EQ(window.geometry, QRect(138, 111, 471, 124));
}

// ---- show, iconify, withdraw ----

enum class Remap { BorderOff, BorderOn, BorderOffNewNativeWindow, FromTheTray, FromTheTrayWhileIconified };

struct RemapCase {
    const char* name;
    Remap how;
    bool awaitsWithdraw;  // the show waits until the manager has let go of the window
    int focus;            // the keyboard taken at the map
};

void PrintTo(const RemapCase& c, std::ostream* os) { *os << c.name; }

class RemapTest : public KeeperTest, public testing::WithParamInterface<RemapCase> {};

// Every map again waits until the manager has let go of the window (it clears the states at
// the withdraw), and the states are asked again once it has it back; a native window the
// toolkit made anew was never the manager's, and is shown at once.
TEST_P(RemapTest, TheStatesAreAskedOnlyAfterTheManagerLetGo) {
    const RemapCase& c = GetParam();
    const bool startBorderless = c.how == Remap::BorderOn;
    StartMapped(Place(100, 80, 473, 149, startBorderless), startBorderless ? QMargins() : kFrame);
    window.newNativeAtBorderSwitch = c.how == Remap::BorderOffNewNativeWindow;
    const int prepared = wm.Count("prepare");
    const int held = wm.Count("hold");
    if (c.how == Remap::FromTheTray) {
        keeper.HideToTray();
        keeper.ShowFromTray();
    } else if (c.how == Remap::FromTheTrayWhileIconified) {
        // An iconified window is mapped anew, as one hidden to the tray.
        keeper.MinimizeApp();
        wm.Iconify();
        keeper.ShowFromTray();
        EXPECT_FALSE(keeper.AppMinimized());
    } else {
        SwitchBorder();
    }
    if (c.awaitsWithdraw) {
        EXPECT_FALSE(window.visible) << "mapped while the manager still held the window";
        EXPECT_EQ(wm.Count("prepare"), prepared);
        wm.Withdraw();
    }
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(wm.Count("prepare"), prepared + 1);
    wm.Frame(window.frameless ? QMargins() : kFrame);
    wm.Map();
    window.RunLater();
    EXPECT_EQ(wm.Count("hold"), held + 1);
    EXPECT_TRUE(wm.StatesHeld());
    EXPECT_EQ(keeper.OuterGeometry(), QRect(100, 80, 473, 149));
    EXPECT_EQ(window.geometry, QRect(100, 80, 473, 149).marginsRemoved(window.frameless ? QMargins() : kFrame));
    // Only the tray's show gives the window the keyboard.
    EXPECT_EQ(wm.Count("focus"), c.focus);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, RemapTest,
    testing::Values(RemapCase{"BorderOff", Remap::BorderOff, true, 0}, RemapCase{"BorderOn", Remap::BorderOn, true, 0},
                    RemapCase{"BorderOffNewNativeWindow", Remap::BorderOffNewNativeWindow, false, 0},
                    RemapCase{"FromTheTray", Remap::FromTheTray, true, 1},
                    RemapCase{"FromTheTrayWhileIconified", Remap::FromTheTrayWhileIconified, true, 1}),
    [](const testing::TestParamInfo<RemapCase>& i) { return i.param.name; });

class UnansweredWithdrawTest : public KeeperTest, public testing::WithParamInterface<bool> {};

// A manager that does not answer the unmap within a second is taken to have let go, at a
// border switch and at a show from the tray; answered in time, the wait ends with the answer.
TEST_P(UnansweredWithdrawTest, EndsAfterASecond) {
    const bool fromTheTray = GetParam();
    StartMapped(Place(100, 80), kFrame);
    auto remap = [&] {
        if (fromTheTray) {
            keeper.HideToTray();
            keeper.ShowFromTray();
        } else {
            SwitchBorder();
        }
    };
    remap();
    clock.AdvanceBy(999);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(wm.Count("taken-as-withdrawn"), 0);
    clock.AdvanceBy(1);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(wm.Count("taken-as-withdrawn"), 1);
    wm.Map();
    remap();
    clock.AdvanceBy(500);
    wm.Withdraw();
    EXPECT_TRUE(window.visible);
    clock.AdvanceBy(5000);
    EXPECT_EQ(wm.Count("taken-as-withdrawn"), 1);
}

INSTANTIATE_TEST_SUITE_P(Remaps, UnansweredWithdrawTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "FromTheTray" : "BorderSwitch");
                         });

// Mutter does not iconify a skip-taskbar window and says so: the application is withdrawn.
TEST_F(KeeperTest, WhereTheManagerDoesNotIconifyTheApplicationIsWithdrawn) {
    wm.canIconify = false;
    StartMapped(Place(100, 80), kFrame);
    keeper.MinimizeApp();
    EXPECT_TRUE(keeper.AppMinimized());
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(window.minimized);
    EXPECT_FALSE(keeper.HiddenToTray());
    wm.Withdraw();
    keeper.RestoreApp();
    EXPECT_FALSE(keeper.AppMinimized());
    EXPECT_TRUE(window.visible);
    wm.Map();
    EXPECT_EQ(keeper.OuterGeometry(), QRect(100, 80, 473, 149));
    EXPECT_EQ(wm.Count("focus"), 0);
}

struct IconifyCase {
    const char* name;
    bool answers;        // the desktop tells what it did
    bool iconifiedInTime;  // the manager says so within the second
    bool withdrawn;      // the window taken off the screen another way
};

void PrintTo(const IconifyCase& c, std::ostream* os) { *os << c.name; }

class IconifyTest : public KeeperTest, public testing::WithParamInterface<IconifyCase> {};

// An iconify the manager does not carry out within a second becomes a withdraw; one carried
// out in time stays an iconify, and so does one on a desktop that tells nothing.
TEST_P(IconifyTest, NotCarriedOutWithinASecondBecomesAWithdraw) {
    const IconifyCase& c = GetParam();
    wm.answers = c.answers;
    StartMapped(Place(100, 80), kFrame);
    keeper.MinimizeApp();
    ASSERT_TRUE(window.visible);
    ASSERT_TRUE(window.minimized);
    clock.AdvanceBy(999);
    EXPECT_TRUE(window.visible);
    if (c.iconifiedInTime) wm.Iconify();
    clock.AdvanceBy(1);
    window.RunLater();
    EXPECT_EQ(window.visible, !c.withdrawn);
    clock.AdvanceBy(5000);
    EXPECT_EQ(window.visible, !c.withdrawn);
    EXPECT_TRUE(keeper.AppMinimized());
    EXPECT_FALSE(keeper.HiddenToTray());
}

INSTANTIATE_TEST_SUITE_P(Answers, IconifyTest,
                         testing::Values(IconifyCase{"NotCarriedOut", true, false, true},
                                         IconifyCase{"CarriedOutInTime", true, true, false},
                                         IconifyCase{"ADesktopThatTellsNothing", false, false, false}),
                         [](const testing::TestParamInfo<IconifyCase>& i) { return i.param.name; });

// A desktop that tells nothing (the toolkit's own window handling, on Windows) has shown the
// window once asked, with the frame it says at once: a move the user makes there is stored, and
// the show from the tray gives the window the keyboard.
TEST_F(KeeperTest, OnADesktopThatTellsNothingTheShownWindowIsTheUsersToMove) {
    wm.answers = false;
    wm.extents = kFrame;
    Start(Place(320, 240));
    ASSERT_EQ(window.geometry, QRect(321, 260, 471, 124));
    window.Configure(QRect(482, 370, 471, 124));
    EXPECT_EQ(keeper.OuterGeometry(), QRect(481, 350, 473, 149));
    EXPECT_EQ(Stored(), (Numbers{481, 350, 473, 149}));
    keeper.HideToTray();
    keeper.ShowFromTray();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.geometry, QRect(482, 370, 471, 124));
    EXPECT_EQ(wm.Count("focus"), 1);
}

// The toolkit iconifies a maximized window by taking the state off and putting it back, which
// managers take for a wish to see it: it is withdrawn, and a restore maps it maximized again.
TEST_F(KeeperTest, ARestoreKeepsAMaximizedWindowMaximized) {
    StartMapped(Place(100, 80), kFrame);
    window.MaximizeBy(QRect(1, 20, 1278, 775));
    keeper.MinimizeApp();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(window.calls.back(), "hide");
    wm.Withdraw();
    keeper.RestoreApp();
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.maximized);
    EXPECT_EQ(window.nativeStates, Qt::WindowMaximized);
    EXPECT_EQ(window.calls.back(), "raise");
    EXPECT_EQ(window.calls.end()[-2], "show-maximized");
}

// The tray's show on a window that is on the screen and maximized: normal size, the keyboard.
TEST_F(KeeperTest, TheTraysShowEndsAMaximizedState) {
    StartMapped(Place(100, 80), kFrame);
    window.MaximizeBy(QRect(1, 20, 1278, 775));
    keeper.ShowFromTray();
    EXPECT_FALSE(window.maximized);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(wm.Count("focus"), 1);
}

// The two conditions change independently: a window hidden to the tray stays hidden through
// the application's minimize and restore; only the tray shows it again.
TEST_F(KeeperTest, AWindowHiddenToTheTrayStaysHiddenThroughARestore) {
    StartMapped(Place(100, 80), kFrame);
    keeper.HideToTray();
    wm.Withdraw();
    const int prepared = wm.Count("prepare");
    keeper.MinimizeApp();
    keeper.RestoreApp();
    window.RunLater();
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(keeper.HiddenToTray());
    EXPECT_FALSE(keeper.AppMinimized());
    EXPECT_EQ(wm.Count("prepare"), prepared);
    keeper.MinimizeApp();
    keeper.ShowFromTray();
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.minimized);
    EXPECT_FALSE(keeper.AppMinimized());
    EXPECT_FALSE(keeper.HiddenToTray());
}

// F3 twice on a busy desktop: the restore comes before the manager has carried out the
// iconify, which it then does all the same. That late iconify is the program's own, not the
// minimize box: the window comes back instead of hiding to the tray.
TEST_F(KeeperTest, AnIconifyCarriedOutAfterTheRestoreBringsTheWindowBack) {
    StartMapped(Place(100, 80), kFrame);
    keeper.MinimizeApp();
    keeper.RestoreApp();
    ASSERT_FALSE(window.minimized);
    window.MinimizeBox();  // the manager's iconify, late
    wm.Iconify();
    window.RunLater();
    EXPECT_FALSE(keeper.HiddenToTray());
    EXPECT_FALSE(keeper.AppMinimized());
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.minimized);
}

// A manager's maximize changes the frame before the toolkit hears of the state: the new frame
// is the maximize's, not a look of the program's to fit the outer rectangle back into.
TEST_F(KeeperTest, AManagersMaximizeIsNotFittedBackBeforeTheToolkitHearsOfIt) {
    StartMapped(Place(100, 80), kFrame);
    const int asked = window.geometryAsked;
    wm.maximized = true;
    wm.Frame(QMargins(0, 20, 0, 0));
    window.Configure(QRect(0, 20, 1280, 780));
    window.RunLater();
    EXPECT_EQ(window.geometryAsked, asked) << "the window fitted itself back";
    EXPECT_EQ(window.geometry, QRect(0, 20, 1280, 780));
}

// ---- the title bar's minimize box ----

enum class Before { Nothing, OurMinimizeAndRestore, OurMinimize };

struct MinimizeBoxCase {
    const char* name;
    Before before;
    bool tray;
    bool hiddenToTray, appMinimized;
};

void PrintTo(const MinimizeBoxCase& c, std::ostream* os) { *os << c.name; }

class MinimizeBoxTest : public KeeperTest, public testing::WithParamInterface<MinimizeBoxCase> {};

// The minimize box hides the window to the tray without minimizing the application (where
// there is no tray it stays minimized instead); the program's own iconify is not taken for it.
TEST_P(MinimizeBoxTest, HidesToTheTray) {
    const MinimizeBoxCase& c = GetParam();
    window.tray = c.tray;
    StartMapped(Place(100, 80), kFrame);
    switch (c.before) {
    case Before::Nothing:
        window.MinimizeBox();
        break;
    case Before::OurMinimizeAndRestore:
        // Once the manager has carried out our iconify: a minimize after that is the user's.
        keeper.MinimizeApp();
        wm.Iconify();
        keeper.RestoreApp();
        ASSERT_FALSE(window.minimized);
        window.MinimizeBox();
        break;
    case Before::OurMinimize:
        keeper.MinimizeApp();
        break;
    }
    window.RunLater();
    EXPECT_EQ(keeper.HiddenToTray(), c.hiddenToTray);
    EXPECT_EQ(keeper.AppMinimized(), c.appMinimized);
    EXPECT_EQ(window.visible, !c.hiddenToTray);
    EXPECT_EQ(window.minimized, !c.hiddenToTray);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MinimizeBoxTest,
    testing::Values(MinimizeBoxCase{"OnTheShownWindow", Before::Nothing, true, true, false},
                    MinimizeBoxCase{"RightAfterOurRestore", Before::OurMinimizeAndRestore, true, true, false},
                    MinimizeBoxCase{"OurOwnIconify", Before::OurMinimize, true, false, true},
                    MinimizeBoxCase{"WithoutATray", Before::Nothing, false, false, true}),
    [](const testing::TestParamInfo<MinimizeBoxCase>& i) { return i.param.name; });

// ---- above a full-screen window ----

// While another program's full-screen window has the keyboard, the twin shows the window over
// it whenever the window is on the screen: never before the first show, nor while the window
// is iconified or in the tray, and a border switch does not take it away for its moment off
// the screen (the name would flicker).
struct TwinStep {
    const char* what;
    std::function<void(KeeperTest&)> act;
    bool twin;
};
struct TwinCase {
    const char* name;
    bool startMapped;  // the window is on the screen when the full-screen window takes the keyboard
    std::vector<TwinStep> steps;
};

class TwinTest : public KeeperTest, public testing::WithParamInterface<TwinCase> {
public:
    test::FakeKeptWindow& Window() { return window; }
    test::FakeWindowState& Manager() { return wm; }
    WindowKeeper& Keeper() { return keeper; }
    void StartAndMap() { StartMapped(Place(100, 80), kFrame); }
    void Border() { SwitchBorder(); }
};

TEST_P(TwinTest, ShowsTheWindowOverAFocusedFullScreenWindow) {
    const TwinCase& c = GetParam();
    if (c.startMapped) StartAndMap();
    wm.FullScreen(true);
    bool expected = c.startMapped;
    int changes = expected ? 1 : 0;
    EXPECT_EQ(window.twin, expected) << "at the focus";
    for (const TwinStep& step : c.steps) {
        step.act(*this);
        window.RunLater();
        EXPECT_EQ(window.twin, step.twin) << "after " << step.what;
        EXPECT_EQ(keeper.TwinShown(), step.twin) << "after " << step.what;
        if (step.twin != expected) ++changes;
        expected = step.twin;
    }
    // Each change told once, and nothing in between: no twin taken away for a moment.
    EXPECT_EQ(std::count_if(window.calls.begin(), window.calls.end(),
                            [](const std::string& call) { return call.starts_with("twin-"); }),
              changes);
}

auto Minimize = [](KeeperTest& t) { static_cast<TwinTest&>(t).Keeper().MinimizeApp(); };
auto Restore = [](KeeperTest& t) { static_cast<TwinTest&>(t).Keeper().RestoreApp(); };
auto Unfocus = [](KeeperTest& t) { static_cast<TwinTest&>(t).Manager().FullScreen(false); };
auto Focus = [](KeeperTest& t) { static_cast<TwinTest&>(t).Manager().FullScreen(true); };
auto IconifiedByManager = [](KeeperTest& t) {
    auto& x = static_cast<TwinTest&>(t);
    x.Manager().Iconify();
};
auto Tray = [](KeeperTest& t) {
    auto& x = static_cast<TwinTest&>(t);
    x.Keeper().HideToTray();
    x.Manager().Withdraw();
};
auto FromTray = [](KeeperTest& t) {
    auto& x = static_cast<TwinTest&>(t);
    x.Keeper().ShowFromTray();
    x.Manager().Map();
};
auto Border = [](KeeperTest& t) {
    auto& x = static_cast<TwinTest&>(t);
    x.Border();
    x.Manager().Withdraw();
    x.Manager().Frame(QMargins());
    x.Manager().Map();
};
auto ShowAtStart = [](KeeperTest& t) { static_cast<TwinTest&>(t).StartAndMap(); };
auto Nothing = [](KeeperTest&) {};

INSTANTIATE_TEST_SUITE_P(
    Twin, TwinTest,
    testing::Values(
        TwinCase{"OnlyWhileTheFullScreenWindowHasTheKeyboard", true,
                 {{"the focus", Nothing, true}, {"the focus gone", Unfocus, false}, {"back", Focus, true}}},
        TwinCase{"NotBeforeTheFirstShow", false, {{"the focus", Nothing, false}, {"the show", ShowAtStart, true}}},
        TwinCase{"NotWhileMinimized", true,
                 {{"F3", Minimize, false},
                  {"F3 again", Restore, true},
                  {"F3 while unfocused", [](KeeperTest& t) { Unfocus(t); Minimize(t); }, false},
                  {"the focus while minimized", Focus, false},
                  {"F3 again", Restore, true}}},
        TwinCase{"NotInTheTray", true, {{"to the tray", Tray, false}, {"a restore", [](KeeperTest& t) { Minimize(t); Restore(t); }, false}, {"from the tray", FromTray, true}}},
        TwinCase{"NotWhileTheManagerHasItIconified", true,
                 {{"iconified by the manager", [](KeeperTest& t) {
                       auto& x = static_cast<TwinTest&>(t);
                       x.Window().tray = false;  // stays iconified
                       x.Window().MinimizeBox();
                       IconifiedByManager(t);
                   }, false}}},
        TwinCase{"ThroughABorderSwitch", true,
                 {{"border off", Border, true}, {"border back", Border, true}}}),
    [](const testing::TestParamInfo<TwinCase>& i) { return i.param.name; });

}  // namespace
}  // namespace mivo
