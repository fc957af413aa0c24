// SPDX-License-Identifier: GPL-3.0-or-later
#include "font_dialog.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "color_block.h"
#include "dialog_keys.h"
#include "dialog_layout.h"
#include "number_edit.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

QListWidget* NewList(QWidget* parent, const char* name, int left, int top, int width) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromUtf8(name));
    list->setGeometry(left, top, width, 137);
    // A horizontal scroll bar would cover the last row; a name too long for the list ends
    // in "…" and is shown whole in its tooltip and, once picked, in the field above.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    return list;
}

// Returns the pointer it was given, so a field can be created, placed and stored in one
// expression.
QLineEdit* NewEdit(QLineEdit* edit, const char* name, int left, int top, int width) {
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(left, top, width, 24);
    return edit;
}

// Copies the picked entry into its field, by click or by the arrow keys alike.
void OnPick(QListWidget* list, Tmyfontdialog* dialog, void (Tmyfontdialog::*handler)()) {
    // Clicking the row that is already current raises no currentRowChanged, so itemClicked is
    // needed to bring back its text after the field was typed over. Where both signals arrive, the
    // second copy writes the same text again.
    QObject::connect(list, &QListWidget::itemClicked, dialog, handler);
    QObject::connect(list, &QListWidget::currentRowChanged, dialog, handler);
}

// The font database names a family that more than one foundry makes "C059 [urw]",
// "C059 [UKWN]"; a face is stored by its family's own name, and each is listed once.
QStringList FamilyNames(const QStringList& databaseNames) {
    // Cuts one bracketed part from the end, and only with a space and some name before it: "C059
    // [urw]" gives "C059", "A [b] [c]" gives "A [b]", and "[b]" alone stays whole.
    static const QRegularExpression foundry(QStringLiteral(R"(^(.*\S) \[[^\[\]]*\]$)"));
    QStringList names;
    QSet<QString> seen;
    for (QString name : databaseNames) {
        if (const QRegularExpressionMatch m = foundry.match(name); m.hasMatch()) name = m.captured(1);
        if (seen.contains(name)) continue;
        seen.insert(name);
        names << name;
    }
    return names;
}

// A row can be current without being selected: Qt can make the first row current when a list takes
// focus. Without the isSelected check, that alone would overwrite a preset in the field with the
// first entry.
void CopySelected(QListWidget* list, QLineEdit* edit) {
    if (QListWidgetItem* item = list->currentItem(); item && item->isSelected())
        edit->setText(item->text());
}

}  // namespace

Tmyfontdialog::Tmyfontdialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("myfontdialog"));
    setWindowTitle(QStringLiteral("字体设置"));
    setFont(SongFont(16));
    resize(560, 311);

    Edit1 = NewEdit(new QLineEdit(this), "Edit1", 32, 16, 185);
    ListBox1 = NewList(this, "ListBox1", 32, 40, 185);
    Edit2 = NewEdit(new QLineEdit(this), "Edit2", 246, 16, 121);
    ListBox2 = NewList(this, "ListBox2", 246, 40, 121);
    ListBox2->addItems({QStringLiteral("常规"), QStringLiteral("斜体"), QStringLiteral("粗体"),
                        QStringLiteral("粗斜体")});
    Edit3 = static_cast<NumberEdit*>(NewEdit(new NumberEdit(this), "Edit3", 398, 16, 121));
    ListBox3 = NewList(this, "ListBox3", 398, 40, 121);
    for (int size : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 26, 28, 30, 36, 72})
        ListBox3->addItem(QString::number(size));

    Label2 = new QLabel(QStringLiteral("文字颜色："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    PlaceCaptioned(Label2, 32, 192);
    Label1 = new ColorBlock(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(123, 193, 25, 17);
    Label1->setCursor(Qt::PointingHandCursor);
    Label3 = new QLabel(QStringLiteral("(点击颜色块选择)"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    PlaceCaptioned(Label3, 168, 194);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    PlaceCaptioned(Button1, 163, 238, 75, 25);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    PlaceCaptioned(Button2, 307, 237, 75, 25);

    QWidget* order[] = {ListBox1, Edit1, Edit2, ListBox2, Edit3, ListBox3, Button1, Button2};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    ListBox1->setFocus();

    OnPick(ListBox1, this, &Tmyfontdialog::ListBox1Click);
    OnPick(ListBox2, this, &Tmyfontdialog::ListBox2Click);
    OnPick(ListBox3, this, &Tmyfontdialog::ListBox3Click);
    Edit3->OnKeyPress = [this](QChar& key) { Edit3KeyPress(key); };
    connect(Label1, &ColorBlock::clicked, this, &Tmyfontdialog::Label1Click);
    connect(Button1, &QPushButton::clicked, this, &Tmyfontdialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tmyfontdialog::Button2Click);

    FormCreate();
    // On a small screen the three lists give up the height the dialog lacks.
    FitToScreen(this, {ListBox1, ListBox2, ListBox3});
}

QString Tmyfontdialog::StyleName(bool bold, bool italic) {
    if (bold) return italic ? QStringLiteral("粗斜体") : QStringLiteral("粗体");
    return italic ? QStringLiteral("斜体") : QStringLiteral("常规");
}

void Tmyfontdialog::SelectEntry(QListWidget* list, const QString& text, Qt::CaseSensitivity cs) {
    // With signals on, the pick handlers would copy the entry into the field: a search for "arial"
    // that ignores case would replace it with "Arial".
    const QSignalBlocker quiet(list);
    list->clearSelection();
    // clearSelection leaves the current row in place, so it is reset as well; a text with no
    // match, such as size 25, then leaves no row marked.
    list->setCurrentRow(-1);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().compare(text, cs) == 0) {
            list->setCurrentRow(i);
            list->scrollToItem(list->item(i));
            return;
        }
    }
}

// Appends to ListBox1 without clearing it, so it is meant to run once, from the constructor.
void Tmyfontdialog::FormCreate() {
    // Sorted by name without regard to letter case, as font lists usually are; equal
    // names keep the font database's order.
    QStringList families = FamilyNames(QFontDatabase::families());
    std::stable_sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& family : families) {
        // Naming the list as parent appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(family, ListBox1);
        item->setToolTip(family);
    }
}

void Tmyfontdialog::ListBox1Click() { CopySelected(ListBox1, Edit1); }
void Tmyfontdialog::ListBox2Click() { CopySelected(ListBox2, Edit2); }
void Tmyfontdialog::ListBox3Click() { CopySelected(ListBox3, Edit3); }

// Answers through the reference: a refused character becomes a null QChar, an accepted one stays
// as typed.
void Tmyfontdialog::Edit3KeyPress(QChar& key) {
    if (!IsTypedNumberChar(key)) key = QChar();
}

// Works on a copy, so a cancelled picker leaves the block's colour alone.
void Tmyfontdialog::Label1Click() {
    Color color = Label1->BlockColor();
    if (ColorBlock::PickColor(this, color)) Label1->SetBlockColor(color);
}

// The flag is set first, so slots run by accept() already see it. The fields are not checked here:
// an empty size reaches the caller as it is.
void Tmyfontdialog::Button1Click() {
    OkPressed = true;
    accept();
}

void Tmyfontdialog::Button2Click() {
    OkPressed = false;
    reject();
}

void Tmyfontdialog::FormDblClick() {
    ShowHint(this, QStringLiteral("感谢您使用本软件！\n本软件由 Vokel 开发组制作。"));
}

// QDialog's own handling of Esc would call reject() directly and pass by the line that clears
// OkPressed.
void Tmyfontdialog::keyPressEvent(QKeyEvent* event) {
    if (SwallowEscape(event))
        Button2Click();  // Esc is this dialog's "取消"
    else
        QDialog::keyPressEvent(event);
}

// Qt hands an ignored mouse event to the parent with the position in the parent's coordinates, so
// childAt finds the label it began on.
void Tmyfontdialog::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the background: labels pass their double-clicks on, and those are not ours.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        FormDblClick();
}

}  // namespace mivo
