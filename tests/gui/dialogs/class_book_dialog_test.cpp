// SPDX-License-Identifier: GPL-3.0-or-later
// "点名管理" driven as a teacher uses it, with the roll call keeping its book in the test's
// set.ini.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "dialogs/class_book_dialog.h"
#include "settings/book_store.h"
#include "settings/encoding.h"
#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/record_csv.h"
#include "settings/startup_settings.h"
#include "test_host.h"

namespace mivo::test {
namespace {

using Names = std::vector<std::string>;

// Two classes, of which datanameone=1 picks the second, 二班. Its list has four entries but three
// different names: 张三 stands first and last, so one pass calls 张三 twice while the dialog lists the
// name once. The expected counts and orders below rest on this.
constexpr const char* kClass =
    "[set]\n"
    "datanamegs=2\n"
    "datanameone=1\n"
    "shunxu=1\n"
    "[dataname]\n"
    "0=一班\n"
    "1=二班\n"
    "[data]\n"
    "0=|甲|乙\n"
    "1=|张三|李四|王五|张三\n";

class ClassBookDialogTest : public DialogTest {
protected:
    // The class of set.ini loaded as at a start, its book kept in set.ini.
    void Load(const std::string& ini) {
        // The file has to be there before it is read. ReadStartupSettings fills the state and
        // hands the names back in classList, which is then moved into the roll call; the roll call
        // learns the path of set.ini before it loads the class.
        WriteSetIni(ini);
        SharedText classList;
        ReadStartupSettings(IniFile(SetIniPath()), host->state, classList);
        host->roll.UseSettings([] { return SetIniPath(); });
        host->roll.LoadStartClass(std::move(classList));
    }
    void Open() {
        // A second Open builds the new dialog before the old one is destroyed, and it shows what
        // the roll call and set.ini hold by then. Item pointers taken from the earlier dialog are
        // dead afterwards, so tests ask Mark again.
        dialog = std::make_unique<TForm_book>(*host);
        dialog->show();
    }
    std::string Call() {
        // One press of the call button; the name called is what the view's label shows afterwards,
        // so a test compares plain strings.
        host->roll.N11Click();
        return host->view.text;
    }
    QListWidgetItem* Mark(const char* name) {
        // The first match is enough because a name is listed once. A name not in the list gives
        // null, and callers use the result unchecked, so they ask only for names of the loaded
        // class.
        const auto found =
            dialog->CheckListBox1->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The record's table: name -> (count, last), as shown.
    std::map<std::string, std::pair<int, std::string>> Counts() const {
        // Keyed by name, so the rows' order does not matter to the tests. Looking up a name that
        // has no row gives a count of 0 and an empty time rather than a failure.
        std::map<std::string, std::pair<int, std::string>> rows;
        for (int r = 0; r < dialog->StringGrid1->rowCount(); ++r)
            rows[dialog->StringGrid1->item(r, 0)->text().toStdString()] = {
                // The count is read as a number from the cell's data, the time as the text shown.
                dialog->StringGrid1->item(r, 1)->data(Qt::DisplayRole).toInt(),
                dialog->StringGrid1->item(r, 2)->text().toStdString()};
        return rows;
    }
    // Types `text` into the cell's editor as the input method does, then Return.
    void Type(int row, int column, const QString& text) {
        dialog->StringGrid2->setCurrentCell(row, column);
        // The cell needs an item already, so the row must have been added with Button4 first.
        dialog->StringGrid2->editItem(dialog->StringGrid2->item(row, column));
        QLineEdit* editor = nullptr;  // the one open; those of earlier cells are hidden
        for (QLineEdit* e : dialog->StringGrid2->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        // A failed assertion leaves only Type, not the test that called it.
        ASSERT_NE(editor, nullptr);
        // With everything selected, the committed text replaces the cell's old content instead of
        // being added to it.
        editor->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(editor, &commit);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the view commits the editor's text from the event loop
    }
    std::unique_ptr<TForm_book> dialog;
};

TEST_F(ClassBookDialogTest, OpeningAndClosingChangesNothing) {
    Load(kClass);
    Call();
    // Taken after a call, so that anything the dialog writes on opening, changing tabs or closing
    // shows up as a difference in the file's text.
    const std::string before = ReadSetIni();
    Open();
    EXPECT_EQ(dialog->windowTitle(), "点名管理");
    EXPECT_EQ(dialog->Label1->text(), "班级：二班");
    ASSERT_EQ(dialog->CheckListBox1->count(), 3);  // 张三 once
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog->CheckListBox1->item(i)->checkState(), Qt::Unchecked);
    // kClass has neither keeppass nor keeprecord, so both options start off.
    EXPECT_FALSE(dialog->CheckBox1->isChecked());
    EXPECT_FALSE(dialog->CheckBox2->isChecked());
    EXPECT_TRUE(dialog->Button6->isEnabled());
    // Each page is visited once, as filling a page must not write either.
    dialog->PageControl1->setCurrentIndex(1);
    dialog->PageControl1->setCurrentIndex(2);
    dialog->Button7->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ReadSetIni(), before);
    EXPECT_TRUE(host->messages.empty());
}

TEST_F(ClassBookDialogTest, TickedNamesAreAwayTodayAndSkipped) {
    Load(kClass);
    Open();
    Mark("张三")->setCheckState(Qt::Checked);
    // The entry is kept under the class's index, 1, and starts with the day it holds for:
    // 2025-09-01 gives 20250901, followed by the names away.
    EXPECT_EQ(SplitItems(IniFile(SetIniPath()).ReadString("absent", "1", "")),
              (Names{"20250901", "张三"}));
    EXPECT_TRUE(dialog->Button1->isEnabled());
    // Braces evaluate their items from left to right, so the two calls are compared in the order
    // they were made. With 张三 away, the list 张三 李四 王五 张三 leaves 李四 and 王五.
    EXPECT_EQ((Names{Call(), Call()}), (Names{"李四", "王五"}));
    EXPECT_EQ(host->state.CallPos, 0);  // both 张三 passed over: the pass is complete
    // Opened anew to show that the mark is read back and not just left over in the widget.
    Open();
    EXPECT_EQ(Mark("张三")->checkState(), Qt::Checked);
    dialog->Button1->click();  // 全部到齐
    EXPECT_EQ(Mark("张三")->checkState(), Qt::Unchecked);
    EXPECT_FALSE(dialog->Button1->isEnabled());
    EXPECT_EQ(IniFile(SetIniPath()).ReadString("absent", "1", "<none>"), "<none>");
    // Marks of one day are gone the next.
    Mark("王五")->setCheckState(Qt::Checked);
    // The stored date is still the 1st while the clock says the 2nd, so the entry no longer
    // counts.
    host->view.now.day = 2;
    Open();
    EXPECT_EQ(Mark("王五")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Call(), "张三");
}

TEST_F(ClassBookDialogTest, TheRecordShowsHowOftenAndWhen) {
    Load(kClass);
    // The order is hour, minute, second, year, month, day, as the expected time 2025-09-01
    // 09:05:30 below shows.
    host->view.now = {9, 5, 30, 2025, 9, 1};
    // Four calls use up the list and the fifth starts it again: 3 for 张三, 1 each for 李四 and 王五, 5
    // in all.
    for (int i = 0; i < 5; ++i) Call();  // 张三 李四 王五 张三, then 张三 again
    Open();
    dialog->PageControl1->setCurrentWidget(dialog->TabSheet2);
    // The size check also proves that the two entries of 张三 share one row.
    auto counts = Counts();
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts["张三"], std::make_pair(3, std::string("2025-09-01 09:05:30")));
    EXPECT_EQ(counts["李四"].first, 1);
    EXPECT_EQ(counts["王五"].first, 1);
    EXPECT_TRUE(dialog->Label3->text().startsWith("共 5 次点名"))
        << dialog->Label3->text().toStdString();
    // Undo: the last call off the record, its name back in the pass.
    dialog->Button6->click();
    EXPECT_EQ(Counts()["张三"].first, 2);
    // The undone call was the first of the second pass, so the position returns from 1 to 0 and
    // the next call gives 张三 again, which brings the count back to 3.
    EXPECT_EQ(host->state.CallPos, 0);
    EXPECT_EQ(Call(), "张三");
    // A name taken out of the class stays in the record, told apart.
    host->roll.LoadClassNames(SharedText(std::string("|李四|王五")), "1");
    Open();
    counts = Counts();
    EXPECT_EQ(counts["张三"].first, 3);
    // The row stays although the class now holds only 李四 and 王五; the tooltip is what marks it.
    const auto gone = dialog->StringGrid1->findItems("张三", Qt::MatchExactly);
    ASSERT_EQ(gone.size(), 1);
    EXPECT_EQ(gone.front()->toolTip(), "已不在名单中");
}

TEST_F(ClassBookDialogTest, UndoIsOffWithoutACall) {
    Load(kClass);
    Open();
    EXPECT_FALSE(dialog->Button6->isEnabled());
    // With nothing recorded there is nothing to export either.
    EXPECT_FALSE(dialog->Button2->isEnabled());
    Call();
    Open();
    EXPECT_TRUE(dialog->Button6->isEnabled());
    dialog->Button6->click();
    // The only call has been taken back, so no further one is left to undo, and the label returns
    // to its text from before the first call.
    EXPECT_FALSE(dialog->Button6->isEnabled());
    EXPECT_EQ(host->view.text, kReadyText);
}

TEST_F(ClassBookDialogTest, ClearingTheRecordIsAskedFirst) {
    Load(kClass);
    Call();
    Open();
    dialog->Button3->click();  // answered 取消
    // The assertion guards the index below: without a question there is no element 0 to read.
    ASSERT_EQ(host->Texts(MessageKind::Question).size(), 1u);
    EXPECT_EQ(host->Texts(MessageKind::Question)[0], "清空“二班”的全部点名记录吗？");
    EXPECT_EQ(host->roll.Book.Record().size(), 1u);
    // From here on questions are answered with yes, so the same button now goes through.
    SetQuestionAnswer(true);
    dialog->Button3->click();
    EXPECT_TRUE(host->roll.Book.Record().empty());
    // Clearing empties the record, not the table: the class's names keep their rows, with a count
    // of 0.
    EXPECT_EQ(dialog->StringGrid1->item(0, 1)->data(Qt::DisplayRole).toInt(), 0);
}

// The export through its file dialog: the file type chosen is the encoding.
class ExportThroughTheDialog : public ClassBookDialogTest,
                               public ::testing::WithParamInterface<CsvEncoding> {};

TEST_P(ExportThroughTheDialog, WritesTheRecordInTheChosenEncoding) {
    Load(kClass);
    Call();
    Call();
    Open();
    const std::string path = SetIniPath().parent_path().string() + "/记录.csv";
    // Set up before the click, because the click returns only once the file dialog has closed.
    WhenModal("QFileDialog", [&](QWidget* w) {
        auto* files = static_cast<QFileDialog*>(w);
        // The filter is the only thing that differs between the two runs, so it alone must decide
        // the encoding.
        files->selectNameFilter(TForm_book::ExportFilter(GetParam()));
        files->selectFile(QString::fromStdString(path));
        // accept is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog*>(files)->accept();  // as the 保存 button does
    });
    dialog->Button2->click();
    // Read in binary so that line ends and the byte order mark are compared exactly as written.
    const std::string bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(bytes, RecordCsv(host->roll.Book.Record(), GetParam()));
    // The mark EF BB BF must be there for Utf8Bom and absent for CodePage936; one comparison
    // covers both.
    EXPECT_EQ(bytes.starts_with("\xEF\xBB\xBF"), GetParam() == CsvEncoding::Utf8Bom);
    EXPECT_TRUE(host->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Encodings, ExportThroughTheDialog,
                         ::testing::Values(CsvEncoding::CodePage936, CsvEncoding::Utf8Bom),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // encodings are spelled out here.
                             return std::string(info.param == CsvEncoding::Utf8Bom ? "Utf8Bom"
                                                                                   : "CodePage936");
                         });

TEST_F(ClassBookDialogTest, NamesCodePage936CannotHoldAreToldBeforeExporting) {
    // The name has two characters. F0 A0 80 80 is U+20000, which GBK lacks, and E5 AE 89 is 安,
    // which it has; so the question must speak of 1 character.
    Load("[set]\ndatanamegs=1\ndatanameone=0\n[data]\n0=|\xF0\xA0\x80\x80\xE5\xAE\x89\n");  // 𠀀安
    Call();
    Open();
    const std::string path = SetIniPath().parent_path().string() + "/记录.csv";
    WhenModal("QFileDialog", [&](QWidget* w) {
        auto* files = static_cast<QFileDialog*>(w);
        files->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(files)->accept();  // as the 保存 button does
    });
    dialog->Button2->click();  // code page 936, the question answered 取消
    ASSERT_EQ(host->Texts(MessageKind::Question).size(), 1u);
    EXPECT_TRUE(host->Texts(MessageKind::Question)[0].startsWith("记录中有 1 个字 GBK 编码里没有"));
    // The path had already been accepted in the file dialog, yet refusing the question must leave
    // no file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ClassBookDialogTest, ReadingsAreStoredAndSpoken) {
    Load(kClass);
    // Both flags are set so that calls reach the view's list of spoken texts.
    host->state.SpeechEnabled = host->state.SpeechReady = true;
    Open();
    dialog->PageControl1->setCurrentWidget(dialog->TabSheet3);
    // Adds the empty row that Type fills next; the second press below adds row 1.
    dialog->Button4->click();
    Type(0, 0, "张");
    // A name without its reading yet is not used.
    EXPECT_EQ(IniFile(SetIniPath()).ReadString("reading", "table", "<none>"), "<none>");
    Type(0, 1, "章");
    dialog->Button4->click();
    Type(1, 0, "李四");
    Type(1, 1, "理思");
    // One flat list in which names and readings alternate.
    EXPECT_EQ(IniFile(SetIniPath()).ReadString("reading", "table", ""), "|张|章|李四|理思|");
    EXPECT_EQ((Names{Call(), Call()}), (Names{"张三", "李四"}));
    // 张 is replaced inside 张三, giving 章三, while 李四 is replaced whole by 理思. The label keeps the
    // written names; only the speech changes.
    EXPECT_EQ(host->view.spoken, (Names{"章三", "理思"}));
    // Button5 removes the row of the current cell, so the cell is chosen first.
    dialog->StringGrid2->setCurrentCell(0, 0);
    dialog->Button5->click();
    EXPECT_EQ(IniFile(SetIniPath()).ReadString("reading", "table", ""), "|李四|理思|");
    Open();
    ASSERT_EQ(dialog->StringGrid2->rowCount(), 1);
    EXPECT_EQ(dialog->StringGrid2->item(0, 1)->text(), "理思");
}

TEST_F(ClassBookDialogTest, TheOptionsAreWrittenAtOnce) {
    Load(kClass);
    // One call beforehand gives the pass and the record something to store when the boxes are
    // ticked.
    Call();
    Open();
    dialog->CheckBox1->click();
    EXPECT_TRUE(host->state.KeepPass);
    EXPECT_EQ(IniFile(SetIniPath()).ReadString("set", "keeppass", ""), "1");
    // The stored pass starts with an empty item, followed by the name already called.
    EXPECT_EQ(SplitItems(IniFile(SetIniPath()).ReadString("pass", "1", "")), (Names{"", "张三"}));
    dialog->CheckBox2->click();
    EXPECT_EQ(IniFile(SetIniPath()).ReadString("set", "keeprecord", ""), "1");
    // Ticking the box stores the call made before it, not just later ones.
    EXPECT_EQ(ReadBook(IniFile(SetIniPath()), "1").record.size(), 1u);
    EXPECT_TRUE(dialog->Label3->text().endsWith("次。")) << dialog->Label3->text().toStdString();
    // Refused: the box goes back, the report is the program's.
    RemoveSetIni();
    // With a directory in place of the file, writing to that path fails.
    std::filesystem::create_directory(SetIniPath());
    dialog->CheckBox1->click();
    // This click would have unticked the box. Since the change could not be stored, the box and
    // the state both keep the old value.
    EXPECT_TRUE(dialog->CheckBox1->isChecked());
    EXPECT_TRUE(host->state.KeepPass);
    ASSERT_EQ(host->Texts(MessageKind::Error).size(), 1u);
    EXPECT_TRUE(host->Texts(MessageKind::Error)[0].startsWith("Unable to write to "));
    Mark("李四")->setCheckState(Qt::Checked);
    // The mark goes back in the same way, with a second error reported.
    EXPECT_EQ(Mark("李四")->checkState(), Qt::Unchecked);
    EXPECT_EQ(host->Texts(MessageKind::Error).size(), 2u);
    // Not away: called, though the call's record cannot be stored.
    EXPECT_THROW(host->roll.N11Click(), WriteError);
    // The name is shown before the failed write is thrown, and 李四 comes after the 张三 called at the
    // start.
    EXPECT_EQ(host->view.text, "李四");
    // remove also deletes an empty directory, so the path is free again for what follows.
    std::filesystem::remove(SetIniPath());
}

}  // namespace
}  // namespace mivo::test
