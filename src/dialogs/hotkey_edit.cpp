// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkey_edit.h"

#include <QKeyEvent>
#include <QToolTip>

#include "../platform/vk_keys.h"
#include "hotkey_value.h"

namespace mivo {
namespace {

bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_Meta: case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_CapsLock:
    case Qt::Key_NumLock: case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

uint16_t ShiftBits(Qt::KeyboardModifiers modifiers) {
    uint16_t bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= kHotKeyShift;
    if (modifiers & Qt::ControlModifier) bits |= kHotKeyCtrl;
    if (modifiers & Qt::AltModifier) bits |= kHotKeyAlt;
    return bits;
}

// The modifiers in QKeySequence's order and words ("Ctrl+Alt+Shift+").
QString ModifierText(uint16_t bits) {
    QString text;
    if (bits & kHotKeyCtrl) text += QStringLiteral("Ctrl+");
    if (bits & kHotKeyAlt) text += QStringLiteral("Alt+");
    if (bits & kHotKeyShift) text += QStringLiteral("Shift+");
    return text;
}

bool IsFunctionKey(uint16_t vk) { return vk >= 0x70 && vk <= 0x87; }  // F1 to F24

}  // namespace

HotKeyEdit::HotKeyEdit(QWidget* parent) : QLineEdit(parent) {
    // The text is the value's: no typing, pasting, dropping or input method.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    ShowValue();
}

void HotKeyEdit::SetHotKey(uint16_t value) {
    value_ = value;
    ShowValue();
}

QString HotKeyEdit::HotKeyText(uint16_t value) {
    if (value == 0) return QStringLiteral("无");
    const uint16_t code = HotKeyCode(value);
    const std::string_view name = VkDisplayName(code);
    if (!name.empty())
        return ModifierText(value) + QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (code == 0) return ModifierText(value);
    return ModifierText(value) + QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
}

void HotKeyEdit::ShowValue() { setText(HotKeyText(value_)); }

bool HotKeyEdit::event(QEvent* event) {
    // Every key belongs to the field while it has focus: no shortcuts, no Tab to move on.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QLineEdit::event(event);
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const int key = event->key();
    const uint16_t bits = ShiftBits(event->modifiers());
    if (IsModifierKey(key)) {
        if (bits) setText(ModifierText(bits));
        return;
    }
    if (key == Qt::Key_Backspace && bits == 0) {
        SetHotKey(0);
        return;
    }
    // Shift+Tab arrives as a key of its own.
    const QKeyCombination pressed = key == Qt::Key_Backtab
        ? QKeyCombination(event->modifiers() & Qt::KeypadModifier, Qt::Key_Tab)
        : event->keyCombination();
    const uint16_t vk = VkForQtKey(pressed);
    if (vk == 0) {
        ShowValue();
        return;
    }
    // A function key is a hotkey alone or with Shift, as the defaults F4, F3 and F6 are; Alt
    // would make F4 the desktop's key for closing a window. Any other key alone or with Shift
    // alone would be taken from typing everywhere: Alt makes it a hotkey, and the field says so.
    const bool complete = (bits & (kHotKeyCtrl | kHotKeyAlt)) || IsFunctionKey(vk);
    SetHotKey(uint16_t(vk | bits | (complete ? 0 : kHotKeyAlt)));
    if (complete)
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(QPoint(0, height())), QString::fromUtf8(kAltAddedNote), this);
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    if (!IsModifierKey(event->key())) return;
    // The event still carries the modifier being released.
    uint16_t bits = ShiftBits(event->modifiers());
    if (event->key() == Qt::Key_Shift) bits &= ~kHotKeyShift;
    if (event->key() == Qt::Key_Control) bits &= ~kHotKeyCtrl;
    if (event->key() == Qt::Key_Alt) bits &= ~kHotKeyAlt;
    if (bits)
        setText(ModifierText(bits));
    else
        ShowValue();
}

void HotKeyEdit::focusOutEvent(QFocusEvent* event) {
    ShowValue();  // drop a half-typed modifier preview
    QLineEdit::focusOutEvent(event);
}

}  // namespace mivo
