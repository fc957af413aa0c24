// SPDX-License-Identifier: GPL-3.0-or-later
// Hotkeys through org.freedesktop.portal.GlobalShortcuts over Qt's D-Bus module. Every call
// is asynchronous: the portal answers a request with a Response signal on the request's own
// object, and the event loop goes on meanwhile.
#include "hotkeys_portal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

#include <X11/keysym.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "platform/x11/hotkeys_x11.h"
#include "platform/x11/keysyms.h"

namespace mivo {

// One shortcut as the portal passes it: its id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

// The order of the fields here is the wire format: a structure of the id string, then the property
// map. The reading operator below must take them in the same order, and Qt derives the D-Bus
// signature of the registered type from this operator.
QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

}  // namespace mivo

// Lets a QVariant hold a PortalShortcut. The macro has to stand at global scope and ahead of the
// first use of the type in a QVariant, which is why the namespace is closed and opened again
// around it.
Q_DECLARE_METATYPE(mivo::PortalShortcut)

namespace mivo {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// One fixed session token: the desktop keeps its bindings under it, so the next start gets
// the same keys back.
constexpr const char* kSessionToken = "mivo";
// Limits only the wait for a method call's direct reply, which names the request object. What the
// user decides comes later as a Response signal, so a dialog left open for minutes is not cut off
// by this.
constexpr int kCallTimeoutMs = 10000;

// The result points into kHotkeyActions, so nothing has to be freed. An id from the desktop that
// is not in the table gives null, which callers have to test for.
const HotkeyActionNames* FindShortcut(const QString& id) {
    for (const HotkeyActionNames& a : kHotkeyActions)
        if (id == QLatin1String(a.portalId)) return &a;
    return nullptr;
}

// Key names of the portal's trigger format: xkbcommon's keysym names.
std::string KeysymName(uint32_t keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return std::string(1, char('a' + (keysym - XK_a)));
    if (keysym >= XK_0 && keysym <= XK_9) return std::string(1, char('0' + (keysym - XK_0)));
    // These keysyms are consecutive, so the number comes from the distance to the first: XK_F5
    // lies 4 above XK_F1 and gives "F5". The keypad digits below start at zero and need no added
    // 1.
    if (keysym >= XK_F1 && keysym <= XK_F24) return "F" + std::to_string(keysym - XK_F1 + 1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return "KP_" + std::to_string(keysym - XK_KP_0);
    static const std::map<uint32_t, const char*> names = {
        {XK_KP_Multiply, "KP_Multiply"}, {XK_KP_Add, "KP_Add"},
        {XK_KP_Separator, "KP_Separator"}, {XK_KP_Subtract, "KP_Subtract"},
        {XK_KP_Decimal, "KP_Decimal"}, {XK_KP_Divide, "KP_Divide"},
        {XK_Left, "Left"}, {XK_Up, "Up"}, {XK_Right, "Right"}, {XK_Down, "Down"},
        {XK_Home, "Home"}, {XK_End, "End"}, {XK_Prior, "Prior"}, {XK_Next, "Next"},
        {XK_Insert, "Insert"}, {XK_Delete, "Delete"}, {XK_space, "space"},
        {XK_Pause, "Pause"}, {XK_Escape, "Escape"}, {XK_Tab, "Tab"}, {XK_Return, "Return"},
        {XK_BackSpace, "BackSpace"}, {XK_semicolon, "semicolon"}, {XK_equal, "equal"},
        {XK_comma, "comma"}, {XK_minus, "minus"}, {XK_period, "period"}, {XK_slash, "slash"},
        {XK_grave, "grave"}, {XK_bracketleft, "bracketleft"}, {XK_backslash, "backslash"},
        {XK_bracketright, "bracketright"}, {XK_apostrophe, "apostrophe"},
    };
    // A keysym without a name becomes an empty string. PortalTrigger passes that on as an empty
    // trigger, and Register then refuses the key instead of asking the desktop for something it
    // could not read.
    auto it = names.find(keysym);
    return it == names.end() ? std::string() : it->second;
}

// A list that came over the bus is still in its marshalled form and has to be demarshalled first,
// while one built by WantedShortcuts already is the C++ type. Other values give an empty list.
PortalShortcuts ShortcutsOf(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<PortalShortcuts>(value.value<QDBusArgument>());
    return value.value<PortalShortcuts>();
}

// Takes a handle sent either as an object path or as a plain string. A missing value ends as an
// empty string, which CreateSession treats as a failed request.
QString ObjectPathText(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

void RegisterTypes() {
    // The static initialiser runs once per process, however many services are built. It must have
    // run before a shortcut list is put into a call or read from an answer, so the constructor
    // calls this first.
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        return true;
    }();
    (void)done;
}

}  // namespace

// Receives the Response signal of one request object, once.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(uint32_t, const QVariantMap&)>;
    PortalRequest(QDBusConnection bus, Done done, QObject* parent)
        : QObject(parent), bus_(std::move(bus)), done_(std::move(done)) {}

    // Holds at most one subscription. Request calls this with the path it predicts and again with
    // the path from the reply; when both are equal the second call changes nothing, otherwise the
    // subscription moves to the new path.
    bool Watch(const QString& path) {
        if (path == path_) return true;
        Unwatch();
        path_ = path;
        return bus_.connect(QString::fromLatin1(kPortalService), path, QString::fromLatin1(kRequestInterface),
                            QStringLiteral("Response"), this,
                            SLOT(Response(uint, QVariantMap)));
    }
    // The signal, the time limit and a failed call all end here, and the first one wins: done_ is
    // emptied before the callback runs, so later calls return at once. Deletion is deferred
    // because this may be running inside a slot or timer of the object itself.
    void Finish(uint32_t code, const QVariantMap& results) {
        if (!done_) return;
        Unwatch();
        Done done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        done(code, results);
    }

public slots:
    // The SLOT strings in Watch and Unwatch repeat this name and these parameter types and are
    // matched at run time. A change here without a change there still compiles, but the answers no
    // longer arrive.
    void Response(uint code, const QVariantMap& results) { Finish(code, results); }

private:
    void Unwatch() {
        if (path_.isEmpty()) return;
        bus_.disconnect(QString::fromLatin1(kPortalService), path_, QString::fromLatin1(kRequestInterface),
                        QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
        path_.clear();
    }

    QDBusConnection bus_;
    Done done_;
    QString path_;
};

// Builds the preferred trigger from the first keysym of the key alone. With modifiers 6, which is
// 2 + 4, and a first keysym of XK_F4 the result is "CTRL+SHIFT+F4". An empty result means the key
// cannot be expressed.
std::string PortalTrigger(uint16_t key, uint16_t modifiers) {
    const std::vector<uint32_t> keysyms = KeysymsForVk(key);
    if (keysyms.empty()) return {};
    const std::string name = KeysymName(keysyms.front());
    if (name.empty()) return {};
    std::string trigger;
    if (modifiers & 2) trigger += "CTRL+";
    if (modifiers & 1) trigger += "ALT+";
    if (modifiers & 4) trigger += "SHIFT+";
    if (modifiers & 8) trigger += "LOGO+";
    return trigger + name;
}

bool IsWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE") == "wayland";
}

// Returns 0 for each way of failing: no bus, an error or timeout, an empty reply, or a value that
// is not a number. The caller can therefore take 0 as "no such portal" without telling the cases
// apart.
uint32_t GlobalShortcutsVersion(const QDBusConnection& bus, int timeoutMs) {
    if (!bus.isConnected()) return 0;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kShortcutsInterface) << QStringLiteral("version");
    // Bounded: this runs once at start-up, before the window is shown.
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    // Properties.Get wraps the value in a D-Bus variant, so it is unwrapped once before the number
    // can be read.
    const QVariant value = reply.arguments().front().value<QDBusVariant>().variant();
    bool ok = false;
    const uint32_t version = value.toUInt(&ok);
    return ok ? version : 0;
}

PortalHotkeyService::PortalHotkeyService(const QDBusConnection& bus, uint32_t version,
                                         GrabsFactory grabs, int answerMs)
    : bus_(bus), version_(version), makeGrabs_(std::move(grabs)), answerMs_(answerMs) {
    RegisterTypes();
    const QString service = QString::fromLatin1(kPortalService);
    const QString path = QString::fromLatin1(kPortalPath);
    const QString iface = QString::fromLatin1(kShortcutsInterface);
    // Both subscriptions last as long as the service and do not depend on a session. The slots
    // therefore compare the session handle in the message with their own before they act on it.
    bus_.connect(service, path, iface, QStringLiteral("Activated"), this,
                 SLOT(OnActivated(QDBusMessage)));
    bus_.connect(service, path, iface, QStringLiteral("ShortcutsChanged"), this,
                 SLOT(OnShortcutsChanged(QDBusMessage)));
}

PortalHotkeyService::~PortalHotkeyService() { CloseSession(); }

// Cycles through 1, 2 and 3, the ids Register accepts. Each id minus 1 is the index of its entry.
int32_t PortalHotkeyService::AcquireId() { return nextId_++ % 3 + 1; }

// The handler is kept here as well as passed on, because the key grabs may be created only later;
// FallBack then gives them the stored one.
void PortalHotkeyService::SetHandler(Handler handler) {
    handler_ = std::move(handler);
    if (grabs_) grabs_->SetHandler(handler_);
}

void PortalHotkeyService::SetFailureHandler(FailureHandler handler) {
    failed_ = std::move(handler);
    if (grabs_) grabs_->SetFailureHandler(failed_);
}

// True means that the wish was noted, not that the key works: the desktop answers later, and a
// shortcut it leaves without a key is told through the unbound handler. Once the key grabs have
// taken over, the call goes straight to them.
bool PortalHotkeyService::Register(int32_t id, uint16_t key, uint16_t modifiers) {
    if (grabs_) return grabs_->Register(id, key, modifiers);
    if (id < 1 || id > 3 || PortalTrigger(key, modifiers).empty()) return false;
    Entry& e = entries_[id - 1];
    // The same combination registered again is only counted and needs as many Unregister calls. A
    // different combination for the id replaces the entry and starts again at 1.
    if (e.wanted && e.key == key && e.modifiers == modifiers) {
        ++e.count;
        return true;
    }
    // Needs all three: an entry that was part of the list sent to the session still open. An entry
    // that is new, or was left out of the desktop's answer, has sent unset and so leads to another
    // request.
    const bool bound = e.wanted && e.sent && state_ == Session::Open;
    e.wanted = true;
    e.key = key;
    e.modifiers = modifiers;
    e.count = 1;
    // The desktop has the last word on a bound shortcut; the user changes it there.
    if (!bound) QueueBind();
    return true;
}

void PortalHotkeyService::Unregister(int32_t id, uint16_t key, uint16_t modifiers) {
    if (grabs_) return grabs_->Unregister(id, key, modifiers);
    if (id < 1 || id > 3) return;
    Entry& e = entries_[id - 1];
    // Only the combination registered last is counted down; other values are ignored. After two
    // registrations the first call lowers the count from 2 to 1 and leaves here, and the second
    // goes on to clear the entry.
    if (!e.wanted || e.key != key || e.modifiers != modifiers || --e.count > 0) return;
    e = Entry{};
    // While another entry is wanted the session stays open, and the desktop may still signal the
    // shortcut just dropped. OnActivated ignores it because its entry is no longer wanted.
    for (const Entry& other : entries_)
        if (other.wanted) return;
    CloseSession();
}

void PortalHotkeyService::UnregisterAll() {
    if (grabs_) return grabs_->UnregisterAll();
    entries_ = {};
    CloseSession();
}

std::string PortalHotkeyService::TriggerDescription(HotkeyAction action) const {
    if (grabs_) return {};
    return entries_[IndexOf(action)].description;
}

// Works with version 2 or later of the interface and an open session. True says that the call was
// sent; its reply is not looked at, so a refusal by the desktop goes unnoticed here.
bool PortalHotkeyService::ConfigureBindings() {
    if (grabs_ || version_ < 2 || state_ != Session::Open) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kShortcutsInterface), QStringLiteral("ConfigureShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QString() << QVariantMap();
    bus_.asyncCall(call, kCallTimeoutMs);
    return true;
}

void PortalHotkeyService::QueueBind() {
    if (bindQueued_) return;
    bindQueued_ = true;
    // The three registrations of start-up come one after the other: one request for all.
    QTimer::singleShot(0, this, [this] {
        bindQueued_ = false;
        Bind();
    });
}

void PortalHotkeyService::Bind() {
    // Requests run one at a time. A wish that comes during one is remembered, and the end of that
    // request calls Bind again with the entries as they are then.
    if (requesting_) {
        bindAgain_ = true;
        return;
    }
    bool any = false;
    for (const Entry& e : entries_) any = any || e.wanted;
    if (!any) return;
    if (state_ == Session::Open)
        BindShortcuts();
    else
        CreateSession();
}

QVariant PortalHotkeyService::WantedShortcuts() const {
    PortalShortcuts list;
    for (const HotkeyActionNames& s : kHotkeyActions) {
        const Entry& e = entries_[IndexOf(s.action)];
        if (!e.wanted) continue;
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), QString::fromUtf8(s.description));
        properties.insert(QStringLiteral("preferred_trigger"),
                          QString::fromStdString(PortalTrigger(e.key, e.modifiers)));
        list.push_back({QString::fromLatin1(s.portalId), properties});
    }
    return QVariant::fromValue(list);
}

void PortalHotkeyService::CreateSession() {
    // Opening lasts until the answer comes. CloseSession does not reset it, as there is no handle
    // to close yet.
    state_ = Session::Opening;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), QString::fromLatin1(kSessionToken));
    // Early forms of the interface bind only what CreateSession brings; later ones take the
    // list from BindShortcuts. Both get it.
    options.insert(QStringLiteral("shortcuts"), WantedShortcuts());
    // Creating a session is bounded by answerMs_. When that time passes the callback gets code 2
    // like any other failure, and the key grabs take over.
    Request(QStringLiteral("CreateSession"), {}, options, true,
            [this](uint32_t code, const QVariantMap& results) {
                const QString handle = ObjectPathText(results.value(QStringLiteral("session_handle")));
                if (code != 0 || handle.isEmpty()) {
                    state_ = Session::None;
                    FallBack();
                    return;
                }
                session_ = handle;
                state_ = Session::Open;
                // The Closed signal is sent on the session's own object, so it can be subscribed
                // to only now that the handle is known. CloseSession takes the subscription back.
                bus_.connect(QString::fromLatin1(kPortalService), session_,
                             QString::fromLatin1(kSessionInterface), QStringLiteral("Closed"), this,
                             SLOT(OnSessionClosed(QDBusMessage)));
                BindShortcuts();
            });
}

void PortalHotkeyService::BindShortcuts() {
    const QVariant wanted = WantedShortcuts();
    const PortalShortcuts sent = wanted.value<PortalShortcuts>();
    if (sent.isEmpty()) return;
    // The ids are captured by the callback because registrations may change while the user is
    // being asked. The answer has to be judged by what was sent, not by what is wanted when it
    // arrives.
    QList<QString> ids;
    for (const PortalShortcut& s : sent) {
        ids.push_back(s.id);
        // Marked when sending, not when answered: a new combination for the same action during the
        // wait then counts as bound and does not queue a second request.
        if (const HotkeyActionNames* info = FindShortcut(s.id))
            entries_[IndexOf(info->action)].sent = true;
    }
    // The desktop may ask the user first: its answer has no deadline.
    Request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), wanted, QString()}, {}, false,
            [this, ids](uint32_t code, const QVariantMap& results) {
                const QString key = QStringLiteral("shortcuts");
                // Some desktops answer 2 and still name what they bound; an answer that
                // names nothing is a binding the desktop could not make.
                if (code != 0 && !results.contains(key)) {
                    FallBack();
                    return;
                }
                // Success without a list says nothing about the single shortcuts, so they are
                // asked for separately.
                if (!results.contains(key)) {
                    ListShortcuts(ids);
                    return;
                }
                bool found[kHotkeyActions.size()] = {};
                TakeDescriptions(results.value(key), found);
                for (const QString& id : ids) {
                    const HotkeyActionNames* info = FindShortcut(id);
                    if (!info || !found[IndexOf(info->action)]) continue;
                    // Named without its trigger: the list has it.
                    if (entries_[IndexOf(info->action)].description.empty()) {
                        ListShortcuts(ids);
                        return;
                    }
                }
                ReportUnbound(ids, found);
            });
}

// Asks the session for its shortcuts with their triggers, after a binding whose answer lacked
// them. The ids are those of that binding, so that ReportUnbound judges the same set. The wait is
// bounded, and a timeout leaves the entries as they were.
void PortalHotkeyService::ListShortcuts(const QList<QString>& ids) {
    if (state_ != Session::Open) return;
    Request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))}, {},
            true, [this, ids](uint32_t code, const QVariantMap& results) {
                if (code != 0) return;  // nothing learnt: nothing to tell
                bool found[kHotkeyActions.size()] = {};
                TakeDescriptions(results.value(QStringLiteral("shortcuts")), found);
                ReportUnbound(ids, found);
            });
}

// Only sets flags in found and never clears them, so the caller passes an array of false, or null
// if it does not need to know. A shortcut named without a trigger loses its old description; one
// not named keeps it.
void PortalHotkeyService::TakeDescriptions(const QVariant& shortcuts, bool* found) {
    for (const PortalShortcut& s : ShortcutsOf(shortcuts)) {
        const HotkeyActionNames* info = FindShortcut(s.id);
        if (!info) continue;
        if (found) found[IndexOf(info->action)] = true;
        entries_[IndexOf(info->action)].description =
            s.properties.value(QStringLiteral("trigger_description")).toString().toStdString();
    }
}

// Collects the wanted shortcuts of this request that were either not named or named without a
// trigger. Those registered after the request was sent are skipped, as the answer cannot speak for
// them.
void PortalHotkeyService::ReportUnbound(const QList<QString>& ids, const bool* found) {
    std::vector<HotkeyAction> unbound;
    for (const HotkeyActionNames& a : kHotkeyActions) {
        Entry& e = entries_[IndexOf(a.action)];
        if (!e.wanted || !ids.contains(QString::fromLatin1(a.portalId))) continue;
        if (found[IndexOf(a.action)] && !e.description.empty()) continue;
        // Left out of the answer: not part of the session's binding, so a new combination
        // for it asks again.
        if (!found[IndexOf(a.action)]) e.sent = false;
        e.description.clear();
        unbound.push_back(a.action);
    }
    CheckKdeKeys(ids, std::move(unbound), 0);
}

// KDE's portal names the preferred key as the trigger also when it left the shortcut without
// one (the key belongs to another shortcut there: Ctrl+F4 switches to desktop 4). Its
// shortcut service, where it runs, says which keys are in force. It is asked, never started.
void PortalHotkeyService::CheckKdeKeys(const QList<QString>& ids, std::vector<HotkeyAction> unbound,
                                       int component) {
    // The component is named after the session's token, with a prefix in later versions.
    static const char* const kComponents[] = {"mivo", "token_mivo"};
    // Each unsuccessful query comes back with the next index: 0, then 1, then 2, which is past the
    // two names and ends the search. Where the service itself is missing, 99 is passed so that the
    // second name is not tried.
    if (component >= int(std::size(kComponents))) {
        TellUnbound(std::move(unbound));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"),
        QStringLiteral("/component/") + QString::fromLatin1(kComponents[component]),
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("allShortcutInfos"));
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ids, unbound, component](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                // The key grabs may have taken over while the reply was on its way; what the
                // desktop bound then no longer matters.
                if (grabs_) return;
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    // No such service, or no such component: the next name, else done.
                    const bool noService = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown");
                    CheckKdeKeys(ids, std::move(unbound), noService ? 99 : component + 1);
                    return;
                }
                // a(ssssssaiai): names and contexts, then the keys in force and the defaults.
                const QDBusArgument list = reply.arguments().front().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString id, ignored;
                    QList<int> keys, defaults;
                    list.beginStructure();
                    list >> id;
                    // The fields can only be read in sequence, so the five strings after the id
                    // are read and dropped to reach the key lists. Leaving one out would shift all
                    // that follows.
                    for (int i = 0; i < 5; ++i) list >> ignored;
                    list >> keys >> defaults;
                    list.endStructure();
                    const HotkeyActionNames* info = FindShortcut(id);
                    if (!info || !ids.contains(id) || !entries_[IndexOf(info->action)].wanted) continue;
                    // An empty list and one holding only zeros both mean that no key is in force.
                    // A single nonzero code is enough to count the shortcut as bound.
                    if (std::any_of(keys.begin(), keys.end(), [](int k) { return k != 0; })) continue;
                    if (std::find(unbound.begin(), unbound.end(), info->action) != unbound.end()) continue;
                    entries_[IndexOf(info->action)].description.clear();
                    unbound.push_back(info->action);
                }
                list.endArray();
                // Actions found here were appended behind those ReportUnbound had collected.
                // Sorting puts them all in the order of the enumeration.
                std::sort(unbound.begin(), unbound.end());
                TellUnbound(std::move(unbound));
            });
}

void PortalHotkeyService::TellUnbound(std::vector<HotkeyAction> unbound) {
    if (unbound.empty()) return;
    // The handler shows a message with its own event loop: not inside a D-Bus delivery.
    QTimer::singleShot(0, this, [this, unbound] {
        // Checked again when the timer fires, since a fallback may have happened in between. The
        // handler is copied so that it may replace the stored one while it runs.
        if (grabs_ || !unbound_) return;
        UnboundHandler handler = unbound_;
        handler(unbound);
    });
}

// The change to key grabs is for good: no method here resets grabs_. It moves the wanted entries
// over first and tells the program afterwards. The factory must return a service, as the result is
// used without a test.
void PortalHotkeyService::FallBack() {
    if (grabs_) return;
    CloseSession();
    // Needed for a session still being opened, whose state CloseSession leaves as it is.
    state_ = Session::None;
    grabs_ = makeGrabs_();
    grabs_->SetHandler(handler_);
    grabs_->SetFailureHandler(failed_);
    std::vector<HotkeyAction> taken;
    for (const HotkeyActionNames& a : kHotkeyActions) {
        const Entry& e = entries_[IndexOf(a.action)];
        bool held = true;
        // Registers as often as the entry was counted, so that the Unregister calls still to come
        // balance: a count of 2 gives two registrations under the same id. Register stands before
        // held so that it runs even after an earlier one failed.
        for (int i = 0; i < e.count; ++i)
            held = grabs_->Register(static_cast<int32_t>(IndexOf(a.action)) + 1, e.key, e.modifiers) && held;
        if (!held) taken.push_back(a.action);
    }
    entries_ = {};
    // The handlers show messages with their own event loops: not inside a D-Bus delivery.
    QTimer::singleShot(0, this, [this, taken] {
        // The program hears of the change itself before the keys that failed under it. Both
        // handlers are copied before the call, as running them may replace the stored ones.
        if (FallbackHandler fell = fallback_) fell();
        for (HotkeyAction action : taken)
            if (FailureHandler failed = failed_) failed(action);
    });
}

// The Closed subscription goes before the Close call is sent; otherwise the desktop's signal for a
// session ended on purpose could arrive as a lost one and start the fallback. The call is sent
// without waiting for an answer.
void PortalHotkeyService::CloseSession() {
    if (state_ == Session::Open && bus_.isConnected()) {
        bus_.disconnect(QString::fromLatin1(kPortalService), session_,
                        QString::fromLatin1(kSessionInterface), QStringLiteral("Closed"), this,
                        SLOT(OnSessionClosed(QDBusMessage)));
        QDBusMessage close = QDBusMessage::createMethodCall(
            QString::fromLatin1(kPortalService), session_, QString::fromLatin1(kSessionInterface),
            QStringLiteral("Close"));
        bus_.send(close);
    }
    if (state_ == Session::Open) state_ = Session::None;
    session_.clear();
}

// The portal forms the request path from the caller's unique bus name and the token, so it can be
// known beforehand. With the name ":1.42" and the token "mivo3" it is
// "/org/freedesktop/portal/desktop/request/1_42/mivo3".
QString PortalHotkeyService::RequestPath(const QString& token) const {
    QString sender = bus_.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/request/%2/%3").arg(QString::fromLatin1(kPortalPath), sender, token);
}

void PortalHotkeyService::Request(const QString& method, QList<QVariant> args,
                                  QVariantMap options, bool bounded,
                                  std::function<void(uint32_t, const QVariantMap&)> done) {
    requesting_ = true;
    // requesting_ is cleared before the callback because the callback may send the next request
    // itself, as CreateSession does with BindShortcuts. In that case a remembered Bind waits for
    // the end of that one. The second look at grabs_ is for a callback that fell back.
    auto finish = [this, done = std::move(done)](uint32_t code, const QVariantMap& results) {
        requesting_ = false;
        if (grabs_) return;  // an answer that comes after the hand-over to the key grabs
        done(code, results);
        if (grabs_) return;
        if (bindAgain_ && !requesting_) {
            bindAgain_ = false;
            Bind();
        }
    };
    const QString token = QStringLiteral("mivo%1").arg(++tokens_);
    options.insert(QStringLiteral("handle_token"), token);
    auto* request = new PortalRequest(bus_, finish, this);
    // The request is the timer's context, so a timer still pending is dropped when the request is
    // deleted after an earlier answer.
    if (bounded) QTimer::singleShot(answerMs_, request, [request] { request->Finish(2, {}); });
    // Listening before the call: the answer may come before the call's reply.
    request->Watch(RequestPath(token));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kShortcutsInterface), method);
    // The options come last in the argument list of these methods, so they are added here, where
    // the token is already in them.
    args.push_back(options);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request,
            [request](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError())
                    request->Finish(2, {});
                else
                    request->Watch(reply.value().path());  // a portal that names it otherwise
            });
}

void PortalHotkeyService::OnActivated(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || state_ != Session::Open) return;
    if (ObjectPathText(args[0]) != session_) return;
    const HotkeyActionNames* info = FindShortcut(args[1].toString());
    if (!info) return;
    const Entry& e = entries_[IndexOf(info->action)];
    if (!e.wanted || !handler_) return;
    // The handler may open a dialog or change the registrations.
    Handler handler = handler_;
    // Passes on the combination the program registered, not the one pressed. If the user chose F9
    // in the desktop's settings for a shortcut registered as Ctrl+F5, the handler still gets
    // Ctrl+F5 and can match it to its own action.
    handler(e.key, e.modifiers);
}

// Takes over new trigger texts after a change in the desktop's settings. Nothing is reported as
// unbound here, even if a trigger has become empty.
void PortalHotkeyService::OnShortcutsChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || state_ != Session::Open || ObjectPathText(args[0]) != session_) return;
    TakeDescriptions(args[1], nullptr);
}

// A session the desktop ends, at once or later, leaves the program without its shortcuts.
void PortalHotkeyService::OnSessionClosed(const QDBusMessage& message) {
    if (message.path() != session_) return;
    // State and handle are cleared before the fallback, so that CloseSession inside it sends no
    // Close to a session that is already gone.
    state_ = Session::None;
    session_.clear();
    FallBack();
}

// The flag may be null. It ends as true only in a Wayland session without a usable portal, where
// the X11 service is returned all the same. Asking for the version can hold up the start for at
// most 3000 ms.
std::unique_ptr<HotkeyService> CreateHotkeyService(bool* x11OnlyInWayland) {
    if (x11OnlyInWayland) *x11OnlyInWayland = false;
    if (IsWaylandSession()) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (const uint32_t version = GlobalShortcutsVersion(bus, 3000); version > 0)
            return std::make_unique<PortalHotkeyService>(bus, version);
        if (x11OnlyInWayland) *x11OnlyInWayland = true;
    }
    return CreateX11HotkeyService();
}

}  // namespace mivo

#include "hotkeys_portal.moc"
