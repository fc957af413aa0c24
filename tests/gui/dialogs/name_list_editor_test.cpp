// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "dialogs/name_list_editor.h"
#include "settings/ini_file.h"
#include "test_host.h"

namespace mivo::test {
namespace {

// Drives the name list dialog through its widgets and checks what it leaves in set.ini, in the
// memo and in the host's roll call. A test first writes set.ini, then Open builds the dialog from
// it; the order matters because the dialog loads its classes while opening. Button1 saves the memo
// and Button2 renames the class, after which the file is read back from disk. The host outlives
// the dialogs opened in a test, so messages and roll call state carry over from one opening to the
// next.
constexpr const char* kThreeClasses =
    "[set]\n"
    "datanamegs=3\n"
    "datanameone=0\n"
    "[dataname]\n"
    "0=一班\n"
    "1=二班\n"
    "2=三班\n"
    "[data]\n"
    "0=|张三|李四\n"
    "1=|王五\n";

// Builds a new IniFile on each call, so it sees what is on disk now. The fallback "<missing>"
// keeps an absent key apart from one stored with an empty value.
std::string Stored(const char* section, const char* key) {
    return IniFile(SetIniPath()).ReadString(section, key, "<missing>");
}

using Names = std::vector<std::string>;

// Chinese comes in through the input method: one commit of the whole text.
void TypeChinese(QLineEdit* edit, const QString& text) {
    // With the old text selected the commit replaces it; otherwise the new text would be inserted
    // into it.
    edit->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    // sendEvent delivers at once, so the dialog has reacted when the helper returns, and the event
    // may live on the stack.
    QApplication::sendEvent(edit, &commit);
}

class NameListEditorTest : public DialogTest {
protected:
    void Open() {
        // On a second call the new dialog is built before the old one is destroyed. Widget
        // pointers taken from the earlier dialog are invalid afterwards.
        dialog = std::make_unique<TForm_setname>(*host);
        dialog->show();
    }
    QString Count() const { return dialog->Label5->text(); }
    std::unique_ptr<TForm_setname> dialog;
};

TEST_F(NameListEditorTest, EscKeepsTheDialogAndWhatWasTyped) {
    WriteSetIni(kThreeClasses);
    Open();
    dialog->Memo1->setFocus();
    // The cursor has to be at the end, or Return and the new name would go in elsewhere in the
    // list.
    dialog->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(dialog->Memo1, Qt::Key_Return);
    QTest::keyClicks(dialog->Memo1, "Zhao");
    // Escape goes to the memo and to the combo box, as either could treat the key in its own way
    // before the dialog sees it.
    QTest::keyClick(dialog->Memo1, Qt::Key_Escape);
    QTest::keyClick(dialog->ComboBox1, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->Memo1->toPlainText().endsWith("\nZhao"));
    dialog->Button1->click();  // the typed name can still be saved
    EXPECT_EQ(Stored("data", "0"), "|张三|李四|Zhao");
}

// datanameone=0 selects class 0, whose row "|张三|李四" becomes two memo lines and a count of 2. Class
// 2 has no row under [data] but is listed all the same, since datanamegs is 3.
TEST_F(NameListEditorTest, LoadsTheCurrentClass) {
    WriteSetIni(kThreeClasses);
    Open();
    ASSERT_EQ(dialog->ComboBox1->count(), 3);
    EXPECT_EQ(dialog->ComboBox1->itemText(2), "三班");
    EXPECT_EQ(dialog->SelectedIndex(), 0);
    EXPECT_EQ(dialog->ComboBox1->currentText(), "一班");
    EXPECT_EQ(dialog->Memo1->toPlainText(), "张三\n李四");
    EXPECT_EQ(Count(), "(共计：2)");
    EXPECT_TRUE(dialog->Button1->isEnabled());
    EXPECT_TRUE(dialog->Button2->isEnabled());
    EXPECT_TRUE(host->messages.empty());
}

// Follows one text through a save. "A\n\n\nB" becomes "A\n\nB" in the memo and "|A||B" in the
// file, yet gives just the names A and B: the empty piece is kept as text but is not a name.
struct SaveCase {
    const char* typed;
    const char* memoAfter;  // the memo holds the replaced text
    const char* stored;     // [data] 0 as the file reader returns it
    Names names;
};
// GoogleTest finds this through the namespace of SaveCase and prints the typed text for a failing
// case instead of raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class SaveNormalises : public NameListEditorTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveNormalises, StoresAndLoadsTheClass) {
    const SaveCase& c = GetParam();
    WriteSetIni(kThreeClasses);
    Open();
    dialog->Memo1->setPlainText(QString::fromUtf8(c.typed));
    dialog->Button1->click();
    EXPECT_TRUE(host->messages.empty());
    // Saving also writes the replaced text back into the memo, so the user sees what was stored.
    EXPECT_EQ(dialog->Memo1->toPlainText(), QString::fromUtf8(c.memoAfter));
    EXPECT_EQ(Stored("data", "0"), c.stored);
    EXPECT_EQ(Stored("set", "datanameone"), "0");
    EXPECT_EQ(host->state.NameList, c.names);
    // Saving starts the roll call afresh: the position is 0 and the call order has one entry per
    // name, which is none at all for the last case.
    EXPECT_EQ(host->state.CallPos, 0);
    EXPECT_EQ(host->state.CallOrder.size(), c.names.size());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Memo, SaveNormalises,
    ::testing::Values(
        SaveCase{"A\n\nB", "A\nB", "|A|B", {"A", "B"}},
        SaveCase{"A\n\n\nB", "A\n\nB", "|A||B", {"A", "B"}},
        SaveCase{"A\n\n\n\n\nB", "A\n\n\nB", "|A|||B", {"A", "B"}},
        SaveCase{"张\u3000三\n李\t四", "张  三\n李 四", "|张  三|李 四", {"张  三", "李 四"}},
        // Blanks stay, except at the very end, which the file reader drops.
        SaveCase{" A \n   \nB  ", " A \n   \nB  ", "| A |   |B", {" A ", "   ", "B"}},
        SaveCase{"A\nB\n", "A\nB\n", "|A|B", {"A", "B"}},
        SaveCase{"\u3000\t", "   ", "|", {}}));

// The count follows the lines in the memo, not the names a save would give. "A\n" counts 1 because
// the last line is empty, while "A\n\nB" counts 3 although it would be stored as two names.
TEST_F(NameListEditorTest, CountsLinesTypedWithoutTheFinalEmptyOne) {
    WriteSetIni(kThreeClasses);
    Open();
    dialog->Memo1->clear();
    EXPECT_EQ(Count(), "(共计：0)");
    QTest::keyClicks(dialog->Memo1, "A");
    QTest::keyClick(dialog->Memo1, Qt::Key_Return);
    EXPECT_EQ(Count(), "(共计：1)");
    QTest::keyClick(dialog->Memo1, Qt::Key_Return);
    QTest::keyClicks(dialog->Memo1, "B");
    EXPECT_EQ(Count(), "(共计：3)");
}

TEST_F(NameListEditorTest, ALongLineIsOneNameWhateverTheWidth) {
    WriteSetIni(kThreeClasses);
    Open();
    const QString longLine = QString(120, QChar(0x540D));  // far wider than the memo
    dialog->Memo1->setPlainText(longLine + "\nB");
    EXPECT_EQ(Count(), "(共计：2)");
    dialog->resize(200, 300);
    dialog->Memo1->resize(80, 200);
    // Lets pending layout and resize events run, so that a count taken from wrapped lines would
    // have changed by the next check.
    QApplication::processEvents();
    EXPECT_EQ(Count(), "(共计：2)");
    dialog->Button1->click();
    EXPECT_EQ(Stored("data", "0"), "|" + longLine.toStdString() + "|B");
}

TEST_F(NameListEditorTest, AnEmptiedClassIsStoredEmptyAndMadeCurrent) {
    WriteSetIni(kThreeClasses);
    // Gives the roll call names beforehand, so the empty list checked below must come from the
    // save.
    host->roll.LoadClassNames("|张三|李四");
    Open();
    // Setting the index from code does not emit activated, which Qt keeps for the user's picks.
    // The test emits it by hand to make the dialog load the class.
    dialog->ComboBox1->setCurrentIndex(1);
    emit dialog->ComboBox1->activated(1);  // as a pick from the list
    EXPECT_EQ(dialog->Memo1->toPlainText(), "王五");
    dialog->Memo1->clear();
    EXPECT_EQ(Count(), "(共计：0)");
    dialog->Button1->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The key is still there with nothing after it; an absent key would read as "<missing>".
    EXPECT_EQ(Stored("data", "1"), "");
    EXPECT_EQ(Stored("set", "datanameone"), "1");
    EXPECT_TRUE(host->state.NameList.empty());
    host->roll.N11Click();
    // Stops the test here if nothing was shown, because back() on an empty container is undefined.
    ASSERT_FALSE(host->view.shown.empty());
    EXPECT_EQ(host->view.shown.back(), kEmptyClassText);
    // The next opening shows the class empty, not its old names.
    Open();
    EXPECT_EQ(dialog->SelectedIndex(), 1);
    EXPECT_EQ(dialog->Memo1->toPlainText(), "");
}

// The apostrophe in O'Brien comes back as U+2019, while marks that enclose a whole name stay as
// they are. 'A|B' remains one name even though a bar otherwise separates names in the file.
TEST_F(NameListEditorTest, NamesWithQuoteMarksComeBackAsTyped) {
    WriteSetIni(kThreeClasses);
    Open();
    dialog->Memo1->setPlainText("张三\nO'Brien\nSmith\n'A|B'\n\"Bob's\"\n李四\n\n\n\n末尾");
    dialog->Button1->click();
    const Names names = {"张三", "O\u2019Brien", "Smith", "'A|B'", "\"Bob's\"", "李四", "末尾"};
    EXPECT_EQ(host->state.NameList, names);
    Open();
    // The four line breaks before the last name are down to one when the class is opened again.
    EXPECT_EQ(dialog->Memo1->toPlainText(), "张三\nO\u2019Brien\nSmith\n'A|B'\n\"Bob's\"\n李四\n末尾");
}

// datanamegs says how many classes there are; the box lists them up to the last class the
// file stores and kSpareClasses empty ones after it, so a huge count costs nothing.
struct ClassCount {
    const char* name;
    std::string file;
    int listed;
};
void PrintTo(const ClassCount& c, std::ostream* os) { *os << c.name; }

class ClassCountTest : public NameListEditorTest, public ::testing::WithParamInterface<ClassCount> {};

TEST_P(ClassCountTest, ListsTheClassesTheFileCanHold) {
    WriteSetIni(GetParam().file);
    Open();
    // The box takes the smaller of the stated count and the number of stored classes plus the
    // spare ones.
    EXPECT_EQ(dialog->ComboBox1->count(), GetParam().listed);
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(dialog->ComboBox1->itemText(1), "二班");
    // Every listed class can be saved.
    dialog->Memo1->setPlainText("甲\n乙");
    dialog->Button1->click();
    EXPECT_EQ(Stored("data", "0"), "|甲|乙");
    EXPECT_EQ(host->state.NameList, Names({"甲", "乙"}));
}

// Starts with a key that belongs to [set], so each case has to put that section header in front.
// It ends inside [data], which is why a row appended to it, such as "4999=|x", becomes the names
// of class 4999.
const std::string kClasses = "datanameone=0\n[dataname]\n0=一班\n1=二班\n2=三班\n[data]\n0=|张三\n";

// The last stored class is 2, so three classes and 1000 spare ones give 1003 for the huge counts,
// while 40 is below that and stands. A row for class 4999 makes it 5000 plus 1000, which is 6000.
INSTANTIATE_TEST_SUITE_P(
    Files, ClassCountTest,
    ::testing::Values(ClassCount{"as_stored", "[set]\ndatanamegs=3\n" + kClasses, 3},
                      ClassCount{"empty_classes_after_the_last", "[set]\ndatanamegs=40\n" + kClasses, 40},
                      ClassCount{"a_million", "[set]\ndatanamegs=1000000\n" + kClasses, 1003},
                      ClassCount{"the_largest_count", "[set]\ndatanamegs=2147483647\n" + kClasses, 1003},
                      ClassCount{"a_list_past_the_names",
                                 "[set]\ndatanamegs=2147483647\n" + kClasses + "4999=|x\n", 6000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassesListedTest, NeverMoreThanTheMostTheBoxTakes) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("set.ini").toStdString();
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is read. Each later stream truncates the file and starts over.
    std::ofstream(file) << "[dataname]\n0=a\n2000000000=b\n01=c\n[data]\n7=|x\n";
    EXPECT_EQ(ClassesListed(IniFile(file)), kMostClasses);
    // The highest class number is 7, from [data], which makes eight classes; the 99 stands in
    // another section and does not count.
    std::ofstream(file) << "[dataname]\n0=a\n01=c\n[data]\n7=|x\n[other]\n99=1\n";
    EXPECT_EQ(ClassesListed(IniFile(file)), 8 + kSpareClasses);
    std::ofstream(file) << "[set]\nx=1\n";
    EXPECT_EQ(ClassesListed(IniFile(file)), kSpareClasses);
    EXPECT_NE(TooManyClassesText(2147483647).find("2147483647"), std::string::npos);
}

TEST_F(NameListEditorTest, SavingAnotherClassMakesItCurrentForTheNextCall) {
    WriteSetIni(kThreeClasses);
    // With calls in order the next name is predictable; a random pick could show either of the
    // two.
    host->state.Sequential = true;
    host->roll.LoadClassNames("|张三|李四");
    Open();
    // Typing the full name of a class selects it just as a pick does. Class 2 has no stored row,
    // so the memo becomes empty.
    TypeChinese(dialog->ComboBox1->lineEdit(), "三班");
    ASSERT_EQ(dialog->SelectedIndex(), 2);
    EXPECT_EQ(dialog->Memo1->toPlainText(), "");
    dialog->Memo1->setPlainText("赵六\n钱七");
    dialog->Button1->click();
    EXPECT_EQ(Stored("data", "2"), "|赵六|钱七");
    EXPECT_EQ(Stored("set", "datanameone"), "2");
    host->roll.N11Click();
    ASSERT_FALSE(host->view.shown.empty());
    // The first name of the saved class, not one of the names loaded before.
    EXPECT_EQ(host->view.shown.back(), "赵六");
}

TEST_F(NameListEditorTest, NoClassSelectedRefusesSaveAndRename) {
    WriteSetIni(kThreeClasses);
    Open();
    QLineEdit* typed = dialog->ComboBox1->lineEdit();
    // No class has this name, so the index is -1 and both buttons are disabled: there is no row to
    // write to.
    TypeChinese(typed, "四班");
    EXPECT_EQ(dialog->SelectedIndex(), -1);
    EXPECT_FALSE(dialog->Button1->isEnabled());
    EXPECT_FALSE(dialog->Button2->isEnabled());
    // Typing on until the text is a class's name selects it.
    TypeChinese(typed, "二班");
    EXPECT_EQ(dialog->SelectedIndex(), 1);
    EXPECT_TRUE(dialog->Button1->isEnabled());
    EXPECT_EQ(dialog->Memo1->toPlainText(), "王五");
}

// An empty list and a current class beyond the last one (5 of 2) both open without a selection and
// without an error message.
TEST_F(NameListEditorTest, NoClassToSelectAtOpening) {
    for (const char* ini : {"[set]\ndatanamegs=0\ndatanameone=0\n",
                            "[set]\ndatanamegs=2\ndatanameone=5\n[dataname]\n0=A\n1=B\n"}) {
        WriteSetIni(ini);
        Open();
        EXPECT_EQ(dialog->SelectedIndex(), -1) << ini;
        EXPECT_FALSE(dialog->Button1->isEnabled()) << ini;
        EXPECT_FALSE(dialog->Button2->isEnabled()) << ini;
        EXPECT_TRUE(host->messages.empty()) << ini;
    }
}

TEST_F(NameListEditorTest, ClassCountThatIsNoNumberStopsTheLoad) {
    WriteSetIni("[set]\ndatanamegs=drei\ndatanameone=0\n");
    Open();
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(host->messages[0].caption, "Vokel");
    EXPECT_EQ(host->messages[0].text, "'drei' is not a valid integer value");
    // The memo still has the text it had before loading, which shows that the load stopped before
    // reaching it.
    EXPECT_EQ(dialog->Memo1->toPlainText(), "Memo1");
    EXPECT_EQ(dialog->ComboBox1->count(), 0);

    host->messages.clear();
    WriteSetIni("[set]\ndatanamegs=1\n[dataname]\n0=A\n");  // datanameone missing
    Open();
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].text, "'' is not a valid integer value");
    // The box is filled before datanameone is read, so the one class is listed although the load
    // then fails. A missing value reads as '' and is an error, not class 0.
    EXPECT_EQ(dialog->ComboBox1->count(), 1);
    EXPECT_EQ(dialog->Memo1->toPlainText(), "Memo1");
}

TEST_F(NameListEditorTest, ReadOnlyFileReportsAndStaysOpen) {
    WriteSetIni(kThreeClasses);
    Open();
    chmod(SetIniPath().c_str(), 0444);
    const std::string before = ReadSetIni();
    dialog->Memo1->setPlainText("X");
    dialog->Button1->click();
    ASSERT_EQ(host->Texts(MessageKind::Error).size(), 1u);
    EXPECT_EQ(host->Texts(MessageKind::Error)[0],
              QString::fromStdString("Unable to write to " + SetIniPath().string()));
    EXPECT_EQ(ReadSetIni(), before);
    EXPECT_TRUE(dialog->isVisible());
    // A failed write must not reach the roll call, or the running list would differ from the file.
    EXPECT_TRUE(host->state.NameList.empty());
}

class RenameTest : public NameListEditorTest {
protected:
    // Presses OK after typing `text`, or Cancel when `text` is null.
    void Rename(const char* text) {
        // The handler has to be in place before the click, because it answers the input dialog
        // that the click opens.
        WhenModal("QInputDialog", [this, text](QWidget* w) {
            auto* input = static_cast<QInputDialog*>(w);
            auto* edit = input->findChild<QLineEdit*>();
            // Read before setText, which would clear the selection.
            presetSelected = edit->selectedText();
            maxLength = edit->maxLength();
            caption = input->windowTitle();
            prompt = input->labelText();
            if (text) {
                edit->setText(QString::fromUtf8(text));
                input->accept();
            } else {
                input->reject();
            }
        });
        dialog->Button2->click();
    }
    // Copies of what the input dialog showed, taken while it was open so that a test can check
    // them afterwards.
    QString presetSelected, caption, prompt;
    int maxLength = 0;
};

TEST_F(RenameTest, WritesTheNameAsTypedAndReloads) {
    WriteSetIni(kThreeClasses);
    Open();
    dialog->ComboBox1->setCurrentIndex(1);
    emit dialog->ComboBox1->activated(1);
    Rename("  高一(2)班  ");
    EXPECT_EQ(caption, "修改");
    EXPECT_EQ(prompt, "名称修改为:");
    EXPECT_EQ(presetSelected, "二班");
    EXPECT_EQ(maxLength, 255);
    // Looks at the raw file, since reading the value through IniFile drops the outer blanks, as
    // the entry in the box shows.
    EXPECT_NE(ReadSetIni().find("1=  高一(2)班  \n"), std::string::npos);
    // Was 0 before: renaming a class also makes it the current one.
    EXPECT_EQ(Stored("set", "datanameone"), "1");
    EXPECT_EQ(dialog->ComboBox1->itemText(1), "高一(2)班");
    EXPECT_EQ(dialog->SelectedIndex(), 1);
    EXPECT_TRUE(host->state.NameList.empty());  // the roll call is not touched
}

// A name of blanks neither writes the file nor reloads the memo, so unsaved names survive, unlike
// after Cancel.
TEST_F(RenameTest, BlanksOnlyChangeNothing) {
    WriteSetIni(kThreeClasses);
    Open();
    dialog->Memo1->setPlainText("unsaved");
    const std::string before = ReadSetIni();
    Rename(" \t ");
    EXPECT_EQ(ReadSetIni(), before);
    EXPECT_EQ(dialog->Memo1->toPlainText(), "unsaved");
}

// Cancel still goes through the write and the reload: the old name is stored again, datanameone
// moves from 0 to 1, and the unsaved memo text gives way to the stored 王五.
TEST_F(RenameTest, CancelRewritesTheNameAndReloadsTheMemo) {
    WriteSetIni(kThreeClasses);
    Open();
    dialog->ComboBox1->setCurrentIndex(1);
    emit dialog->ComboBox1->activated(1);
    dialog->Memo1->setPlainText("unsaved");
    Rename(nullptr);
    EXPECT_EQ(Stored("dataname", "1"), "二班");
    EXPECT_EQ(Stored("set", "datanameone"), "1");
    EXPECT_EQ(dialog->Memo1->toPlainText(), "王五");
    EXPECT_EQ(dialog->ComboBox1->count(), 3);
}

}  // namespace
}  // namespace mivo::test
