// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop that ctest gave this test (RESOURCE_GROUPS display:1, see
// tests/env/with-session.sh --displays): its DISPLAY, HOME, sound server and scratch folder
// are taken over before anything connects to them. Outside ctest's hand-out nothing changes.
// tests/env/in-slot.sh does the same for scripts.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace mivo::test {

inline void UseDesktopSlot() {
    const char* group = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");  // "id:s2,slots:1"
    const char* folder = std::getenv("MIVO_SESSION_SLOTS");
    if (!folder || !*folder) return;
    if (!group || !*group) {
        if (std::getenv("MIVO_DESKTOP_SLOT")) {
            std::fprintf(stderr, "ctest gave this test no desktop: run ctest inside "
                                 "tests/env/with-session.sh, whose ctest hands its desktops "
                                 "out as resources\n");
            std::exit(1);
        }
        return;
    }
    std::string id = group;
    if (id.rfind("id:", 0) == 0) id.erase(0, 3);
    id = id.substr(0, id.find(','));
    const std::string file = std::string(folder) + "/" + id + ".env";
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "no desktop %s (%s)\n", id.c_str(), file.c_str());
        std::exit(1);
    }
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) ::setenv(line.substr(0, eq).c_str(), line.c_str() + eq + 1, 1);
    }
    ::unsetenv("MIVO_DESKTOP_SLOT");
}

}  // namespace mivo::test
