// SPDX-License-Identifier: GPL-3.0-or-later
#include "name_list_editor.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <string>

#include "dialog_host.h"
#include "dialog_layout.h"
#include "settings/book_store.h"
#include "settings/encoding.h"
#include "settings/file_io.h"
#include "settings/settings_path.h"
#include "settings/values.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

std::string Key(int index) { return std::to_string(index); }

// The memo's document takes about 3 us a line: a list up to kWholeLines long goes in at once;
// a longer one kFirstLines first (more than a maximised memo shows), then kSliceLines at a
// time, a few milliseconds each, between the events of the dialog.
constexpr qsizetype kWholeLines = 2000;
constexpr qsizetype kFirstLines = 200;
constexpr qsizetype kSliceLines = 1000;

// Where the `lines`-th line break at or after `from` stands; text.size() when there are fewer.
qsizetype AfterLines(const QString& text, qsizetype from, qsizetype lines) {
    qsizetype at = from - 1;
    while (lines-- > 0) {
        at = text.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0) return text.size();
    }
    return at;
}

}  // namespace

int64_t ClassesListed(const IniFile& ini) {
    // Past the last class the file stores, empty classes stay to be named and filled, as many
    // as a school could want; a huge datanamegs is not a million empty items.
    const int64_t last = std::max(ini.HighestNumberedKey("dataname"), ini.HighestNumberedKey("data"));
    return std::min<int64_t>(last + 1 + kSpareClasses, kMostClasses);
}

std::string TooManyClassesText(int stored) {
    return "set.ini 中的班级数 datanamegs=" + std::to_string(stored) + " 太大，名单设置只列出前 " +
           std::to_string(kMostClasses) + " 个班级。";
}

std::string TForm_setname::Read(const char* section, const std::string& key) {
    return ReadWriteSetting(ini_, section, key, "");
}

void TForm_setname::Write(const char* section, const std::string& key, const QString& value) {
    ReadWriteSetting(ini_, section, key, value.toStdString());
}

TForm_setname::TForm_setname(DialogHost& host, QWidget* parent)
    : QDialog(parent), host_(host), ini_(host_.SettingsFile()) {
    setObjectName(QStringLiteral("Form_setname"));
    setWindowTitle(QStringLiteral("名单设置"));
    setFont(SongFont(14));
    // Outer 390 x 586 with the desktop's frame around it.
    resize(374, 548);
    move(289, 84);

    Label1 = new QLabel(QStringLiteral("班级："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    PlaceCaptioned(Label1, 24, 16);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);  // typed text never becomes a class
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setGeometry(80, 11, 145, 22);

    Button2 = new QPushButton(QStringLiteral("修改班级名称"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    PlaceCaptioned(Button2, 240, 9, 105, 25);

    Label5 = new QLabel(QStringLiteral("       "), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(SongFont(12));
    Label5->setTextFormat(Qt::PlainText);
    Label5->move(26, 41);
    Label5->resize(200, Label5->sizeHint().height());

    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // No wrapping: a line on screen is a line typed, whatever the dialog's width.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setGeometry(24, 59, 329, 430);

    Button1 = new QPushButton(QStringLiteral("保存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    PlaceCaptioned(Button1, 136, 509, 75, 25);

    // The class buttons in the count's row, up to the memo's right edge; the import on either
    // side of 保存. None of the controls above moves.
    auto newButton = [this](const char* name, const char* caption, int pixels) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromUtf8(name));
        button->setAutoDefault(false);
        button->setFont(SongFont(pixels));
        return button;
    };
    Button3 = newButton("Button3", "添加班级", 12);
    Button4 = newButton("Button4", "删除班级", 12);
    Button4->setToolTip(QStringLiteral("删除最后一个班级"));
    const int classWidth = qMax(66, qMax(Button3->sizeHint().width(), Button4->sizeHint().width()));
    Button4->setGeometry(353 - classWidth, 36, classWidth, 22);
    Button3->setGeometry(353 - 2 * classWidth - 4, 36, classWidth, 22);
    Button5 = newButton("Button5", "导入名单", 14);
    Button6 = newButton("Button6", "粘贴名单", 14);
    Button5->setToolTip(QStringLiteral("从 CSV 或 TXT 文件导入一列名字"));
    Button6->setToolTip(QStringLiteral("粘贴从表格中复制的一列名字"));
    const int importWidth =
        qMax(75, qMax(Button5->sizeHint().width(), Button6->sizeHint().width()));
    Button5->setGeometry(136 - 8 - importWidth, 509, importWidth, 25);
    Button6->setGeometry(211 + 8, 509, importWidth, 25);

    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, ComboBox1);
    setTabOrder(ComboBox1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, Button6);
    Memo1->setFocus();

    // Only what the user does raises the class change; selecting in code does not.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
        SetSelected(index);
        Guarded(this, [this] { ComboBox1Change(); });
    });
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            &TForm_setname::ComboBox1TextEdited);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm_setname::Memo1Change);
    fillTimer_ = new QTimer(this);
    fillTimer_->setInterval(0);
    connect(fillTimer_, &QTimer::timeout, this, &TForm_setname::FillStep);
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button5Click(); }); });
    connect(Button6, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button6Click(); }); });

    SetSelected(-1);
    Guarded(this, [this] { FormCreate(); });
    // On a small screen the memo gives up the height the dialog lacks.
    FitToScreen(this, {Memo1});
}

void TForm_setname::SetSelected(int index) {
    selected_ = index;
    // Saving and renaming need a stored class, so datanameone always names one.
    Button1->setEnabled(index >= 0);
    Button2->setEnabled(index >= 0);
}

void TForm_setname::ComboBox1TextEdited(const QString& text) {
    SetSelected(ComboBox1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    Guarded(this, [this] { ComboBox1Change(); });
}

void TForm_setname::LoadClassBox() {
    ComboBox1->clear();
    SetSelected(-1);
    classCount_ = -1;
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    const int stored = StrToInt(Read("set", "datanamegs"));
    const int count = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(stored, ClassesListed(ini_))));
    if (count == stored && stored < kMostClasses) {
        classCount_ = stored;
        Button3->setEnabled(true);
        Button4->setEnabled(stored > 1);  // one class stays
    }
    if (count < stored && count == kMostClasses && !toldTooMany_) {
        toldTooMany_ = true;
        host_.Messages().Hint(TooManyClassesText(stored));
    }
    // One walk through the names, and one insertion into the box's model.
    QStringList names;
    names.reserve(count);
    for (const std::string& name : ini_.ReadNumbered("dataname", static_cast<std::size_t>(count)))
        names << QString::fromStdString(name);
    // A plain list of the names, not an item object each: 320,000 classes take 16 MB, not 90.
    ComboBox1->setModel(new QStringListModel(std::move(names), ComboBox1));
    const int current = StrToInt(Read("set", "datanameone"));
    const int index = current >= 0 && current < ComboBox1->count() ? current : -1;
    ComboBox1->setCurrentIndex(index);
    SetSelected(index);
}

void TForm_setname::FormCreate() {
    LoadClassBox();
    ComboBox1Change();
}

void TForm_setname::ComboBox1Change() {
    const std::string lines = JoinClassList(Read("data", Key(selected_)), '\n');
    // The list the memo holds already (a rename loads the class again) stays, with the cursor
    // where it is: putting back half a million lines costs seconds.
    const QString text = QString::fromStdString(lines);
    if (text != MemoText()) ShowList(text);
    Memo1Change();
}

void TForm_setname::ShowList(const QString& text) {
    StopFill();
    if (AfterLines(text, 0, kWholeLines) == text.size()) {
        Memo1->setPlainText(text);
        return;
    }
    // The memo is read-only until it holds the whole list, so what it will hold is known, and
    // a save or another class never has to wait for the rest.
    filling_ = true;
    fill_ = text;
    fillLines_ = MemoLineCount(text);
    filled_ = AfterLines(text, 0, kFirstLines);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(text.left(filled_));  // the cursor at the start, nothing to undo
    Memo1->document()->setUndoRedoEnabled(false);
    fillTimer_->start();
}

void TForm_setname::FillStep() {
    // Each slice starts with the line break before its first line, so the slices end to end
    // are the text; the memo's own cursor and the view stay where they are.
    const qsizetype end = AfterLines(fill_, filled_ + 1, kSliceLines);
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringView(fill_).mid(filled_, end - filled_).toString());
    filled_ = end;
    if (filled_ == fill_.size()) StopFill();
}

void TForm_setname::StopFill() {
    if (!filling_) return;
    fillTimer_->stop();
    filling_ = false;
    fill_.clear();
    filled_ = fillLines_ = 0;
    Memo1->document()->setUndoRedoEnabled(true);
    Memo1->setReadOnly(false);
}

void TForm_setname::done(int result) {
    StopFill();  // closing keeps nothing of the memo
    QDialog::done(result);
}

QString TForm_setname::MemoText() const {
    if (filling_) return fill_;
    // toPlainText would also turn every no-break space into a space and so change names
    // without a word; only the line breaks are made plain here.
    QString text = Memo1->document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    return text;
}

QStringList TForm_setname::MemoLines(const QString& text) {
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.back().isEmpty()) lines.removeLast();
    return lines;
}

qsizetype TForm_setname::MemoLineCount(const QString& text) {
    if (text.isEmpty()) return 0;
    return text.count(QLatin1Char('\n')) + (text.back() == QLatin1Char('\n') ? 0 : 1);
}

void TForm_setname::Memo1Change() {
    Label5->setText(QStringLiteral("(共计：%1)").arg(filling_ ? fillLines_ : MemoLineCount(MemoText())));
}

void TForm_setname::Button1Click() {
    const QString typed = MemoText();
    QString text = typed;
    text.replace(QChar(0x3000), QStringLiteral("  "));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // One left-to-right pass: a run of n line breaks becomes (n + 1) / 2 of them.
    text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    // The memo shows the replaced text; one that needed no replacement is left as it is.
    // Putting back half a million lines costs seconds, so it happens once and only then.
    if (text != typed) ShowList(text);

    // "|" before each line as the memo shows it, each written so that it reads back as typed;
    // a final empty line is none.
    const std::string value = ClassListValue(text.toStdString());
    const std::string key = Key(selected_);
    // An emptied class is stored empty (a value ReadWriteSetting cannot write): saving it
    // does what it says, and the roll call then finds the class empty.
    if (value.empty()) ini_.WriteString("data", key, "");
    else ReadWriteSetting(ini_, "data", key, value);
    Write("set", "datanameone", QString::fromStdString(key));
    host_.Roll().LoadClassNames(SharedText(Read("data", key)), key);
    accept();
}

QString TForm_setname::AskText(const QString& caption, const QString& prompt, const QString& text,
                               bool* ok) {
    QInputDialog input(this);
    input.setWindowTitle(caption);
    input.setLabelText(prompt);
    input.setInputMode(QInputDialog::TextInput);
    input.setTextValue(text);
    input.setOkButtonText(QStringLiteral("确定"));
    input.setCancelButtonText(QStringLiteral("取消"));
    if (QLineEdit* edit = input.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
        edit->selectAll();
    }
    *ok = input.exec() == QDialog::Accepted;
    return *ok ? input.textValue() : text;
}

QString TForm_setname::AskNewName(const QString& current) {
    bool ok = false;
    return AskText(QStringLiteral("修改"), QStringLiteral("名称修改为:"), current, &ok);
}

void TForm_setname::Button2Click() {
    const QString current = selected_ >= 0 ? ComboBox1->itemText(selected_) : QString();
    const QString name = AskNewName(current);
    if (TrimText(name.toStdString()).empty()) return;
    const std::string key = Key(selected_);
    // Both in one replacement of the file, the name as typed (the file reader drops the blanks
    // at its ends): a large file is written once, and a failed write changes neither.
    ini_.WriteStrings({{"dataname", key, name.toStdString()}, {"set", "datanameone", key}});
    LoadClassBox();
    ComboBox1Change();
}

void TForm_setname::Button3Click() {
    if (classCount_ < 0) return;
    bool ok = false;
    const QString name = AskText(QStringLiteral("添加班级"), QStringLiteral("新班级的名称:"),
                                 QStringLiteral("班级%1").arg(classCount_ + 1), &ok);
    if (!ok || TrimText(name.toStdString()).empty()) return;
    // The new class goes after the last: no class's number changes. What an earlier class of
    // that number left behind (its list, its book) goes with the same write.
    const std::string key = Key(classCount_);
    std::vector<IniFile::Placed> entries = {{"dataname", key, name.toStdString()},
                                            {"data", key, ""},
                                            {"set", "datanamegs", Key(classCount_ + 1)}};
    for (IniFile::Placed& forget : ForgetClass(key)) entries.push_back(std::move(forget));
    ini_.WriteStrings(entries);
    const int added = classCount_;
    LoadClassBox();
    ComboBox1->setCurrentIndex(added);
    SetSelected(added);
    ComboBox1Change();
}

void TForm_setname::Button4Click() {
    if (classCount_ < 2) return;
    const int last = classCount_ - 1;
    if (!AskQuestion(this, QStringLiteral("删除最后一个班级“%1”吗？它的名单也会一起删除。")
                               .arg(ComboBox1->itemText(last))))
        return;
    const std::string key = Key(last), before = Key(last - 1), count = Key(last);
    std::vector<IniFile::Placed> entries = {
        {"data", key, {}, true}, {"dataname", key, {}, true}, {"set", "datanamegs", count}};
    for (IniFile::Placed& forget : ForgetClass(key)) entries.push_back(std::move(forget));
    // The current class is the one before it from now on, in set.ini and in the roll call.
    const bool current = ParseInteger(Read("set", "datanameone")) == last;
    if (current) entries.push_back({"set", "datanameone", before});
    const bool calling = host_.State().ClassKey == key;
    ini_.WriteStrings(entries);
    if (calling) host_.Roll().LoadClassNames(SharedText(Read("data", before)), before);
    const int selected = selected_;
    LoadClassBox();
    if (selected >= 0 && selected < last && !current) {
        ComboBox1->setCurrentIndex(selected);
        SetSelected(selected);
    }
    ComboBox1Change();
}

std::optional<std::size_t> TForm_setname::ChooseColumn(const Table& table) {
    std::size_t columns = 0;
    for (const auto& row : table) columns = std::max(columns, row.size());
    if (columns <= 1) return 0;
    // Each column by its first cells, the one that looks like names chosen.
    QStringList items;
    for (std::size_t c = 0; c < columns; ++c) {
        QStringList sample;
        for (const auto& row : table) {
            if (c < row.size() && !TrimText(row[c]).empty())
                sample << QString::fromStdString(TrimText(row[c]));
            if (sample.size() == 3) break;
        }
        items << QStringLiteral("第%1列：%2").arg(c + 1).arg(sample.join(QStringLiteral("、")));
    }
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("选择列"));
    input.setLabelText(QStringLiteral("名字在哪一列:"));
    input.setComboBoxItems(items);
    input.setComboBoxEditable(false);
    input.setTextValue(items[static_cast<qsizetype>(GuessNameColumn(table))]);
    input.setOkButtonText(QStringLiteral("确定"));
    input.setCancelButtonText(QStringLiteral("取消"));
    if (input.exec() != QDialog::Accepted) return std::nullopt;
    const qsizetype chosen = items.indexOf(input.textValue());
    if (chosen < 0) return std::nullopt;
    return static_cast<std::size_t>(chosen);
}

void TForm_setname::PutNames(const std::string& text) {
    const Table table = ParseTable(text);
    const std::optional<std::size_t> column = ChooseColumn(table);
    if (!column) return;
    const QString names = QString::fromStdString(ColumnNames(table, *column));
    if (names.isEmpty()) {
        ShowHint(this, QStringLiteral("没有找到名字。"));
        return;
    }
    if (filling_ || AfterLines(names, 0, kWholeLines) != names.size()) {
        ShowList(names);
    } else {
        // As typed over the whole memo: Ctrl+Z brings the old list back.
        QTextCursor cursor(Memo1->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(names);
    }
    Memo1Change();
}

void TForm_setname::Button5Click() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("导入名单"), QDir::homePath(),
                                     QStringLiteral("名单文件 (*.csv *.txt);;所有文件 (*)"));
    if (path.isEmpty()) return;
    file_io::Snapshot file = file_io::ReadFile(file_io::PathFromUtf8(path.toStdString()));
    if (file.status != file_io::Snapshot::Status::Read) {
        ShowHint(this, QStringLiteral("无法读取文件 %1").arg(path));
        return;
    }
    // In code page 936 or UTF-8, told apart as set.ini is.
    PutNames(encoding::DecodeTextFile(file.bytes));
}

void TForm_setname::Button6Click() { PutNames(QGuiApplication::clipboard()->text().toStdString()); }

void OpenNameListEditor(DialogHost& host) {
    TForm_setname dialog(host, host.HostWindow());
    dialog.exec();
}

}  // namespace mivo
