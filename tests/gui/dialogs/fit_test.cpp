// SPDX-License-Identifier: GPL-3.0-or-later
// The three dialogs on the screen they are shown on, as the program opens them: every control
// inside the screen's free area (on a 1024 x 768 projector at 150 %, where 名单设置 is higher
// than the screen), and on a screen that holds them every control where the dialog puts it.
#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

#include "dialogs/font_dialog.h"
#include "dialogs/name_list_editor.h"
#include "dialogs/other_settings.h"
#include "test_host.h"

namespace mivo::test {
namespace {

constexpr const char* kIni = "[set]\ndatanamegs=2\ndatanameone=0\n[dataname]\n0=高一(1)班\n1=高一(2)班\n"
                             "[data]\n0=|张三|李四|王五\n";

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>(TestHost&)> open;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

// The font dialog as 其它设置 opens it: centred over the program's window.
std::unique_ptr<QDialog> OpenFontDialog(TestHost& host) {
    auto dialog = std::make_unique<Tmyfontdialog>(&host.window);
    const QRect over = host.window.frameGeometry();
    dialog->move(over.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    return dialog;
}

const DialogCase kDialogs[] = {
    {"NameListEditor", [](TestHost& h) { return std::unique_ptr<QDialog>(new TForm_setname(h, &h.window)); }},
    {"OtherSettings", [](TestHost& h) { return std::unique_ptr<QDialog>(new TForm_set(h, &h.window)); }},
    {"FontDialog", OpenFontDialog},
};

// The frame as the manager has it now (the widget's own follows only its moves).
QRect Frame(QDialog* dialog) { return dialog->windowHandle()->frameGeometry(); }

class DialogFit : public DialogTest, public testing::WithParamInterface<DialogCase> {
protected:
    // Shown and framed by the manager, with the program's window where it starts.
    std::unique_ptr<QDialog> Shown() {
        WriteSetIni(kIni);
        host->window.setGeometry(0, 30, 473, 119);
        // (Fluxbox takes the toolkit's unset base size, scaled, for a huge one; the program's
        // window sets its own.)
        host->window.winId();
        host->window.windowHandle()->setBaseSize(QSize(0, 0));
        host->window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host->window));
        auto dialog = GetParam().open(*host);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Frame(dialog.get()) != dialog->geometry(); }, 3000)) << "never framed";
        // Until the manager and the dialog are done placing it.
        const QRect free = dialog->screen()->availableGeometry();
        (void)QTest::qWaitFor([&] { return free.contains(Frame(dialog.get())); }, 3000);
        return dialog;
    }
};

TEST_P(DialogFit, EveryControlIsOnTheScreen) {
    auto dialog = Shown();
    const QRect free = dialog->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(Frame(dialog.get())))
        << "frame " << Frame(dialog.get()).y() << "+" << Frame(dialog.get()).height() << " on " << free.y() << "+"
        << free.height();
    int controls = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisibleTo(dialog.get()) || w->isWindow()) continue;
        ++controls;
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(free.contains(global)) << w->objectName().toStdString() << " at " << global.y() << "+"
                                            << global.height();
        EXPECT_TRUE(QRect(QPoint(), dialog->size()).contains(QRect(w->mapTo(dialog.get(), QPoint()), w->size())))
            << w->objectName().toStdString() << " outside the dialog";
    }
    EXPECT_GT(controls, 5);
    QDir().mkpath(MIVO_SHOTS_DIR);
    const QString scale = QString::number(dialog->devicePixelRatioF());
    dialog->grab().save(QString(MIVO_SHOTS_DIR "/fit-%1-%2.png").arg(GetParam().name, scale));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFit, testing::ValuesIn(kDialogs),
                         [](const testing::TestParamInfo<DialogCase>& i) { return i.param.name; });

// On a screen that holds them, the dialogs keep their places and sizes.
TEST_F(DialogTest, OnAScreenThatHoldsThemTheDialogsKeepTheirLayout) {
    WriteSetIni(kIni);
    host->window.show();
    {
        TForm_setname dialog(*host, &host->window);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.size(), QSize(374, 548));
        EXPECT_EQ(dialog.Memo1->geometry(), QRect(24, 59, 329, 430));
        EXPECT_EQ(dialog.Button1->pos(), QPoint(136, 509));
    }
    {
        Tmyfontdialog dialog(&host->window);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.size(), QSize(560, 311));
        EXPECT_EQ(dialog.ListBox1->geometry(), QRect(32, 40, 185, 137));
        EXPECT_EQ(dialog.Button1->y(), 238);
    }
}

}  // namespace
}  // namespace mivo::test
