// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The name-list editor "名单设置": pick a class, edit its names one a line, rename it, save.
// Reads and writes go through one opening of set.ini kept while the editor is open
// (ReadWriteSetting on it, one value per call; the class names in one read, a rename's name and
// datanameone in one write): a large file is read once, not once for every value. A long list goes into the memo a screenful first and the
// rest in slices from the event loop, the memo read-only until it holds all of it.
#include <QDialog>
#include <optional>
#include <string>

#include "../settings/ini_file.h"
#include "../settings/name_import.h"
#include "dialog_keys.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace mivo {

class DialogHost;

// How many classes the editor lists: datanamegs, but no more than the classes the file
// stores and kSpareClasses empty ones after them, and never more than kMostClasses (a
// message says so when that cuts the list).
inline constexpr int64_t kSpareClasses = 1000;
inline constexpr int64_t kMostClasses = 1000000;
int64_t ClassesListed(const IniFile& ini);
std::string TooManyClassesText(int stored);

class TForm_setname : public QDialog {
    Q_OBJECT
public:
    explicit TForm_setname(DialogHost& host, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label5 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    // Beside them: classes added at the end and the last one removed, so that no class's
    // number changes; names taken from a spreadsheet's cells or a CSV or TXT file.
    QPushButton* Button3 = nullptr;  // 添加班级
    QPushButton* Button4 = nullptr;  // 删除班级 (the last)
    QPushButton* Button5 = nullptr;  // 导入名单
    QPushButton* Button6 = nullptr;  // 粘贴名单

    // The class the operations work on: -1 when none is selected.
    int SelectedIndex() const { return selected_; }

    void FormCreate();
    void ComboBox1Change();
    void Memo1Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    // The names of one column of `text` (cells copied from a spreadsheet, or a file's text)
    // into the memo in place of what it holds; the column is asked for when there are several.
    void PutNames(const std::string& text);

    // The memo is still taking a long list (and is read-only until it has).
    bool Filling() const { return filling_; }

    // Lines as the memo shows them; a final empty line is not one.
    static QStringList MemoLines(const QString& text);
    // Their number, without making them.
    static qsizetype MemoLineCount(const QString& text);

protected:
    // No cancel button: only the close box closes the editor.
    void keyPressEvent(QKeyEvent* event) override {
        if (!SwallowEscape(event)) QDialog::keyPressEvent(event);
    }
    void done(int result) override;

private:
    // The memo's text, lines joined by LF; while it fills, all it is taking.
    QString MemoText() const;
    // Puts `text` into the memo, a long one a screenful now and the rest from the event loop.
    void ShowList(const QString& text);
    void FillStep();
    void StopFill();
    void LoadClassBox();
    void SetSelected(int index);
    void ComboBox1TextEdited(const QString& text);
    QString AskNewName(const QString& current);
    QString AskText(const QString& caption, const QString& prompt, const QString& text, bool* ok);
    std::optional<std::size_t> ChooseColumn(const Table& table);
    std::string Read(const char* section, const std::string& key);
    void Write(const char* section, const std::string& key, const QString& value);

    DialogHost& host_;
    IniFile ini_;
    int selected_ = -1;
    // datanamegs as read, when every class it counts is listed: classes can then be added and
    // the last removed. -1 otherwise.
    int classCount_ = -1;
    bool toldTooMany_ = false;
    // While the memo fills: its whole text, how much of it the memo holds, its line count.
    bool filling_ = false;
    QString fill_;
    qsizetype filled_ = 0;
    qsizetype fillLines_ = 0;
    QTimer* fillTimer_ = nullptr;
};

// One opening: built anew, shown modally, gone when it closes.
void OpenNameListEditor(DialogHost& host);

}  // namespace mivo
