// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "dialogs/color_block.h"
#include "dialogs/hotkey_edit.h"
#include "dialogs/number_edit.h"
#include "dialogs/other_settings.h"
#include "platform/autostart.h"
#include "platform/linux/autostart_xdg.h"
#include "settings/startup_settings.h"
#include "test_host.h"

namespace mivo::test {
namespace {

using Call = FakeHotkeys::Call;
using Lines = std::vector<std::string>;

// Drives the settings dialog against a fake host and checks what Button1 leaves in set.ini, the
// run state, the timer, the hotkey registrations and the start-at-login entry. The file and the
// host are prepared before Open, because the dialog loads both while opening. Confirming runs in a
// fixed order: the voice check, the hotkeys in the state, the file, the display time, the other
// settings, then the registrations and the colour. A step that fails ends the run there and keeps
// the dialog open, with the earlier steps still in effect.
constexpr const char* kStored =
    "[set]\n"
    "ttsname=voice b\n"
    "cantts=1\n"
    "mintime=7\n"
    "canautomin=1\n"
    "softautomin=0\n"
    "canrun=1\n"
    "shunxu=0\n"
    "shunxuall=1\n"
    "showtime=0\n"
    "HotKey_Key=115\n"
    "HotKey_Shift=2\n"
    "HotKey_Key2=114\n"
    "HotKey_Shift2=0\n"
    "HotKey_Key3=117\n"
    "HotKey_Shift3=0\n";

// Adds three voices and a known background colour to the common dialog set-up. A test that needs
// other host values changes them before calling Open.
class OtherSettingsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The second voice is the one kStored names, in different case. The third is the one shown
        // when the file names none.
        host->engine.voices = {{"m", "a", "zh", "Voice A"},
                               {"m", "b", "zh", "Voice B"},
                               {"m", "c", "zh", "Microsoft Simplified Chinese"}};
        // A recognisable value, so a test can tell an untouched colour from one the dialog has
        // set.
        host->backColor = 0x00336699;
    }
    void Open() {
        // Replaces the dialog of an earlier call, so opening again shows what was really stored
        // and not what was left in the widgets.
        dialog = std::make_unique<TForm_set>(*host);
        dialog->show();
    }
    // A dialog that has not been closed has the result 0, which is Rejected. False therefore means
    // that the confirmation has not gone through so far.
    bool Accepted() const { return dialog->result() == QDialog::Accepted; }
    std::unique_ptr<TForm_set> dialog;
};

TEST_F(OtherSettingsTest, LoadsTheStoredSettings) {
    WriteSetIni(kStored);
    Open();
    EXPECT_TRUE(dialog->CheckBox1->isChecked());
    EXPECT_TRUE(dialog->CheckBox2->isChecked());
    EXPECT_FALSE(dialog->CheckBox3->isChecked());
    EXPECT_TRUE(dialog->CheckBox4->isChecked());
    EXPECT_FALSE(dialog->CheckBox5->isChecked());
    EXPECT_TRUE(dialog->CheckBox6->isChecked());
    // The second order box is hidden while CheckBox5 is unticked, but it still carries its stored
    // tick.
    EXPECT_TRUE(dialog->CheckBox6->isHidden());
    EXPECT_FALSE(dialog->CheckBox7->isChecked());
    EXPECT_FALSE(dialog->CheckBox8->isChecked());
    EXPECT_EQ(dialog->Edit1->text(), "7");
    EXPECT_EQ(dialog->ComboBox1->count(), 3);
    EXPECT_EQ(dialog->ComboBox1->currentText(), "Voice B");  // matched without case
    // The field packs the key into the low byte and the modifiers into the high one.
    // HotKey_Shift=2 in the file is Ctrl, which is 0x4000 here; Alt is 0x8000 here and 1 in the
    // file.
    EXPECT_EQ(dialog->HotKey1->HotKey(), 0x4000 | 115);
    EXPECT_EQ(dialog->HotKey1->text(), "Ctrl+F4");
    EXPECT_EQ(dialog->HotKey2->text(), "F3");
    EXPECT_EQ(dialog->HotKey3->text(), "F6");
    // The combinations as loaded are kept, so that confirming can tell which of the three have
    // changed.
    EXPECT_EQ(dialog->HotKeyAtOpen, (std::array<uint16_t, 3>{0x4000 | 115, 114, 117}));
    EXPECT_EQ(dialog->Label7->BlockColor(), 0x00336699);
    EXPECT_TRUE(host->engine.spoken.empty());  // selecting in code is no pick

    // Ticking the order box shows the second one; unticking hides it, tick kept.
    dialog->CheckBox5->setChecked(true);
    EXPECT_FALSE(dialog->CheckBox6->isHidden());
    dialog->CheckBox5->setChecked(false);
    EXPECT_TRUE(dialog->CheckBox6->isHidden());
    EXPECT_TRUE(dialog->CheckBox6->isChecked());
}

// With no file the dialog shows its defaults, and confirming creates the file with all of them.
// The comparison covers the whole file, so an added key or a different order fails here.
TEST_F(OtherSettingsTest, ConfirmingWithoutChangesWritesEveryKeyInOrderAndRegistersNothing) {
    Open();  // no set.ini: every default
    EXPECT_EQ(dialog->ComboBox1->currentText(), "Microsoft Simplified Chinese");
    dialog->Button1->click();
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(SetIniLines(), (Lines{"[set]", "ttsname=Microsoft Simplified Chinese", "cantts=0",
                                    "mintime=5", "canautomin=0", "softautomin=0", "canrun=0",
                                    "shunxu=0", "shunxuall=0", "showtime=0", "HotKey_Key=115",
                                    "HotKey_Shift=0", "HotKey_Key2=114", "HotKey_Shift2=0",
                                    "HotKey_Key3=117", "HotKey_Shift3=0"}));
    // The three combinations equal those at opening, so none is registered a second time.
    EXPECT_TRUE(host->hotkeys.calls.empty());
    // The 5 seconds become 5000 ms in the state and in the timer, and the two have to agree.
    EXPECT_EQ(host->state.DisplayMs, 5000);
    EXPECT_EQ(host->roll.Timer1.Period(), 5000);
    EXPECT_EQ(host->state.CallHotKey.Key, 115);
    EXPECT_EQ(host->state.CountdownHotKey.Key, 117);
    EXPECT_FALSE(host->state.SpeechReady);
    EXPECT_TRUE(Accepted());
}

TEST_F(OtherSettingsTest, StoredModifiersComeBackAndAChangeUndoneRegistersNothing) {
    WriteSetIni(kStored);
    Open();
    // The field is changed and then set back to its stored F3. What counts is the value compared
    // with the one at opening, not whether the field was touched.
    dialog->HotKey2->SetHotKey(0x8000 | 'K');
    dialog->HotKey2->SetHotKey(114);
    dialog->Button1->click();
    EXPECT_TRUE(host->hotkeys.calls.empty());
    const Lines lines = SetIniLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HotKey_Shift=2"), lines.end());
    EXPECT_EQ(host->state.CallHotKey.Modifiers, kModControl);
    EXPECT_TRUE(Accepted());
}

TEST_F(OtherSettingsTest, ConfirmingAppliesEverything) {
    WriteSetIni(kStored);
    host->state.NameList = {"A", "B", "C"};
    // A position in the middle of the list, to show that confirming does not restart the roll
    // call.
    host->state.CallPos = 2;
    Open();
    dialog->CheckBox7->setChecked(true);
    // The blanks around the number are dropped: the file gets mintime=12 and the timer 12000 ms.
    dialog->Edit1->setText(" 12 ");
    dialog->Label7->SetBlockColor(0x00102030);
    dialog->Button1->click();
    EXPECT_TRUE(host->messages.empty());
    RunState& s = host->state;
    EXPECT_EQ(s.VoiceName, "Voice B");
    EXPECT_TRUE(s.SpeechEnabled);
    EXPECT_TRUE(s.SpeechReady);  // the voice was selected again
    EXPECT_EQ(s.DisplayMs, 12000);
    EXPECT_EQ(host->roll.Timer1.Period(), 12000);
    EXPECT_TRUE(s.AutoMinimize);
    EXPECT_TRUE(s.FlashEffect);
    EXPECT_FALSE(s.Sequential);
    EXPECT_TRUE(s.CallAll);  // hidden but ticked
    EXPECT_TRUE(s.ShowClock);
    EXPECT_FALSE(s.MinimizeAfterStart);
    // The call order covers all three names, while the position stays at 2.
    EXPECT_EQ(s.CallOrder.size(), 3u);
    EXPECT_EQ(s.CallPos, 2);
    EXPECT_EQ(host->backColor, 0x00102030);
    // Without see-through the chosen colour also goes to the window, and the name gets an opaque
    // background.
    EXPECT_EQ(host->windowColor, 0x00102030);
    EXPECT_FALSE(host->nameTransparent);
    const Lines lines = SetIniLines();
    for (const char* line : {"ttsname=Voice B", "cantts=1", "mintime=12", "shunxuall=1", "showtime=1"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    EXPECT_TRUE(Accepted());
}

TEST_F(OtherSettingsTest, SeeThroughIgnoresTheColour) {
    host->seeThrough = true;
    Open();
    dialog->Label7->SetBlockColor(0x00102030);
    dialog->Button1->click();
    // The colour picked in the dialog is dropped. The host keeps the fixture's colour, and the
    // window has its own fixed one, whatever was picked.
    EXPECT_EQ(host->backColor, 0x00336699);
    EXPECT_EQ(host->windowColor, 0x000080);
    EXPECT_TRUE(host->nameTransparent);
}

// The service lists voices, none is shown: the refusal asks for one and keeps the tick.
TEST_F(OtherSettingsTest, SpeakingWithoutAChosenVoiceAsksForOne) {
    // The stored name matches none of the three voices. The box then shows nothing rather than
    // falling back to another voice.
    WriteSetIni("[set]\ncantts=1\nttsname=Not Installed\n");
    Open();
    EXPECT_EQ(dialog->ComboBox1->currentText(), "");
    const std::string before = ReadSetIni();
    dialog->Button1->click();
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(host->messages[0].caption, "Vokel");
    EXPECT_EQ(host->messages[0].text, QString::fromUtf8(kNoVoiceChosenText));
    // Voices do exist here, so the text must not say that none is installed.
    EXPECT_FALSE(host->messages[0].text.contains("没有安装"));
    EXPECT_TRUE(dialog->CheckBox1->isChecked());
    // The voice check comes before any write, so neither the file nor the display time has
    // changed.
    EXPECT_EQ(ReadSetIni(), before);
    EXPECT_EQ(host->state.DisplayMs, 0);
    EXPECT_FALSE(Accepted());

    // With a voice picked, the same confirmation goes through with speaking on.
    dialog->ComboBox1->setCurrentIndex(1);
    dialog->Button1->click();
    EXPECT_TRUE(Accepted());
    EXPECT_NE(ReadSetIni().find("cantts=1"), std::string::npos);
    EXPECT_NE(ReadSetIni().find("ttsname=Voice B"), std::string::npos);
}

// No voice to pick (no service, or one without voices): the message says what is missing,
// and the box is unticked.
TEST_F(OtherSettingsTest, SpeakingWithNoVoiceInstalledIsRefused) {
    for (const bool noService : {true, false}) {
        // The host serves both rounds, so messages from the first would spoil the count in the
        // second.
        host->messages.clear();
        host->engine.noService = noService;
        host->engine.voices.clear();
        // Each round starts from the same file, with speaking on and a voice that cannot be found.
        WriteSetIni("[set]\ncantts=1\nttsname=Not Installed\n");
        Open();
        ASSERT_EQ(dialog->ComboBox1->count(), 0);
        const std::string before = ReadSetIni();
        dialog->Button1->click();
        ASSERT_EQ(host->messages.size(), 1u) << noService;
        EXPECT_EQ(host->messages[0].kind, MessageKind::Plain);
        EXPECT_EQ(host->messages[0].text, QString::fromStdString(NoSpeechServiceText()));
        // With nothing to choose, the tick is taken away; otherwise a further click would be
        // refused again.
        EXPECT_FALSE(dialog->CheckBox1->isChecked());
        EXPECT_EQ(ReadSetIni(), before);
        EXPECT_FALSE(Accepted());

        // Unticked, the confirmation goes through and stores no voice.
        dialog->Button1->click();
        EXPECT_TRUE(Accepted());
        EXPECT_EQ(ReadSetIni().find("cantts=0"), std::string::npos);
    }
}

// Opening without a speech service is silent. The message comes on confirming, and then just if
// speaking is ticked.
TEST_F(OtherSettingsTest, NoSpeechServiceGivesAnEmptyList) {
    host->engine.noService = true;
    Open();
    EXPECT_EQ(dialog->ComboBox1->count(), 0);
    EXPECT_TRUE(host->messages.empty());
}

// The reported text is the typed one without outer blanks, so " " is reported as ''. The same text
// is expected after mintime= in the file.
struct BadTime {
    const char* typed;
    const char* reported;
};
void PrintTo(const BadTime& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class DisplayTimeIsRefused : public OtherSettingsTest, public ::testing::WithParamInterface<BadTime> {};

TEST_P(DisplayTimeIsRefused, AfterTheWrites) {
    WriteSetIni(kStored);
    // The state and the timer start at 3000 ms, so a change to either would show up below.
    host->state.DisplayMs = 3000;
    host->roll.Timer1.SetPeriod(3000);
    Open();
    dialog->Edit1->setText(QString::fromUtf8(GetParam().typed));  // pasted: not filtered
    // Alt+C is stored as key 67, the code of 'C', with shift 1.
    dialog->HotKey3->SetHotKey(0x8000 | 'C');
    dialog->CheckBox3->setChecked(true);
    dialog->Button1->click();
    ASSERT_EQ(host->Texts(MessageKind::Error).size(), 1u);
    EXPECT_EQ(host->Texts(MessageKind::Error)[0],
              QString("'%1' is not a valid integer value").arg(GetParam().reported));
    // The text goes into the file before it is converted to a number. The file therefore holds the
    // bad time together with the new hotkey and the new tick, although the confirmation fails.
    const Lines lines = SetIniLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("mintime=") + GetParam().reported),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HotKey_Key3=67"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HotKey_Shift3=1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "softautomin=1"), lines.end());
    EXPECT_EQ(host->state.CountdownHotKey.Key, 'C');  // the groups are set before the writes
    EXPECT_EQ(host->state.DisplayMs, 3000);
    EXPECT_EQ(host->roll.Timer1.Period(), 3000);
    EXPECT_FALSE(host->state.FlashEffect);  // step 10 not reached
    // Registering comes after the time has been converted, so the new Alt+C is in the state and
    // the file but was never asked for.
    EXPECT_TRUE(host->hotkeys.calls.empty());
    EXPECT_FALSE(Accepted());
}

// The last text is all digits but too large for a 32-bit integer, and is reported in the same way
// as letters.
INSTANTIATE_TEST_SUITE_P(Texts, DisplayTimeIsRefused,
                         ::testing::Values(BadTime{"abc", "abc"}, BadTime{" ", ""},
                                           BadTime{"99999999999", "99999999999"}));

// Every number the start takes is taken here, its milliseconds cut as the start cuts them.
struct LongTime {
    const char* stored;
    int32_t ms;
};
void PrintTo(const LongTime& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class LongDisplayTime : public OtherSettingsTest, public ::testing::WithParamInterface<LongTime> {};

TEST_P(LongDisplayTime, IsTakenAsAtStart) {
    WriteSetIni(std::string("[set]\nmintime=") + GetParam().stored + "\n");
    RunState atStart;
    std::string classList;
    // Reads the file with the start-up reader into a separate state, which gives the reference
    // value for the dialog.
    ReadStartupSettings(IniFile(SetIniPath()), atStart, classList);
    ASSERT_EQ(atStart.DisplayMs, GetParam().ms);
    Open();
    // The box shows the number as stored; the limit applies to the milliseconds alone.
    EXPECT_EQ(dialog->Edit1->text(), GetParam().stored);
    dialog->Button1->click();
    EXPECT_TRUE(host->Texts(MessageKind::Error).empty());
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(host->state.DisplayMs, GetParam().ms);
    EXPECT_EQ(host->roll.Timer1.Period(), GetParam().ms);
}

// 2147483 seconds are 2147483000 ms and still fit into 32 bits. 2147484 seconds would be
// 2147484000 ms, above 2147483647, so the largest value is taken, and the negative case stops at
// the smallest. That one is written as -2147483647 - 1 because 2147483648 does not fit into an
// int.
INSTANTIATE_TEST_SUITE_P(Times, LongDisplayTime,
                         ::testing::Values(LongTime{"2147483", 2147483000}, LongTime{"2147484", 2147483647},
                                           LongTime{"99999999", 2147483647},
                                           LongTime{"-2147484", -2147483647 - 1}));

TEST_F(OtherSettingsTest, EscDoesNothing) {
    WriteSetIni(kStored);
    Open();
    dialog->Edit1->setText("9");
    // A text field, a check box and a button, since each kind of widget handles keys itself before
    // the dialog gets them.
    for (QWidget* w : std::initializer_list<QWidget*>{dialog->Edit1, dialog->CheckBox2, dialog->Button1}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Escape);
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Edit1->text(), "9");
}

TEST_F(OtherSettingsTest, AClearedHotkeyFieldIsNoHotkey) {
    WriteSetIni(kStored);
    host->hotkeys.taken = {{0, 0}};  // a combination without a key is refused by the desktop
    Open();
    dialog->HotKey1->setFocus();
    // Backspace clears the whole combination, and the field then shows the word for none.
    QTest::keyClick(dialog->HotKey1, Qt::Key_Backspace);
    EXPECT_EQ(dialog->HotKey1->text(), "无");
    dialog->Button1->click();
    // The fake would refuse key 0, so trying to register the cleared field would have brought up a
    // message.
    EXPECT_TRUE(host->Texts(MessageKind::Plain).empty());
    EXPECT_TRUE(Accepted());
    // Nothing is registered; the old combination goes back to the other programs.
    EXPECT_EQ(host->hotkeys.calls, (std::vector<Call>{{false, 7, 115, kModControl}}));
    const Lines lines = SetIniLines();
    // No hotkey is stored as key 0 with shift 0, so the keys stay in the file and override the
    // default on the next load.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HotKey_Key=0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HotKey_Shift=0"), lines.end());

    // Opened again, the field shows no hotkey, and confirming it again registers nothing.
    host->hotkeys.calls.clear();
    Open();
    EXPECT_EQ(dialog->HotKey1->text(), "无");
    dialog->HotKey1->SetHotKey(0x8000 | 116);  // then Alt+F5: registered, nothing released
    dialog->Button1->click();
    // Key 0 was never registered, so there is no release call for it.
    EXPECT_EQ(host->hotkeys.calls, (std::vector<Call>{{true, 7, 116, kModAlt}}));
}

TEST_F(OtherSettingsTest, TakenHotkeyStopsTheConfirmation) {
    WriteSetIni(kStored);
    // Just Ctrl+K is refused. The first field can be registered, the second fails and the third
    // must not be tried.
    host->hotkeys.taken = {{'K', kModControl}};
    Open();
    dialog->HotKey1->SetHotKey(0x8000 | 116);  // Alt+F5
    dialog->HotKey2->SetHotKey(0x4000 | 'K');  // Ctrl+K, taken
    dialog->HotKey3->SetHotKey(0x8000 | 118);  // Alt+F7, never reached
    dialog->Button1->click();
    EXPECT_EQ(host->Texts(MessageKind::Plain), std::vector<QString>{"显示或隐藏窗体全局热键被占用，请重设"});
    // True registers and false releases. The new combination is registered before the old one is
    // released, so a refusal leaves the old one working: after the failed 'K' there is no release
    // of 114.
    EXPECT_EQ(host->hotkeys.calls, (std::vector<Call>{{true, 7, 116, kModAlt},
                                                      {false, 7, 115, kModControl},
                                                      {true, 7, 'K', kModControl}}));
    // The state and the file hold the refused combination by now, since both are set before
    // anything is registered. 75 in the file is the code of 'K'.
    EXPECT_EQ(host->state.ShowHideHotKey.Key, 'K');
    EXPECT_EQ(host->state.CountdownHotKey.Key, 118);
    EXPECT_NE(ReadSetIni().find("HotKey_Key2=75"), std::string::npos);
    EXPECT_TRUE(host->state.AutoMinimize);  // step 10 done
    EXPECT_EQ(host->backColor, 0x00336699);  // step 12 not
    EXPECT_FALSE(Accepted());

    // Another combination: the one already registered is not asked for again.
    host->hotkeys.calls.clear();
    dialog->HotKey2->SetHotKey(0x4000 | 'J');
    dialog->Button1->click();
    // The second field releases 114, the combination it really holds, and not the refused 'K'. The
    // first field makes no call, because its new combination was registered by the first
    // confirmation.
    EXPECT_EQ(host->hotkeys.calls, (std::vector<Call>{{true, 7, 'J', kModControl},
                                                      {false, 7, 114, 0},
                                                      {true, 7, 118, kModAlt},
                                                      {false, 7, 117, 0}}));
    EXPECT_TRUE(Accepted());
}

TEST_F(OtherSettingsTest, EachHotkeyHasItsMessage) {
    const char* expected[3] = {"随机点名全局热键被占用，请重设", "显示或隐藏窗体全局热键被占用，请重设",
                               "倒计时全局热键被占用，请重设"};
    for (int i = 0; i < 3; ++i) {
        host->messages.clear();
        host->hotkeys.taken = {{'Q', kModAlt}};
        // Each round loads what the round before stored. In the second round the first field opens
        // with Alt+Q already in it, counts as unchanged and is not tried, so the message belongs
        // to the field set now.
        Open();
        HotKeyEdit* fields[3] = {dialog->HotKey1, dialog->HotKey2, dialog->HotKey3};
        fields[i]->SetHotKey(0x8000 | 'Q');
        dialog->Button1->click();
        EXPECT_EQ(host->Texts(MessageKind::Plain), std::vector<QString>{expected[i]});
        EXPECT_FALSE(Accepted());
    }
}

TEST_F(OtherSettingsTest, ReadOnlyFileReportsAndChangesNothing) {
    WriteSetIni(kStored);
    // Reading is still permitted, so the dialog loads as usual and the failure comes with the
    // confirmation.
    chmod(SetIniPath().c_str(), 0444);
    Open();
    dialog->Button1->click();
    EXPECT_EQ(host->Texts(MessageKind::Error),
              std::vector<QString>{QString::fromStdString("Unable to write to " + SetIniPath().string())});
    // The whole text is compared, so a partly written file would fail too.
    EXPECT_EQ(ReadSetIni(), kStored);
    // The voice and the display time reach the state after the file is written, so the failed
    // write keeps them at their initial values.
    EXPECT_EQ(host->state.VoiceName, "");
    EXPECT_EQ(host->state.DisplayMs, 0);
    EXPECT_FALSE(Accepted());
}

TEST_F(OtherSettingsTest, PickingAVoiceSpeaksTheTestPhraseInIt) {
    Open();
    dialog->ComboBox1->setCurrentIndex(1);
    // The signal stands for the user's pick and is what makes the dialog speak; setting the index
    // alone stays silent.
    emit dialog->ComboBox1->activated(1);
    // The fake engine notes the voice in front of the phrase, which proves that the picked voice
    // was used and not the one shown at opening.
    EXPECT_EQ(host->engine.spoken, std::vector<std::string>{"Voice B: 语音库"});
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(host->state.VoiceName, "");  // a test stores nothing
    EXPECT_FALSE(std::filesystem::exists(SetIniPath()));
}

TEST_F(OtherSettingsTest, DisplayTimeTakesOnlyDigitsAsTyped) {
    Open();
    dialog->Edit1->clear();
    // The letter, the blank, the minus and the dollar sign are swallowed, leaving "123". This
    // applies to typed keys; text set from code is not filtered.
    QTest::keyClicks(dialog->Edit1, "1a2 -3$");
    EXPECT_EQ(dialog->Edit1->text(), "123");
    QTest::keyClick(dialog->Edit1, Qt::Key_Backspace);
    EXPECT_EQ(dialog->Edit1->text(), "12");
    // Left puts the cursor between 1 and 2, so Delete removes the 2. The filter must let such
    // editing keys through.
    QTest::keyClick(dialog->Edit1, Qt::Key_Left);
    QTest::keyClick(dialog->Edit1, Qt::Key_Delete);
    EXPECT_EQ(dialog->Edit1->text(), "1");
}

// The start-at-login box, against the entry in a temporary config folder.
class AutostartBoxTest : public OtherSettingsTest {
protected:
    // Works out the path on each call and dereferences the result at once, so the fixture has to
    // provide a config folder.
    std::filesystem::path Entry() const { return *AutostartEntryPath(); }
};

TEST_F(AutostartBoxTest, TickingWritesTheEntryAndUntickingRemovesIt) {
    Open();
    EXPECT_FALSE(dialog->CheckBox8->isChecked());
    dialog->CheckBox8->setChecked(true);
    dialog->Button1->click();
    ASSERT_TRUE(Accepted());
    EXPECT_TRUE(std::filesystem::exists(Entry()));

    // A new dialog takes the tick from the entry on disk, so this also checks that the written
    // entry is recognised.
    Open();
    EXPECT_TRUE(dialog->CheckBox8->isChecked());
    dialog->CheckBox8->setChecked(false);
    dialog->Button1->click();
    EXPECT_TRUE(Accepted());
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_TRUE(host->messages.empty());
}

TEST_F(AutostartBoxTest, AFolderThatCannotBeMadeIsPassedOverInSilence) {
    // A plain file takes the place of the autostart folder, so the folder cannot be created.
    std::ofstream(configHome + "/autostart") << "not a folder";
    Open();
    dialog->CheckBox8->setChecked(true);
    dialog->Button1->click();
    // This failure is not reported and the dialog closes as accepted, unlike an entry that cannot
    // be written inside an existing folder.
    EXPECT_TRUE(host->messages.empty());
    EXPECT_TRUE(Accepted());
    // Clears the way before opening again, so the unticked box shows that no entry was stored.
    std::filesystem::remove(configHome + "/autostart");
    Open();
    EXPECT_FALSE(dialog->CheckBox8->isChecked());
}

TEST_F(AutostartBoxTest, AnEntryThatCannotBeWrittenIsToldAndTheDialogStays) {
    // The parent folder now exists, but the entry's own path is a directory and cannot be opened
    // for writing.
    std::filesystem::create_directories(Entry());  // a folder where the file should go
    Open();
    dialog->CheckBox8->setChecked(true);
    dialog->Button1->click();
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].kind, MessageKind::Hint);
    EXPECT_EQ(host->messages[0].caption, "提示");
    EXPECT_TRUE(host->messages[0].text.startsWith("更改开机自启动软件失败。请检查：1、win7以上系统"));
    EXPECT_TRUE(host->messages[0].text.endsWith("阻止了软件写注册表启动项"));
    EXPECT_EQ(host->state.DisplayMs, 5000);  // everything before took effect
    EXPECT_FALSE(Accepted());
    std::filesystem::remove_all(Entry());
}

// An entry the desktop has switched off shows unticked, and a confirmation that does not
// tick the box leaves it exactly as it is; ticking makes it an entry that starts again.
struct SwitchedOff {
    const char* name;
    const char* entry;
    bool starts;
};
void PrintTo(const SwitchedOff& c, std::ostream* os) { *os << c.name; }

class AutostartEntryState : public AutostartBoxTest, public ::testing::WithParamInterface<SwitchedOff> {};

TEST_P(AutostartEntryState, ShowsWhetherTheEntryStartsAndKeepsTheUsersChoice) {
    std::filesystem::create_directories(Entry().parent_path());
    // Binary mode here and in the read below keeps the line ends as they are, which the CRLF case
    // and the exact comparison need.
    std::ofstream(Entry(), std::ios::binary) << GetParam().entry;
    Open();
    EXPECT_EQ(dialog->CheckBox8->isChecked(), GetParam().starts);
    // The rest deals with entries that are switched off; for those that start, the tick is all
    // there is to check.
    if (GetParam().starts) return;
    dialog->Button1->click();
    ASSERT_TRUE(Accepted());
    std::ifstream in(Entry(), std::ios::binary);
    // The box was unticked at opening and still is, so nothing is written or removed. Unticking a
    // box that was ticked would delete the entry instead.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), GetParam().entry);

    Open();
    EXPECT_FALSE(dialog->CheckBox8->isChecked());
    dialog->CheckBox8->setChecked(true);
    dialog->Button1->click();
    ASSERT_TRUE(Accepted());
    // Opened once more to read the entry back: ticking must have lifted whatever had switched it
    // off.
    Open();
    EXPECT_TRUE(dialog->CheckBox8->isChecked());
}

// Either Hidden=true or the GNOME key set to false switches an entry off, also with blanks around
// the equals sign and CRLF line ends. The same keys with the opposite value leave it starting.
INSTANTIATE_TEST_SUITE_P(
    Entries, AutostartEntryState,
    ::testing::Values(
        SwitchedOff{"hidden", "[Desktop Entry]\nType=Application\nName=mivo\nExec=mivo\nHidden=true\n", false},
        SwitchedOff{"hidden_spaced_crlf", "[Desktop Entry]\r\nExec=mivo\r\nHidden = true\r\n", false},
        SwitchedOff{"gnome_disabled",
                    "[Desktop Entry]\nType=Application\nExec=mivo\nX-GNOME-Autostart-enabled=false\n", false},
        SwitchedOff{"hidden_false", "[Desktop Entry]\nExec=mivo\nHidden=false\n", true},
        SwitchedOff{"gnome_enabled", "[Desktop Entry]\nExec=mivo\nX-GNOME-Autostart-enabled=true\n", true},
        // Only the entry's own group counts.
        SwitchedOff{"hidden_in_an_action",
                    "[Desktop Entry]\nExec=mivo\n[Desktop Action x]\nHidden=true\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mivo::test
