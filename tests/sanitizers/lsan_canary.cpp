// SPDX-License-Identifier: GPL-3.0-or-later
// Leaks on purpose, from where a leak of ours would sit: in a slot run by Qt's event loop
// (Qt and GLib frames below ours), a block and a Qt object. The check beside it runs this
// with lsan.supp and wants both reported: a suppression that swallowed them would swallow
// real leaks of the program too.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>

namespace {

// The block's only pointer, dropped at once. A volatile pointer, so that neither store (nor
// the allocation) can be left out.
void* volatile blockSink = nullptr;

__attribute__((noinline)) void LeakFromASlot() {
    blockSink = std::malloc(4242);
    blockSink = nullptr;
}

// (A widget would not do: the application keeps a list of all widgets.)
__attribute__((noinline)) void LeakAnObject() {
    static QObject* volatile sink;
    sink = new QObject;
    sink->setObjectName(QStringLiteral("leaked"));
    sink = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Real work for the libraries first: a window drawn with the desktop's fonts.
    QLabel shown(QStringLiteral("名单 <b>x</b>"));
    shown.show();
    QTimer::singleShot(50, [] {
        LeakFromASlot();
        LeakAnObject();
    });
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    return app.exec();
}
