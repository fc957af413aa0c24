// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's message boxes: the "提示" box, the toolkit's plain message captioned with
// the application title, and the standard error report for the two error kinds.
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace mivo {

inline constexpr const char* kAppTitle = "Vokel";
inline constexpr const char* kHintCaption = "提示";

enum class MessageKind { Hint, Plain, Error, About, Question };

void ShowHint(QWidget* parent, const QString& text);          // caption "提示"
// A "提示" for text to be copied (commands, paths): the text can be selected, and a button
// "复制" puts all of it on the clipboard and leaves the box open until OK.
void ShowCopyableHint(QWidget* parent, const QString& text);
void ShowPlainMessage(QWidget* parent, const QString& text);  // caption "Vokel"
void ShowAbout(QWidget* parent, const QString& text);         // caption "关于"
// A question before something that cannot be taken back: caption "提示", the buttons OK and
// Cancel, Cancel the default. True for OK.
bool AskQuestion(QWidget* parent, const QString& text);
// The standard error report: caption "Vokel", the error's text.
void ReportError(QWidget* parent, const std::exception& error);

// Runs `body`; a ConvertError, WriteError or SpeechError ends it and is reported, and the program goes on.
// Returns false when an error was reported.
bool Guarded(QWidget* parent, const std::function<void()>& body);

// Tests may record messages instead of showing modal boxes. Pass an empty function to show
// them again.
using MessageRecorder = std::function<void(MessageKind kind, const QString& caption,
                                           const QString& text)>;
void SetMessageRecorder(MessageRecorder recorder);
// While messages are recorded, a question is recorded too and answered with this (at first,
// and again whenever the recorder is set: Cancel).
void SetQuestionAnswer(bool ok);

}  // namespace mivo
