// SPDX-License-Identifier: GPL-3.0-or-later
// 名单设置's class buttons and its names from a spreadsheet, driven as a teacher uses them.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "dialogs/name_list_editor.h"
#include "settings/book_store.h"
#include "settings/encoding.h"
#include "settings/ini_file.h"
#include "test_host.h"

namespace mivo::test {
namespace {

using Names = std::vector<std::string>;

constexpr const char* kThreeClasses =
    "[set]\n"
    "datanamegs=3\n"
    "datanameone=2\n"
    "[dataname]\n"
    "0=一班\n"
    "1=二班\n"
    "2=三班\n"
    "[data]\n"
    "0=|张三|李四\n"
    "1=|王五|赵六\n"
    "2=|钱七\n"
    "[absent]\n"
    "1=|20250901|王五|\n"
    "2=|20250901|钱七|\n";

std::string Stored(const char* section, const char* key) {
    return IniFile(SetIniPath()).ReadString(section, key, "<missing>");
}

class EditorClassesTest : public DialogTest {
protected:
    void Open() {
        dialog = std::make_unique<TForm_setname>(*host);
        dialog->show();
    }
    std::unique_ptr<TForm_setname> dialog;
};

// Answers the next input box: `text` typed (or an item chosen) and OK, or Cancel.
void AnswerInput(std::optional<QString> text, QStringList* items = nullptr,
                 QString* offered = nullptr) {
    WhenModal("QInputDialog", [=](QWidget* w) {
        auto* input = static_cast<QInputDialog*>(w);
        if (items) *items = input->comboBoxItems();
        if (offered) *offered = input->textValue();
        if (!text) {
            input->reject();
            return;
        }
        input->setTextValue(*text);
        input->accept();
    });
}

TEST_F(EditorClassesTest, AClassIsAddedAfterTheLast) {
    WriteSetIni(kThreeClasses + std::string("[pass]\n3=||旧|\n"));
    Open();
    const std::string before = ReadSetIni();
    AnswerInput(std::nullopt);
    dialog->Button3->click();
    EXPECT_EQ(ReadSetIni(), before);  // cancelled: nothing written
    QString offered;
    WhenModal("QInputDialog", [&](QWidget* w) {
        auto* input = static_cast<QInputDialog*>(w);
        offered = input->textValue();
        EXPECT_EQ(input->windowTitle(), "添加班级");
        input->setTextValue("四班");
        input->accept();
    });
    dialog->Button3->click();
    EXPECT_EQ(offered, "班级4");
    EXPECT_EQ(Stored("set", "datanamegs"), "4");
    EXPECT_EQ(Stored("dataname", "3"), "四班");
    EXPECT_EQ(Stored("data", "3"), "");
    EXPECT_EQ(Stored("pass", "3"), "<missing>");  // what an earlier class 3 left goes
    // The other classes and the current one are as they were.
    EXPECT_EQ(Stored("data", "0"), "|张三|李四");
    EXPECT_EQ(Stored("dataname", "2"), "三班");
    EXPECT_EQ(Stored("set", "datanameone"), "2");
    ASSERT_EQ(dialog->ComboBox1->count(), 4);
    EXPECT_EQ(dialog->SelectedIndex(), 3);
    EXPECT_EQ(dialog->ComboBox1->currentText(), "四班");
    EXPECT_EQ(dialog->Memo1->toPlainText(), "");
    EXPECT_TRUE(dialog->Button4->isEnabled());
    // Filled and saved, it is the current class.
    dialog->Memo1->setPlainText("孙八\n周九");
    dialog->Button1->click();
    EXPECT_EQ(Stored("data", "3"), "|孙八|周九");
    EXPECT_EQ(Stored("set", "datanameone"), "3");
    EXPECT_EQ(host->state.NameList, (Names{"孙八", "周九"}));
    EXPECT_TRUE(host->messages.empty());
}

TEST_F(EditorClassesTest, TheLastClassIsRemovedAfterAQuestion) {
    WriteSetIni(kThreeClasses);
    host->roll.LoadClassNames(SharedText(std::string("|钱七")), "2");  // the roll call has class 2
    Open();
    const std::string before = ReadSetIni();
    dialog->Button4->click();  // 取消
    ASSERT_EQ(host->Texts(MessageKind::Question).size(), 1u);
    EXPECT_EQ(host->Texts(MessageKind::Question)[0],
              "删除最后一个班级“三班”吗？它的名单也会一起删除。");
    EXPECT_EQ(ReadSetIni(), before);
    SetQuestionAnswer(true);
    dialog->Button4->click();
    EXPECT_EQ(Stored("set", "datanamegs"), "2");
    EXPECT_EQ(Stored("data", "2"), "<missing>");
    EXPECT_EQ(Stored("dataname", "2"), "<missing>");
    EXPECT_EQ(Stored("absent", "2"), "<missing>");
    EXPECT_EQ(Stored("absent", "1"), "|20250901|王五|");
    // It was the current class: the one before it is now, in set.ini and in the roll call.
    EXPECT_EQ(Stored("set", "datanameone"), "1");
    EXPECT_EQ(host->state.ClassKey, "1");
    EXPECT_EQ(host->state.NameList, (Names{"王五", "赵六"}));
    ASSERT_EQ(dialog->ComboBox1->count(), 2);
    EXPECT_EQ(dialog->SelectedIndex(), 1);
    EXPECT_EQ(dialog->Memo1->toPlainText(), "王五\n赵六");
    // One class always stays.
    dialog->Button4->click();
    EXPECT_EQ(Stored("set", "datanamegs"), "1");
    EXPECT_FALSE(dialog->Button4->isEnabled());
    EXPECT_TRUE(dialog->Button3->isEnabled());
}

TEST_F(EditorClassesTest, ClassesAreLeftAloneWhereTheCountIsNotAllListed) {
    for (const char* file :
         {"[set]\ndatanameone=0\n[data]\n0=|A\n",                         // no datanamegs
          "[set]\ndatanamegs=5000000\ndatanameone=0\n[data]\n0=|A\n"}) {  // cut short
        WriteSetIni(file);
        Open();
        EXPECT_FALSE(dialog->Button3->isEnabled()) << file;
        EXPECT_FALSE(dialog->Button4->isEnabled()) << file;
        host->messages.clear();
    }
}

TEST_F(EditorClassesTest, ACopiedColumnComesInByItsChoice) {
    WriteSetIni(kThreeClasses);
    Open();
    QApplication::clipboard()->setText(
        "学号\t姓名\t成绩\r\n1\t张三\t90\r\n2\tO'Brien\t85\r\n3\tA|B\t70\r\n4\t 李四 \t60\r\n");
    QStringList items;
    QString offered;
    AnswerInput(QStringLiteral("第2列：姓名、张三、O'Brien"), &items, &offered);
    dialog->Button6->click();
    EXPECT_EQ(items, (QStringList{"第1列：学号、1、2", "第2列：姓名、张三、O'Brien",
                                  "第3列：成绩、90、85"}));
    EXPECT_EQ(offered, items[1]);  // the name column offered first
    EXPECT_EQ(dialog->Memo1->toPlainText(), "张三\nO'Brien\nA\uFF5CB\n李四");
    EXPECT_EQ(dialog->Label5->text(), "(共计：4)");
    // As typed over the memo: Ctrl+Z brings the old list back.
    dialog->Memo1->undo();
    EXPECT_EQ(dialog->Memo1->toPlainText(), "钱七");
    dialog->Memo1->redo();
    dialog->Button1->click();
    EXPECT_EQ(host->state.NameList, (Names{"张三", "O\u2019Brien", "A\uFF5CB", "李四"}));
}

TEST_F(EditorClassesTest, OneColumnComesInWithoutAQuestionAndCancelKeepsTheMemo) {
    WriteSetIni(kThreeClasses);
    Open();
    QApplication::clipboard()->setText("姓名\n甲\n乙\n");
    dialog->Button6->click();
    EXPECT_EQ(dialog->Memo1->toPlainText(), "甲\n乙");
    QApplication::clipboard()->setText("a\tb\n");
    AnswerInput(std::nullopt);
    dialog->Button6->click();
    EXPECT_EQ(dialog->Memo1->toPlainText(), "甲\n乙");
    QApplication::clipboard()->setText("\n\n");
    dialog->Button6->click();
    EXPECT_EQ(host->Texts(MessageKind::Hint), std::vector<QString>{"没有找到名字。"});
    EXPECT_EQ(dialog->Memo1->toPlainText(), "甲\n乙");
}

// Files as teachers have them: code page 936 from Excel or WPS, UTF-8 with a mark, a TXT.
TEST_F(EditorClassesTest, AFileComesInInEitherEncoding) {
    WriteSetIni(kThreeClasses);
    struct Case {
        const char* file;
        std::string bytes;
        bool asks;  // more than one column
        const char* names;
    };
    const std::string csv = "学号,姓名\r\n1,魏魏\r\n2,\"欧阳,明月\"\r\n3,乗亅\r\n";
    const Case cases[] = {
        {"班级.csv", encoding::Utf8ToGb18030(csv), true, "魏魏\n欧阳,明月\n乗亅"},
        {"班级-utf8.csv", "\xEF\xBB\xBF" + csv, true, "魏魏\n欧阳,明月\n乗亅"},
        // One name a line; "魏魏" alone is also well-formed UTF-8 ("κκ"), and reads as set.ini does.
        {"名单.txt", encoding::Utf8ToGb18030("魏魏\r\n"), false, "魏魏"},
        {"名单-utf8.txt", "魏魏\n欧阳明月\n", false, "魏魏\n欧阳明月"}};
    for (const Case& c : cases) {
        const std::string path = SetIniPath().parent_path().string() + "/" + c.file;
        std::ofstream(path, std::ios::binary) << c.bytes;
        Open();
        WhenModal("QFileDialog", [&](QWidget* w) {
            auto* files = static_cast<QFileDialog*>(w);
            files->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(files)->accept();  // as the 打开 button does
        });
        QString offered;
        if (c.asks) AnswerInput(QStringLiteral("第2列：姓名、魏魏、欧阳,明月"), nullptr, &offered);
        dialog->Button5->click();
        if (c.asks) {
            EXPECT_EQ(offered, "第2列：姓名、魏魏、欧阳,明月") << c.file;
        }
        EXPECT_EQ(dialog->Memo1->toPlainText(), QString::fromUtf8(c.names)) << c.file;
    }
    EXPECT_TRUE(host->messages.empty());
}

}  // namespace
}  // namespace mivo::test
