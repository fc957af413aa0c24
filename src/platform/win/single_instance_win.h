// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What single_instance_win.cpp lets the Windows tests see: Wine takes the pipe flags that
// keep remote clients and a first holder of the name out without heeding them, so the tests
// look at the flags the pipes are asked for.
#include <windows.h>

#include <string>

namespace mivo::single_instance_win {

using CreatePipeCall = HANDLE(WINAPI*)(LPCWSTR name, DWORD openMode, DWORD pipeMode,
                                       DWORD maxInstances, DWORD outSize, DWORD inSize,
                                       DWORD timeoutMs, LPSECURITY_ATTRIBUTES security);
// The call that makes each instance of the command pipe (CreateNamedPipeW).
extern CreatePipeCall createPipe;

// The user's SID as text ("S-1-5-21-..."), and the names of the mark and of the command
// pipe. A pipe name another account holds already is passed over for the next (index 1, 2,
// ...), in the same order by the instance and by the commands.
const std::wstring& UserSid();
std::wstring MutexName();
std::wstring PipeName(int index);
constexpr int kPipeNames = 8;

}  // namespace mivo::single_instance_win
