// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The font dialog "字体设置": face, style, size and colour of the big label. The caller
// fills it, shows it and applies what it holds when OkPressed.
#include <QDialog>

class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;

namespace mivo {

class ColorBlock;
class NumberEdit;

class Tmyfontdialog : public QDialog {
    Q_OBJECT
public:
    explicit Tmyfontdialog(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QListWidget* ListBox2 = nullptr;
    NumberEdit* Edit3 = nullptr;
    QListWidget* ListBox3 = nullptr;
    QLabel* Label2 = nullptr;
    ColorBlock* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    bool OkPressed = false;

    // "常规", "斜体", "粗体" or "粗斜体".
    static QString StyleName(bool bold, bool italic);
    // Selects the first entry equal to `text` (none when there is none) without raising
    // the list's click.
    static void SelectEntry(QListWidget* list, const QString& text, Qt::CaseSensitivity cs);

    void FormCreate();
    void ListBox1Click();
    void ListBox2Click();
    void ListBox3Click();
    void Edit3KeyPress(QChar& key);
    void Label1Click();
    void Button1Click();
    void Button2Click();
    void FormDblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace mivo
