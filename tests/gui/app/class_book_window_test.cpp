// SPDX-License-Identifier: GPL-3.0-or-later
// 点名管理 in the main window: where it is in the menus, and the class book kept through
// the window's own start, calls and shutdown.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>

#include "app/main_window.h"
#include "dialogs/class_book_dialog.h"
#include "settings/book_store.h"
#include "settings/ini_file.h"
#include "support/main_window_fixture.h"

namespace mivo {
namespace {

using test::WhenDialogOpens;

class ClassBookWindowTest : public test::MainWindowFixture {
protected:
    QString Name() const { return window->Label_tm->text(); }
    QStringList Captions(QMenu* menu) const {
        QStringList captions;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) captions << a->text();
        return captions;
    }
};

// The ten keys the shutdown writes, with the values it writes for a window left where it was.
const std::string kShutdownKeys =
    "[set]\n"
    "formwidth=473\n"
    "formheight=149\n"
    "formleft=0\n"
    "formtop=0\n"
    "labelfontsize=60\n"
    "labelfontname=宋体\n"
    "labelfontcolor=clLime\n"
    "backcolor=clBlack\n"
    "BorderStyleNone=0\n"
    "FormTransparent=0\n";

TEST_F(ClassBookWindowTest, OneNewEntryInEachMenuTheOthersInTheirPlaces) {
    StartShown();
    EXPECT_EQ(Captions(window->PopupMenu1),
              (QStringList{"点名", "倒计时", "名单设置", "其它设置", "最小化", "无边框", "窗口透明",
                           "点名管理", "关于", "退出软件"}));
    EXPECT_EQ(Captions(window->PopupMenu2), (QStringList{"显示窗口", "点名管理", "退出"}));
    // The separator still stands before 关于.
    const QList<QAction*> actions = window->PopupMenu1->actions();
    const qsizetype about = actions.indexOf(window->N8);
    ASSERT_GT(about, 0);
    EXPECT_TRUE(actions[about - 1]->isSeparator());
}

TEST_F(ClassBookWindowTest, BothEntriesOpenTheDialogAlsoFromTheTray) {
    WriteIni(kShutdownKeys + "datanameone=0\n[data]\n0=|张三|李四\n");
    StartShown();
    bool opened = false;
    WhenDialogOpens([&](QDialog* d) {
        opened = qobject_cast<TForm_book*>(d) != nullptr;
        d->accept();
    });
    window->N12->trigger();
    EXPECT_TRUE(opened);
    // Hidden to the tray, the window stays hidden while the dialog is open and after it.
    window->N1Click();
    opened = false;
    bool shown = false;
    WhenDialogOpens([&](QDialog* d) {
        opened = qobject_cast<TForm_book*>(d) != nullptr;
        shown = d->isVisible();
        d->accept();
    });
    window->MenuItem3->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(window->HiddenToTray());
    EXPECT_TRUE(messages.empty());
}

// With nothing of the book used, a day of calls, the dialog looked at, and the shutdown leave
// set.ini byte for byte as it was.
TEST_F(ClassBookWindowTest, NothingUsedLeavesSetIniAsItWas) {
    const std::string ini =
        kShutdownKeys + "datanameone=0\nshunxu=1\ncanrun=1\n[data]\n0=|张三|李四|王五\n";
    WriteIni(ini);
    StartShown();
    for (int i = 0; i < 7; ++i) {
        window->N11Click();
        clock->AdvanceBy(1500);
    }
    WhenDialogOpens([](QDialog* d) { d->accept(); });
    window->N12->trigger();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ReadIni(), ini);
    window.reset();
}

TEST_F(ClassBookWindowTest, AKeptPassGoesOnAfterTheProgramIsStartedAgain) {
    WriteIni(kShutdownKeys + "datanameone=0\nkeeppass=1\n[data]\n0=|张三|李四|王五|赵六\n");
    StartShown();
    std::set<QString> called;
    for (int i = 0; i < 2; ++i) {
        window->N11Click();
        called.insert(Name());
    }
    window->close();
    window.reset();
    StartShown();
    for (int i = 0; i < 2; ++i) {
        window->N11Click();
        EXPECT_FALSE(called.count(Name())) << Name().toStdString();
        called.insert(Name());
    }
    EXPECT_EQ(called.size(), 4u);
    EXPECT_EQ(window->State().CallPos, 0);
}

}  // namespace
}  // namespace mivo
