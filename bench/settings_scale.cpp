// SPDX-License-Identifier: GPL-3.0-or-later
// set.ini at scale, through the program's own libraries: the start-up read (one opening,
// ReadStartupSettings, LoadClassNames) and the name-list editor's save (ReadWriteSetting on
// one opening writing the class and datanameone, then reading the class back and loading it), for
// files of growing size in two shapes: many classes of 50 names, and one large class.
// The reference is the least any durable save can cost: reading the file whole, and
// writing it whole to a temporary file that is flushed and renamed over it.
//
//   settings_scale FOLDER RUNS     prints one line per file and measurement
//   settings_scale --write FOLDER  writes the same files for the launch figures and lists them
//   settings_scale --start FILE    the start's work on FILE in this fresh process, as the
//                                  program does it before its first frame: prints the early
//                                  read's time (started, then waited for at once), the main
//                                  thread's time after it (the window's opening, its reads,
//                                  the current class split unless the early read split it,
//                                  its pass when drawn at once), in ms
//   settings_scale --start-alone FILE   the main thread's part alone, with no early read before
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rollcall/call_order.h"
#include "rollcall/roll_call.h"
#include "settings/encoding.h"
#include "settings/ini_file.h"
#include "settings/run_state.h"
#include "settings/settings_path.h"
#include "settings/settings_prefetch.h"
#include "settings/startup_settings.h"

namespace fs = std::filesystem;

namespace {

// Three-character names from a fixed table: nine bytes of UTF-8 each.
std::string Name(uint32_t i) {
    static const char* const kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴",
                                          "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "高", "罗"};
    static const char* const kGiven[] = {"子", "涵", "若", "曦", "心", "悦", "晓", "彤", "文", "博",
                                         "语", "晨", "思", "雨", "萱", "忆", "南", "远", "铭", "泽"};
    return std::string(kFamily[i % 20]) + kGiven[(i / 20) % 20] + kGiven[(i / 400) % 20];
}

std::string ClassList(uint32_t first, uint32_t count) {
    std::string list;
    for (uint32_t i = 0; i < count; ++i) list += "|" + Name(first + i);
    return list;
}

// The installed file's [set] keys, then the classes; the current class is the last one,
// so every lookup of it passes all the others.
std::string IniText(uint32_t classes, uint32_t namesPerClass) {
    std::string text = "[set]\ndatanamegs=" + std::to_string(classes) +
                       "\ndatanameone=" + std::to_string(classes - 1) +
                       "\nformwidth=473\nformheight=149\nformleft=0\nformtop=0\nlabelfontsize=60\n"
                       "labelfontname=宋体\nlabelfontcolor=clLime\nbackcolor=clBlack\n"
                       "BorderStyleNone=0\nFormTransparent=0\ncantts=0\nmintime=5\n[dataname]\n";
    for (uint32_t c = 0; c < classes; ++c) text += std::to_string(c) + "=班级" + std::to_string(c) + "\n";
    text += "[data]\n";
    for (uint32_t c = 0; c < classes; ++c)
        text += std::to_string(c) + "=" + ClassList(c * namesPerClass, namesPerClass) + "\n";
    return text;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "settings_scale: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

double Ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What the main window does with set.ini before it is shown.
void StartupRead(const fs::path& path, size_t expectedNames) {
    mivo::RunState state;
    mivo::CallRandom random;
    std::string classList;
    {
        const mivo::IniFile ini(path);
        mivo::ReadStartupSettings(ini, state, classList);
    }
    mivo::LoadClassNames(state, random, classList);
    if (state.NameList.size() != expectedNames || state.CallOrder.size() != expectedNames) {
        std::fprintf(stderr, "settings_scale: read %zu names, expected %zu\n", state.NameList.size(), expectedNames);
        std::exit(1);
    }
}

// The window's start-up reads (FormCreate, RollCall::LoadStartClass), in ms.
double WindowStart(const fs::path& path) {
    return Ms([&] {
        mivo::RunState state;
        mivo::CallRandom random;
        mivo::SharedText classList;
        {
            const mivo::IniFile ini(path);
            mivo::ReadStartupSettings(ini, state, classList);
        }
        // As RollCall::LoadStartClass: the early read's split when it is of this very text.
        if (std::optional<mivo::NameList> early = mivo::TakeEarlySplit(classList))
            state.NameList = std::move(*early);
        else
            state.NameList = mivo::NameList::Split(std::move(classList));
        if (state.NameList.size() < mivo::RollCall::kPassLaterFrom) mivo::BuildCallOrder(state, random, state.Sequential);
        if (state.NameList.empty()) std::exit(1);
    });
}

// The editor's save of the current class with one name changed, through the opening the
// editor keeps while it is open (made here, as the editor makes it when it opens).
void EditorSave(const fs::path& path, const std::string& key, const std::string& list, size_t expectedNames) {
    mivo::RunState state;
    mivo::CallRandom random;
    mivo::IniFile ini(path);
    mivo::ReadWriteSetting(ini, "data", key, list);
    mivo::ReadWriteSetting(ini, "set", "datanameone", key);
    mivo::LoadClassNames(state, random, mivo::ReadWriteSetting(ini, "data", key, ""));
    if (state.NameList.size() != expectedNames) {
        std::fprintf(stderr, "settings_scale: saved %zu names, expected %zu\n", state.NameList.size(), expectedNames);
        std::exit(1);
    }
}

// The floor: the bytes in, the bytes out durably.
void Floor(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path temp = path.string() + ".floor";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "settings_scale: floor write failed\n");
        std::exit(1);
    }
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The files the launch figures start the program with, one per line: shape, classes,
    // names, bytes, path.
    if (argc == 3 && std::string(argv[1]) == "--write") {
        const fs::path folder = argv[2];
        fs::create_directories(folder);
        // Shapes: classes of 50 names, one class of many names, the same class in code page
        // 936, and many small classes of 3 names.
        struct File {
            const char* kind;
            uint32_t classes, names;
            bool gb18030;
        };
        const File files[] = {{"classes", 1000, 50, false},  {"classes", 2000, 50, false},
                              {"classes", 4000, 50, false},  {"classes", 10000, 50, false},
                              {"names", 1, 50000, false},    {"names", 1, 100000, false},
                              {"names", 1, 200000, false},   {"names", 1, 500000, false},
                              {"names936", 1, 500000, true}, {"small", 100000, 3, false}};
        for (const File& file : files) {
            std::string text = IniText(file.classes, file.names);
            if (file.gb18030) text = mivo::encoding::Utf8ToGb18030(text);
            const fs::path path = folder / (std::string(file.kind) + "-" +
                                            std::to_string(file.classes == 1 ? file.names : file.classes) + ".ini");
            WriteText(path, text);
            std::printf("%s\t%u\t%u\t%zu\t%s\n", file.kind, file.classes, file.names, text.size(), path.c_str());
        }
        return 0;
    }
    // A fresh process each time: the first touch of the memory is part of the cost, as it is
    // in a launch. The early read is waited for at once, so its time is its whole duration;
    // in the program it runs beside the toolkit's start.
    if (argc == 3 && (std::string(argv[1]) == "--start" || std::string(argv[1]) == "--start-alone")) {
        const fs::path file = argv[2];
        if (std::string(argv[1]) == "--start-alone") {
            std::printf("%.3f\n", WindowStart(file));
            return 0;
        }
        const double early = Ms([&] { mivo::SettingsPrefetch(file).Wait(); });
        const double main = WindowStart(file);
        std::printf("%.3f %.3f\n", early, main);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: settings_scale FOLDER RUNS | settings_scale --write FOLDER | settings_scale --start[-alone] FILE\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int runs = std::max(1, std::atoi(argv[2]));
    fs::create_directories(folder);

    struct Shape {
        const char* kind;
        uint32_t classes, names;
    };
    // About 0.5, 1, 2 and 5 MB in each shape.
    const Shape shapes[] = {
        {"classes", 1000, 50},  {"classes", 2000, 50},  {"classes", 4000, 50},  {"classes", 10000, 50},
        {"names", 1, 50000},    {"names", 1, 100000},   {"names", 1, 200000},   {"names", 1, 500000},
    };
    std::printf("# kind classes names bytes run startup_ms save_ms floor_ms\n");
    for (const Shape& s : shapes) {
        const std::string text = IniText(s.classes, s.names);
        const fs::path pristine = folder / "pristine.ini", path = folder / "set.ini";
        WriteText(pristine, text);
        const std::string key = std::to_string(s.classes - 1);
        // One name changed, as an edit would; the same length, so the file size stays.
        std::string edited = ClassList((s.classes - 1) * s.names, s.names);
        edited.replace(1, Name(0).size(), Name(7));
        for (int run = 0; run < runs; ++run) {
            fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
            const double startup = Ms([&] { StartupRead(path, s.names); });
            const double save = Ms([&] { EditorSave(path, key, edited, s.names); });
            const double floor = Ms([&] { Floor(path); });
            std::printf("%s %u %u %zu %d %.3f %.3f %.3f\n", s.kind, s.classes, s.names, text.size(), run, startup,
                        save, floor);
            std::fflush(stdout);
        }
    }
    fs::remove(folder / "pristine.ini");
    fs::remove(folder / "set.ini");
    return 0;
}
