// SPDX-License-Identifier: GPL-3.0-or-later
// The hotkey service against a real X server, with a second X client of the test's own as
// the program that has the keyboard focus and as a rival that grabs keys.
#include "platform/x11/hotkeys_x11.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace mivo {
namespace {

// Drives the service made by CreateX11HotkeyService on a real display and checks which presses
// reach its handler and which key grabs it holds. OtherClient types through XTest on its own
// connection and probes the service's grabs by trying to take the same keys. The handler appends
// to presses_, and the tests wait with WaitUntil, which processes Qt events between checks. Locks,
// keymap and focus live in the server and outlast a test, so LocksOn, Remap and the Back structs
// restore what they change in their destructors, and SetUp sets the focus anew.
constexpr int kTimeoutMs = 2000;

// Checks the condition before the clock, so one that already holds returns without processing any
// event. The test and the Qt events share this thread, so waiting without processEvents would
// leave them undelivered.
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kTimeoutMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

class OtherClient {
public:
    OtherClient() {
        int screenNumber = 0;
        conn_ = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        // xcb_connect stored the display's default screen number; the roots come in that order, so
        // screen 2 is two steps on and screen 0 is the first.
        for (; screenNumber > 0; --screenNumber) xcb_screen_next(&it);
        root_ = it.data->root;
        syms_ = xcb_key_symbols_alloc(conn_);

        window_ = xcb_generate_id(conn_);
        // Without this mask the server would not send the window its key presses, and a count of 0
        // from KeyPressesSeen would prove nothing.
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, XCB_CW_EVENT_MASK,
                          &events);
        xcb_map_window(conn_, window_);
        xcb_flush(conn_);
        // Must come after syms_ is set, since ModifierOf looks the key up through Keycodes.
        numLockMask_ = ModifierOf(XK_Num_Lock);
    }

    ~OtherClient() {
        xcb_key_symbols_free(syms_);
        // Closing the connection also makes the server drop the window and the key grabs this
        // client still holds.
        xcb_disconnect(conn_);
    }

    xcb_window_t Window() const { return window_; }
    uint16_t NumLockMask() const { return numLockMask_; }

    // The library returns an allocated list ended by XCB_NO_SYMBOL, or null when no key carries
    // the keysym, which gives an empty result. One keysym may sit on several keys.
    std::vector<xcb_keycode_t> Keycodes(xcb_keysym_t keysym) {
        std::vector<xcb_keycode_t> result;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, keysym);
        for (xcb_keycode_t* c = codes; c && *c != XCB_NO_SYMBOL; ++c) result.push_back(*c);
        std::free(codes);
        return result;
    }

    // Takes the first key that carries the keysym. A missing one is recorded as a failure, but the
    // caller goes on with 0, which is no valid keycode; ASSERT cannot be used in a method that
    // returns a value.
    xcb_keycode_t Keycode(xcb_keysym_t keysym) {
        const std::vector<xcb_keycode_t> codes = Keycodes(keysym);
        EXPECT_FALSE(codes.empty()) << "no key carries keysym " << keysym;
        return codes.empty() ? 0 : codes.front();
    }

    // Gives a window (this client's own unless told) the keyboard focus and forgets
    // earlier key events.
    void Focus(xcb_window_t window = XCB_NONE) {
        if (window == XCB_NONE) window = window_;
        // The server refuses the focus to a window that is not viewable, and mapping may take a
        // while under a window manager, so the map state is asked for until it fits.
        ASSERT_TRUE(WaitUntil([&] {
            auto* attr = xcb_get_window_attributes_reply(
                conn_, xcb_get_window_attributes(conn_, window), nullptr);
            const bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attr);
            return viewable;
        }));
        xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        // Setting the focus brings no reply. Reading it back waits until the server has handled
        // the request and shows whether it took effect.
        ASSERT_EQ(FocusWindow(), window);
        // No key has keycode 0, so this call only empties the event queue.
        KeyPressesSeen(0);
    }

    // Also used for its round trip alone: the reply comes after the server has handled this
    // client's earlier requests. A failed query gives XCB_NONE.
    xcb_window_t FocusWindow() {
        auto* reply = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return focus;
    }

    // Key presses this client's window got since the last call, of the given keycode.
    int KeyPressesSeen(xcb_keycode_t keycode) {
        FocusWindow();  // a round trip: every event sent before it has arrived
        int count = 0;
        // Takes every waiting event off the queue, including presses of other keycodes, so asking
        // for two keys in turn would lose the second key's presses.
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
            // The top bit marks an event sent by another client; without it 0x82 and 0x02 both
            // count as a key press.
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS &&
                reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode)
                ++count;
            std::free(event);
        }
        return count;
    }

    // Presses the keys in order and releases them in reverse, as a user types a chord.
    void Tap(const std::vector<xcb_keysym_t>& chord) {
        std::vector<xcb_keycode_t> codes;
        for (xcb_keysym_t keysym : chord) codes.push_back(Keycode(keysym));
        TapKeycodes(codes);
    }

    // Takes keycodes so that a test can press a key whose keysyms changed after syms_ was read.
    // The flush sends the requests but does not wait for their effect.
    void TapKeycodes(const std::vector<xcb_keycode_t>& codes) {
        for (xcb_keycode_t kc : codes) Fake(XCB_KEY_PRESS, kc);
        for (auto kc = codes.rbegin(); kc != codes.rend(); ++kc) Fake(XCB_KEY_RELEASE, *kc);
        xcb_flush(conn_);
    }

    uint16_t ModifierState() {
        auto* reply = xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr);
        // The low eight bits are Shift, Lock, Control and Mod1 to Mod5; the bits above them are
        // pointer buttons.
        const uint16_t state = reply ? reply->mask & 0xFF : 0;
        std::free(reply);
        return state;
    }

    // The checked request waits for the server's verdict. It is refused when another client
    // already grabs this key with exactly this modifier set on the root window; a grab with a
    // different set does not conflict.
    bool Grab(xcb_keycode_t kc, uint16_t mask) {
        xcb_generic_error_t* error = xcb_request_check(
            conn_, xcb_grab_key_checked(conn_, 0, root_, mask, kc, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // Whether some client holds an active grab of the whole keyboard.
    bool KeyboardGrabbed() {
        // The state is found by trying to take the keyboard. A refusal as already grabbed means
        // that another client has it; a success is undone at once, or this client would keep all
        // the keys.
        auto* reply = xcb_grab_keyboard_reply(
            conn_, xcb_grab_keyboard(conn_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
        std::free(reply);
        // Sends the buffered ungrab and waits for it, so that the probe leaves no grab behind when
        // it returns.
        FocusWindow();
        return grabbed;
    }

    void Ungrab(xcb_keycode_t kc, uint16_t mask) {
        xcb_ungrab_key(conn_, kc, root_, mask);
        FocusWindow();  // a round trip: the key is free before the service tries it
    }

    // Whether this client can grab every key carrying the keysym with the mask and with
    // each set of the modifiers a lock key may add; the grabs are let go again.
    bool AllVariantsFree(xcb_keysym_t keysym, uint16_t mask) {
        // Mod1 and Mod4 are left out, as they are not treated as lock modifiers here. The Num Lock
        // bit is read from the keymap and adds nothing when it is Mod2.
        const uint16_t locks =
            XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_5 | numLockMask_;
        bool free = true;
        // Walks through the subsets of locks from the full set down. With locks 0xB2 the order
        // starts 0xB2, 0xB0, 0xA2, 0xA0 and ends with 0x02 and 0, which makes 16 grabs for each
        // key. A failed grab does not end the walk, and a keysym on no key gives true.
        for (xcb_keycode_t kc : Keycodes(keysym))
            for (uint16_t s = locks;; s = (s - 1) & locks) {
                if (Grab(kc, mask | s))
                    Ungrab(kc, mask | s);
                else
                    free = false;
                // From 0 the step (s - 1) & locks would give the full set again, and the loop
                // would never end.
                if (s == 0) break;
            }
        return free;
    }

    // Gives a key the keysyms, one for each level.
    void MapKeycode(xcb_keycode_t kc, const std::vector<xcb_keysym_t>& keysyms) {
        // The list's length is sent as the number of keysyms for this one key, and {XCB_NO_SYMBOL}
        // empties it. The server announces the change to its clients with a mapping event; syms_
        // is not refreshed here.
        xcb_change_keyboard_mapping(conn_, 1, kc, uint8_t(keysyms.size()), keysyms.data());
        FocusWindow();
    }

    // The keysyms a key carries now, one for each level.
    std::vector<xcb_keysym_t> KeysymsOf(xcb_keycode_t kc) {
        auto* reply = xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, kc, 1), nullptr);
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        // The keysyms lie inside the reply, so they are copied before it is freed.
        std::vector<xcb_keysym_t> row(keysyms, keysyms + reply->keysyms_per_keycode);
        std::free(reply);
        return row;
    }

    // Asks the server each time instead of using syms_, so keys filled by an earlier Map count as
    // used. Gives the first key with no keysym on any level, or 0 if there is none.
    xcb_keycode_t UnusedKeycode() {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        auto* reply = xcb_get_keyboard_mapping_reply(
            conn_,
            xcb_get_keyboard_mapping(conn_, setup->min_keycode,
                                     setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        xcb_keycode_t unused = 0;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        // An int counter, since max_keycode may be 255, where an 8-bit one would wrap to 0 and
        // never pass it.
        for (int kc = setup->min_keycode; kc <= setup->max_keycode && !unused; ++kc) {
            // The rows follow each other from min_keycode on: with min_keycode 8 and 7 keysyms for
            // each key, keycode 10 starts at index 14.
            const xcb_keysym_t* row =
                keysyms + (kc - setup->min_keycode) * reply->keysyms_per_keycode;
            if (std::all_of(row, row + reply->keysyms_per_keycode,
                            [](xcb_keysym_t s) { return s == 0; }))
                unused = xcb_keycode_t(kc);
        }
        std::free(reply);
        return unused;
    }

private:
    void Fake(uint8_t type, xcb_keycode_t kc) {
        // The time of a fake input is a delay; XCB_CURRENT_TIME is 0, so the event is not held
        // back.
        xcb_test_fake_input(conn_, type, kc, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    uint16_t ModifierOf(xcb_keysym_t keysym) {
        auto* reply =
            xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
        const std::vector<xcb_keycode_t> codes = Keycodes(keysym);
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
        uint16_t mask = 0;
        // The map has eight rows, from Shift, Lock and Control to Mod5, each keycodes_per_modifier
        // long, and 0 marks an unused slot. With 4 to a row, index 16 lies in row 4 and gives 1 <<
        // 4 = 16, which is Mod2. The mask stays 0 if no row holds the key.
        for (int i = 0; i < 8 * reply->keycodes_per_modifier; ++i)
            if (map[i] && std::ranges::find(codes, map[i]) != codes.end())
                mask = uint16_t(1 << (i / reply->keycodes_per_modifier));
        std::free(reply);
        return mask;
    }

    xcb_connection_t* conn_;
    xcb_window_t root_;
    xcb_window_t window_;
    // Filled once, by the lookup in the constructor. It keeps the keycodes of that keymap, on
    // which the tests that remap keys or switch the layout rely.
    xcb_key_symbols_t* syms_;
    uint16_t numLockMask_ = 0;
};

// One connection serves all the tests, made at first use. A grab that a test leaves on it stays in
// force for the tests after it.
OtherClient& Other() {
    static OtherClient other;
    return other;
}

// Turns lock keys on for a test and off again after it.
class LocksOn {
public:
    explicit LocksOn(std::vector<xcb_keysym_t> keys) : keys_(std::move(keys)) { Toggle(); }
    ~LocksOn() { Toggle(); }

private:
    // Taps each key once, so that construction and destruction cancel out; the locks must
    // therefore be off beforehand. A tap that leaves the modifier state as it was is recorded as a
    // failure, because the test would then run without its lock.
    void Toggle() {
        for (xcb_keysym_t key : keys_) {
            const uint16_t before = Other().ModifierState();
            Other().Tap({key});
            EXPECT_NE(Other().ModifierState(), before) << "lock key " << key << " did not toggle";
        }
    }
    std::vector<xcb_keysym_t> keys_;
};

using Press = std::pair<uint16_t, uint16_t>;

// Each test gets a new service and an empty press list. Many tests leave keys registered and count
// on the service's destruction to free them, which DestroyingTheServiceFreesItsGrabs checks.
class HotkeysX11 : public testing::Test {
protected:
    void SetUp() override {
        service_ = CreateX11HotkeyService();
        id_ = service_->AcquireId();
        service_->SetHandler(
            [this](uint16_t key, uint16_t mods) { presses_.emplace_back(key, mods); });
        Other().Focus();
    }

    // Takes n as a lower bound, so surplus presses pass here; tests that care about the exact
    // number compare the whole list.
    bool WaitForPresses(size_t n) {
        return WaitUntil([&] { return presses_.size() >= n; });
    }

    std::unique_ptr<HotkeyService> service_;
    int32_t id_ = 0;
    std::vector<Press> presses_;
};

TEST_F(HotkeysX11, IdIsFixedAndNonzero) {
    EXPECT_NE(id_, 0);
    EXPECT_EQ(service_->AcquireId(), id_);
    // A second service, made while the first still lives, must give the same id.
    EXPECT_EQ(CreateX11HotkeyService()->AcquireId(), id_);
}

struct DeliveryCase {
    std::string name;
    uint16_t key;
    // Bit flags: 1 is Alt, 2 is Ctrl, and 12 is Shift and Super together.
    uint16_t modifiers;
    // Modifiers first and the hotkey's own key last; the test looks for chord.back() in the
    // focused window.
    std::vector<xcb_keysym_t> chord;
    std::vector<xcb_keysym_t> locks;
};

class Delivery : public HotkeysX11, public testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, PressReachesTheHandlerAndTheFocusStays) {
    const DeliveryCase& c = GetParam();
    LocksOn locks(c.locks);
    ASSERT_TRUE(service_->Register(id_, c.key, c.modifiers));
    Other().Tap(c.chord);
    ASSERT_TRUE(WaitForPresses(1));
    // Lock keys must not show in the report: F4 with Caps Lock on still arrives as {115, 0}.
    EXPECT_EQ(presses_.front(), Press(c.key, c.modifiers));
    EXPECT_EQ(Other().FocusWindow(), Other().Window());
    EXPECT_EQ(Other().KeyPressesSeen(Other().Keycode(c.chord.back())), 0)
        << "the focused window got the hotkey's key too";
}

// Numpad 0 has the one code 0x60 but two keysyms, KP_Insert with Num Lock off and KP_0 with it on.
// The keypad's Enter shares 0x0D with Return, so that case needs the code's second key to be
// grabbed too.
INSTANTIATE_TEST_SUITE_P(
    Keys, Delivery,
    testing::Values(
        DeliveryCase{"F4", 115, 0, {XK_F4}, {}},
        DeliveryCase{"F4NumLock", 115, 0, {XK_F4}, {XK_Num_Lock}},
        DeliveryCase{"F4CapsLock", 115, 0, {XK_F4}, {XK_Caps_Lock}},
        DeliveryCase{"F4BothLocks", 115, 0, {XK_F4}, {XK_Num_Lock, XK_Caps_Lock}},
        DeliveryCase{"CtrlAltK", 0x4B, 3, {XK_Control_L, XK_Alt_L, XK_k}, {}},
        DeliveryCase{"CtrlAltKCapsLock", 0x4B, 3, {XK_Control_L, XK_Alt_L, XK_k}, {XK_Caps_Lock}},
        DeliveryCase{"ShiftWinF6", 117, 12, {XK_Shift_L, XK_Super_L, XK_F6}, {XK_Num_Lock}},
        DeliveryCase{"CtrlSemicolon", 0xBA, 2, {XK_Control_L, XK_semicolon}, {}},
        DeliveryCase{"Numpad0NumLockOff", 0x60, 0, {XK_KP_Insert}, {}},
        DeliveryCase{"Numpad0NumLockOn", 0x60, 0, {XK_KP_0}, {XK_Num_Lock}},
        DeliveryCase{"CtrlKeypadEnter", 0x0D, 2, {XK_Control_L, XK_KP_Enter}, {}}),
    [](const testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

TEST_F(HotkeysX11, PressWhileThisProgramsWindowHasTheFocusReachesOnlyTheHandler) {
    struct KeyCounter : QWidget {
        int presses = 0;
        void keyPressEvent(QKeyEvent*) override { ++presses; }
    } widget;
    widget.show();
    Other().Focus(xcb_window_t(widget.winId()));
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    Other().Tap({XK_F4});
    ASSERT_TRUE(WaitForPresses(1));
    EXPECT_EQ(presses_.front(), Press(115, 0));
    EXPECT_EQ(Other().FocusWindow(), xcb_window_t(widget.winId()));
    // Runs what is still waiting, so that a key event on its way to the widget is counted before
    // the check for 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.presses, 0);
}

// F6 serves as an end mark: a second report of F4, or one for its release, would stand before F6
// in the list and fail the comparison.
TEST_F(HotkeysX11, EachPressIsDeliveredOnceAndReleasesNot) {
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    ASSERT_TRUE(service_->Register(id_, 117, 0));
    Other().Tap({XK_F4});
    Other().Tap({XK_F6});  // arrives after F4's release
    ASSERT_TRUE(WaitForPresses(2));
    EXPECT_EQ(presses_, (std::vector<Press>{{115, 0}, {117, 0}}));
}

enum class RivalLock { None, Caps, Num };

struct TakenCase {
    std::string name;
    uint16_t key;
    uint16_t modifiers;
    xcb_keysym_t keysym;
    uint16_t mask;   // the combination's X modifiers
    RivalLock lock;  // the one variant the rival holds
};

class Taken : public HotkeysX11, public testing::WithParamInterface<TakenCase> {};

TEST_P(Taken, FailsAndLeavesNothingGrabbed) {
    const TakenCase& c = GetParam();
    // For Ctrl+Alt+K with Caps Lock this is Control 4 + Mod1 8 + Lock 2 = 14.
    const uint16_t rival = c.mask | (c.lock == RivalLock::Caps  ? XCB_MOD_MASK_LOCK
                                     : c.lock == RivalLock::Num ? Other().NumLockMask()
                                                                : 0);
    const xcb_keycode_t kc = Other().Keycode(c.keysym);
    ASSERT_TRUE(Other().Grab(kc, rival));
    // The rival holds a single variant, yet the whole registration must fail, or the hotkey would
    // be dead in one lock state.
    EXPECT_FALSE(service_->Register(id_, c.key, c.modifiers));
    Other().Ungrab(kc, rival);
    // The rival's own grab is gone by now, so a variant that the failed Register had kept would
    // show here.
    EXPECT_TRUE(Other().AllVariantsFree(c.keysym, c.mask));

    // The failure left no count behind: one registration and one release free it.
    ASSERT_TRUE(service_->Register(id_, c.key, c.modifiers));
    service_->Unregister(id_, c.key, c.modifiers);
    EXPECT_TRUE(Other().AllVariantsFree(c.keysym, c.mask));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, Taken,
    testing::Values(TakenCase{"F4", 115, 0, XK_F4, 0, RivalLock::None},
                    TakenCase{"F4CapsLock", 115, 0, XK_F4, 0, RivalLock::Caps},
                    TakenCase{"F4NumLock", 115, 0, XK_F4, 0, RivalLock::Num},
                    TakenCase{"CtrlAltKCapsLock", 0x4B, 3, XK_k,
                              XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, RivalLock::Caps}),
    [](const testing::TestParamInfo<TakenCase>& info) { return info.param.name; });

TEST_F(HotkeysX11, KeyWithNoXKeyFails) {
    EXPECT_FALSE(service_->Register(id_, 0xFF, 0));  // no hotkey key
    // Adding a modifier does not make a code without keysyms usable.
    EXPECT_FALSE(service_->Register(id_, 0x07, 2));
}

// Gives unused keys keysyms for one test and takes them away again after it.
class Remap {
public:
    // Emptying the keys lets a later UnusedKeycode find them again.
    ~Remap() {
        for (xcb_keycode_t kc : mapped_) Other().MapKeycode(kc, {XCB_NO_SYMBOL});
    }
    // MapKeycode waits until the server has the new map, so a second call in the same test finds a
    // different key.
    xcb_keycode_t Map(const std::vector<xcb_keysym_t>& keysyms) {
        const xcb_keycode_t kc = Other().UnusedKeycode();
        EXPECT_NE(kc, 0) << "no unused keycode";
        Other().MapKeycode(kc, keysyms);
        mapped_.push_back(kc);
        return kc;
    }

private:
    std::vector<xcb_keycode_t> mapped_;
};

// A function key this keymap lacks (Xvfb's has no F13 to F24): its code and keysym.
std::pair<uint16_t, xcb_keysym_t> AbsentFunctionKey() {
    // Runs from F24 down to F13: i = 23 pairs 0x70 + 23 = 0x87 with XK_F1 + 23 = XK_F24. The
    // lookup uses the table read at the start, which later remaps do not touch.
    for (int i = 23; i >= 12; --i)
        if (Other().Keycodes(XK_F1 + i).empty()) return {uint16_t(0x70 + i), XK_F1 + i};
    ADD_FAILURE() << "the keymap carries F13 to F24";
    return {0, 0};
}

TEST_F(HotkeysX11, KeyMappedLaterWorksAfterTheRemap) {
    const auto [vk, keysym] = AbsentFunctionKey();
    ASSERT_NE(vk, 0);
    EXPECT_FALSE(service_->Register(id_, vk, 0));

    Remap remap;
    const xcb_keycode_t kc = remap.Map({keysym});
    // The service hears of the new map through an event, so the first tries may fail. WaitUntil
    // processes events between tries and stops at the first success, which leaves one
    // registration.
    EXPECT_TRUE(WaitUntil([&] { return service_->Register(id_, vk, 0); }));
    Other().TapKeycodes({kc});  // this client's own keysym table predates the remap
    ASSERT_TRUE(WaitForPresses(1));
    EXPECT_EQ(presses_.front(), Press(vk, 0));
}

TEST_F(HotkeysX11, KeyCarryingTwoHeldKeysReportsItsLowerLevel) {
    const auto [vk, keysym] = AbsentFunctionKey();
    ASSERT_NE(vk, 0);
    Remap remap;
    const xcb_keycode_t kc = remap.Map({XK_comma, XK_semicolon});  // as on layouts with ; over ,
    remap.Map({keysym});
    // The function key is mapped last: once the service has it, it has the comma key too.
    ASSERT_TRUE(WaitUntil([&] { return service_->Register(id_, vk, 0); }));
    // The semicolon goes first, so a service that merely followed the order of registration would
    // report 0xBA and fail the test.
    ASSERT_TRUE(service_->Register(id_, 0xBA, 0));
    ASSERT_TRUE(service_->Register(id_, 0xBC, 0));
    Other().TapKeycodes({kc});
    ASSERT_TRUE(WaitForPresses(1));
    EXPECT_EQ(presses_.front(), Press(0xBC, 0));
}

// Taps a keycode until the handler has a press: the service takes a keyboard-map change
// some time after the test made it.
bool TapUntilPressed(const std::vector<xcb_keycode_t>& codes, const std::vector<Press>& presses) {
    return WaitUntil([&] {
        // Checked before each tap. Several taps may still be under way when the first press is
        // reported, so callers look only at the first entry.
        if (!presses.empty()) return true;
        Other().TapKeycodes(codes);
        QThread::msleep(20);
        return false;
    });
}

TEST_F(HotkeysX11, KeyMovedToAnotherKeycodeIsGrabbedThere) {
    // As xmodmap does: F4 leaves its key for another one.
    const xcb_keycode_t old = Other().Keycode(XK_F4);
    // Registered before the map changes and not again after it, so the service itself has to move
    // the grab.
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    Remap remap;
    const xcb_keycode_t moved = remap.Map({XK_F4});
    // Its keysyms are read before the key is emptied. Declared after remap, it is destroyed first,
    // so F4 is back on its old key before the spare key is cleared.
    struct Back {
        xcb_keycode_t kc;
        std::vector<xcb_keysym_t> keysyms;
        ~Back() { Other().MapKeycode(kc, keysyms); }
    } back{old, Other().KeysymsOf(old)};
    Other().MapKeycode(old, {XCB_NO_SYMBOL});
    ASSERT_TRUE(TapUntilPressed({moved}, presses_));
    EXPECT_EQ(presses_.front(), Press(115, 0));
    // The key F4 left is free for other programs.
    EXPECT_TRUE(WaitUntil([&] {
        // Retried, because the service lets the old key go at a time of its own after the change.
        if (!Other().Grab(old, 0)) return false;
        Other().Ungrab(old, 0);
        return true;
    }));
}

TEST_F(HotkeysX11, LayoutSwitchKeepsALetterHotkey) {
    // Y and Z change places between the US and the German layout.
    if (QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}) != 0)
        GTEST_SKIP() << "setxkbmap cannot set a layout here";
    struct Back {
        ~Back() { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }
    } back;
    const xcb_keycode_t usY = Other().Keycode(XK_y);
    ASSERT_TRUE(service_->Register(id_, 0x59, 3));  // Ctrl+Alt+Y
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
    const xcb_keycode_t ctrl = Other().Keycode(XK_Control_L), alt = Other().Keycode(XK_Alt_L);
    // This client's keysym table predates the switch: Y is now where Z was.
    const xcb_keycode_t deY = Other().Keycode(XK_z);
    // If both letters sat on one key, the press would arrive without the service having moved its
    // grab.
    ASSERT_NE(deY, usY);
    ASSERT_TRUE(TapUntilPressed({ctrl, alt, deY}, presses_));
    EXPECT_EQ(presses_.front(), Press(0x59, 3));
}

TEST_F(HotkeysX11, PressWhileThisProgramsMenuIsOpenReachesTheHandler) {
    // An open menu holds the keyboard, so the key grab alone would never see the press.
    QWidget owner;
    owner.show();
    QMenu menu(&owner);
    menu.addAction(QStringLiteral("点名"));
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    menu.popup(QPoint(100, 100));
    // The menu must really hold the keyboard before F4 is tapped, or the plain key grab could
    // deliver the press and the test would not cover the menu.
    ASSERT_TRUE(WaitUntil([&] { return Other().KeyboardGrabbed(); }));
    Other().Tap({XK_F4});
    ASSERT_TRUE(WaitForPresses(1));
    // The whole list is compared, so a press reported twice fails as well.
    EXPECT_EQ(presses_, std::vector<Press>{Press(115, 0)});
    EXPECT_TRUE(menu.isVisible());
    menu.close();
}

TEST_F(HotkeysX11, SameCombinationTwiceIsCounted) {
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    // Takes the count from 2 to 1, so the grab must stay and F4 must still arrive; the second
    // Unregister brings it to 0 and frees the key.
    service_->Unregister(id_, 115, 0);
    Other().Tap({XK_F4});
    ASSERT_TRUE(WaitForPresses(1));
    EXPECT_EQ(presses_.front(), Press(115, 0));
    service_->Unregister(id_, 115, 0);
    EXPECT_TRUE(Other().AllVariantsFree(XK_F4, 0));
}

TEST_F(HotkeysX11, UnknownModifierBitsShareTheGrabOfTheKnownOnes) {
    // A set.ini from elsewhere may carry flags beyond the four; the press reports those four.
    ASSERT_TRUE(service_->Register(id_, 115, 2));
    // 0x4002 counts as 2, so this is a second hold on Ctrl+F4, and the Unregister after it takes
    // back just that one.
    ASSERT_TRUE(service_->Register(id_, 115, 2 | 0x4000));
    service_->Unregister(id_, 115, 2 | 0x4000);
    Other().Tap({XK_Control_L, XK_F4});
    ASSERT_TRUE(WaitForPresses(1));
    EXPECT_EQ(presses_.front(), Press(115, 2));
    service_->Unregister(id_, 115, 2);
    EXPECT_TRUE(Other().AllVariantsFree(XK_F4, XCB_MOD_MASK_CONTROL));
}

TEST_F(HotkeysX11, UnregisterLeavesOtherCombinationsOfTheKey) {
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    ASSERT_TRUE(service_->Register(id_, 115, 2));
    service_->Unregister(id_, 115, 0);
    // Grabs belong to a key with its modifier set. This probe does not try Control, so the Ctrl+F4
    // grab that is still held does not disturb it.
    EXPECT_TRUE(Other().AllVariantsFree(XK_F4, 0));
    Other().Tap({XK_Control_L, XK_F4});
    ASSERT_TRUE(WaitForPresses(1));
    EXPECT_EQ(presses_.front(), Press(115, 2));
}

TEST_F(HotkeysX11, UnregisterAllFreesEveryCombination) {
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    // A count of 2 must not keep the key held after UnregisterAll.
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    ASSERT_TRUE(service_->Register(id_, 0x4B, 3));
    ASSERT_TRUE(service_->Register(id_, 0x0D, 2));  // two keys: Return and the keypad's Enter
    service_->UnregisterAll();
    EXPECT_TRUE(Other().AllVariantsFree(XK_F4, 0));
    EXPECT_TRUE(Other().AllVariantsFree(XK_k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    EXPECT_TRUE(Other().AllVariantsFree(XK_Return, XCB_MOD_MASK_CONTROL));
    EXPECT_TRUE(Other().AllVariantsFree(XK_KP_Enter, XCB_MOD_MASK_CONTROL));
    // Nothing is held any more, so registering again grabs anew.
    ASSERT_TRUE(service_->Register(id_, 115, 0));
    EXPECT_FALSE(Other().AllVariantsFree(XK_F4, 0));
}

TEST_F(HotkeysX11, DestroyingTheServiceFreesItsGrabs) {
    ASSERT_TRUE(service_->Register(id_, 117, 0));
    // No Unregister comes first, so destruction alone has to free the key.
    service_.reset();
    EXPECT_TRUE(Other().AllVariantsFree(XK_F6, 0));
}

}  // namespace
}  // namespace mivo
