#include "name_list_editor.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <string>

#include "../platform/messages.h"
#include "../settings/settings_path.h"
#include "../settings/values.h"
#include "dialog_host.h"
#include "dialog_layout.h"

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

std::string TForm_setname::Read(const char* section, const std::string& key) {
    return ReadWriteSetting(ini_, section, key, "");
}

void TForm_setname::Write(const char* section, const std::string& key, const QString& value) {
    ReadWriteSetting(ini_, section, key, value.toStdString());
}

TForm_setname::TForm_setname(DialogHost& host, QWidget* parent)
    : QDialog(parent), host_(host), ini_(SettingsPath()) {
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

    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, ComboBox1);
    setTabOrder(ComboBox1, Button2);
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
    const int count = StrToInt(Read("set", "datanamegs"));
    // One read of all the names, and one insertion into the box's model.
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back(Key(i));
    QStringList names;
    for (const std::string& name : ini_.ReadStrings("dataname", keys, "")) names << QString::fromStdString(name);
    ComboBox1->addItems(names);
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

    // "|" before each line as the memo shows it; a final empty line is none.
    QString joined;
    if (!text.isEmpty()) {
        joined.reserve(text.size() + 1);
        joined += QLatin1Char('|');
        joined += QStringView(text).left(text.size() - (text.back() == QLatin1Char('\n') ? 1 : 0));
        joined.replace(QLatin1Char('\n'), QLatin1Char('|'));
    }
    const std::string key = Key(selected_);
    // An empty list reads instead of writing, so the stored list stays.
    Write("data", key, joined);
    Write("set", "datanameone", QString::fromStdString(key));
    host_.Roll().LoadClassNames(Read("data", key));
    accept();
}

QString TForm_setname::AskNewName(const QString& current) {
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("修改"));
    input.setLabelText(QStringLiteral("名称修改为:"));
    input.setInputMode(QInputDialog::TextInput);
    input.setTextValue(current);
    input.setOkButtonText(QStringLiteral("确定"));
    input.setCancelButtonText(QStringLiteral("取消"));
    if (QLineEdit* edit = input.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
        edit->selectAll();
    }
    return input.exec() == QDialog::Accepted ? input.textValue() : current;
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

void OpenNameListEditor(DialogHost& host) {
    TForm_setname dialog(host, host.HostWindow());
    dialog.exec();
}

}  // namespace mivo
