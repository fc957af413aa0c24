// SPDX-License-Identifier: GPL-3.0-or-later
// `mivo --call`, `--toggle` and `--countdown` from the built program, received by the real
// main window through the single-instance server.
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "platform/single_instance.h"
#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"
#include "support/wait.h"

namespace mivo {
namespace {


// Starts the built program as a child process and checks what its command does to the main window
// living in the test process. A command travels from the child over the SingleInstance channel to
// the handler set with SetCommandHandler, which passes it to the window's HotKeyAction. Window and
// channel are served by the test's own event loop, so waiting for an effect has to keep that loop
// turning. The tests also pin the exit codes: 0 for a command carried out, 1 without an instance,
// 2 for refused arguments, 3 when no answer comes in time.
const char* kThreeNames =
    "[set]\n"
    "datanameone=0\n"
    "shunxu=1\n"
    "[data]\n"
    "0=|张三|李四|王五\n";

class CommandsTest : public test::MainWindowFixture {
protected:
    // The handler is set last, once the window exists, because it uses `window` as soon as a
    // command comes in. An ASSERT that fails here leaves only this helper, not the test that
    // called it.
    void StartInstance() {
        ASSERT_TRUE(instance.Acquire());
        StartShown();
        instance.SetCommandHandler([this](HotkeyAction a) { window->HotKeyAction(a); });
    }

    // Runs the program with `args` without blocking the event loop the window needs.
    struct Run {
        // The program's own exit code, or a negative value when the run itself failed: -100 did
        // not start, -101 still running after 10 seconds, -102 ended by a crash.
        int code;
        QString err;
    };
    static Run RunProgram(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(MIVO_PROGRAM), args);
        // Blocking is harmless here, since the child needs nothing from the window in order to
        // start.
        if (!p.waitForStarted(5000)) return {-100, p.errorString()};
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) QTest::qWait(5);
        // The loop above ends either because the child is done or because time ran out; only the
        // second case is a failure.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            return {-101, QStringLiteral("did not end")};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -102,
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Belongs to the derived fixture, so it is destroyed before the members of the base fixture.
    SingleInstance instance;
};

TEST_F(CommandsTest, CallRunsTheRollCallAsTheHotkeyDoes) {
    WriteIni(kThreeNames);
    StartInstance();
    ASSERT_EQ(RunProgram({"--call"}).code, 0);
    // With this ini, successive calls go through the names in their listed order, so the first
    // gives 张三 and the second 李四.
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
    ASSERT_EQ(RunProgram({"--call"}).code, 0);
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("李四"));
}

TEST_F(CommandsTest, ToggleMinimizesAndRestores) {
    WriteIni(kThreeNames);
    StartInstance();
    ASSERT_FALSE(window->AppMinimized());
    ASSERT_EQ(RunProgram({"--toggle"}).code, 0);
    WAIT_ASSERT_TRUE(window->AppMinimized());
    ASSERT_EQ(RunProgram({"--toggle"}).code, 0);
    WAIT_ASSERT_TRUE(!window->AppMinimized());
}

TEST_F(CommandsTest, CountdownStartsAndAnotherAddsAMinute) {
    WriteIni(kThreeNames);
    StartInstance();
    ASSERT_EQ(RunProgram({"--countdown"}).code, 0);
    WAIT_ASSERT_TRUE(window->Label_sdtime->isVisible());
    EXPECT_EQ(window->Label_sdtime->text(), "60");
    ASSERT_EQ(RunProgram({"--countdown"}).code, 0);
    // The second command adds to the running countdown instead of restarting it: 60 + 60 = 120.
    WAIT_ASSERT_EQ(window->State().CountdownLeft, 120);
    EXPECT_TRUE(messages.empty());
}

// A command sent while start-up still runs (a start-up message open) is answered once the
// window takes commands, not lost.
TEST_F(CommandsTest, ACommandBeforeTheWindowTakesThemWaits) {
    WriteIni(kThreeNames);
    ASSERT_TRUE(instance.Acquire());
    StartShown();
    QProcess p;
    p.start(QStringLiteral(MIVO_PROGRAM), {"--call"});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Gives the command time to arrive while no handler is set, yet stays well under the 2 seconds
    // after which a command gives up.
    QTest::qWait(300);
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_EQ(window->Label_tm->text(), "ready");
    instance.SetCommandHandler([this](HotkeyAction a) { window->HotKeyAction(a); });
    WAIT_ASSERT_EQ(p.state(), QProcess::NotRunning);
    EXPECT_EQ(p.exitCode(), 0);
    WAIT_ASSERT_EQ(window->Label_tm->text(), QStringLiteral("张三"));
}

TEST_F(CommandsTest, AnUnknownWordIsRefusedAndRunsNothing) {
    WriteIni(kThreeNames);
    StartInstance();
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ChannelName());
    ASSERT_TRUE(socket.waitForConnected(1000));
    // Speaks to the channel directly, one word per line, because the program itself need not send
    // a word it does not know.
    socket.write("quit\n");
    WAIT_ASSERT_TRUE(socket.canReadLine());
    EXPECT_EQ(socket.readLine().trimmed(), "unknown");
    // That nothing happens cannot be waited for, so a wrongly run action gets a moment to show.
    QTest::qWait(100);
    EXPECT_EQ(window->Label_tm->text(), "ready");
    EXPECT_FALSE(window->AppMinimized());
    EXPECT_FALSE(window->Label_sdtime->isVisible());
}

TEST_F(CommandsTest, WithoutARunningInstanceEachCommandFailsAndSaysSo) {
    for (const char* option : {"--call", "--toggle", "--countdown"}) {
        SCOPED_TRACE(option);
        const Run r = RunProgram({option});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("没有正在运行的 mivo"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(option))) << r.err.toStdString();
    }
}

TEST_F(CommandsTest, ACommandWithMoreArgumentsIsRefusedAndSendsNothing) {
    WriteIni(kThreeNames);
    StartInstance();
    const Run r = RunProgram({"--call", "--toggle"});
    EXPECT_EQ(r.code, 2);
    QTest::qWait(200);
    EXPECT_EQ(window->Label_tm->text(), "ready");
    EXPECT_FALSE(window->AppMinimized());
}

// A program that holds the channel and never answers (hung, or flooded) cannot keep a
// command waiting: it ends once its time is up, with code 3, and says so.
TEST_F(CommandsTest, AnInstanceThatNeverAnswersCannotHoldACommandUp) {
    {
        SingleInstance made;  // makes the channel's folder; the socket goes with it
        ASSERT_TRUE(made.Acquire());
    }
    const QByteArray path = SingleInstance::ChannelName().toLocal8Bit();
    ASSERT_FALSE(path.isEmpty());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // `addr` starts zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);  // connections are taken into the queue, never answered
    QElapsedTimer clock;
    clock.start();
    const Run r = RunProgram({"--toggle"});
    const qint64 took = clock.elapsed();
    ::close(fd);
    ::unlink(path.constData());
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 秒内没有回应 --toggle"))) << r.err.toStdString();
    // The lower bound shows that the full 2 seconds were waited; the upper one leaves room for
    // process start and stays below RunProgram's own 10-second limit.
    EXPECT_GE(took, 2000);
    EXPECT_LT(took, 8000);
}

}  // namespace
}  // namespace mivo
