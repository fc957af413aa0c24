// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A stand-in for the desktop's global-shortcuts portal on the test's private session bus,
// for what a real desktop will not do on demand: refuse a binding, cancel one, close the
// session, change the bindings, lack the interface. It owns org.freedesktop.portal.Desktop
// on a connection of its own and answers requests with Response signals as the portal does.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <map>
#include <vector>

namespace mivo::test {

struct Shortcut {
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<Shortcut>;

// Travels as a structure of a string and a string-to-variant map, (sa{sv}) in D-Bus terms. Writer
// and reader must keep the same field order, or unpacking fails.
inline QDBusArgument& operator<<(QDBusArgument& arg, const Shortcut& s) {
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}
inline const QDBusArgument& operator>>(const QDBusArgument& arg, Shortcut& s) {
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

// One shortcut of KDE's shortcut service: (ssssssaiai), of which the id and the keys in force
// matter here.
struct KdeShortcutInfo {
    QString id;
    QList<int> keys;
};
inline QDBusArgument& operator<<(QDBusArgument& arg, const KdeShortcutInfo& s) {
    arg.beginStructure();
    arg << s.id << s.id << QStringLiteral("mivo") << QStringLiteral("mivo") << QStringLiteral("default")
        << QStringLiteral("Default Context") << s.keys << s.keys;
    arg.endStructure();
    return arg;
}
inline const QDBusArgument& operator>>(const QDBusArgument& arg, KdeShortcutInfo& s) {
    QString ignored;
    QList<int> defaults;
    arg.beginStructure();
    arg >> s.id >> ignored >> ignored >> ignored >> ignored >> ignored >> s.keys >> defaults;
    arg.endStructure();
    return arg;
}

}  // namespace mivo::test

Q_DECLARE_METATYPE(mivo::test::Shortcut)
Q_DECLARE_METATYPE(mivo::test::KdeShortcutInfo)

namespace mivo::test {

// A structured argument that came over the bus is still packed in a QDBusArgument and has to be
// unpacked; a variant built in this process holds the list itself. An invalid variant gives an
// empty list.
inline ShortcutList ToShortcuts(const QVariant& v) {
    if (v.canConvert<QDBusArgument>()) return qdbus_cast<ShortcutList>(v.value<QDBusArgument>());
    return v.value<ShortcutList>();
}

// KDE's shortcut service as far as the program asks it: the keys in force of one component's
// shortcuts (Qt key codes; an empty list or 0 for none), on a connection of its own.
class FakeKdeShortcuts : public QDBusVirtualObject {
public:
    QString component = QStringLiteral("mivo");
    std::map<QString, QList<int>> keys;
    int asked = 0;

    FakeKdeShortcuts() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-kde")) {
        qDBusRegisterMetaType<KdeShortcutInfo>();
        qDBusRegisterMetaType<QList<KdeShortcutInfo>>();
        ok_ = bus_.registerVirtualObject(QStringLiteral("/component"), this, QDBusConnection::SubPath) &&
              bus_.registerService(QStringLiteral("org.kde.kglobalaccel"));
    }
    ~FakeKdeShortcuts() override {
        bus_.unregisterService(QStringLiteral("org.kde.kglobalaccel"));
        bus_.unregisterObject(QStringLiteral("/component"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus("fake-kde");
    }
    bool Ok() const { return ok_; }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("allShortcutInfos") ||
            message.path() != QStringLiteral("/component/") + component) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                                     QStringLiteral("no such component")));
            return true;
        }
        ++asked;
        QList<KdeShortcutInfo> infos;
        for (const auto& [id, inForce] : keys) infos.push_back({id, inForce});
        connection.send(message.createReply(QVariant::fromValue(infos)));
        return true;
    }

private:
    QDBusConnection bus_;
    bool ok_ = false;
};

class FakePortal : public QDBusVirtualObject {
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kIface = "org.freedesktop.portal.GlobalShortcuts";

    // What the portal does; set before the program asks.
    uint32_t version = 1;            // 0: no GlobalShortcuts interface at all
    uint32_t createCode = 0;         // Response code of CreateSession
    uint32_t bindCode = 0;           // Response code of BindShortcuts (1 cancelled, 2 failed)
    QSet<QString> refused;           // ids left out of BindShortcuts' answer
    bool describeInBind = true;      // trigger_description in BindShortcuts' answer
    bool listInFailedBind = false;   // a BindShortcuts answer other than 0 names the bound ones
    QString createError, bindError;  // an error reply in place of the request's handle
    bool answerCreate = true;        // false: CreateSession's Response never comes
    bool closeAtOnce = false;        // the session is closed at the first binding, unanswered
    QSet<QString> keyless;           // ids bound without a trigger (a key another holds)

    // What it was asked.
    struct Call {
        QString member;
        QList<QVariant> args;
    };
    // In order of arrival, property reads and session calls included. Lists inside `args` may
    // still be packed; ToShortcuts unpacks them.
    std::vector<Call> calls;
    // Empty until the first CreateSession; a later one replaces it.
    QString session;  // the session handle it gave out
    ShortcutList bound;

    // The connection has a name of its own, which keeps it apart from the program's session bus
    // connection in the same process. The object is registered before the service name, so whoever
    // sees the name can already reach the object; if the object fails, the name is not claimed.
    FakePortal() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal")) {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<ShortcutList>();
        // SubPath also brings in calls to paths below kPath, such as those a client makes on its
        // session handle.
        ok_ = bus_.registerVirtualObject(QString::fromLatin1(kPath), this,
                                         QDBusConnection::SubPath) &&
              bus_.registerService(QString::fromLatin1(kService));
    }
    // Dropping the named connection lets the next FakePortal in this process open a fresh one
    // under the same name.
    ~FakePortal() override {
        bus_.unregisterService(QString::fromLatin1(kService));
        bus_.unregisterObject(QString::fromLatin1(kPath), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus("fake-portal");
    }
    bool Ok() const { return ok_; }

    std::vector<Call> CallsOf(const QString& member) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.member == member) out.push_back(c);
        return out;
    }

    // The desktop's side: a press of a bound shortcut, a change of the bindings, the end of
    // the session.
    void Activate(const QString& id, const QString& sessionHandle = {}) {
        auto m = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kIface),
                                            QStringLiteral("Activated"));
        // The handle is wrapped as an object path and the number is an unsigned 64-bit value
        // because the receiver matches on the signal's signature, here (osta{sv}). Another session
        // handle may be passed to send a press that does not belong to the current session.
        m << QVariant::fromValue(QDBusObjectPath(sessionHandle.isEmpty() ? session : sessionHandle))
          << id << qulonglong(1234) << QVariantMap();
        bus_.send(m);
    }
    // Only announces the list: `bound` stays as it was, and ListShortcuts goes on answering from
    // it.
    void ChangeShortcuts(const ShortcutList& list) {
        auto m = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kIface),
                                            QStringLiteral("ShortcutsChanged"));
        m << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(list);
        bus_.send(m);
    }
    void CloseSession() {
        // Sent from the session's own path, not kPath, so it needs the handle from CreateSession.
        auto m = QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.portal.Session"),
                                            QStringLiteral("Closed"));
        m << QVariantMap();
        bus_.send(m);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        calls.push_back({member, args});
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (member == QLatin1String("Get") && version > 0 && args.size() == 2 &&
                args[0].toString() == QLatin1String(kIface) && args[1].toString() == "version") {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
            } else {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                                         QStringLiteral("no such interface")));
            }
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1String(kIface) || version == 0) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no such method")));
            return true;
        }
        const QVariantMap options = args.isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(args.back());
        const QString sender = Escaped(message.service());
        const QString request = QStringLiteral("%1/request/%2/%3")
                                    .arg(QString::fromLatin1(kPath), sender,
                                         options.value(QStringLiteral("handle_token")).toString());
        if (member == QLatin1String("ConfigureShortcuts")) {
            connection.send(message.createReply());
            return true;
        }
        const QString error = member == QLatin1String("CreateSession")   ? createError
                              : member == QLatin1String("BindShortcuts") ? bindError
                                                                         : QString();
        if (!error.isEmpty()) {
            // As a portal whose backend lacks the interface answers.
            connection.send(message.createErrorReply(error, QStringLiteral("No such interface "
                "'org.freedesktop.impl.portal.GlobalShortcuts' at object path '/org/freedesktop/portal/desktop'")));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (member == QLatin1String("CreateSession") && !answerCreate) return true;
        if (member == QLatin1String("BindShortcuts") && closeAtOnce) {
            CloseSession();
            return true;
        }
        QVariantMap results;
        uint32_t code = 0;
        if (member == QLatin1String("CreateSession")) {
            session = QStringLiteral("%1/session/%2/%3")
                          .arg(QString::fromLatin1(kPath), sender,
                               options.value(QStringLiteral("session_handle_token")).toString());
            code = createCode;
            if (code == 0) results.insert(QStringLiteral("session_handle"), session);
        } else if (member == QLatin1String("BindShortcuts")) {
            code = bindCode;
            bound.clear();
            for (Shortcut s : ToShortcuts(args.value(1))) {
                if (refused.contains(s.id)) continue;
                s.properties.insert(QStringLiteral("trigger_description"),
                                    keyless.contains(s.id) ? QString() :
                                    QStringLiteral("Press ") +
                                        s.properties.value(QStringLiteral("preferred_trigger")).toString());
                bound.push_back(s);
            }
            if (code == 0 || listInFailedBind) {
                ShortcutList answer = bound;
                if (!describeInBind)
                    for (Shortcut& s : answer) s.properties.remove(QStringLiteral("trigger_description"));
                results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(answer));
            }
        } else if (member == QLatin1String("ListShortcuts")) {
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        }
        auto response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                   QStringLiteral("Response"));
        response << code << results;
        connection.send(response);
        return true;
    }

private:
    static QString Escaped(QString name) {
        if (name.startsWith(QLatin1Char(':'))) name.remove(0, 1);
        return name.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    QDBusConnection bus_;
    bool ok_ = false;
};

}  // namespace mivo::test
