// SPDX-License-Identifier: GPL-3.0-or-later
#include "other_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include "color_block.h"
#include "dialog_host.h"
#include "dialog_layout.h"
#include "font_dialog.h"
#include "hotkey_edit.h"
#include "hotkey_value.h"
#include "number_edit.h"
#include "platform/autostart.h"
#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/settings_path.h"
#include "settings/startup_settings.h"
#include "settings/values.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

// Builds the settings dialog, loads it from set.ini and the host, and on confirmation carries the
// choices back to the file, the running state and the host. The constructor creates and connects
// the controls, then calls FormCreate to fill them; Button1Click runs the whole confirmation and
// accepts the dialog only at its end. Between the two, inForce_ holds the combinations a
// confirmation compares against, so that just the changed ones are registered. The window's size
// is settled later, from event, when the desktop's frame is known. Button2Click stands apart: the
// font it brings back takes effect at once, without waiting for "确定".
constexpr const char* kSet = "set";
constexpr const char* kDefaultVoice = "Microsoft Simplified Chinese";
// Indexed like groups, values and inForce_ in Button1Click: call, show/hide, countdown. On screen
// the countdown row stands second, so the order here must not follow the layout.
constexpr const char* kHotKeyTaken[3] = {"随机点名全局热键被占用，请重设",
                                         "显示或隐藏窗体全局热键被占用，请重设",
                                         "倒计时全局热键被占用，请重设"};
constexpr const char* kChangeOnDesktop =
    "这个桌面自己决定全局热键的按键。请在桌面的系统设置中的“快捷键”页里修改 mivo 的"
    "“随机点名”“显示或隐藏窗体”“倒计时”。新的组合已存入 set.ini，在 X11 会话中使用。";
constexpr const char* kAutostartFailed =
    "更改开机自启动软件失败。请检查：1、win7以上系统请以管理员身份运行软件才能设置开机自启动；"
    "2、是否有安全类软件如360安全卫士阻止了软件写注册表启动项";

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption, int left,
                       int top, int width = 0, int height = 0) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromUtf8(name));
    PlaceCaptioned(box, left, top, width, height);
    return box;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromUtf8(name));
    PlaceCaptioned(label, left, top);
    return label;
}

// The height is the larger of 19 and what the face asks for: a hint of 24 gives 24, a hint of 15
// stays 19. The three fields stand 29 pixels apart (176, 205, 234), so a field up to 29 high does
// not reach the next one.
HotKeyEdit* NewHotKey(QWidget* parent, const char* name, int left, int top) {
    auto* edit = new HotKeyEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    // Taller than designed where the face needs it; the tops stay.
    edit->setGeometry(left, top, 121, qMax(19, edit->minimumSizeHint().height()));
    return edit;
}

// Joins the two numbers of set.ini, key and modifiers, into the one value a HotKeyEdit shows. A
// missing modifier entry reads as 0, so a file without hotkeys gives the bare default key. The
// casts keep the low 16 bits.
uint16_t StoredHotKey(const IniFile& ini, const char* keyName, int32_t keyDefault,
                      const char* shiftName) {
    return HotKeyToControlValue(uint16_t(ini.ReadInteger(kSet, keyName, keyDefault)),
                                uint16_t(ini.ReadInteger(kSet, shiftName, 0)));
}

std::filesystem::path ExecutablePath() {
#ifdef _WIN32
    // Windows paths are UTF-16: every character of the folder's name is kept.
    return std::filesystem::path(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString());
#else
    // encodeName gives the bytes the file system knows the name by, so the path names the same
    // file whatever characters its folders contain.
    return std::filesystem::path(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
#endif
}

}  // namespace

// The order matters: controls first, then the connections, then FormCreate, whose stored ticks
// must already reach CheckBox5Click, and last FitToScreen, because the desktop's bindings may have
// made the dialog taller.
TForm_set::TForm_set(DialogHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("Form_set"));
    setWindowTitle(QStringLiteral("其它设置"));
    // CustomizeWindowHint drops the default decorations, so just the title and the close box named
    // here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(SongFont(14));
    // Outer 403 x 406: the client as big as a common frame leaves, until the desktop's own
    // frame is known (FitToFrame). Its size is fixed: the controls stand at fixed places, and
    // a manager such as openbox gives any window it may resize a maximize box.
    setFixedSize(kOuterSize - QSize(16, 38));
    move(188, 159);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 4, 369, 317);
    // Everything placed in g is positioned relative to the group box, not the dialog; the two
    // buttons below belong to the dialog itself.
    QWidget* g = GroupBox1;

    CheckBox1 = NewCheckBox(g, "CheckBox1", "启用语音点名", 16, 22, 105, 17);
    Label1 = NewLabel(g, "Label1", "语音库：", 138, 24);
    ComboBox1 = new QComboBox(g);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(196, 22, 125, ComboBox1->sizeHint().height());
    CheckBox4 = NewCheckBox(g, "CheckBox4", "启用名单闪动过渡效果", 16, 48);
    CheckBox2 = NewCheckBox(g, "CheckBox2", "显示名单几秒后最小化窗口", 16, 74, 220, 17);
    // The 3 is a placeholder until FormCreate puts in mintime, or 5 when the file has none.
    Edit1 = new NumberEdit(QStringLiteral("3"), g);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(208, 72, 49, 22);
    Label3 = NewLabel(g, "Label3", "秒", 262, 78);
    CheckBox7 = NewCheckBox(g, "CheckBox7", "显示名单几秒后显示时钟", 16, 100, 220, 17);
    CheckBox3 = NewCheckBox(g, "CheckBox3", "软件打开5秒后最小化", 16, 126);
    CheckBox5 = NewCheckBox(g, "CheckBox5", "顺序点名", 16, 153);
    CheckBox6 = NewCheckBox(g, "CheckBox6", "自动点所有名单", 112, 154);
    // CheckBox5 starts unticked and toggled fires on a change only, so a stored "off" would never
    // hide this box; it has to start hidden.
    CheckBox6->setVisible(false);
    Label2 = NewLabel(g, "Label2", "随机点名全局热键", 16, 179);
    HotKey1 = NewHotKey(g, "HotKey1", 188, 176);
    Label8 = NewLabel(g, "Label8", "倒计时全局热键", 16, 205);
    HotKey3 = NewHotKey(g, "HotKey3", 188, 205);
    Label4 = NewLabel(g, "Label4", "显示或隐藏窗体全局热键", 16, 232);
    HotKey2 = NewHotKey(g, "HotKey2", 188, 234);
    Label6 = NewLabel(g, "Label6", "窗口背景颜色（透明时无效）：", 16, 261);
    Label7 = new ColorBlock(g);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(211, 261, 25, 17);
    Label7->setCursor(Qt::PointingHandCursor);
    Label5 = NewLabel(g, "Label5", "(点击颜色块选择)", 248, 263);
    CheckBox8 = NewCheckBox(g, "CheckBox8", "开机时启动此软件", 17, 289);

    Button2 = new QPushButton(QStringLiteral("字体设置..."), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter typed in a field
    // would then press it. The same is set for Button1.
    Button2->setAutoDefault(false);
    PlaceCaptioned(Button2, 96, 333, 83, 25);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    PlaceCaptioned(Button1, 232, 333, 75, 25);

    QWidget* order[] = {CheckBox1, ComboBox1, HotKey1, CheckBox2, Edit1, CheckBox3, CheckBox4,
                        HotKey2, CheckBox5, HotKey3, CheckBox6, CheckBox7, CheckBox8,
                        Button1, Button2};
    // Each call links one pair, so the chain has to be built from front to back. The order is its
    // own list and differs from the order of creation and from the layout.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    CheckBox1->setFocus();

    // toggled follows every change of the tick, by the user or in code.
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm_set::CheckBox5Click);
    Edit1->OnKeyPress = [this](QChar& key) { Edit1KeyPress(key); };
    connect(Label7, &ColorBlock::clicked, this, &TForm_set::Label7Click);
    // activated comes from a pick by the user and not from setCurrentIndex, which is what lets
    // FormCreate select the stored voice silently.
    connect(ComboBox1, &QComboBox::activated, this, &TForm_set::ComboBox1Select);
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button2Click(); }); });

    FormCreate();
    FitToScreen(this);
}

// Fills the controls from the host, the autostart entry and set.ini. The voice list goes in before
// the stored voice is looked up in it, and the hotkey fields are set before their values are taken
// as the baseline.
void TForm_set::FormCreate() {
    CheckBox8->setChecked(AutostartEnabled());
    for (const std::string& description : FillVoiceList(host_.TestVoice()))
        ComboBox1->addItem(QString::fromStdString(description));

    std::string voice;
    {
        const IniFile ini(host_.SettingsFile());
        voice = ini.ReadString(kSet, "ttsname", kDefaultVoice);
        CheckBox1->setChecked(ini.ReadBool(kSet, "cantts", false));
        CheckBox2->setChecked(ini.ReadBool(kSet, "canautomin", false));
        CheckBox3->setChecked(ini.ReadBool(kSet, "softautomin", false));
        CheckBox4->setChecked(ini.ReadBool(kSet, "canrun", false));
        // Ticking this fires toggled and so reveals CheckBox6. CheckBox6 is loaded either way and
        // keeps its tick while hidden.
        CheckBox5->setChecked(ini.ReadBool(kSet, "shunxu", false));
        CheckBox6->setChecked(ini.ReadBool(kSet, "shunxuall", false));
        CheckBox7->setChecked(ini.ReadBool(kSet, "showtime", false));
        Edit1->setText(QString::fromStdString(ini.ReadString(kSet, "mintime", "5")));
        // The suffixes follow the field numbers: none for calling a name, 2 for show/hide, 3 for
        // the countdown. The defaults are the virtual-key codes of F4, F3 and F6.
        HotKey1->SetHotKey(StoredHotKey(ini, "HotKey_Key", 115, "HotKey_Shift"));
        HotKey2->SetHotKey(StoredHotKey(ini, "HotKey_Key2", 114, "HotKey_Shift2"));
        HotKey3->SetHotKey(StoredHotKey(ini, "HotKey_Key3", 117, "HotKey_Shift3"));
    }

    std::vector<std::string> items;
    for (int i = 0; i < ComboBox1->count(); ++i) items.push_back(ComboBox1->itemText(i).toStdString());
    // An index of -1 leaves the box without a pick and its text empty, the case Button1Click
    // checks for before it lets speech be switched on.
    ComboBox1->setCurrentIndex(FindVoice(items, voice));  // no test phrase: not a pick

    // Read back from the fields rather than from the file, so that a field nobody touches compares
    // equal at confirmation, whatever form it gave the stored value.
    HotKeyAtOpen = {HotKey1->HotKey(), HotKey2->HotKey(), HotKey3->HotKey()};
    inForce_ = HotKeyAtOpen;
    Label7->SetBlockColor(host_.NameBackColor());
    ShowDesktopBindings();
}

// Where the desktop binds the hotkeys, what it bound is shown under the settings; the
// fields keep the combinations of set.ini, which X11 sessions use.
void TForm_set::ShowDesktopBindings() {
    // Elsewhere the label stays null and grow_ stays 0, so the dialog keeps its designed size.
    if (!host_.Hotkeys().DesktopBinds()) return;
    // In the order of the rows on screen, which puts HotKey3 before HotKey2.
    const struct {
        HotkeyAction action;
        const char* name;
        HotKeyEdit* edit;
    } rows[] = {{HotkeyAction::Call, "随机点名", HotKey1},
                {HotkeyAction::Countdown, "倒计时", HotKey3},
                {HotkeyAction::Toggle, "显示或隐藏窗体", HotKey2}};
    QStringList parts;
    for (const auto& row : rows) {
        QString bound = QString::fromStdString(host_.Hotkeys().TriggerDescription(row.action));
        if (bound.isEmpty()) bound = QStringLiteral("未绑定");
        parts << QString::fromUtf8(row.name) + QStringLiteral("：") + bound;
        row.edit->setToolTip(QStringLiteral("桌面的快捷键：") + bound);
    }
    LabelDesktopKeys = new QLabel(QStringLiteral("桌面的快捷键　") + parts.join(QStringLiteral("　")), this);
    LabelDesktopKeys->setObjectName(QStringLiteral("LabelDesktopKeys"));
    // The descriptions come from the desktop; without this a QLabel guesses the format and could
    // take one with angle brackets for markup.
    LabelDesktopKeys->setTextFormat(Qt::PlainText);
    LabelDesktopKeys->setWordWrap(true);
    const int width = GroupBox1->width();
    // The label wraps at the group box's width, so its height depends on how much the desktop
    // reported. At a height of 34 grow is 40: the label starts at 326, the buttons move down by 40
    // and the dialog goes from 368 to 408.
    const int height = LabelDesktopKeys->heightForWidth(width);
    LabelDesktopKeys->setGeometry(GroupBox1->x(), GroupBox1->geometry().bottom() + 6, width, height);
    const int grow = height + 6;
    for (QWidget* button : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2)})
        button->move(button->x(), button->y() + grow);
    // FitToFrame works the size out afresh from kOuterSize and would lose the added height without
    // this.
    grow_ = grow;
    // this-> is needed: the locals width and height hide the dialog's own methods.
    setFixedSize(this->width(), this->height() + grow);
}

bool TForm_set::event(QEvent* e) {
    // The manager's frame is known once it has placed the framed window: the first move or
    // resize it reports after the window is shown.
    const bool result = QDialog::event(e);
    if (!fitted_ && isVisible() && (e->type() == QEvent::Move || e->type() == QEvent::Resize ||
                                    e->type() == QEvent::Show))
        FitToFrame();
    return result;
}

void TForm_set::FitToFrame() {
    const QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    // fitted_ stays false here, so the next move, resize or show event tries again.
    if (frame.isNull()) return;  // not framed yet, or no frame at all
    // Set before the size changes, because setFixedSize brings a resize event that would lead back
    // here.
    fitted_ = true;
    // With a frame of 1 pixel left, right and below and 30 above, the client becomes 401 x 375. A
    // frame of 16 x 38 in all gives 387 x 368, the size set in the constructor, and nothing
    // changes.
    const QSize client = kOuterSize + QSize(0, grow_) -
                         QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (client != size()) setFixedSize(client);
}

void TForm_set::CheckBox5Click() { CheckBox6->setVisible(CheckBox5->isChecked()); }

// NumberEdit discards a character set to null: "7" passes, "-" and the character of Ctrl+V do not.
// Text pasted from the context menu bypasses this, so Button1Click still has to convert the text
// itself.
void TForm_set::Edit1KeyPress(QChar& key) {
    if (!IsTypedNumberChar(key)) key = QChar();
}

void TForm_set::Label7Click() {
    // Works on a copy, so a cancelled pick leaves the block as it was. The window takes the colour
    // at confirmation.
    Color color = Label7->BlockColor();
    if (ColorBlock::PickColor(this, color)) Label7->SetBlockColor(color);
}

void TForm_set::ComboBox1Select() {
    const int index = ComboBox1->currentIndex();
    const std::string text = ComboBox1->currentText().toStdString();
    // The index also selects the voice to try, so the box must keep its entries in the order
    // FillVoiceList gave them.
    if (index < 0 || TrimText(text).empty()) return;
    TestVoiceAt(host_.SpeechVoice(), host_.TestVoice(), index, text, host_.Messages());
}

// Runs the steps in order and returns early on a refusal. The dialog then stays open, and what
// earlier steps wrote or applied stays in effect.
void TForm_set::Button1Click() {
    RunState& state = host_.State();
    const std::string voice = ComboBox1->currentText().toStdString();
    // 1. Speaking without a voice is refused before anything is written. With voices in the
    // list the service is there and one only has to be picked: the box keeps its tick.
    if (CheckBox1->isChecked() && TrimText(voice).empty()) {
        if (ComboBox1->count() > 0) {
            host_.Messages().PlainMessage(kNoVoiceChosenText);
        } else {
            host_.Messages().PlainMessage(NoSpeechServiceText());
            CheckBox1->setChecked(false);
        }
        return;
    }

    // 2-8. The writes, in the order of the file's keys.
    const std::string seconds = TrimText(Edit1->text().toStdString());
    // Pointers into the running state: filling a group through them changes the live hotkey
    // settings, not a copy.
    HotKeyGroup* groups[3] = {&state.CallHotKey, &state.ShowHideHotKey, &state.CountdownHotKey};
    const uint16_t values[3] = {HotKey1->HotKey(), HotKey2->HotKey(), HotKey3->HotKey()};
    {
        IniFile ini(host_.SettingsFile());
        if (!voice.empty()) {
            ini.WriteString(kSet, "ttsname", voice);
            ini.WriteBool(kSet, "cantts", CheckBox1->isChecked());
            state.SpeechEnabled = CheckBox1->isChecked();
            state.VoiceName = voice;
        }
        // Must come before the HotKey_ writes below, which take their numbers from these groups.
        for (int i = 0; i < 3; ++i) ControlValueToHotKey(values[i], *groups[i]);
        ini.WriteString(kSet, "mintime", seconds);
        ini.WriteBool(kSet, "canautomin", CheckBox2->isChecked());
        ini.WriteBool(kSet, "softautomin", CheckBox3->isChecked());
        ini.WriteBool(kSet, "canrun", CheckBox4->isChecked());
        ini.WriteBool(kSet, "shunxu", CheckBox5->isChecked());
        ini.WriteBool(kSet, "shunxuall", CheckBox6->isChecked());
        ini.WriteBool(kSet, "showtime", CheckBox7->isChecked());
        ini.WriteInteger(kSet, "HotKey_Key", state.CallHotKey.Key);
        ini.WriteInteger(kSet, "HotKey_Shift", state.CallHotKey.Modifiers);
        ini.WriteInteger(kSet, "HotKey_Key2", state.ShowHideHotKey.Key);
        ini.WriteInteger(kSet, "HotKey_Shift2", state.ShowHideHotKey.Modifiers);
        ini.WriteInteger(kSet, "HotKey_Key3", state.CountdownHotKey.Key);
        ini.WriteInteger(kSet, "HotKey_Shift3", state.CountdownHotKey.Modifiers);
    }

    // 9. A number the start would take is taken here too, its milliseconds cut to the range
    // a timer holds as the start cuts them; only text that is no number is refused.
    state.DisplayMs = DisplayMsOf(StrToInt(seconds));
    host_.Roll().Timer1.SetPeriod(state.DisplayMs);

    // 10.
    state.AutoMinimize = CheckBox2->isChecked();
    state.FlashEffect = CheckBox4->isChecked();
    state.Sequential = CheckBox5->isChecked();
    state.CallAll = CheckBox6->isChecked();
    state.ShowClock = CheckBox7->isChecked();

    // 11. Only changed hotkeys are registered again; once the new combination holds, the
    // old one goes back to the other programs. A cleared field (no key) registers nothing.
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        // Compared with inForce_ and not HotKeyAtOpen, because a confirmation may be repeated. If
        // field 1 was registered and field 2 refused, the next attempt skips field 1 and tries
        // field 2 alone.
        if (values[i] == inForce_[i]) continue;
        // Set for a cleared field too: it registers nothing, but on a desktop that binds the keys
        // itself it is still a change to make there.
        changed = true;
        HotKeyGroup& group = *groups[i];
        // Registering before the old combination is dropped means that a refusal leaves the old
        // one working.
        if (group.Key != 0 && !host_.Hotkeys().Register(group.Id, group.Key, group.Modifiers)) {
            ShowPlainMessage(this, QString::fromUtf8(kHotKeyTaken[i]));
            return;
        }
        HotKeyGroup old;
        ControlValueToHotKey(inForce_[i], old);
        // The service counts registrations, so two fields can swap keys. With F4 and F3 exchanged,
        // F3 is held twice for a moment, F4 is dropped and taken again, and the last call brings
        // F3 back to one.
        if (old.Key != 0) host_.Hotkeys().Unregister(group.Id, old.Key, old.Modifiers);
        inForce_[i] = values[i];
    }
    // Where the desktop binds the keys, a change is made there.
    if (changed && host_.Hotkeys().DesktopBinds() && !host_.Hotkeys().ConfigureBindings())
        ShowHint(this, QString::fromUtf8(kChangeOnDesktop));

    // 12. In see-through mode the window's colour key must show through the label.
    if (host_.SeeThrough()) {
        host_.SetNameTransparent(true);
    } else {
        host_.SetNameBackColor(Label7->BlockColor());
        host_.SetWindowColor(Label7->BlockColor());
        host_.SetNameTransparent(false);
    }

    // 13-14.
    host_.Roll().BuildCallOrder();
    // Cleared whether or not speech is on, so that a voice made ready earlier does not count as
    // ready once speech is switched off.
    state.SpeechReady = false;
    if (state.SpeechEnabled)
        SelectVoice(state, host_.SpeechVoice(), host_.SettingsFile(), host_.Messages());

    // 15. A folder that cannot be used is passed over in silence, a failed write is told.
    if (CheckBox8->isChecked()) {
        if (EnableAutostart(ExecutablePath()) == AutostartResult::WriteFailed) {
            ShowHint(this, QString::fromUtf8(kAutostartFailed));
            return;
        }
    } else {
        DisableAutostart();
    }

    accept();
}

// Shows the current face, style, size and colour in the font dialog, then applies what comes back
// to the host directly. Closing the settings dialog without "确定" does not undo it.
void TForm_set::Button2Click() {
    Tmyfontdialog dialog(this);
    QFont font = host_.NameFont();
    dialog.Edit1->setText(font.family());
    dialog.SelectEntry(dialog.ListBox1, dialog.Edit1->text(), Qt::CaseInsensitive);
    dialog.Edit2->setText(Tmyfontdialog::StyleName(font.bold(), font.italic()));
    dialog.SelectEntry(dialog.ListBox2, dialog.Edit2->text(), Qt::CaseSensitive);
    dialog.Edit3->setText(QString::number(host_.NameFontSize()));
    dialog.SelectEntry(dialog.ListBox3, dialog.Edit3->text(), Qt::CaseSensitive);
    dialog.Label1->SetBlockColor(TextToColor(host_.State().LabelFontColor));

    const QRect over = host_.HostWindow()->frameGeometry();
    // Centred on the main window, whose text is being changed, not on this dialog.
    dialog.move(over.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    dialog.exec();
    if (!dialog.OkPressed) return;

    font.setFamily(dialog.Edit1->text());
    const QString style = dialog.Edit2->text();
    // Turns the style text back into bold and italic by comparing it with the names StyleName
    // makes. Text that matches none of the four leaves the font's present style.
    for (const auto& [bold, italic] : {std::pair{true, false}, {false, true}, {true, true},
                                       {false, false}}) {
        if (style == Tmyfontdialog::StyleName(bold, italic)) {
            font.setBold(bold);
            font.setItalic(italic);
            break;
        }
    }
    host_.SetNameFont(font);  // face and style stay even when the size is not a number
    host_.SetNameFontSize(StrToInt(dialog.Edit3->text().toStdString()));
    // The state has to hold the new colour before ApplyNameFontColor is called, which is given no
    // colour of its own.
    host_.State().LabelFontColor = ColorToText(dialog.Label1->BlockColor());
    host_.ApplyNameFontColor();
}

void OpenOtherSettings(DialogHost& host) {
    TForm_set dialog(host, host.HostWindow());
    dialog.exec();
}

}  // namespace mivo
