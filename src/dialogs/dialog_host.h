// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the dialogs need of the main window. TFrmMain_mivo implements it.
#include <QFont>
#include <filesystem>

#include "../platform/hotkeys.h"
#include "../rollcall/roll_call.h"
#include "../settings/run_state.h"
#include "../settings/values.h"
#include "../speech/speech_voice.h"

class QWidget;

namespace mivo {

class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual QWidget* HostWindow() = 0;
    virtual RunState& State() = 0;
    virtual RollCall& Roll() = 0;

    // Label_tm's font: face, bold, italic. Its colour is RunState::LabelFontColor, applied
    // with ApplyNameFontColor (throws ConvertError for a bad colour text).
    virtual QFont NameFont() const = 0;
    virtual void SetNameFont(const QFont& font) = 0;  // the size stays NameFontSize's
    // Its size in points as stored or chosen; 0 or less is kept as it is and shown at the
    // desktop's default size.
    virtual int NameFontSize() const = 0;
    virtual void SetNameFontSize(int points) = 0;
    virtual void ApplyNameFontColor() = 0;

    virtual Color NameBackColor() const = 0;         // Label_tm's background
    virtual void SetNameBackColor(Color color) = 0;
    virtual void SetWindowColor(Color color) = 0;    // the see-through colour key
    virtual void SetNameTransparent(bool transparent) = 0;
    virtual bool SeeThrough() const = 0;             // N7's check mark

    virtual HotkeyService& Hotkeys() = 0;
    virtual SpeechVoiceObject& SpeechVoice() = 0;
    // The settings dialog's voice, made on first use and kept to the end.
    virtual SpeechVoiceObject& TestVoice() = 0;
    virtual SpeechMessages& Messages() = 0;
    // set.ini of this run, opened afresh for each use (SettingsLocation::Path).
    virtual std::filesystem::path SettingsFile() = 0;
};

}  // namespace mivo
