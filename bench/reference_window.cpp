// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the window figures: a bare Qt Widgets window of the program's outer size
// (473 x 149) with one label, "ready", in the program's font (60 pt bold "宋体", drawn with
// the same Chinese faces) and colours (lime on black), kept on top. Nothing else runs in it
// unless an option asks for the one piece of work a figure compares:
//   --at X,Y            outer top-left corner (default 0,0)
//   --title TEXT        window title the probe finds it by (default mivo-bench-reference)
//   --names A,B,C       names a call shows, in turn
//   --call-key Fn       a press of Fn (grabbed on the root window) shows the next name,
//   --flash             or shows one every 200 ms, five times, the last being the call
//   --countdown-key Fn  a press of Fn counts 60 s down on the label, then shows "ready"
//   --clock             shows the time, "hh:mm:ss", once a second
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace {

constexpr QSize kOuter(473, 149);
constexpr int kFlashTicks = 5;
constexpr int kCountdownSeconds = 60;

class Window : public QWidget {
public:
    explicit Window(QPoint at) : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), at_(at) {
        label_ = new QLabel(QStringLiteral("ready"), this);
        label_->setTextFormat(Qt::PlainText);
        label_->setAlignment(Qt::AlignCenter);
        label_->setAutoFillBackground(true);
        QFont font(QStringLiteral("宋体"));
        font.setPointSize(60);
        font.setBold(true);
        label_->setFont(font);
        QPalette p = label_->palette();
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::WindowText, QColor(0, 255, 0));
        label_->setPalette(p);
        // Until the frame is known the client area takes the outer size.
        setGeometry(QRect(at_, kOuter));
        frameTimer_.setInterval(20);
        connect(&frameTimer_, &QTimer::timeout, this, [this] { FitFrame(); });
    }

    QLabel* Label() const { return label_; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        frameTries_ = 0;
        frameTimer_.start();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        label_->setGeometry(rect());
    }

private:
    // The frame is known once the window manager has framed the mapped window; then the
    // client area is made so much smaller that the outer size is kOuter.
    void FitFrame() {
        const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (!m.isNull()) {
            setGeometry(QRect(at_, kOuter).marginsRemoved(m));
            frameTimer_.stop();
        } else if (++frameTries_ > 50) {
            frameTimer_.stop();
        }
    }

    QPoint at_;
    QLabel* label_;
    QTimer frameTimer_;
    int frameTries_ = 0;
};

// Presses of grabbed keys on the root window, as the program's hotkeys get them.
class KeyGrabs : public QAbstractNativeEventFilter {
public:
    KeyGrabs() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        conn_ = x11 ? x11->connection() : nullptr;
        if (!conn_) return;
        syms_ = xcb_key_symbols_alloc(conn_);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        qApp->installNativeEventFilter(this);
    }

    // "F1" to "F12"; false when it is not such a name or the key is taken.
    bool Grab(const char* name, std::function<void()> action) {
        if (!conn_ || !name || name[0] != 'F') return false;
        const int n = std::atoi(name + 1);
        if (n < 1 || n > 12) return false;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, 0xFFBE + n - 1);
        if (!codes) return false;
        const xcb_keycode_t code = codes[0];
        std::free(codes);
        xcb_generic_error_t* error = xcb_request_check(
            conn_, xcb_grab_key_checked(conn_, 0, root_, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::free(error);
            return false;
        }
        actions_[code] = std::move(action);
        return true;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        auto it = actions_.find(key->detail);
        if (key->event != root_ || it == actions_.end()) return false;
        it->second();
        return true;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_key_symbols_t* syms_ = nullptr;
    xcb_window_t root_ = 0;
    std::map<xcb_keycode_t, std::function<void()>> actions_;
};

const char* Option(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return nullptr;
}

bool Flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});

    QPoint at(0, 0);
    if (const char* place = Option(argc, argv, "--at")) {
        const QStringList xy = QString::fromUtf8(place).split(QLatin1Char(','));
        if (xy.size() == 2) at = QPoint(xy[0].toInt(), xy[1].toInt());
    }
    Window window(at);
    const char* title = Option(argc, argv, "--title");
    window.setWindowTitle(QString::fromUtf8(title ? title : "mivo-bench-reference"));

    const char* callKey = Option(argc, argv, "--call-key");
    const char* countdownKey = Option(argc, argv, "--countdown-key");
    if (callKey || countdownKey) {
        static KeyGrabs grabs;
        static QStringList names = QString::fromUtf8(Option(argc, argv, "--names") ?: "").split(
            QLatin1Char(','), Qt::SkipEmptyParts);
        if (names.isEmpty()) names = {QStringLiteral("ready")};
        static int next = 0;
        QLabel* label = window.Label();
        auto showNext = [label] { label->setText(names[next++ % names.size()]); };

        // Precise timers, as the program's own are.
        static QTimer flash, countdown;
        static int flashLeft = 0, secondsLeft = 0;
        flash.setTimerType(Qt::PreciseTimer);
        flash.setInterval(200);
        QObject::connect(&flash, &QTimer::timeout, [showNext] {
            showNext();
            if (--flashLeft < 1) flash.stop();
        });
        countdown.setTimerType(Qt::PreciseTimer);
        countdown.setInterval(1000);
        QObject::connect(&countdown, &QTimer::timeout, [label] {
            --secondsLeft;
            label->setText(secondsLeft < 1 ? QStringLiteral("ready") : QString::number(secondsLeft));
            if (secondsLeft < 1) countdown.stop();
        });

        const bool withFlash = Flag(argc, argv, "--flash");
        if (callKey && !grabs.Grab(callKey, [showNext, withFlash] {
                if (!withFlash) return showNext();
                if (flash.isActive()) return;  // a call during the flash is dropped
                flashLeft = kFlashTicks;
                flash.start();
            }))
            qWarning("reference_window: cannot grab %s", callKey);
        if (countdownKey && !grabs.Grab(countdownKey, [label] {
                if (countdown.isActive()) {
                    secondsLeft += kCountdownSeconds;
                    return;
                }
                secondsLeft = kCountdownSeconds;
                label->setText(QString::number(secondsLeft));
                countdown.start();
            }))
            qWarning("reference_window: cannot grab %s", countdownKey);
    }

    QTimer clock;
    if (Flag(argc, argv, "--clock")) {
        clock.setTimerType(Qt::PreciseTimer);
        clock.setInterval(1000);
        QLabel* label = window.Label();
        QObject::connect(&clock, &QTimer::timeout,
                         [label] { label->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))); });
        clock.start();
    }

    window.show();
    return app.exec();
}
