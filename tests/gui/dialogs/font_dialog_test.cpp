// SPDX-License-Identifier: GPL-3.0-or-later
#include <QColorDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "dialogs/color_block.h"
#include "dialogs/font_dialog.h"
#include "dialogs/number_edit.h"
#include "dialogs/other_settings.h"
#include "test_host.h"
#include "toolkit/colors.h"

namespace mivo::test {
namespace {

// Tests reach the font dialog as a user does, through the button of the settings dialog. They set
// the host's font, size and colour text beforehand, work the controls while the font dialog is up,
// and check the host once it has closed.
class FontDialogTest : public DialogTest {
protected:
    void SetUp() override {
        // The base class goes first, as the settings dialog is built on the host.
        DialogTest::SetUp();
        settings = std::make_unique<TForm_set>(*host);
        settings->show();
    }
    // Clicks "字体设置..." and runs `inside` on the font dialog while it is up.
    void UseFontDialog(std::function<void(Tmyfontdialog*)> inside) {
        // Set up before the click, which does not return while the font dialog is up. `inside`
        // therefore has to close the dialog, with Button1 to confirm or Button2 to cancel. Its
        // captures by reference stay valid, as it runs before UseFontDialog returns.
        WhenModal("mivo::Tmyfontdialog", [inside](QWidget* w) { inside(static_cast<Tmyfontdialog*>(w)); });
        settings->Button2->click();
    }
    std::unique_ptr<TForm_set> settings;
};

// The label's two style flags, and the style text and list row the dialog must open with.
struct Opening {
    bool bold, italic;
    const char* style;
    int row;
};
// Failure messages name the case by its style text.
void PrintTo(const Opening& c, std::ostream* os) { *os << c.style; }

class FontDialogOpens : public FontDialogTest, public ::testing::WithParamInterface<Opening> {};

TEST_P(FontDialogOpens, WithTheLabelsStyle) {
    host->nameFont.setBold(GetParam().bold);
    host->nameFont.setItalic(GetParam().italic);
    QString style;
    // A list without a selection reports -1, so -2 can only mean that the dialog was never
    // reached.
    int row = -2;
    UseFontDialog([&](Tmyfontdialog* d) {
        style = d->Edit2->text();
        row = d->ListBox2->currentRow();
        d->Button2->click();
    });
    EXPECT_EQ(style, QString::fromUtf8(GetParam().style));
    EXPECT_EQ(row, GetParam().row);
}

// The row is 2 for bold plus 1 for italic: bold and italic together give 3.
INSTANTIATE_TEST_SUITE_P(Styles, FontDialogOpens,
                         ::testing::Values(Opening{false, false, "常规", 0},
                                           Opening{false, true, "斜体", 1},
                                           Opening{true, false, "粗体", 2},
                                           Opening{true, true, "粗斜体", 3}));

TEST_F(FontDialogTest, OpensWithFaceSizeAndColour) {
    host->nameFont.setFamily("dejavu sans");
    host->nameFontSize = 50;
    host->state.LabelFontColor = "$00123456";
    UseFontDialog([&](Tmyfontdialog* d) {
        EXPECT_EQ(d->windowTitle(), "字体设置");
        // The field keeps the label's own spelling, while the list selects the matching family.
        EXPECT_EQ(d->Edit1->text(), "dejavu sans");
        ASSERT_NE(d->ListBox1->currentItem(), nullptr);
        EXPECT_EQ(d->ListBox1->currentItem()->text(), "DejaVu Sans");  // without case
        EXPECT_EQ(d->Edit3->text(), "50");
        EXPECT_EQ(d->ListBox3->currentRow(), -1);  // 50 is not listed
        EXPECT_EQ(d->ListBox3->count(), 20);
        EXPECT_EQ(d->Label1->BlockColor(), 0x00123456);
        d->Button2->click();
    });
    EXPECT_FALSE(host->messages.size());
}

TEST_F(FontDialogTest, SizeZeroIsShownAndApplied) {
    host->nameFontSize = 0;
    UseFontDialog([&](Tmyfontdialog* d) {
        EXPECT_EQ(d->Edit3->text(), "0");
        // Set again in code before confirming, so that 0 is taken as a size and not as an empty
        // field.
        d->Edit3->setText("0");
        d->Button1->click();
    });
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(host->nameFontSize, 0);
}

TEST_F(FontDialogTest, FontListIsSortedWithoutCase) {
    Tmyfontdialog d;
    ASSERT_GT(d.ListBox1->count(), 1);
    // Comparing each name with the one before is enough for the whole order.
    for (int i = 1; i < d.ListBox1->count(); ++i)
        EXPECT_LE(d.ListBox1->item(i - 1)->text().compare(d.ListBox1->item(i)->text(), Qt::CaseInsensitive), 0);
}

TEST_F(FontDialogTest, EachFamilyIsListedOnceByItsOwnName) {
    // fonts-urw-base35 gives C059 from two foundries.
    ASSERT_TRUE(QFontDatabase::families().contains("C059 [urw]")) << "install fonts-urw-base35";
    Tmyfontdialog d;
    QStringList names;
    for (int i = 0; i < d.ListBox1->count(); ++i) names << d.ListBox1->item(i)->text();
    // The font database names the foundry in brackets, as in "C059 [urw]"; the list must show the
    // bare name, and one row for both foundries.
    EXPECT_EQ(names.count("C059"), 1);
    for (const QString& name : names) {
        EXPECT_FALSE(name.endsWith(']')) << name.toStdString();
        EXPECT_EQ(names.count(name), 1) << name.toStdString();
    }
    // Picked and confirmed, the family's name is what the label gets.
    UseFontDialog([&](Tmyfontdialog* dialog) {
        const auto found = dialog->ListBox1->findItems("C059", Qt::MatchExactly);
        if (found.size() == 1) {
            // The row must be scrolled into view first, as the click goes to a position in the
            // viewport.
            dialog->ListBox1->scrollToItem(found[0]);
            QTest::mouseClick(dialog->ListBox1->viewport(), Qt::LeftButton, {},
                              dialog->ListBox1->visualItemRect(found[0]).center());
            EXPECT_EQ(dialog->Edit1->text(), "C059");
        } else {
            // Reported without leaving the function, so that Button1 is still clicked and the
            // modal dialog closes.
            ADD_FAILURE() << "C059 is listed " << found.size() << " times";
        }
        dialog->Button1->click();
    });
    EXPECT_EQ(host->nameFont.family(), "C059");
}

TEST_F(FontDialogTest, NoScrollBarCoversTheLastRowOfTheFaceList) {
    Tmyfontdialog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QListWidget* list = d.ListBox1;
    const QFontMetrics metrics(list->font());
    QListWidgetItem* widest = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (!widest || metrics.horizontalAdvance(list->item(i)->text()) >
                           metrics.horizontalAdvance(widest->text()))
            widest = list->item(i);
    // Guards the use of widest below, which stays null if the list is empty.
    ASSERT_NE(widest, nullptr);
    // Without a name wider than the viewport the list would need no scroll bar, and the check
    // below would prove nothing.
    ASSERT_GT(metrics.horizontalAdvance(widest->text()), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(widest->toolTip(), widest->text());  // the whole name is still there to read
}

TEST_F(FontDialogTest, AppliesTypedSizeUnknownStyleAndACancelledColour) {
    host->state.LabelFontColor = "$00123456";
    UseFontDialog([&](Tmyfontdialog* d) {
        const auto found = d->ListBox1->findItems("WenQuanYi Micro Hei", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        d->ListBox1->setCurrentItem(found[0]);  // as picked with the keys
        d->Edit2->setText("特粗");
        d->Edit3->clear();
        // Typed key by key, so the field drops the x and 50 remains.
        QTest::keyClicks(d->Edit3, "5x0");
        // A second modal dialog on top of the first; it too needs its handler before Label1Click
        // opens it.
        WhenModal("QColorDialog", [](QWidget* picker) {
            static_cast<QColorDialog*>(picker)->setCurrentColor(Qt::red);
            // Red was chosen but not confirmed, so the colour block must keep 0x00123456.
            static_cast<QColorDialog*>(picker)->reject();
        });
        d->Label1Click();
        d->Button1->click();
    });
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(host->nameFont.family(), "WenQuanYi Micro Hei");
    EXPECT_EQ(host->nameFontSize, 50);
    EXPECT_TRUE(host->nameFont.bold());  // unknown style: as it was
    EXPECT_FALSE(host->nameFont.italic());
    EXPECT_EQ(host->state.LabelFontColor, "$00123456");
    // The colour is applied to the label on confirming even though it did not change.
    EXPECT_EQ(host->appliedFontColor, 0x00123456);
}

TEST_F(FontDialogTest, AppliesAPickedColourAndStyle) {
    UseFontDialog([&](Tmyfontdialog* d) {
        // Choosing a row writes its text into the field beside the list, as the size list does
        // below.
        d->ListBox2->setCurrentRow(1);
        EXPECT_EQ(d->Edit2->text(), "斜体");
        d->ListBox3->setCurrentRow(4);
        EXPECT_EQ(d->Edit3->text(), "12");
        WhenModal("QColorDialog", [](QWidget* picker) {
            static_cast<QColorDialog*>(picker)->setCurrentColor(QColor(255, 128, 64));
            static_cast<QColorDialog*>(picker)->accept();
        });
        d->Label1Click();
        d->Button1->click();
    });
    EXPECT_FALSE(host->nameFont.bold());
    EXPECT_TRUE(host->nameFont.italic());
    EXPECT_EQ(host->nameFontSize, 12);
    // Red 255, green 128 and blue 64 are stored as text with blue first: 40, 80, FF.
    EXPECT_EQ(host->state.LabelFontColor, "$004080FF");
    EXPECT_EQ(host->appliedFontColor, 0x004080FF);
}

TEST_F(FontDialogTest, CancelChangesNothing) {
    const QFont before = host->nameFont;
    UseFontDialog([&](Tmyfontdialog* d) {
        d->Edit1->setText("Nimbus Sans");
        WhenModal("QColorDialog", [](QWidget* picker) {
            static_cast<QColorDialog*>(picker)->setCurrentColor(Qt::blue);
            static_cast<QColorDialog*>(picker)->accept();
        });
        d->Label1Click();
        // Blue is the highest of the three bytes. The picked colour shows in the dialog at once,
        // yet goes no further when Button2 is clicked.
        EXPECT_EQ(d->Label1->BlockColor(), 0x00FF0000);
        d->Button2->click();
    });
    EXPECT_EQ(host->nameFont, before);
    EXPECT_EQ(host->state.LabelFontColor, "clLime");
    // -1 is no colour: it shows that none was ever applied.
    EXPECT_EQ(host->appliedFontColor, -1);
}

TEST_F(FontDialogTest, EscIsCancel) {
    const QFont before = host->nameFont;
    bool closed = false;
    UseFontDialog([&](Tmyfontdialog* d) {
        d->Edit1->setText("Nimbus Sans");
        d->Edit3->setText("30");
        // The key is sent to a field that has the focus, so the field must let Esc through to the
        // dialog.
        d->Edit1->setFocus();
        QTest::keyClick(d->Edit1, Qt::Key_Escape);
        closed = !d->isVisible();
        EXPECT_FALSE(d->OkPressed);
        // If Esc did not work, the dialog is closed here; otherwise the modal loop would hold the
        // test instead of letting it fail.
        if (!closed) d->Button2->click();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(host->nameFont, before);
}

TEST_F(FontDialogTest, SizeThatIsNoNumberKeepsFaceAndStyleOnly) {
    host->state.LabelFontColor = "clRed";
    UseFontDialog([&](Tmyfontdialog* d) {
        d->Edit1->setText("Nimbus Sans");
        d->Edit2->setText("常规");
        // The second character is the letter O. setText goes past the filter for typed keys, so
        // the text reaches the conversion on confirming.
        d->Edit3->setText("1O");  // pasted
        d->Label1->SetBlockColor(0x00FF0000);
        d->Button1->click();
    });
    // Face and style are applied before the size is converted. The error ends the work there, so
    // the size stays 60 and the blue set above never replaces clRed.
    EXPECT_EQ(host->Texts(MessageKind::Error), std::vector<QString>{"'1O' is not a valid integer value"});
    EXPECT_EQ(host->nameFont.family(), "Nimbus Sans");
    EXPECT_FALSE(host->nameFont.bold());
    EXPECT_EQ(host->nameFontSize, 60);
    EXPECT_EQ(host->state.LabelFontColor, "clRed");
    EXPECT_TRUE(settings->isVisible());
}

TEST_F(FontDialogTest, BadColourTextStopsBeforeTheDialog) {
    host->state.LabelFontColor = "red";
    bool shown = false;
    // Normally the font dialog never appears and the timer is still waiting, so it is deleted
    // below. QPointer turns null if the timer is already gone, and deleting null does nothing.
    QPointer<QTimer> watcher = WhenModal("mivo::Tmyfontdialog", [&](QWidget* w) {
        shown = true;
        static_cast<QDialog*>(w)->reject();
    });
    settings->Button2->click();  // a dialog shown would hold this until the watcher closed it
    delete watcher;
    // The colour text is converted before the font dialog is shown, so the error comes instead of
    // the dialog.
    EXPECT_EQ(host->Texts(MessageKind::Error), std::vector<QString>{"'red' is not a valid integer value"});
    EXPECT_FALSE(shown);
}

TEST_F(FontDialogTest, SizeFieldTakesOnlyDigitsAsTyped) {
    Tmyfontdialog d;
    // The a and the point are dropped as they are typed, leaving 24.
    QTest::keyClicks(d.Edit3, "2a4.");
    EXPECT_EQ(d.Edit3->text(), "24");
    d.Edit3->setText("x");  // in code: not filtered
    EXPECT_EQ(d.Edit3->text(), "x");
}

TEST_F(FontDialogTest, DoubleClickOnTheBackgroundThanks) {
    Tmyfontdialog d;
    d.show();
    QTest::mouseDClick(d.Label2, Qt::LeftButton);  // a label's is not the dialog's
    EXPECT_TRUE(host->messages.empty());
    // A point near the lower right corner, on the dialog itself and not on one of its controls.
    QTest::mouseDClick(&d, Qt::LeftButton, {}, QPoint(540, 290));
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].kind, MessageKind::Hint);
    EXPECT_EQ(host->messages[0].caption, "提示");
}

}  // namespace
}  // namespace mivo::test
