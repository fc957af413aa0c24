// SPDX-License-Identifier: GPL-3.0-or-later
#include "number_edit.h"

#include <QKeyEvent>

namespace mivo {

void NumberEdit::keyPressEvent(QKeyEvent* event) {
    // Delete and the cursor keys edit but type nothing; everything with text is a typed
    // character, control characters like Ctrl+V's included.
    if (OnKeyPress && !event->text().isEmpty() && event->key() != Qt::Key_Delete) {
        QChar key = event->text().at(0);
        OnKeyPress(key);
        if (key.isNull()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace mivo
