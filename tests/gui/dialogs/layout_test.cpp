// SPDX-License-Identifier: GPL-3.0-or-later
// Every caption fits its control with the installed fonts, every control lies inside its
// dialog, and a screenshot of each dialog is kept for a look by eye.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <cstring>

#include "../../support/x11_frame.h"
#include "dialogs/class_book_dialog.h"
#include "dialogs/font_dialog.h"
#include "dialogs/name_list_editor.h"
#include "dialogs/number_edit.h"
#include "dialogs/other_settings.h"
#include "settings/ini_file.h"
#include "settings/startup_settings.h"
#include "test_host.h"

namespace mivo::test {
namespace {

// Builds the dialogs from settings written to set.ini beforehand, shows them and measures their
// live widgets, so the results depend on the fonts and window system of the machine. The tests
// share three helpers: one walks all child widgets and checks sizes and bounds, one follows the
// focus chain, and one shows a dialog and saves its picture. Where a dialog reads settings or
// voices, these have to be in place before it is constructed. One test goes beyond Qt and asks the
// X server what the window manager allows and how large the framed window is.
void ExpectCaptionsFit(QWidget* dialog) {
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Hidden controls are passed over, except those whose name starts with "CheckBox", which
        // are measured even while hidden.
        if (w->isHidden() && !w->objectName().startsWith("CheckBox")) continue;
        // Empty labels are left out, since they have no caption to cut off.
        const bool captioned = qobject_cast<QAbstractButton*>(w) ||
                               (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty());
        if (captioned) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
            // The height is held only against one line of the font, not against sizeHint(), so a
            // control may be lower than its style would like as long as the text fits.
            EXPECT_GE(w->height(), w->fontMetrics().height()) << w->objectName().toStdString();
        }
        if (!w->objectName().isEmpty() && w->parentWidget()) {
            // geometry() is in the parent's coordinates, so it is compared with the parent's
            // rect(), which starts at 0,0, and not with the dialog. Controls without an object
            // name are not checked.
            const QRect inside = w->parentWidget()->rect();
            EXPECT_TRUE(inside.contains(w->geometry())) << w->objectName().toStdString();
        }
    }
}

// The named controls in the order Tab visits them, starting at `first`.
QStringList TabOrder(QWidget* first, const QStringList& names) {
    QStringList order;
    QWidget* w = first;
    // The focus chain is a ring, so the walk ends when it comes round to `first`. Widgets not in
    // `names` are stepped over, and a listed control missing from the chain leaves the result
    // shorter, which fails the caller's comparison.
    do {
        if (names.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return order;
}

// ASSERT_TRUE returns from this helper only: if the window is never exposed, no picture is saved,
// the test is marked failed, and the caller still runs its remaining checks.
void Shoot(QWidget* dialog, const char* name) {
    dialog->show();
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
    EXPECT_EQ(TabOrder(dialog.Memo1, order), order);
    Shoot(&dialog, "name_list_editor");
    // A dialog settles its initial focus when it is shown, so this is asked after Shoot.
    EXPECT_EQ(dialog.focusWidget(), dialog.Memo1);
    ExpectCaptionsFit(&dialog);
}

// The class buttons and the import came in beside the editor's controls: those stand where
// they always stood, and nothing new covers them or a count of a million names.
TEST_F(LayoutTest, NameListEditorNewButtonsMoveAndCoverNothing) {
    WriteSetIni(
        "[set]\ndatanamegs=2\ndatanameone=0\n[dataname]\n0=高一(1)班\n1=高一(2)班\n[data]\n0=|"
        "张三\n");
    TForm_setname dialog(*host);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // These positions are fixed pixel values; moving one of the older controls on purpose means
    // changing them here too.
    EXPECT_EQ(dialog.size(), QSize(374, 548));
    EXPECT_EQ(dialog.Label1->pos(), QPoint(24, 16));
    EXPECT_EQ(dialog.ComboBox1->geometry(), QRect(80, 11, 145, 22));
    EXPECT_EQ(dialog.Button2->pos(), QPoint(240, 9));
    EXPECT_EQ(dialog.Label5->pos(), QPoint(26, 41));
    EXPECT_EQ(dialog.Memo1->geometry(), QRect(24, 59, 329, 430));
    EXPECT_EQ(dialog.Button1->pos(), QPoint(136, 509));
    // The stored class has a single name, so the label's present text is short. The rectangle is
    // therefore built from the width of the longest count to be allowed for, at the label's own
    // position and height.
    const QRect count(dialog.Label5->pos(),
                      QSize(dialog.Label5->fontMetrics().horizontalAdvance("(共计：1000000)"),
                            dialog.Label5->height()));
    const QRect old[] = {dialog.Label1->geometry(),  dialog.ComboBox1->geometry(),
                         dialog.Button2->geometry(), count,
                         dialog.Memo1->geometry(),   dialog.Button1->geometry()};
    const QPushButton* added[] = {dialog.Button3, dialog.Button4, dialog.Button5, dialog.Button6};
    for (const QPushButton* b : added) {
        EXPECT_TRUE(dialog.rect().contains(b->geometry())) << b->objectName().toStdString();
        for (const QRect& r : old)
            EXPECT_FALSE(b->geometry().intersects(r)) << b->objectName().toStdString();
        for (const QPushButton* other : added) {
            // A rectangle intersects itself, so a button is not compared with itself.
            if (other != b) {
                EXPECT_FALSE(b->geometry().intersects(other->geometry()))
                    << b->objectName().toStdString();
            }
        }
    }
    ExpectCaptionsFit(&dialog);
}

TEST_F(LayoutTest, ClassBook) {
    WriteSetIni(
        "[set]\ndatanamegs=1\ndatanameone=0\nshunxu=1\nkeeprecord=1\n[dataname]\n0=高一(1)班\n"
        "[data]\n0=|张三|李四|王五|欧阳明月|Smith|单田芳|曾小贤\n"
        "[absent]\n0=|20250901|李四|\n[reading]\ntable=|单|善|曾小贤|增小贤|\n");
    SharedText classList;
    // The settings are read into the shared state and the class list first; the list is then moved
    // into the roll call, so classList is not to be used after that.
    ReadStartupSettings(IniFile(SetIniPath()), host->state, classList);
    host->roll.UseSettings([] { return SetIniPath(); });
    host->roll.LoadStartClass(std::move(classList));
    // `minute` is only a counter: the clock is set to minutes 10, 13 and so on up to 34. Nine
    // clicks go to a list of seven names, and the date 2025, 9, 1 agrees with the 20250901 in the
    // [absent] line.
    for (int minute = 0; minute < 9; ++minute) {
        host->view.now = {8, 10 + minute * 3, 5, 2025, 9, 1};
        host->roll.N11Click();
    }
    TForm_book dialog(*host);
    EXPECT_EQ(dialog.windowTitle(), "点名管理");
    const QStringList tabs = {"今日缺席", "点名记录", "读音"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.PageControl1->tabText(i), tabs[i]);
    const char* shots[] = {"class_book_absent", "class_book_record", "class_book_readings"};
    for (int i = 0; i < 3; ++i) {
        // A grab paints only the current page, so each tab is brought forward before its picture
        // is taken.
        dialog.PageControl1->setCurrentIndex(i);
        Shoot(&dialog, shots[i]);
        ExpectCaptionsFit(&dialog);
    }
    // The record's columns show their text whole.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < dialog.StringGrid1->rowCount(); ++r) {
            // item() returns null for a cell that was never set, so this relies on the dialog
            // filling all three columns of each row.
            const QTableWidgetItem* item = dialog.StringGrid1->item(r, c);
            EXPECT_GE(dialog.StringGrid1->columnWidth(c),
                      dialog.StringGrid1->fontMetrics().horizontalAdvance(item->text()))
                << item->text().toStdString();
        }
}

// The names of the atoms in a window property of atoms.
QStringList AtomNames(QWidget* w, const char* property) {
    // This interface exists only when Qt runs on X11 and is null otherwise, so a caller has to
    // check the platform first.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    auto intern = [&](const char* name) {
        // The 0 asks the server to create the atom if it does not exist yet. xcb hands over
        // replies as malloc'ed memory, so each one is released with free(), which also accepts
        // null.
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    };
    // The length 64 counts 32-bit units, so at most 64 atoms are read. A property not set yet
    // gives a reply with no value and so an empty list, which lets the caller poll for it.
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w->winId()), intern(property), XCB_ATOM_ATOM, 0, 64), nullptr);
    QStringList names;
    if (!reply) return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value's length is in bytes and an atom takes four: 24 bytes are 6 atoms.
    for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
        auto* n = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
        // The name in the reply has no terminating zero, so its length has to be passed along.
        if (n) names << QString::fromLatin1(xcb_get_atom_name_name(n), xcb_get_atom_name_name_length(n));
        free(n);
    }
    free(reply);
    return names;
}

// Under the desktop's manager (openbox in the test desktop): a close box and no maximize box,
// and 403 x 406 with the frame the manager gave it. (openbox gives every dialog a minimize box
// whatever the window asks for; managers that follow the window's hints show none.)
TEST_F(LayoutTest, OtherSettingsFrameHasOnlyACloseBoxAndItsOuterSize) {
    // This has to come before the first AtomNames call, which needs an X11 connection.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs X11";
    TForm_set dialog(*host);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The manager tells what it allows once it manages the window, and the size once framed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !AtomNames(&dialog, "_NET_WM_ALLOWED_ACTIONS").isEmpty(); }));
    const QStringList actions = AtomNames(&dialog, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.join(' ').toStdString();
    // Horizontal and vertical maximizing are separate actions in the window manager protocol, so
    // both have to be absent.
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << actions.join(' ').toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE_VERT")) << actions.join(' ').toStdString();
    // The frame's size is asked for again on each round of the wait, because the manager may still
    // be resizing the window after it is exposed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return X11FrameRect(&dialog).size() == QSize(403, 406); }))
        << "outer " << X11FrameRect(&dialog).width() << " x " << X11FrameRect(&dialog).height();
    ExpectCaptionsFit(&dialog);
    QDir().mkpath(MIVO_SHOTS_DIR);
    // Pending resize and paint events are handled first, so that the picture shows the final
    // layout. grab() renders the dialog's own area, without the manager's frame.
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(MIVO_SHOTS_DIR "/other_settings_framed.png"));
}

TEST_F(LayoutTest, OtherSettings) {
    // The voice has to be there before the dialog is built; with this Chinese voice on offer,
    // CheckBox6 is expected to be visible and to take its place in the Tab order.
    host->engine.voices = {{"m", "a", "zh", "Mandarin (espeak-ng)"}};
    WriteSetIni("[set]\nshunxu=1\nHotKey_Shift=3\n");
    TForm_set dialog(*host);
    EXPECT_EQ(dialog.windowTitle(), "其它设置");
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
    // This dialog takes no host and reads nothing written here, so its fields are filled by hand
    // to give the picture some content.
    dialog.Edit1->setText("WenQuanYi Micro Hei");
    dialog.Edit2->setText("粗斜体");
    dialog.Edit3->setText("60");
    // The order is not uniform: the first list comes before its edit field, while Edit2 and Edit3
    // come before their lists.
    const QStringList order = {"ListBox1", "Edit1", "Edit2", "ListBox2", "Edit3", "ListBox3",
                               "Button1", "Button2"};
    EXPECT_EQ(TabOrder(dialog.ListBox1, order), order);
    Shoot(&dialog, "font_dialog");
    ExpectCaptionsFit(&dialog);
}

}  // namespace
}  // namespace mivo::test
