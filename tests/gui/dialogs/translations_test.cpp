// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own texts read in Simplified Chinese once its translations are loaded, as the
// program does at start, whatever the desktop's language. Checked by the accessible names
// a screen reader (and a test driving the desktop) sees.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include "toolkit/messages.h"
#include "toolkit/translations.h"

namespace mivo::test {
namespace {

QString AccessibleName(QObject* object) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
    // An object without an accessible interface gives an empty name instead of a null dereference.
    return a ? a->text(QAccessible::Name) : QString();
}

// Searches all descendants but keeps visible buttons only, so the window must be shown before the
// call.
QStringList ButtonNames(QWidget* window) {
    QStringList names;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible()) names << AccessibleName(b);
    return names;
}

// What the user reads: labels and buttons, without their mnemonic marks.
QStringList Texts(QWidget* window) {
    // Hidden widgets count here, unlike in ButtonNames. Removing the mark turns "Hu&e:" into
    // "Hue:", so plain words can be compared.
    QStringList texts;
    for (QLabel* l : window->findChildren<QLabel*>()) texts << l->text().remove('&');
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) texts << b->text().remove('&');
    return texts;
}

class ToolkitTranslationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A desktop in English must not matter.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Loaded before a test builds its widgets, which take their texts as they are created. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(LoadToolkitTranslations(*qApp)) << "install qt6-translations-l10n";
    }
};

TEST_F(ToolkitTranslationsTest, MessageBoxesSayQueDing) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kHintCaption), QStringLiteral("x"),
                    QMessageBox::Ok);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Compares the whole list, so a second visible button would fail it as well as a wrong name.
    EXPECT_EQ(ButtonNames(&box), QStringList{"确定"});
}

TEST_F(ToolkitTranslationsTest, TheColourPickerIsChinese) {
    QColorDialog picker(Qt::green);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    const QStringList buttons = ButtonNames(&picker);
    // Only membership is checked, because the picker has other buttons besides these two.
    EXPECT_TRUE(buttons.contains("确定")) << buttons.join(", ").toStdString();
    EXPECT_TRUE(buttons.contains("取消")) << buttons.join(", ").toStdString();
    const QStringList texts = Texts(&picker);
    // Each entry must equal a whole text to count: "OK" does not match a longer label that
    // contains it.
    for (const char* english : {"OK", "Cancel", "Basic colors", "Pick Screen Color", "Hue:",
                                "Custom colors", "Add to Custom Colors"})
        EXPECT_FALSE(texts.contains(english)) << english;
    // Saving does not create folders, so the folder has to exist first.
    QDir().mkpath(MIVO_SHOTS_DIR);
    EXPECT_TRUE(picker.grab().save(MIVO_SHOTS_DIR "/colour-picker.png"));
}

TEST_F(ToolkitTranslationsTest, EditFieldsContextMenusAreChinese) {
    QLineEdit edit(QStringLiteral("张三"));
    // The caller owns the menu. Declared after the edit field, it is destroyed before it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList names;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) names << a->text().remove('&');
    // With no entries the loop below would check nothing.
    ASSERT_FALSE(names.isEmpty());
    // Compared by prefix because an entry may carry its shortcut after a tab, as in
    // "Undo\tCtrl+Z".
    for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
        for (const QString& name : names)
            EXPECT_FALSE(name.startsWith(english)) << name.toStdString();
    // The absence of English alone would also hold for another language, so one entry must begin
    // with the Chinese word for copy.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const QString& n) { return n.startsWith("复制"); }))
        << names.join(", ").toStdString();
}

}  // namespace
}  // namespace mivo::test
