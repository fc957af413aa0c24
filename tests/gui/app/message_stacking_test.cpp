// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's messages appear on a real X server, beside its always-on-top window.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "settings/errors.h"
#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"
#include "support/x11_frame.h"
#include "toolkit/messages.h"

namespace mivo {
namespace {

using test::WhenDialogOpens;

// A message must never hide behind the always-on-top window, whoever owns it: a dialog not
// shown yet (the editor's report on a bad class count, given while it is being built) or
// nobody (a timer tick's report).
struct MessageOwnerCase {
    const char* name;
    bool fromEditor;
};

void PrintTo(const MessageOwnerCase& c, std::ostream* os) { *os << c.name; }

class MessageAboveTheWindow : public test::MainWindowFixture,
                              public testing::WithParamInterface<MessageOwnerCase> {};

TEST_P(MessageAboveTheWindow, IsStackedAboveTheMainWindow) {
    // The window covers the screen's centre, where a message without a shown owner goes.
    WriteIni("[set]\nformleft=0\nformtop=0\nformwidth=1280\nformheight=800\ndatanamegs=\n");
    StartShown();
    SetMessageRecorder({});  // real message boxes
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "'' is not a valid integer value");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        Settle();
        EXPECT_TRUE(test::X11StackedAbove(box, window.get()));
        // Window managers stack a message with the window it is transient for; that one
        // must be on the screen.
        const QWindow* owner = box->windowHandle()->transientParent();
        EXPECT_TRUE(!owner || owner->isExposed());
        checked = true;
        if (GetParam().fromEditor) WhenDialogOpens([](QDialog* d) { d->reject(); });
        box->accept();
    });
    if (GetParam().fromEditor)
        window->N3Click();
    else
        ReportError(nullptr, ConvertError(""));
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Owners, MessageAboveTheWindow,
                         testing::Values(MessageOwnerCase{"EditorNotShownYet", true},
                                         MessageOwnerCase{"NoOwner", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mivo
