// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The other-settings dialog "其它设置": behaviour switches, display time, voice, the three
// global hotkeys, the background colour and starting at login. "确定"
// writes set.ini, then applies; the font dialog is reached from "字体设置...".
#include <QDialog>
#include <QSize>

#include "dialog_keys.h"
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace mivo {

class ColorBlock;
class DialogHost;
class HotKeyEdit;
class NumberEdit;

class TForm_set : public QDialog {
    Q_OBJECT
public:
    explicit TForm_set(DialogHost& host, QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr,
              *CheckBox4 = nullptr, *CheckBox5 = nullptr, *CheckBox6 = nullptr,
              *CheckBox7 = nullptr, *CheckBox8 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label8 = nullptr;
    ColorBlock* Label7 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    NumberEdit* Edit1 = nullptr;
    HotKeyEdit *HotKey1 = nullptr, *HotKey2 = nullptr, *HotKey3 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
    // Only where the desktop binds the hotkeys: what it bound.
    QLabel* LabelDesktopKeys = nullptr;

    // HotKey1, HotKey2, HotKey3 as they were shown at the end of loading.
    std::array<uint16_t, 3> HotKeyAtOpen{};

    void FormCreate();
    void CheckBox5Click();
    void Edit1KeyPress(QChar& key);
    void Label7Click();
    void ComboBox1Select();
    void Button1Click();
    void Button2Click();

    // The form's outer size, frame included.
    static constexpr QSize kOuterSize{403, 406};

protected:
    bool event(QEvent* e) override;
    // No cancel button: only the close box closes the dialog.
    void keyPressEvent(QKeyEvent* event) override {
        if (!SwallowEscape(event)) QDialog::keyPressEvent(event);
    }

private:
    void ShowDesktopBindings();
    // Makes the window with the desktop's frame kOuterSize (taller by what the desktop's
    // bindings add), once that frame is known.
    void FitToFrame();
    bool fitted_ = false;
    int grow_ = 0;

    DialogHost& host_;
    // The combination each hotkey holds with the desktop as far as this dialog knows:
    // the one at opening, then each one registered by a confirmation.
    std::array<uint16_t, 3> inForce_{};
};

// One opening: built anew, shown modally, gone when it closes.
void OpenOtherSettings(DialogHost& host);

}  // namespace mivo
