// SPDX-License-Identifier: GPL-3.0-or-later
#include "messages.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/errors.h"
#include "speech/speech_engine.h"

namespace mivo {
namespace {

MessageRecorder& Recorder() {
    static MessageRecorder recorder;
    return recorder;
}

bool& QuestionAnswer() {
    static bool ok = false;
    return ok;
}

// The window a message belongs over: the nearest shown one of `parent` and its owners, else
// the modal dialog in front. A message owned by a window that is not on the screen (a
// dialog still being built) would be stacked with that window, under the main window.
QWidget* ShownOwner(QWidget* parent) {
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (w->isVisible()) return w->window();
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

void Show(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
    if (Recorder()) {
        Recorder()(kind, caption, text);
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, ShownOwner(parent));
    // The main window stays on top of other windows; a message must be above it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setTextFormat(Qt::PlainText);  // names and paths are shown as they are
    box.exec();
}

}  // namespace

void ShowHint(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::Hint, QString::fromUtf8(kHintCaption), text);
}

void ShowCopyableHint(QWidget* parent, const QString& text) {
    const QString caption = QString::fromUtf8(kHintCaption);
    if (Recorder()) {
        Recorder()(MessageKind::Hint, caption, text);
        return;
    }
    // A message box ends at any of its buttons: this one is a dialog of its own.
    QDialog box(ShownOwner(parent));
    box.setObjectName(QStringLiteral("CopyableHint"));
    box.setWindowTitle(caption);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    auto* label = new QLabel(text, &box);
    label->setObjectName(QStringLiteral("HintText"));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QPushButton* copy = buttons->addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("CopyButton"));
    copy->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(copy, &QPushButton::clicked, &box,
                     [text] { QGuiApplication::clipboard()->setText(text); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addWidget(buttons);
    // Wide enough that a command stays on one line where the screen allows.
    label->setMinimumWidth(qMin(label->fontMetrics().horizontalAdvance(text.section(QLatin1Char('\n'), -1)) + 40, 900));
    box.exec();
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::Plain, QString::fromUtf8(kAppTitle), text);
}

void ShowAbout(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::About, QStringLiteral("关于"), text);
}

bool AskQuestion(QWidget* parent, const QString& text) {
    const QString caption = QString::fromUtf8(kHintCaption);
    if (Recorder()) {
        Recorder()(MessageKind::Question, caption, text);
        return QuestionAnswer();
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    ShownOwner(parent));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
}

void ReportError(QWidget* parent, const std::exception& error) {
    Show(parent, MessageKind::Error, QString::fromUtf8(kAppTitle), QString::fromUtf8(error.what()));
}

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

void SetMessageRecorder(MessageRecorder recorder) {
    Recorder() = std::move(recorder);
    QuestionAnswer() = false;
}

void SetQuestionAnswer(bool ok) { QuestionAnswer() = ok; }

}  // namespace mivo
