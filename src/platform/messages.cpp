/*
 * Brings messages to the user and turns expected failures into messages. The public functions
 * choose a kind and a caption and pass them to one common function, which hands them to the
 * recorder when one is set and otherwise opens a modal box. Guarded runs a piece of work and
 * reports its failures the same way.
 */
#include "messages.h"

#include <QMessageBox>

#include "../settings/errors.h"
#include "../speech/speech_engine.h"

namespace mivo {
namespace {

// Returned by reference so that SetMessageRecorder can replace it.
MessageRecorder& Recorder() {
    static MessageRecorder recorder;
    return recorder;
}

void Show(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
    if (Recorder()) {
        Recorder()(kind, caption, text);
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // names and paths are shown as they are
    box.exec();
}

}  // namespace

void ShowHint(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::Hint, QString::fromUtf8(kHintCaption), text);
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::Plain, QString::fromUtf8(kAppTitle), text);
}

void ShowAbout(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::About, QStringLiteral("关于"), text);
}

void ReportError(QWidget* parent, const std::exception& error) {
    Show(parent, MessageKind::Error, QString::fromUtf8(kAppTitle), QString::fromUtf8(error.what()));
}

// True only when `body` ran to its end. Exceptions of types other than these three pass on to the
// caller.
bool Guarded(QWidget* parent, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const ConvertError& e) {
        ReportError(parent, e);
    } catch (const WriteError& e) {
        ReportError(parent, e);
    } catch (const SpeechError& e) {  // a failed speak request during a call
        ReportError(parent, e);
    }
    return false;
}

void SetMessageRecorder(MessageRecorder recorder) { Recorder() = std::move(recorder); }

}  // namespace mivo
