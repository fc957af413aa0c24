// SPDX-License-Identifier: GPL-3.0-or-later
// Hotkeys on X11: passive key grabs on the root window over Qt's own X connection. A grab
// sends the key to this program while the focus stays with the program in use.
#include "hotkeys_x11.h"
#include "x11_connection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "keysyms.h"
#include "settings/run_state.h"

namespace mivo {
namespace {

constexpr uint16_t kCoreModifiers = 0xFF;  // Shift, Lock, Control, Mod1 to Mod5
constexpr int kColumns = 8;                // keysyms looked at per keycode

// Registrations fail where there is no X display.
class NoHotkeyService final : public HotkeyService {
public:
    int32_t AcquireId() override { return 1; }
    bool Register(int32_t, uint16_t, uint16_t) override { return false; }
    void Unregister(int32_t, uint16_t, uint16_t) override {}
    void UnregisterAll() override {}
    void SetHandler(Handler) override {}
};

class X11HotkeyService final : public HotkeyService, public QAbstractNativeEventFilter {
public:
    // The keyboard map, the modifier map and the XKB extension are asked for here and their
    // answers read at the first registration: the server answers while the window is built.
    explicit X11HotkeyService(xcb_connection_t* connection)
        : conn_(connection),
          syms_(xcb_key_symbols_alloc(connection)),  // sends its request, read at first use
          root_(DefaultRoot(connection)),
          xkbAsked_(XkbAsk(connection)),
          modifiersAsked_(xcb_get_modifier_mapping(connection)) {
        qApp->installNativeEventFilter(this);
    }

    ~X11HotkeyService() override {
        // Once the application is gone, so is its X connection and every grab made on it.
        if (!QCoreApplication::instance()) return;
        qApp->removeNativeEventFilter(this);
        UnregisterAll();
        if (!ready_) {
            xcb_discard_reply(conn_, xkbAsked_.sequence);
            xcb_discard_reply(conn_, modifiersAsked_.sequence);
        }
        xcb_key_symbols_free(syms_);
    }

    int32_t AcquireId() override { return 1; }

    bool Register(int32_t, uint16_t key, uint16_t modifiers) override {
        Ready();
        Resolve();
        const Combo combo{key, modifiers};
        if (auto it = held_.find(combo); it != held_.end()) {
            ++it->second.count;
            return true;
        }
        Held held{1, XMask(modifiers), Keycodes(key)};
        if (held.keycodes.empty() || !TakeGrabs(held, SendGrabs(held))) return false;
        held_[combo] = std::move(held);
        return true;
    }

    // While answers are held the grabs are sent and checked later: the first frame does not
    // wait for the server's answer.
    void RegisterThen(int32_t id, uint16_t key, uint16_t modifiers, Answer answered) override {
        if (!holding_) {
            answered(Register(id, key, modifiers));
            return;
        }
        Ready();
        const Combo combo{key, modifiers};
        if (auto it = held_.find(combo); it != held_.end()) {
            ++it->second.count;
            answered(true);
            return;
        }
        for (Pending& p : pending_)
            if (p.combo == combo) {
                p.answers.push_back(std::move(answered));
                return;
            }
        Held held{1, XMask(modifiers), Keycodes(key)};
        if (held.keycodes.empty()) {
            answered(false);
            return;
        }
        std::vector<xcb_void_cookie_t> cookies = SendGrabs(held);
        pending_.push_back({combo, std::move(held), std::move(cookies), {}});
        pending_.back().answers.push_back(std::move(answered));
    }

    void HoldAnswers() override { holding_ = true; }

    void AnswerPending() override {
        holding_ = false;
        Resolve();
        // An answer may show a message with its own event loop: the list is taken first.
        std::vector<std::pair<Answer, bool>> answers;
        answers.swap(answers_);
        for (auto& [answered, registered] : answers) answered(registered);
    }

    void Unregister(int32_t, uint16_t key, uint16_t modifiers) override {
        Resolve();
        auto it = held_.find({key, modifiers});
        if (it == held_.end() || --it->second.count > 0) return;
        for (xcb_keycode_t kc : it->second.keycodes) {
            auto grab = grabs_.find({kc, it->second.mask});
            if (--grab->second.users > 0) continue;
            for (uint16_t v : grab->second.variants) xcb_ungrab_key(conn_, kc, root_, v);
            grabs_.erase(grab);
        }
        held_.erase(it);
        Sync();
    }

    void UnregisterAll() override {
        Resolve();
        for (const auto& [where, grab] : grabs_)
            for (uint16_t v : grab.variants) xcb_ungrab_key(conn_, where.first, root_, v);
        grabs_.clear();
        held_.clear();
        Sync();
    }

    void SetHandler(Handler handler) override { handler_ = std::move(handler); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7F;
        switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            // A press that came through a grab not yet answered: the answer came before it.
            Resolve();
            const uint16_t mask = key->state & kCoreModifiers & ~lockMask_;
            const uint16_t vk = PressedKey(key->detail, mask);
            // Off the root window a held combination arrives only while a window of this
            // program holds the whole keyboard (an open menu); the hotkey acts then too.
            if (vk == 0) return false;
            // The handler may open a dialog with its own event loop, or change the
            // registrations: nothing of this object is used after the call.
            if (type == XCB_KEY_PRESS && handler_) {
                Handler handler = handler_;
                handler(vk, Flags(mask));
            }
            return true;
        }
        case XCB_MAPPING_NOTIFY: {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (mapping->request != XCB_MAPPING_POINTER) Regrab();
            return false;
        }
        default:
            // A client that uses XKB, as Qt does, hears of a new keyboard (a layout switch)
            // only through XKB's own events: 0 a new keyboard, 1 a new map.
            // XKB says "new keyboard" whenever the keys come from another device than the
            // last ones did (a second keyboard, a presenter's remote, XTest), mostly with the
            // same map: looked at once the events at hand are handled, and grabbed anew only
            // if the map did change. A hotkey press is then not held up by the grabs.
            if (xkbEvent_ && type == xkbEvent_) {
                const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
                if ((xkbType == 0 || xkbType == 1) && !keymapCheckPending_) {
                    keymapCheckPending_ = true;
                    QTimer::singleShot(0, &context_, [this] {
                        keymapCheckPending_ = false;
                        // The map is first read here, not at start: one regrab then.
                        if (keymap_.empty() || Keymap() != keymap_) Regrab();
                    });
                }
            }
            return false;
        }
    }

private:
    using Combo = std::pair<uint16_t, uint16_t>;       // key code, modifier flags as given
    using Where = std::pair<xcb_keycode_t, uint16_t>;  // keycode, X modifier mask
    struct Held {
        int count;
        uint16_t mask;
        std::vector<xcb_keycode_t> keycodes;
    };
    struct Grab {
        int users = 0;                   // held combinations that need it
        std::vector<uint16_t> variants;  // the mask with each set of lock modifiers
    };

    // A combination whose grabs are sent and not yet answered, and the registrations of it.
    struct Pending {
        Combo combo;
        Held held;
        std::vector<xcb_void_cookie_t> cookies;
        std::vector<Answer> answers;
    };

    // The answers asked for at construction.
    void Ready() {
        if (ready_) return;
        ready_ = true;
        auto* xkb = xcb_query_extension_reply(conn_, xkbAsked_, nullptr);
        xkbEvent_ = xkb && xkb->present ? xkb->first_event : 0;
        std::free(xkb);
        ReadModifierMap(xcb_get_modifier_mapping_reply(conn_, modifiersAsked_, nullptr));
    }

    // Takes the server's answers to the grabs sent while holding them: a combination it
    // granted is held, one it refused is let go; AnswerPending tells the registrations.
    void Resolve() {
        std::vector<Pending> pending;
        pending.swap(pending_);
        for (Pending& p : pending) {
            const bool granted = TakeGrabs(p.held, p.cookies);
            if (granted) {
                p.held.count = int(p.answers.size());
                held_[p.combo] = std::move(p.held);
            }
            for (Answer& a : p.answers) answers_.emplace_back(std::move(a), granted);
        }
    }

    // The root of the screen DISPLAY names, the one Qt opened.
    static xcb_window_t DefaultRoot(xcb_connection_t* connection) {
        char* host = nullptr;
        int display = 0, screen = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen)) std::free(host);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (; it.rem > 1 && screen > 0; --screen) xcb_screen_next(&it);
        return it.data->root;
    }

    // Waits until the server has done the requests sent, so a key released here is free
    // for other programs once the call returns.
    void Sync() {
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }

    // Grabs every keycode of a combination with each lock variant, checked.
    std::vector<xcb_void_cookie_t> SendGrabs(const Held& held) {
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t kc : held.keycodes)
            for (uint16_t v : LockVariants(held.mask))
                cookies.push_back(xcb_grab_key_checked(conn_, 0, root_, v, kc, XCB_GRAB_MODE_ASYNC,
                                                       XCB_GRAB_MODE_ASYNC));
        xcb_flush(conn_);
        return cookies;
    }

    // The server's answers to SendGrabs. When another client holds one of the keys, what
    // this attempt grabbed is let go again and the result is false.
    bool TakeGrabs(const Held& held, const std::vector<xcb_void_cookie_t>& cookies) {
        const std::vector<uint16_t> variants = LockVariants(held.mask);
        bool taken = false;
        for (xcb_void_cookie_t cookie : cookies)
            if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
                taken = true;  // BadAccess: another client holds one of the variants
                std::free(error);
            }
        if (taken) {
            // Release what this attempt grabbed, but not grabs other combinations hold.
            for (xcb_keycode_t kc : held.keycodes)
                for (uint16_t v : variants)
                    if (!Holds(kc, held.mask, v)) xcb_ungrab_key(conn_, kc, root_, v);
            Sync();
            return false;
        }
        for (xcb_keycode_t kc : held.keycodes) {
            Grab& grab = grabs_[{kc, held.mask}];
            ++grab.users;
            for (uint16_t v : variants)
                if (std::ranges::find(grab.variants, v) == grab.variants.end())
                    grab.variants.push_back(v);
        }
        return true;
    }

    // Grabs are made by keycode and modifier bits, so a new keyboard map (a layout switch,
    // xmodmap) can leave them on keys that no longer carry the hotkey: every held
    // combination is grabbed anew from the new map.
    void Regrab() {
        Ready();
        Resolve();
        for (const auto& [where, grab] : grabs_)
            for (uint16_t v : grab.variants) xcb_ungrab_key(conn_, where.first, root_, v);
        grabs_.clear();
        xcb_key_symbols_free(syms_);
        syms_ = xcb_key_symbols_alloc(conn_);
        ReadModifierMap(xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr));
        for (auto& [combo, held] : held_) {
            held.mask = XMask(combo.second);
            held.keycodes = Keycodes(combo.first);
            // A combination another program took meanwhile stays held, without keys, until
            // the next map change or its release.
            if (!TakeGrabs(held, SendGrabs(held))) held.keycodes.clear();
        }
        keymap_ = Keymap();
    }

    // The keyboard map and the modifier map as the server has them now; one round trip each.
    std::vector<uint32_t> Keymap() const {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        const auto first = setup->min_keycode;
        const auto count = static_cast<uint8_t>(setup->max_keycode - first + 1);
        auto keys = xcb_get_keyboard_mapping(conn_, first, count);
        auto mods = xcb_get_modifier_mapping(conn_);
        std::vector<uint32_t> map;
        if (auto* reply = xcb_get_keyboard_mapping_reply(conn_, keys, nullptr)) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            map.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
            map.push_back(reply->keysyms_per_keycode);
            std::free(reply);
        }
        if (auto* reply = xcb_get_modifier_mapping_reply(conn_, mods, nullptr)) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            map.insert(map.end(), codes, codes + xcb_get_modifier_mapping_keycodes_length(reply));
            std::free(reply);
        }
        return map;
    }

    // Asks for the XKB extension, whose first event code the answer holds.
    static xcb_query_extension_cookie_t XkbAsk(xcb_connection_t* connection) {
        static const char kName[] = "XKEYBOARD";
        return xcb_query_extension(connection, sizeof kName - 1, kName);
    }

    bool Holds(xcb_keycode_t kc, uint16_t mask, uint16_t variant) const {
        auto grab = grabs_.find({kc, mask});
        return grab != grabs_.end() &&
               std::ranges::find(grab->second.variants, variant) != grab->second.variants.end();
    }

    std::vector<xcb_keycode_t> Keycodes(uint16_t vk) const {
        std::vector<xcb_keycode_t> result;
        for (uint32_t keysym : KeysymsForVk(vk)) {
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, keysym);
            for (xcb_keycode_t* c = codes; c && *c != XCB_NO_SYMBOL; ++c)
                if (std::ranges::find(result, *c) == result.end()) result.push_back(*c);
            std::free(codes);
        }
        return result;
    }

    // Which modifiers Alt, Super and the locks are on this keyboard; Num Lock's in
    // particular is not always Mod2.
    void ReadModifierMap(xcb_get_modifier_mapping_reply_t* reply) {
        altMask_ = XCB_MOD_MASK_1;
        winMask_ = XCB_MOD_MASK_4;
        lockMask_ = XCB_MOD_MASK_LOCK;
        if (!reply) return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        auto modifierOf = [&](std::initializer_list<uint32_t> keysyms) -> uint16_t {
            for (int mod = 0; mod < 8; ++mod)
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t kc = codes[mod * perModifier + i];
                    for (int col = 0; kc && col < kColumns; ++col)
                        if (std::ranges::find(keysyms, xcb_key_symbols_get_keysym(
                                                           syms_, kc, col)) != keysyms.end())
                            return uint16_t(1 << mod);
                }
            return 0;
        };
        if (uint16_t m = modifierOf({XK_Alt_L, XK_Alt_R})) altMask_ = m;
        if (uint16_t m = modifierOf({XK_Super_L, XK_Super_R})) winMask_ = m;
        lockMask_ |= modifierOf({XK_Num_Lock}) | modifierOf({XK_Scroll_Lock});
        std::free(reply);
    }

    uint16_t XMask(uint16_t modifiers) const {
        uint16_t mask = 0;
        if (modifiers & kModAlt) mask |= altMask_;
        if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & kModWin) mask |= winMask_;
        return mask;
    }

    uint16_t Flags(uint16_t mask) const {
        uint16_t flags = 0;
        if (mask & altMask_) flags |= kModAlt;
        if (mask & XCB_MOD_MASK_CONTROL) flags |= kModControl;
        if (mask & XCB_MOD_MASK_SHIFT) flags |= kModShift;
        if (mask & winMask_) flags |= kModWin;
        return flags;
    }

    // The mask with every subset of the lock modifiers, so Caps Lock, Num Lock and Scroll
    // Lock being on does not stop the hotkey.
    std::vector<uint16_t> LockVariants(uint16_t mask) const {
        const uint16_t locks = lockMask_ & ~mask;
        std::vector<uint16_t> variants;
        for (uint16_t s = locks;; s = (s - 1) & locks) {
            variants.push_back(mask | s);
            if (s == 0) break;
        }
        return variants;
    }

    // The held key a press of this keycode with these modifiers stands for; 0 if none.
    uint16_t PressedKey(xcb_keycode_t keycode, uint16_t mask) const {
        std::vector<uint16_t> keys;
        for (const auto& [combo, held] : held_)
            if (held.mask == mask &&
                std::ranges::find(held.keycodes, keycode) != held.keycodes.end())
                keys.push_back(combo.first);
        if (keys.size() > 1) {
            // One key can carry the keysyms of two held keys (',' and ';' on some
            // layouts): the lowest level wins.
            for (int col = 0; col < kColumns; ++col) {
                const uint16_t vk = VkForKeysym(xcb_key_symbols_get_keysym(syms_, keycode, col));
                if (vk && std::ranges::find(keys, vk) != keys.end()) return vk;
            }
        }
        return keys.empty() ? 0 : keys.front();
    }

    xcb_connection_t* conn_;
    xcb_key_symbols_t* syms_;
    xcb_window_t root_;
    xcb_query_extension_cookie_t xkbAsked_;
    xcb_get_modifier_mapping_cookie_t modifiersAsked_;
    bool ready_ = false;  // the answers to those two read
    uint8_t xkbEvent_ = 0;
    bool holding_ = false;
    std::vector<Pending> pending_;                    // in the order registered
    std::vector<std::pair<Answer, bool>> answers_;  // taken from the server, not yet told
    std::vector<uint32_t> keymap_;  // as the last regrab found it; empty before the first
    bool keymapCheckPending_ = false;
    QObject context_;  // the deferred checks' receiver, gone with the service
    uint16_t altMask_ = XCB_MOD_MASK_1;
    uint16_t winMask_ = XCB_MOD_MASK_4;
    uint16_t lockMask_ = XCB_MOD_MASK_LOCK;
    std::map<Combo, Held> held_;
    std::map<Where, Grab> grabs_;
    Handler handler_;
};

}  // namespace

std::unique_ptr<HotkeyService> CreateX11HotkeyService() {
    if (xcb_connection_t* c = X11Connection()) return std::make_unique<X11HotkeyService>(c);
    return std::make_unique<NoHotkeyService>();
}

}  // namespace mivo
