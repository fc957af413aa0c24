// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hotkey-entry field: shows a field value (hotkey_value.h) and takes a new one from the
// keys typed while it has focus.
#include <QLineEdit>
#include <cstdint>

namespace mivo {

// Shown under the field when a typed key got Alt added.
inline constexpr const char* kAltAddedNote = "已加上 Alt：单独的字母、数字或符号键会妨碍打字。";

class HotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HotKeyEdit(QWidget* parent = nullptr);

    uint16_t HotKey() const { return value_; }
    // A value set by the program is shown as it is: F4 stays F4.
    void SetHotKey(uint16_t value);

    // "无" for 0, otherwise the combination as the desktop writes it ("Ctrl+Alt+K").
    static QString HotKeyText(uint16_t value);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowValue();
    uint16_t value_ = 0;
};

}  // namespace mivo
