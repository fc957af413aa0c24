// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance mark and its command pipe on Windows, under Wine: the flags and the
// owner of every pipe instance, names taken first by another process, the limits on what
// the server holds, and the time limits of a command.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "platform/single_instance.h"
#include "platform/win/single_instance_win.h"
#include "support/channel_support.h"

namespace mivo {
namespace {

using test::Instance;
using test::PumpUntil;
using test::Send;
namespace siw = single_instance_win;
using namespace std::chrono_literals;

constexpr const wchar_t* kAdministrators = L"S-1-5-32-544";  // an owner that is not the user

// A client of the pipe made with the plain calls; nullptr when none could be had.
HANDLE Client(const std::wstring& name) {
    HANDLE h = INVALID_HANDLE_VALUE;
    PumpUntil([&] {
        h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY;
    }, 5000);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Whether the server has let go of a client's connection (its pipe is broken).
bool Dropped(HANDLE client) {
    DWORD available = 0;
    return !PeekNamedPipe(client, nullptr, 0, nullptr, &available, nullptr);
}

// The test program started again as a squatter of a pipe name, with the given owner; its
// output in `log`.
struct Squatter {
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr;
    std::string log;
    bool Start(const std::wstring& pipe, const std::wstring& mutex, const std::wstring& owner) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&out, &write, &inherit, 0)) return false;
        SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(exe) + L"\" --squat \"" + pipe + L"\" \"" + mutex + L"\" " + owner;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = write;
        si.hStdError = write;
        const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            nullptr, &si, &process);
        CloseHandle(write);
        return started && ReadUntil("ready");
    }
    bool ReadUntil(const char* text) {
        while (log.find(text) == std::string::npos) {
            char buffer[256];
            DWORD n = 0;
            if (!ReadFile(out, buffer, sizeof buffer, &n, nullptr) || n == 0) return false;
            log.append(buffer, n);
        }
        return true;
    }
    // Everything it said, once it has ended. A test that stops early ends it too.
    std::string Stop() {
        if (!process.hProcess) return log;
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 10000);
        ReadUntil("\x01");  // to the end of its output
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(out);
        process = {};
        return log;
    }
    ~Squatter() { Stop(); }
};

// The squatter's side: the pipe (and the mutex) made first, owned by `owner` and open to
// everyone; "got N" for the bytes of each client, which gets "ok".
int Squat(const wchar_t* pipe, const wchar_t* mutex, const wchar_t* owner) {
    const std::wstring sddl = L"O:" + std::wstring(owner) + L"D:P(A;;GA;;;WD)";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return 2;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    // As many instances as anyone asks for: the name's next instances would be its too.
    HANDLE h = CreateNamedPipeW(pipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                512, 512, 0, &sa);
    if (h == INVALID_HANDLE_VALUE) return 3;
    if (*mutex && !CreateMutexW(&sa, FALSE, mutex)) return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        if (!ConnectNamedPipe(h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) continue;
        char buffer[64];
        DWORD n = 0;
        ReadFile(h, buffer, sizeof buffer, &n, nullptr);
        std::printf("got %lu\n", n);
        std::fflush(stdout);
        DWORD w = 0;
        if (n) WriteFile(h, "ok\n", 3, &w, nullptr);
        FlushFileBuffers(h);
        DisconnectNamedPipe(h);
    }
}

// ---------------------------------------------------------------------------------------

TEST(SingleInstanceWin, TheMarkIsHeldByOneAndGoesWithItsHolder) {
    auto first = std::make_unique<Instance>();
    ASSERT_TRUE(first->Start());
    Instance second;
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(Send(HotkeyAction::Countdown), CommandResult::Done);
    PumpUntil([&] { return !first->done.empty(); });
    EXPECT_EQ(first->done, std::vector<HotkeyAction>{HotkeyAction::Countdown});
    first.reset();
    EXPECT_EQ(Send(HotkeyAction::Call), CommandResult::NoInstance);
    Instance third;
    EXPECT_TRUE(third.Start());
}

struct PipeCall {
    std::wstring name;
    DWORD openMode, pipeMode, maxInstances;
};
std::vector<PipeCall> pipeCalls;
HANDLE WINAPI RecordingCreatePipe(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                                  DWORD outSize, DWORD inSize, DWORD timeoutMs, LPSECURITY_ATTRIBUTES sa) {
    pipeCalls.push_back({name, openMode, pipeMode, maxInstances});
    return CreateNamedPipeW(name, openMode, pipeMode, maxInstances, outSize, inSize, timeoutMs, sa);
}

// Wine lets remote clients and first holders of a name be, so what each instance asks for
// is looked at: every one rejects remote clients, the first alone claims the name as its
// own, all are of one name with the user's SID in it; the pipe is owned by the user and
// open to the user alone.
TEST(SingleInstanceWin, EveryPipeRejectsRemoteClientsAndTheFirstClaimsTheName) {
    pipeCalls.clear();
    siw::createPipe = RecordingCreatePipe;
    {
        Instance instance;
        ASSERT_TRUE(instance.Start());
        std::vector<HANDLE> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(Client(siw::PipeName(0)));
            ASSERT_NE(clients.back(), nullptr);
            PumpUntil([&] { return pipeCalls.size() >= static_cast<std::size_t>(i + 2); }, 5000);
        }
        HANDLE probe = CreateFileW(siw::PipeName(0).c_str(), READ_CONTROL | GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(probe, INVALID_HANDLE_VALUE);
        PSID owner = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_EQ(GetSecurityInfo(probe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &sd),
                  static_cast<DWORD>(ERROR_SUCCESS));
        LPWSTR ownerText = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidW(owner, &ownerText));
        EXPECT_EQ(std::wstring(ownerText), siw::UserSid());
        ASSERT_NE(dacl, nullptr);
        ASSERT_GT(dacl->AceCount, 0);
        for (DWORD a = 0; a < dacl->AceCount; ++a) {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            ASSERT_TRUE(GetAce(dacl, a, reinterpret_cast<void**>(&ace)));
            LPWSTR who = nullptr;
            ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &who));
            if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
                EXPECT_EQ(std::wstring(who), siw::UserSid());
            }
            LocalFree(who);
        }
        LocalFree(ownerText);
        LocalFree(sd);
        CloseHandle(probe);
        for (HANDLE c : clients) CloseHandle(c);
    }
    siw::createPipe = CreateNamedPipeW;
    ASSERT_GE(pipeCalls.size(), 3u) << "more clients, more instances";
    for (std::size_t i = 0; i < pipeCalls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pipeCalls[i].name, siw::PipeName(0));
        EXPECT_NE(pipeCalls[i].name.find(siw::UserSid()), std::wstring::npos);
        EXPECT_TRUE(pipeCalls[i].pipeMode & PIPE_REJECT_REMOTE_CLIENTS);
        EXPECT_EQ(pipeCalls[i].openMode & FILE_FLAG_FIRST_PIPE_INSTANCE, i == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0u);
        EXPECT_EQ(pipeCalls[i].maxInstances, static_cast<DWORD>(SingleInstance::kMaxConnections));
    }
    EXPECT_EQ(siw::MutexName(), L"Local\\mivo-" + siw::UserSid());
}

// Another process made the pipe (and the mutex) first, owned by someone else: the start is
// not refused, the instance takes the next name, and a command reaches it, not the
// squatter.
TEST(SingleInstanceWin, NamesTakenFirstByAnotherOwnerDoNotStopTheStartNorGetTheCommands) {
    Squatter squatter;
    ASSERT_TRUE(squatter.Start(siw::PipeName(0), siw::MutexName(), kAdministrators)) << squatter.log;
    Instance instance;
    EXPECT_TRUE(instance.Start());
    EXPECT_EQ(SingleInstance::ChannelName().toStdWString(), siw::PipeName(1));
    EXPECT_EQ(Send(HotkeyAction::Toggle), CommandResult::Done);
    PumpUntil([&] { return !instance.done.empty(); });
    EXPECT_EQ(instance.done, std::vector<HotkeyAction>{HotkeyAction::Toggle});
    Instance second;
    EXPECT_FALSE(second.Start()) << "the mutex of the user's own";
    const std::string said = squatter.Stop();
    // It was looked at (its owner read) and left without a word.
    for (std::size_t at = said.find("got "); at != std::string::npos; at = said.find("got ", at + 1)) {
        EXPECT_EQ(std::atoi(said.c_str() + at + 4), 0) << "the squatter was sent a command: " << said;
    }
}

// A process of the user's own made the pipe first: the instance sees that the name has
// other instances and serves alone on the next one.
TEST(SingleInstanceWin, APipeNameTakenFirstIsNotShared) {
    Squatter squatter;
    ASSERT_TRUE(squatter.Start(siw::PipeName(0), L"", siw::UserSid())) << squatter.log;
    Instance instance;
    EXPECT_TRUE(instance.Start());
    HANDLE ours = Client(siw::PipeName(1));
    ASSERT_NE(ours, nullptr) << "no pipe on the next name";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(ours, "call\n", 5, &written, nullptr));
    char answer[16] = {};
    DWORD n = 0;
    std::future<bool> read = std::async(std::launch::async, [&] { return ReadFile(ours, answer, 15, &n, nullptr) != 0; });
    PumpUntil([&] { return read.wait_for(0s) == std::future_status::ready; });
    EXPECT_TRUE(read.get());
    EXPECT_STREQ(answer, "ok\n");
    CloseHandle(ours);
    PumpUntil([&] { return !instance.done.empty(); });
    EXPECT_EQ(instance.done, std::vector<HotkeyAction>{HotkeyAction::Call});
    squatter.Stop();
}

// At most kMaxConnections are held: a new one pushes out the oldest, so a command gets
// through long before the silent ones' deadline.
TEST(SingleInstanceWin, ANewConnectionPushesOutTheOldestBeyondTheCap) {
    Instance instance;
    ASSERT_TRUE(instance.Start());
    std::vector<HANDLE> silent;
    for (int i = 0; i < SingleInstance::kMaxConnections; ++i) {
        silent.push_back(Client(siw::PipeName(0)));
        ASSERT_NE(silent.back(), nullptr) << i;
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Send(HotkeyAction::Call, SingleInstance::kLineDeadlineMs / 2), CommandResult::Done);
    EXPECT_LT(clock.elapsed(), SingleInstance::kLineDeadlineMs / 2);
    EXPECT_TRUE(PumpUntil([&] { return Dropped(silent.front()); }, 5000));
    EXPECT_FALSE(Dropped(silent.back()));
    for (HANDLE c : silent) CloseHandle(c);
}

// A sender that never ends its line, and one that sends nothing, hold up no one and are
// dropped at their deadline.
TEST(SingleInstanceWin, SlowSendersHoldUpNoOneAndAreDroppedAtTheirDeadline) {
    Instance instance;
    ASSERT_TRUE(instance.Start());
    QElapsedTimer clock;
    clock.start();
    HANDLE partial = Client(siw::PipeName(0));
    HANDLE silent = Client(siw::PipeName(0));
    ASSERT_NE(partial, nullptr);
    ASSERT_NE(silent, nullptr);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(partial, "cal", 3, &written, nullptr));
    EXPECT_EQ(Send(HotkeyAction::Toggle), CommandResult::Done);
    PumpUntil([&] { return !instance.done.empty(); });
    EXPECT_EQ(instance.done, std::vector<HotkeyAction>{HotkeyAction::Toggle});
    EXPECT_FALSE(Dropped(partial));
    ASSERT_TRUE(PumpUntil([&] { return Dropped(partial) && Dropped(silent); }));
    EXPECT_GE(clock.elapsed(), SingleInstance::kLineDeadlineMs - 50);
    EXPECT_EQ(instance.done.size(), 1u);
    CloseHandle(partial);
    CloseHandle(silent);
}

// ---------------------------------------------------------------------------------------
// A command's time limits and answers, against stand-ins at the pipe's name.

struct StandIn {
    const char* name;
    CommandResult expected;
    bool takesTheWholeTime;
    std::function<std::function<void()>()> start;
};

// A pipe at the channel's name, owned by the user unless `owner` is given.
HANDLE StandInPipe(const wchar_t* owner = nullptr) {
    const std::wstring sddl = L"O:" + std::wstring(owner ? owner : siw::UserSid().c_str()) + L"D:P(A;;GA;;;WD)";
    PSECURITY_DESCRIPTOR sd = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE h = CreateNamedPipeW(siw::PipeName(0).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                512, 512, 0, &sa);
    LocalFree(sd);
    return h;
}

// Takes one client, reads its line and answers `answer` (nullptr: disconnects at once).
std::function<void()> AnswerOnce(const char* answer, const wchar_t* owner = nullptr) {
    HANDLE h = StandInPipe(owner);
    auto worker = std::make_shared<std::thread>([h, answer] {
        if (!ConnectNamedPipe(h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        char line[64];
        DWORD n = 0;
        if (!ReadFile(h, line, sizeof line, &n, nullptr)) return;
        DWORD w = 0;
        if (answer) {
            WriteFile(h, answer, static_cast<DWORD>(std::strlen(answer)), &w, nullptr);
            FlushFileBuffers(h);
        }
        DisconnectNamedPipe(h);
    });
    return [worker, h] {
        worker->join();  // every client of these tests ends the worker's wait
        CloseHandle(h);
    };
}

const std::vector<StandIn>& StandIns() {
    static const std::vector<StandIn> standIns = {
        {"answers ok", CommandResult::Done, false, [] { return AnswerOnce("ok\n"); }},
        {"takes the client and never answers", CommandResult::TimedOut, true,
         [] {
             HANDLE h = StandInPipe();
             return std::function<void()>([h] { CloseHandle(h); });
         }},
        {"is busy with another client", CommandResult::TimedOut, true,
         [] {
             HANDLE h = StandInPipe();
             HANDLE other = CreateFileW(siw::PipeName(0).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
             return std::function<void()>([h, other] {
                 CloseHandle(other);
                 CloseHandle(h);
             });
         }},
        {"disconnects without an answer", CommandResult::NoAnswer, false, [] { return AnswerOnce(nullptr); }},
        {"answers unknown", CommandResult::NoAnswer, false, [] { return AnswerOnce("unknown\n"); }},
        {"is not there", CommandResult::NoInstance, false, [] { return std::function<void()>([] {}); }},
        {"is owned by someone else", CommandResult::NoInstance, false,
         [] { return AnswerOnce("ok\n", kAdministrators); }},
    };
    return standIns;
}

class CommandLimitWinTest : public ::testing::TestWithParam<int> {};

TEST_P(CommandLimitWinTest, EndsWithinItsTime) {
    const StandIn& standIn = StandIns()[GetParam()];
    SCOPED_TRACE(standIn.name);
    // Wine's waits may end a little early.
    test::ExpectCommandEnds(standIn.expected, standIn.takesTheWholeTime, 20, standIn.start());
}

INSTANTIATE_TEST_SUITE_P(StandIns, CommandLimitWinTest,
                         ::testing::Range(0, static_cast<int>(StandIns().size())));

}  // namespace
}  // namespace mivo

int main(int argc, char** argv) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count == 5 && std::wcscmp(args[1], L"--squat") == 0) return mivo::Squat(args[2], args[3], args[4]);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
