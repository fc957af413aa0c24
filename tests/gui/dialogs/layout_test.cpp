// Every caption fits its control with the installed fonts, every control lies inside its
// dialog, and a screenshot of each dialog is kept for a look by eye.
#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include "dialogs/font_dialog.h"
#include "dialogs/number_edit.h"
#include "dialogs/name_list_editor.h"
#include "dialogs/other_settings.h"
#include "test_host.h"

namespace mivo::test {
namespace {

// Run it after Shoot, once the dialog has been shown and laid out. The checks are EXPECTs that
// print the object name, so one run reports every control that does not fit.
void ExpectCaptionsFit(QWidget* dialog) {
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Hidden widgets are skipped, except the check boxes, whose captions must fit even when an
        // option is not offered.
        if (w->isHidden() && !w->objectName().startsWith("CheckBox")) continue;
        const bool captioned = qobject_cast<QAbstractButton*>(w) ||
                               (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty());
        if (captioned) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
            // Only the height of a text line is asked for, not the size hint's, so a control may
            // be lower than the style would like.
            EXPECT_GE(w->height(), w->fontMetrics().height()) << w->objectName().toStdString();
        }
        if (!w->objectName().isEmpty() && w->parentWidget()) {
            // geometry() is in the parent's coordinates, so it is compared with the parent's own
            // rect, not with the dialog's.
            const QRect inside = w->parentWidget()->rect();
            EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString();
        }
    }
}

// The named controls in the order Tab visits them, starting at `first`.
QStringList TabOrder(QWidget* first, const QStringList& names) {
    QStringList order;
    QWidget* w = first;
    // The focus chain is a ring, so the walk ends when it is back at first. It also passes through
    // widgets Tab does not stop at, which is why names filters it.
    do {
        if (names.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return order;
}

void Shoot(QWidget* dialog, const char* name) {
    dialog->show();
    // A failed ASSERT leaves only Shoot; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QDir().mkpath(MIVO_SHOTS_DIR);
    EXPECT_TRUE(dialog->grab().save(QString(MIVO_SHOTS_DIR "/%1.png").arg(name)));
}

class LayoutTest : public DialogTest {};

TEST_F(LayoutTest, NameListEditor) {
    WriteSetIni("[set]\ndatanamegs=2\ndatanameone=0\n[dataname]\n0=高一(1)班\n1=高一(2)班\n"
                "[data]\n0=|张三|李四|王五|欧阳明月|Smith\n");
    TForm_setname dialog(*host);
    EXPECT_EQ(dialog.windowTitle(), "名单设置");
    const QStringList order = {"Memo1", "Button1", "ComboBox1", "Button2"};
    // The expected list is also the filter, so a control missing from the chain makes the result
    // shorter and the comparison fail.
    EXPECT_EQ(TabOrder(dialog.Memo1, order), order);
    Shoot(&dialog, "name_list_editor");
    // Asked only now, after Shoot has shown the dialog: the names must be ready to edit at once.
    EXPECT_EQ(dialog.focusWidget(), dialog.Memo1);
    ExpectCaptionsFit(&dialog);
}

TEST_F(LayoutTest, OtherSettings) {
    host->engine.voices = {{"m", "a", "zh", "Mandarin (espeak-ng)"}};
    WriteSetIni("[set]\nshunxu=1\nHotKey_Shift=3\n");
    TForm_set dialog(*host);
    EXPECT_EQ(dialog.windowTitle(), "其它设置");
    // isHidden and not isVisible, because before the dialog is shown none of its children is
    // visible.
    EXPECT_FALSE(dialog.CheckBox6->isHidden());
    const QStringList order = {"CheckBox1", "ComboBox1", "HotKey1", "CheckBox2", "Edit1",
                               "CheckBox3", "CheckBox4", "HotKey2", "CheckBox5", "HotKey3",
                               "CheckBox6", "CheckBox7", "CheckBox8", "Button1", "Button2"};
    EXPECT_EQ(TabOrder(dialog.CheckBox1, order), order);
    Shoot(&dialog, "other_settings");
    ExpectCaptionsFit(&dialog);
}

TEST_F(LayoutTest, FontDialog) {
    Tmyfontdialog dialog;
    // These texts are for the screenshot; the caption check looks only at buttons and labels.
    dialog.Edit1->setText("WenQuanYi Micro Hei");
    dialog.Edit2->setText("粗斜体");
    dialog.Edit3->setText("60");
    const QStringList order = {"ListBox1", "Edit1", "Edit2", "ListBox2", "Edit3", "ListBox3",
                               "Button1", "Button2"};
    EXPECT_EQ(TabOrder(dialog.ListBox1, order), order);
    Shoot(&dialog, "font_dialog");
    ExpectCaptionsFit(&dialog);
}

}  // namespace
}  // namespace mivo::test
