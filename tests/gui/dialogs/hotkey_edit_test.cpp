// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "dialogs/hotkey_edit.h"
#include "dialogs/hotkey_value.h"
#include "test_host.h"

namespace mivo::test {
namespace {

// Checks how a hot key packed into one 16-bit value is split, joined, shown as text and typed into
// a HotKeyEdit. The conversion tests use plain functions and run one table both ways, so a pair
// must survive the round trip. The entry tests send key events to a field and compare its stored
// value, its text and its tooltip. Throughout, Shift is 0x2000, Control 0x4000 and Alt 0x8000,
// with the key code in the 13 bits below them.
struct Conversion {
    uint16_t value;
    uint16_t key, modifiers;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Conversion. A failing case is then named by its value, such as 0x4073 for Control with 115.
void PrintTo(const Conversion& c, std::ostream* os) { *os << "0x" << std::hex << c.value; }

class HotKeyValue : public ::testing::TestWithParam<Conversion> {};

TEST_P(HotKeyValue, SplitsAndJoins) {
    const Conversion& c = GetParam();
    HotKeyGroup group;
    // An arbitrary mark: splitting a value may fill Key and Modifiers but has to leave Id as it
    // was.
    group.Id = 9;
    ControlValueToHotKey(c.value, group);
    EXPECT_EQ(group.Key, c.key);
    EXPECT_EQ(group.Modifiers, c.modifiers);
    EXPECT_EQ(group.Id, 9);
    EXPECT_EQ(HotKeyToControlValue(c.key, c.modifiers), c.value);
}

// 0x1FFF is the largest key code that fits below the modifier bits, 0xE000 sets all three
// modifiers at once, and 0 has to stay 0 in both directions.
INSTANTIATE_TEST_SUITE_P(
    Values, HotKeyValue,
    ::testing::Values(Conversion{115, 115, 0}, Conversion{0x4000 | 115, 115, kModControl},
                      Conversion{0x2000 | 'A', 'A', kModShift}, Conversion{0x8000 | 'A', 'A', kModAlt},
                      Conversion{0xE000 | 'K', 'K', kModShift | kModControl | kModAlt},
                      Conversion{0xC000 | 0x1FFF, 0x1FFF, kModControl | kModAlt}, Conversion{0, 0, 0}));

TEST(HotKeyValueEdges, WinIsDroppedAndHighCodesAreAddedInto) {
    EXPECT_EQ(HotKeyToControlValue(115, kModWin | kModAlt), 0x8000 | 115);
    // The bits are added: a stored code above 0x1FFF spills into the modifier bits.
    EXPECT_EQ(HotKeyToControlValue(0x2041, kModShift), 0x4041);
    // 0x2041 plus 0x2000 gives 0x4041, where a bitwise OR would have left 0x2041. Split again, it
    // reads as Control with key 0x41, so such a pair does not come back as it went in.
    HotKeyGroup group;
    ControlValueToHotKey(0x4041, group);
    EXPECT_EQ(group.Key, 0x41);
    EXPECT_EQ(group.Modifiers, kModControl);
}

// The text names modifiers in the order Ctrl, Alt, Shift, whatever the order of their bits: 0xA000
// is 0x8000 plus 0x2000 and reads "Alt+Shift+".
TEST(HotKeyText, ShowsValuesSetByTheProgramUnchanged) {
    EXPECT_EQ(HotKeyEdit::HotKeyText(0), "无");
    EXPECT_EQ(HotKeyEdit::HotKeyText(115), "F4");
    EXPECT_EQ(HotKeyEdit::HotKeyText(0x4000 | 115), "Ctrl+F4");
    EXPECT_EQ(HotKeyEdit::HotKeyText(0xC000 | 'K'), "Ctrl+Alt+K");
    EXPECT_EQ(HotKeyEdit::HotKeyText(0xA000 | 'A'), "Alt+Shift+A");
    HotKeyEdit edit;
    edit.SetHotKey(117);
    EXPECT_EQ(edit.text(), "F6");
    EXPECT_EQ(edit.HotKey(), 117);
}

struct Typed {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint16_t value;
    const char* text;
    bool altAdded = false;  // the field says it added Alt
};
void PrintTo(const Typed& c, std::ostream* os) { *os << c.text; }

class HotKeyEntry : public ::testing::TestWithParam<Typed> {};

TEST_P(HotKeyEntry, TakesTheCombination) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new HotKeyEdit;
    // A second focusable control gives Tab somewhere to go; without it the focus check at the end
    // would prove nothing for the Tab cases.
    auto* other = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(other);
    // A shortcut of the window must not take the key from the field.
    bool shortcutRan = false;
    auto* action = new QAction(&window);
    // The window's action is bound to the very combination typed below, so the two compete for the
    // same key.
    action->setShortcut(QKeySequence(GetParam().modifiers | GetParam().key));
    QObject::connect(action, &QAction::triggered, [&] { shortcutRan = true; });
    window.addAction(action);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // hasFocus() is true only inside the active window, so activation is awaited before the field
    // is given focus.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());

    // 114 is the expected result of none of the cases, so a key press that changes nothing fails
    // instead of passing on the old value.
    edit->SetHotKey(114);
    // The tooltip is shared by the whole application, and one left from an earlier case could be
    // taken for this case's note.
    QToolTip::hideText();
    QTest::keyClick(edit, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(edit->HotKey(), GetParam().value);
    EXPECT_EQ(edit->text(), QString::fromUtf8(GetParam().text));
    // Compared with altAdded both ways: the note must appear where Alt was added and must be
    // absent everywhere else.
    EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QString::fromUtf8(kAltAddedNote),
              GetParam().altAdded);
    // A picture of the field with its note, for a look by hand.
    if (GetParam().altAdded && !qEnvironmentVariableIsEmpty("MIVO_SHOT_DIR")) {
        QTest::qWait(300);  // the server's pixels catch up
        // The whole screen is grabbed because a tooltip is a window of its own and would be
        // missing from a picture of the field.
        QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("MIVO_SHOT_DIR") +
                                                              "/hotkey-alt-added.png");
    }
    EXPECT_FALSE(shortcutRan);
    EXPECT_TRUE(edit->hasFocus());  // Tab too stays in the field
}

// Function keys stand alone, while a letter, digit or Tab typed bare or with Shift alone gains
// Alt: Shift+A becomes 0x2000 + 0x8000 + 'A', or 0xA000 | 'A'. Control or Alt already held is
// enough. Backtab is stored as Tab's code 0x09 with Shift. Bare Backspace clears the value to 0,
// but with Control it is an ordinary key, 0x08.
INSTANTIATE_TEST_SUITE_P(
    Keys, HotKeyEntry,
    ::testing::Values(Typed{Qt::Key_F4, Qt::NoModifier, 115, "F4"},
                      Typed{Qt::Key_F5, Qt::ShiftModifier, 0x2000 | 116, "Shift+F5"},
                      Typed{Qt::Key_F24, Qt::NoModifier, 0x87, "F24"},
                      Typed{Qt::Key_K, Qt::NoModifier, 0x8000 | 'K', "Alt+K", true},
                      Typed{Qt::Key_5, Qt::NoModifier, 0x8000 | '5', "Alt+5", true},
                      Typed{Qt::Key_K, Qt::ControlModifier, 0x4000 | 0x4B, "Ctrl+K"},
                      Typed{Qt::Key_A, Qt::ShiftModifier, 0xA000 | 'A', "Alt+Shift+A", true},
                      Typed{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0xC000 | 'K', "Ctrl+Alt+K"},
                      Typed{Qt::Key_F6, Qt::AltModifier, 0x8000 | 117, "Alt+F6"},
                      Typed{Qt::Key_Tab, Qt::NoModifier, 0x8000 | 0x09, "Alt+Tab", true},
                      Typed{Qt::Key_Backtab, Qt::ShiftModifier, 0xA000 | 0x09, "Alt+Shift+Tab", true},
                      Typed{Qt::Key_Backspace, Qt::NoModifier, 0, "无"},
                      Typed{Qt::Key_Backspace, Qt::ControlModifier, 0x4000 | 0x08, "Ctrl+Backspace"}));

TEST(HotKeyEntryModifiers, HeldModifiersArePreviewedAndDropped) {
    HotKeyEdit edit;
    edit.SetHotKey(115);
    // The preview changes only the text; HotKey() stays 115 until a whole combination is typed,
    // and letting go of Control brings the text back from that value.
    QTest::keyPress(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "Ctrl+");
    EXPECT_EQ(edit.HotKey(), 115);
    QTest::keyRelease(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "F4");
    EXPECT_EQ(edit.HotKey(), 115);
}

}  // namespace
}  // namespace mivo::test
