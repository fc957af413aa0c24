// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One-line field whose typed characters go through a key-press handler first, which may
// discard one by setting it to the null character. Text set in code or pasted from the
// context menu is not filtered.
#include <QLineEdit>
#include <functional>

namespace mivo {

// Backspace, Enter and the digits are all a typed-number field takes.
inline bool IsTypedNumberChar(QChar ch) {
    return ch == QChar(8) || ch == QChar(13) || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
}

class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<void(QChar& key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace mivo
