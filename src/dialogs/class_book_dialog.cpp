// SPDX-License-Identifier: GPL-3.0-or-later
#include "class_book_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <set>

#include "dialog_host.h"
#include "dialog_layout.h"
#include "rollcall/class_book.h"
#include "settings/book_store.h"
#include "settings/file_io.h"
#include "settings/ini_file.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

// The length goes along with the pointer, so a view that is not NUL-terminated converts correctly.
// The bytes are taken as UTF-8.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption, int left, int top,
                       int width) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then press
    // one, for instance while a reading is being typed.
    button->setAutoDefault(false);
    PlaceCaptioned(button, left, top, width, 25);
    return button;
}

// Starts with no rows; LoadRecord and LoadReadings set the rows themselves. Whole rows are
// selected, one at a time, so that Button5Click has a single current row to remove.
QTableWidget* NewGrid(QWidget* parent, const char* name, const QStringList& headers) {
    auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setObjectName(QString::fromUtf8(name));
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    // Row height follows the font: a font 16 pixels high gives rows of 24.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    return grid;
}

// Only the edit flag is taken off, so the cell can still be selected and its row sorted.
QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Each name of the class once, in stored order, at most `most`; `cut` says whether there were more.
std::vector<std::string> DistinctNames(const NameList& names, std::size_t most, bool& cut) {
    std::vector<std::string> out;
    // Holds views, not copies, so the list passed in must stay unchanged while the loop runs.
    std::set<std::string_view> seen;
    cut = false;
    for (std::string_view name : names) {
        if (!seen.insert(name).second) continue;
        // Tested after the duplicates are skipped, so `cut` tells of a further distinct name, not
        // of a longer list. With `most` 2, A B A leaves it false, and A B A C sets it and returns
        // A B.
        if (out.size() == most) {
            cut = true;
            break;
        }
        out.emplace_back(name);
    }
    return out;
}

}  // namespace

// Button2Click offers these texts as filters and later compares the chosen one with them to learn
// the encoding, so the two must stay different from each other.
QString TForm_book::ExportFilter(CsvEncoding encoding) {
    return encoding == CsvEncoding::CodePage936
               ? QStringLiteral("CSV 文件，GBK 编码（Excel、WPS 默认） (*.csv)")
               : QStringLiteral("CSV 文件，UTF-8 编码 (*.csv)");
}

// Builds the widgets at fixed positions, connects them, and has FormCreate fill them last. The
// signals are live by then, which is why the loaders raise `loading_` while they fill a list whose
// changes are stored.
TForm_book::TForm_book(DialogHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("Form_book"));
    setWindowTitle(QStringLiteral("点名管理"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(SongFont(14));
    setFixedSize(420, 424);
    move(220, 120);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The class name comes from the settings and is shown as typed, even where it looks like
    // markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(16, 12, 388, 20);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(12, 38, 396, 300);
    // Created without a parent: addTab below hands the pages to the tab widget, which then owns
    // them.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QStringLiteral("今日缺席"));
    PageControl1->addTab(TabSheet2, QStringLiteral("点名记录"));
    PageControl1->addTab(TabSheet3, QStringLiteral("读音"));

    // 今日缺席
    Label2 =
        new QLabel(QStringLiteral("勾选今天不在的学生：点名时跳过，明天自动清除。"), TabSheet1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(SongFont(12));
    Label2->setGeometry(8, 8, 376, 18);
    CheckListBox1 = new QListWidget(TabSheet1);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setGeometry(8, 30, 376, 200);
    Button1 = NewButton(TabSheet1, "Button1", "全部到齐", 8, 238, 90);

    // 点名记录
    StringGrid1 =
        NewGrid(TabSheet2, "StringGrid1",
                {QStringLiteral("姓名"), QStringLiteral("次数"), QStringLiteral("最近一次")});
    StringGrid1->setGeometry(8, 8, 376, 188);
    // The record is for reading only, whereas the readings grid below keeps the default triggers
    // and is edited in place.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setColumnWidth(0, 130);
    StringGrid1->setColumnWidth(1, 50);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    Label3 = new QLabel(TabSheet2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(SongFont(12));
    Label3->setTextFormat(Qt::PlainText);
    Label3->setWordWrap(true);
    Label3->setGeometry(8, 200, 376, 34);
    Button2 = NewButton(TabSheet2, "Button2", "导出 CSV", 8, 238, 90);
    Button3 = NewButton(TabSheet2, "Button3", "清空记录", 106, 238, 90);

    // 读音
    Label4 = new QLabel(QStringLiteral("语音点名时按“读作”念出名字或姓氏，屏幕上仍显示原名。"),
                        TabSheet3);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setFont(SongFont(12));
    Label4->setGeometry(8, 8, 376, 18);
    StringGrid2 =
        NewGrid(TabSheet3, "StringGrid2", {QStringLiteral("名字或姓氏"), QStringLiteral("读作")});
    StringGrid2->setGeometry(8, 30, 376, 200);
    StringGrid2->setColumnWidth(0, 150);
    StringGrid2->horizontalHeader()->setStretchLastSection(true);
    Button4 = NewButton(TabSheet3, "Button4", "添加", 8, 238, 75);
    Button5 = NewButton(TabSheet3, "Button5", "删除", 91, 238, 75);

    CheckBox1 = new QCheckBox(QStringLiteral("记住点名进度"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    PlaceCaptioned(CheckBox1, 16, 348);
    CheckBox1->setToolTip(QStringLiteral("关闭软件或保存名单后，本轮没点到的学生接着点"));
    CheckBox2 = new QCheckBox(QStringLiteral("保存点名记录"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    PlaceCaptioned(CheckBox2, 200, 348);
    CheckBox2->setToolTip(QStringLiteral("点名记录存入 set.ini，下次打开软件仍在"));

    Button6 = NewButton(this, "Button6", "撤销上次点名", 16, 384, 120);
    Button6->setToolTip(QStringLiteral("最近一次点名从记录中去掉，这个名字回到本轮未点的名单中"));
    Button7 = NewButton(this, "Button7", "关闭", 318, 384, 86);

    // itemChanged is raised by changes made in code as well as by the user's, so only those made
    // outside a load are passed on.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!loading_) CheckListBox1ClickCheck(item);
    });
    connect(StringGrid2, &QTableWidget::itemChanged, this, [this] {
        if (!loading_) StringGrid2SetEditText();
    });
    connect(Button1, &QPushButton::clicked, this, &TForm_book::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm_book::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm_book::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm_book::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm_book::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm_book::Button6Click);
    // Edits are handed to the roll as they are made, so closing has nothing left to save and there
    // is no cancel that takes them back.
    connect(Button7, &QPushButton::clicked, this, &QDialog::accept);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm_book::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm_book::CheckBox2Click);

    FormCreate();
}

// EnsureBook comes before the three loaders, since each of them reads the roll's Book.
void TForm_book::FormCreate() {
    RollCall& roll = host_.Roll();
    roll.EnsureBook();
    const std::string& key = host_.State().ClassKey;
    // Stays empty when the class has no name under its key. The label, the clearing question and
    // the export's file name each fall back to the key then.
    className_ = Q(IniFile(host_.SettingsFile()).ReadString("dataname", key, ""));
    Label1->setText(QStringLiteral("班级：") + (className_.isEmpty() ? Q(key) : className_));
    CheckBox1->setChecked(host_.State().KeepPass);
    CheckBox2->setChecked(host_.State().KeepRecord);
    LoadAbsent();
    LoadRecord();
    LoadReadings();
}

// Rebuilds the ticks from the book. It also serves to undo a tick on the screen that was refused.
void TForm_book::LoadAbsent() {
    // Adding an item and setting its check state raise itemChanged; without the flag each would
    // store the marks of a list only partly filled.
    loading_ = true;
    CheckListBox1->clear();
    bool cut = false;
    const std::vector<std::string> names =
        DistinctNames(host_.State().NameList, static_cast<std::size_t>(kListedNames), cut);
    const ClassBook& book = host_.Roll().Book;
    // The result is not used here. The call stands before the IsAbsent queries so that the ticks
    // show the marks as it leaves them.
    host_.Roll().AbsentToday();
    for (const std::string& name : names) {
        auto* item = new QListWidgetItem(Q(name), CheckListBox1);
        // Leaves out the selectable and editable flags: a name can be ticked but not changed.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(book.IsAbsent(name) ? Qt::Checked : Qt::Unchecked);
    }
    if (cut)
        Label2->setText(
            QStringLiteral("名单太长，只列出前 %1 个名字。勾选今天不在的学生。").arg(kListedNames));
    Button1->setEnabled(book.AnyAbsent());
    loading_ = false;
}

// SetAbsent takes the complete set of absent names, so one click gathers every tick again; which
// item changed does not matter.
void TForm_book::CheckListBox1ClickCheck(QListWidgetItem*) {
    // Marks of names not listed (a class cut short) stay.
    std::set<std::string> listed;
    std::vector<std::string> marked;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem* item = CheckListBox1->item(i);
        // Ticked or not, the name counts as listed. That is how a name just unticked is told from
        // one that has no row: with B listed, Z not, and both absent, unticking B leaves `marked`
        // empty, then the loop below adds only Z back.
        listed.insert(item->text().toStdString());
        if (item->checkState() == Qt::Checked) marked.push_back(item->text().toStdString());
    }
    for (const std::string& name : host_.Roll().AbsentToday())
        if (!listed.count(name)) marked.push_back(name);
    if (Guarded(this, [&] { host_.Roll().SetAbsent(marked); }))
        Button1->setEnabled(host_.Roll().Book.AnyAbsent());
    else
        LoadAbsent();  // refused: the ticks as they stand
}

// Clears the marks of names without a row too, unlike a click in the list. The reload follows
// whether or not the change was accepted, so the ticks match the book either way.
void TForm_book::Button1Click() {
    Guarded(this, [this] { host_.Roll().SetAbsent({}); });
    LoadAbsent();
}

// Fills the grid, the summary and the buttons from the record. Undoing, clearing and switching the
// record's saving all end here, so that these parts agree.
void TForm_book::LoadRecord() {
    const ClassBook& book = host_.Roll().Book;
    const std::vector<RecordEntry>& record = book.Record();
    std::vector<CallCount> counts = CountCalls(host_.State().NameList, record);
    const bool cut = counts.size() > static_cast<std::size_t>(kListedNames);
    // Cut only after the counting, so the rows that remain show counts taken over the whole
    // record.
    if (cut) counts.resize(static_cast<std::size_t>(kListedNames));
    // With sorting on, setting a cell in the sorted column can move its row at once, and the row's
    // other cells would land in a different one.
    StringGrid1->setSortingEnabled(false);
    StringGrid1->clearContents();
    StringGrid1->setRowCount(static_cast<int>(counts.size()));
    for (int row = 0; row < static_cast<int>(counts.size()); ++row) {
        const CallCount& c = counts[static_cast<std::size_t>(row)];
        auto* name = ReadOnlyItem(Q(c.name));
        if (!c.inClass) {
            name->setForeground(Qt::gray);
            name->setToolTip(QStringLiteral("已不在名单中"));
        }
        auto* count = ReadOnlyItem({});
        // Stored as text, 10 would come before 9.
        count->setData(Qt::DisplayRole, c.count);  // sorts as a number
        StringGrid1->setItem(row, 0, name);
        StringGrid1->setItem(row, 1, count);
        StringGrid1->setItem(row, 2, ReadOnlyItem(Q(StampText(c.last))));
    }
    // In the class's order until a column's header is clicked.
    StringGrid1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's indicator, so the indicator has to be
    // cleared first, or a column clicked earlier would reorder the fresh rows.
    StringGrid1->setSortingEnabled(true);
    QString summary = QStringLiteral("共 %1 次点名").arg(record.size());
    // An empty record has no front entry to read. The summary relies on the oldest call standing
    // first.
    if (!record.empty())
        summary += QStringLiteral("，最早一次 %1").arg(Q(StampText(record.front().when)));
    summary += QStringLiteral("。每班最多保留最近 %1 次").arg(kRecordLimit);
    summary += host_.State().KeepRecord
                   ? QStringLiteral("。")
                   : QStringLiteral("；未勾选“保存点名记录”时只保留到关闭软件。");
    if (cut) summary += QStringLiteral("只列出前 %1 个名字。").arg(kListedNames);
    Label3->setText(summary);
    Button2->setEnabled(!record.empty());
    Button3->setEnabled(!record.empty());
    UpdateUndo();
}

void TForm_book::UpdateUndo() {
    // The name is not put into the tooltip: a tooltip would take one that looks like markup for it.
    Button6->setEnabled(host_.Roll().CanUndo());
}

// Reloads without looking at the outcome: after a refusal the grid simply shows the same record
// again.
void TForm_book::Button6Click() {
    Guarded(this, [this] { host_.Roll().UndoLastCall(); });
    LoadRecord();
}

void TForm_book::Button3Click() {
    if (!AskQuestion(this, QStringLiteral("清空“%1”的全部点名记录吗？")
                               .arg(className_.isEmpty() ? Q(host_.State().ClassKey) : className_)))
        return;
    Guarded(this, [this] { host_.Roll().ClearRecord(); });
    LoadRecord();
}

// Makes the whole CSV text before the file is touched. Button2Click calls it inside Guarded, after
// the questions to the user are settled.
void TForm_book::ExportRecord(const QString& path, CsvEncoding encoding) {
    file_io::ReplaceFileContents(file_io::PathFromUtf8(path.toStdString()),
                                 RecordCsv(host_.Roll().Book.Record(), encoding));
}

// Asks for the file and encoding first, then warns about characters the encoding lacks, and writes
// last, so cancelling at either question leaves the disk as it was.
void TForm_book::Button2Click() {
    QFileDialog dialog(this, QStringLiteral("导出点名记录"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {ExportFilter(CsvEncoding::CodePage936), ExportFilter(CsvEncoding::Utf8Bom)});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be unknown or not exist; the home folder stands in for it.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    QString base = QStringLiteral("点名记录-") +
                   (className_.isEmpty() ? Q(host_.State().ClassKey) : className_);
    // A class name may hold characters that file names do not allow, and a slash would be read as
    // a folder: class 3/2 gives a name ending in 3_2.
    for (QChar& c : base)
        if (QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    dialog.setDirectory(folder);
    dialog.selectFile(base + QStringLiteral(".csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    // Any filter other than the UTF-8 one counts as code page 936, the first one offered.
    const CsvEncoding encoding = dialog.selectedNameFilter() == ExportFilter(CsvEncoding::Utf8Bom)
                                     ? CsvEncoding::Utf8Bom
                                     : CsvEncoding::CodePage936;
    if (encoding == CsvEncoding::CodePage936) {
        std::string names;
        // Only the names are checked, joined into one text, one for each call recorded.
        for (const RecordEntry& e : host_.Roll().Book.Record()) names += e.name;
        const std::size_t outside = OutsideCodePage936(names);
        if (outside > 0 &&
            !AskQuestion(this,
                         QStringLiteral("记录中有 %1 个字 GBK 编码里没有，在 Excel 中会显示为乱码。"
                                        "仍然用 GBK 编码导出吗？（取消后可改选 UTF-8 编码）")
                             .arg(outside)))
            return;
    }
    Guarded(this, [&] { ExportRecord(path, encoding); });
}

void TForm_book::LoadReadings() {
    // Each setItem raises itemChanged, and without the flag SaveReadings would store the table
    // while this loop is still filling it.
    loading_ = true;
    StringGrid2->setRowCount(0);
    for (const Reading& r : host_.Roll().Book.Readings()) {
        const int row = StringGrid2->rowCount();
        StringGrid2->insertRow(row);
        StringGrid2->setItem(row, 0, new QTableWidgetItem(Q(r.name)));
        StringGrid2->setItem(row, 1, new QTableWidgetItem(Q(r.spoken)));
    }
    loading_ = false;
}

// Stores the whole table at every edit, in the order of its rows. The grid is not loaded again
// afterwards, which is what keeps an unfinished row in view.
void TForm_book::SaveReadings() {
    std::vector<Reading> readings;
    for (int row = 0; row < StringGrid2->rowCount(); ++row) {
        // A cell without an item gives a null pointer, taken as empty text.
        const QTableWidgetItem* name = StringGrid2->item(row, 0);
        const QTableWidgetItem* spoken = StringGrid2->item(row, 1);
        readings.push_back({name ? name->text().toStdString() : std::string(),
                            spoken ? spoken->text().toStdString() : std::string()});
    }
    // A row still being filled in (no name yet) is not stored, but stays on the screen.
    Guarded(this, [&] { host_.Roll().SetReadings(std::move(readings)); });
}

void TForm_book::StringGrid2SetEditText() { SaveReadings(); }

void TForm_book::Button4Click() {
    // Keeps the two empty cells from being stored as an edit; the first save comes when the user
    // fills one in.
    loading_ = true;
    const int row = StringGrid2->rowCount();
    StringGrid2->insertRow(row);
    StringGrid2->setItem(row, 0, new QTableWidgetItem);
    StringGrid2->setItem(row, 1, new QTableWidgetItem);
    loading_ = false;
    // Makes the new row current as well, so that the delete button would act on it, then opens its
    // name cell for typing.
    StringGrid2->setCurrentCell(row, 0);
    StringGrid2->editItem(StringGrid2->item(row, 0));
}

void TForm_book::Button5Click() {
    const int row = StringGrid2->currentRow();
    // currentRow is -1 while no row is current.
    if (row < 0) return;
    loading_ = true;
    StringGrid2->removeRow(row);
    loading_ = false;
    // Called directly, since `loading_` holds back whatever the removal itself might raise.
    SaveReadings();
}

// A box set in code raises no click: one refused shows again what stands.
void TForm_book::CheckBox1Click() {
    // The click has already switched the box, so this is the state the user wants, not the one in
    // force.
    const bool on = CheckBox1->isChecked();
    if (!Guarded(this, [&] { host_.Roll().SetKeepPass(on); }))
        CheckBox1->setChecked(host_.State().KeepPass);
}

void TForm_book::CheckBox2Click() {
    const bool on = CheckBox2->isChecked();
    if (!Guarded(this, [&] { host_.Roll().SetKeepRecord(on); }))
        CheckBox2->setChecked(host_.State().KeepRecord);
    // The summary's last words depend on KeepRecord, so the page is loaded again, also after a
    // refusal.
    LoadRecord();
}

// Runs modally over the host's window and returns once the dialog is closed; the dialog and its
// widgets go with this scope, so `host` need only outlive the call.
void OpenClassBook(DialogHost& host) {
    TForm_book dialog(host, host.HostWindow());
    dialog.exec();
}

}  // namespace mivo
