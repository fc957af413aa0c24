// SPDX-License-Identifier: GPL-3.0-or-later
// The name-list editor on large files: 10,000 classes (5 MB) and one class of 500,000 names.
// What made it slow was reading the whole file again for every value, putting half a
// million lines back into the memo three times, and a dialog that showed only once the memo
// held them all; these are counted and looked at here, not timed.
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/stat.h>

#include "dialogs/name_list_editor.h"
#include "settings/file_io.h"
#include "settings/ini_file.h"
#include "settings/values.h"
#include "test_host.h"

namespace mivo::test {
namespace {

// Three-character names, nine bytes of UTF-8 each.
std::string Name(uint32_t i) {
    static const char* const kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴"};
    static const char* const kGiven[] = {"子", "涵", "若", "曦", "心", "悦", "晓", "彤", "文", "博"};
    return std::string(kFamily[i % 10]) + kGiven[(i / 10) % 10] + kGiven[(i / 100) % 10];
}

// `classes` classes of `names` names each; the current class is the last one.
std::string BigIni(uint32_t classes, uint32_t names) {
    std::string text = "[set]\ndatanamegs=" + std::to_string(classes) +
                       "\ndatanameone=" + std::to_string(classes - 1) + "\n[dataname]\n";
    for (uint32_t c = 0; c < classes; ++c) text += std::to_string(c) + "=班级" + std::to_string(c) + "\n";
    text += "[data]\n";
    for (uint32_t c = 0; c < classes; ++c) {
        text += std::to_string(c) + "=";
        for (uint32_t i = 0; i < names; ++i) text += "|" + Name(c * names + i);
        text += "\n";
    }
    return text;
}

std::string Stored(const char* section, const std::string& key) {
    return IniFile(SetIniPath()).ReadString(section, key, "<missing>");
}

// The changes a memo's document reports for one setPlainText.
int ChangesOfOnePut() {
    QPlainTextEdit memo(QStringLiteral("A\nB"));
    int changes = 0;
    QObject::connect(memo.document(), &QTextDocument::contentsChange, [&changes] { ++changes; });
    memo.setPlainText(QStringLiteral("C\nD"));
    return changes;
}

class BigFileEditorTest : public DialogTest {
protected:
    void Open() {
        const uint64_t before = file_io::ReadCount();
        dialog = std::make_unique<TForm_setname>(*host);
        readsToOpen = file_io::ReadCount() - before;
        dialog->show();
    }
    // Lets the event loop run until the memo holds the whole list.
    void Fill() {
        while (dialog->Filling()) QCoreApplication::processEvents();
    }
    // Reads of set.ini's bytes that `action` costs.
    template <class F>
    uint64_t Reads(F action) {
        const uint64_t before = file_io::ReadCount();
        action();
        return file_io::ReadCount() - before;
    }
    std::unique_ptr<TForm_setname> dialog;
    uint64_t readsToOpen = 0;
};

TEST_F(BigFileEditorTest, TenThousandClassesOpenWithOneReadOfTheFile) {
    const std::string ini = BigIni(10000, 50);
    ASSERT_GT(ini.size(), 5000000u);
    WriteSetIni(ini);
    Open();
    EXPECT_EQ(readsToOpen, 1u);
    ASSERT_EQ(dialog->ComboBox1->count(), 10000);
    EXPECT_EQ(dialog->ComboBox1->itemText(0), "班级0");
    EXPECT_EQ(dialog->ComboBox1->itemText(9999), "班级9999");
    EXPECT_EQ(dialog->SelectedIndex(), 9999);
    EXPECT_EQ(dialog->Memo1->document()->blockCount(), 50);
    EXPECT_EQ(dialog->Memo1->document()->firstBlock().text().toStdString(), Name(9999 * 50));
    EXPECT_EQ(dialog->Label5->text(), "(共计：50)");
    EXPECT_TRUE(host->messages.empty());

    // Picking another class reads nothing again.
    dialog->ComboBox1->setCurrentIndex(17);
    EXPECT_EQ(Reads([&] { emit dialog->ComboBox1->activated(17); }), 0u);
    EXPECT_EQ(dialog->Memo1->document()->lastBlock().text().toStdString(), Name(17 * 50 + 49));
}

TEST_F(BigFileEditorTest, RenamingOneOfTenThousandClassesReadsTheFileOnlyToWriteIt) {
    WriteSetIni(BigIni(10000, 50));
    Open();
    dialog->ComboBox1->setCurrentIndex(4321);
    emit dialog->ComboBox1->activated(4321);
    WhenModal("QInputDialog", [](QWidget* w) {
        auto* input = static_cast<QInputDialog*>(w);
        input->setTextValue(QStringLiteral("高三(7)班"));
        input->accept();
    });
    // The name and datanameone go in one replacement, which compares the file whole before
    // it writes; the reload after it reads nothing.
    EXPECT_EQ(Reads([&] { dialog->Button2->click(); }), 1u);
    EXPECT_TRUE(host->messages.empty());
    ASSERT_EQ(dialog->ComboBox1->count(), 10000);
    EXPECT_EQ(dialog->ComboBox1->itemText(4321), "高三(7)班");
    EXPECT_EQ(dialog->ComboBox1->itemText(4322), "班级4322");
    EXPECT_EQ(dialog->SelectedIndex(), 4321);
    EXPECT_EQ(Stored("dataname", "4321"), "高三(7)班");
    EXPECT_EQ(Stored("set", "datanameone"), "4321");
}

// Half a million names: a rename (which loads the class again) and a save leave a memo that
// holds the stored list alone; a list the save has to mend is put back into the memo once,
// not once for each of the three replacements.
TEST_F(BigFileEditorTest, HalfAMillionNamesSaveWithTheMemoPutBackAtMostOnce) {
    WriteSetIni(BigIni(1, 500000));
    const std::string list = Stored("data", "0");
    Open();
    EXPECT_EQ(readsToOpen, 1u);
    Fill();
    ASSERT_EQ(dialog->Memo1->document()->blockCount(), 500000);
    EXPECT_EQ(dialog->Label5->text(), "(共计：500000)");

    int changes = 0;
    QObject::connect(dialog->Memo1->document(), &QTextDocument::contentsChange, [&changes] { ++changes; });
    // A rename loads the class again: the memo holds it already.
    WhenModal("QInputDialog", [](QWidget* w) { static_cast<QInputDialog*>(w)->reject(); });
    dialog->Button2->click();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(dialog->Label5->text(), "(共计：500000)");
    dialog->Button1->click();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("data", "0"), list);
    EXPECT_EQ(host->state.NameList.size(), 500000u);
    EXPECT_EQ(host->state.CallOrder.size(), 500000u);

    // The same list with a full-width space, a tab and an empty line to mend.
    Open();
    Fill();
    QTextCursor cursor(dialog->Memo1->document());
    cursor.insertText(QStringLiteral("甲\u3000乙\t丙\n\n"));
    changes = 0;
    QObject::connect(dialog->Memo1->document(), &QTextDocument::contentsChange, [&changes] { ++changes; });
    dialog->Button1->click();
    EXPECT_EQ(changes, ChangesOfOnePut());
    EXPECT_TRUE(dialog->Memo1->toPlainText().startsWith(QStringLiteral("甲  乙 丙\n") +
                                                         QString::fromStdString(Name(0)) + "\n"));
    EXPECT_EQ(dialog->Label5->text(), "(共计：500001)");
    EXPECT_EQ(Stored("data", "0"), "|甲  乙 丙" + list);
    EXPECT_EQ(host->state.NameList.size(), 500001u);
}

// Half a million names: the dialog shows with a screenful of them and takes the rest from the
// event loop, the memo read-only meanwhile; whatever happens before it has them all loses none
// of them and mixes no two classes.
class FillingEditorTest : public BigFileEditorTest {
protected:
    // Class 0 of three names, class 1 (the current one) of half a million, the last of them
    // with a tab that a save mends.
    void SetUp() override {
        BigFileEditorTest::SetUp();
        std::string names;
        for (uint32_t i = 0; i < 499999; ++i) names += "|" + Name(i);
        big = names + "|末\t名";
        WriteSetIni("[set]\ndatanamegs=2\ndatanameone=1\n[dataname]\n0=甲班\n1=乙班\n[data]\n0=|甲|乙|丙\n1=" +
                    big + "\n");
        Open();
        ASSERT_TRUE(dialog->Filling());
    }
    qsizetype Blocks() const { return dialog->Memo1->document()->blockCount(); }
    std::string big;
};

TEST_F(FillingEditorTest, ShowsAScreenfulAtOnceAndTheRestWithoutMovingTheView) {
    EXPECT_GT(Blocks(), 40);
    EXPECT_LT(Blocks(), 5000);
    EXPECT_TRUE(dialog->Memo1->isReadOnly());
    EXPECT_EQ(dialog->Label5->text(), "(共计：500000)");
    // The view stays at the top, the cursor at the start, while the scroll bar grows.
    QScrollBar* bar = dialog->Memo1->verticalScrollBar();
    int steps = 0, lastMax = bar->maximum();
    bool grew = false;
    while (dialog->Filling()) {
        QCoreApplication::processEvents();
        ++steps;
        grew = grew || bar->maximum() > lastMax;
        lastMax = bar->maximum();
        ASSERT_EQ(bar->value(), 0);
        ASSERT_EQ(dialog->Memo1->textCursor().position(), 0);
        ASSERT_EQ(dialog->Label5->text(), "(共计：500000)");
    }
    EXPECT_GT(steps, 10);  // in slices, not in one go
    EXPECT_TRUE(grew);
    EXPECT_FALSE(dialog->Memo1->isReadOnly());
    EXPECT_FALSE(dialog->Memo1->document()->isUndoAvailable());
    ASSERT_EQ(Blocks(), 500000);
    QString expected = QString::fromStdString(big.substr(1));
    expected.replace(QLatin1Char('|'), QLatin1Char('\n'));
    EXPECT_EQ(dialog->Memo1->toPlainText(), expected);
    EXPECT_EQ(dialog->Label5->text(), "(共计：500000)");
}

TEST_F(FillingEditorTest, SavedAtOnceEveryNameIsStoredAndMended) {
    ASSERT_LT(Blocks(), 500000);
    dialog->Button1->click();
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    std::string mended = big;
    mended.replace(mended.find('\t'), 1, " ");
    EXPECT_EQ(Stored("data", "1"), mended);
    EXPECT_EQ(Stored("data", "0"), "|甲|乙|丙");
    ASSERT_EQ(host->state.NameList.size(), 500000u);
    EXPECT_EQ(host->state.NameList[host->state.NameList.size() - 1], "末 名");
    EXPECT_FALSE(dialog->Filling());
}

// A save refused by the file system leaves the editor open, its memo taking the mended list.
TEST_F(FillingEditorTest, ARefusedSaveKeepsFillingTheMendedList) {
    ::chmod(SetIniPath().c_str(), 0444);
    dialog->Button1->click();
    ::chmod(SetIniPath().c_str(), 0644);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    Fill();
    ASSERT_EQ(Blocks(), 500000);
    EXPECT_EQ(dialog->Memo1->document()->lastBlock().text(), QStringLiteral("末 名"));
    // Saved again, now the file may be written, the mended list is stored whole.
    dialog->Button1->click();
    EXPECT_EQ(host->messages.size(), 1u);
    std::string mended = big;
    mended.replace(mended.find('\t'), 1, " ");
    EXPECT_EQ(Stored("data", "1"), mended);
}

TEST_F(FillingEditorTest, AnotherClassChosenMidwayShowsOnlyThatClass) {
    dialog->ComboBox1->setCurrentIndex(0);
    emit dialog->ComboBox1->activated(0);
    EXPECT_FALSE(dialog->Filling());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(dialog->Memo1->toPlainText(), QStringLiteral("甲\n乙\n丙"));
    EXPECT_EQ(dialog->Label5->text(), "(共计：3)");
    EXPECT_FALSE(dialog->Memo1->isReadOnly());
    // And back: the big class fills again from its start.
    dialog->ComboBox1->setCurrentIndex(1);
    emit dialog->ComboBox1->activated(1);
    EXPECT_TRUE(dialog->Filling());
    Fill();
    EXPECT_EQ(Blocks(), 500000);
    EXPECT_EQ(dialog->Memo1->document()->firstBlock().text().toStdString(), Name(0));
}

// A rename loads the class again: the memo goes on filling where it was, not from the start.
TEST_F(FillingEditorTest, ARenameMidwayGoesOnFilling) {
    while (Blocks() < 20000) QCoreApplication::processEvents();
    const qsizetype before = Blocks();
    WhenModal("QInputDialog", [](QWidget* w) { static_cast<QInputDialog*>(w)->reject(); });
    dialog->Button2->click();
    EXPECT_TRUE(host->messages.empty());
    EXPECT_GE(Blocks(), before);
    Fill();
    EXPECT_EQ(Blocks(), 500000);
    EXPECT_EQ(dialog->Memo1->document()->lastBlock().text(), QStringLiteral("末\t名"));
}

TEST_F(FillingEditorTest, ClosedMidwayItStopsAndWritesNothing) {
    const std::string bytes = ReadSetIni();
    dialog->close();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->Filling());
    const qsizetype blocks = Blocks();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Blocks(), blocks);
    EXPECT_EQ(ReadSetIni(), bytes);
    // Opened again and gone midway, as when its parent goes: nothing is left to run.
    Open();
    ASSERT_TRUE(dialog->Filling());
    dialog.reset();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(ReadSetIni(), bytes);
}

// The editor keeps its opening while the user edits; what another program writes meanwhile
// is read before the editor writes, and kept.
TEST_F(BigFileEditorTest, ChangesMadeOutsideWhileItIsOpenAreKept) {
    WriteSetIni(BigIni(3, 2));
    Open();
    dialog->ComboBox1->setCurrentIndex(0);
    emit dialog->ComboBox1->activated(0);
    std::string text = ReadSetIni();
    text.replace(text.find("1=班级1"), std::string("1=班级1").size(), "1=外改");
    text.replace(text.find("2=|"), 3, "2=|外|");
    WriteSetIni(text);
    dialog->Memo1->setPlainText("新名");
    dialog->Button1->click();
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(Stored("data", "2"), "|外|" + Name(4) + "|" + Name(5));
    EXPECT_EQ(Stored("dataname", "1"), "外改");
    EXPECT_EQ(Stored("data", "0"), "|新名");
    EXPECT_EQ(Stored("set", "datanameone"), "0");
}

}  // namespace
}  // namespace mivo::test
