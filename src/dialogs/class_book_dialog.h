// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "点名管理": the current class's book. Who is away today, how often and when each name was
// called (with the undo of the last call and the export as CSV), the readings the voice is
// given, and the two options that keep the pass and the record in set.ini. What is changed
// here is done at once; the roll call does the work (RollCall's class book commands).
#include <QDialog>
#include <QString>
#include <string>

#include "settings/record_csv.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace mivo {

class DialogHost;

class TForm_book : public QDialog {
    Q_OBJECT
public:
    explicit TForm_book(DialogHost& host, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;  // the class
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    // 今日缺席
    QLabel* Label2 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QPushButton* Button1 = nullptr;  // 全部到齐
    // 点名记录
    QTableWidget* StringGrid1 = nullptr;  // 姓名, 次数, 最近一次
    QLabel* Label3 = nullptr;
    QPushButton* Button2 = nullptr;  // 导出 CSV
    QPushButton* Button3 = nullptr;  // 清空记录
    // 读音
    QLabel* Label4 = nullptr;
    QTableWidget* StringGrid2 = nullptr;  // 名字或姓氏, 读作
    QPushButton* Button4 = nullptr;       // 添加
    QPushButton* Button5 = nullptr;       // 删除
    QCheckBox* CheckBox1 = nullptr;       // 记住点名进度
    QCheckBox* CheckBox2 = nullptr;       // 保存点名记录
    QPushButton* Button6 = nullptr;       // 撤销上次点名
    QPushButton* Button7 = nullptr;       // 关闭

    // Names listed for the marks and the record's table at most; a longer class is cut, and
    // the dialog says so.
    static constexpr int kListedNames = 5000;

    void FormCreate();
    void CheckListBox1ClickCheck(QListWidgetItem* item);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void StringGrid2SetEditText();

    // Writes the record to `path`; throws WriteError when it cannot.
    void ExportRecord(const QString& path, CsvEncoding encoding);
    // The file-type choices of the export, the code-page-936 one first.
    static QString ExportFilter(CsvEncoding encoding);

private:
    void LoadAbsent();
    void LoadRecord();
    void LoadReadings();
    void SaveReadings();
    void UpdateUndo();

    DialogHost& host_;
    QString className_;
    bool loading_ = false;
};

// One opening: built anew, shown modally, gone when it closes.
void OpenClassBook(DialogHost& host);

}  // namespace mivo
