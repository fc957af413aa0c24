// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring side of the benchmarks, outside the program measured.
//
//   probe launch TITLE TIMEOUT_MS LOG CMD [ARGS...]
//       Watches the root window for new top-levels (CreateNotify), follows each with the
//       DAMAGE extension, starts CMD (the clock starts just before fork) and prints
//       "pid N", "first_paint_ms T" and the CPU time it had used by then, "cpu_ms C", once
//       the window titled TITLE is first drawn, and "launched_at_ms" (CLOCK_MONOTONIC).
//       CMD keeps running, its output going to LOG.
//   probe press TITLE KEY COUNT SPACING_MS TIMEOUT_MS
//       COUNT presses of KEY ("F4") by XTest, SPACING_MS apart; prints for each the
//       milliseconds from the press to the first damage of the window titled TITLE
//       ("timeout" when none came).
//   probe marks TITLE KEY DURATION_MS
//       One press of KEY, then every paint of the window for DURATION_MS: prints each
//       paint's start in milliseconds after the press (damage events less than 3 ms apart
//       are one paint).
//   probe idle PID SECONDS
//       CPU time (schedstat, ns) and context switches of every thread of PID over SECONDS:
//       "thread TID cpu_ns N voluntary N involuntary N NAME" each, then the sums.
//   probe hwm PID
//       VmHWM of PID in kB.
//   probe stats [P...]
//       Reads numbers from standard input; prints n, median, min, max, q1, q3 and the
//       given percentiles.
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "probe: %s\n", what.c_str());
    std::exit(1);
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> Own(T* p) {
    return Reply<T>(p, &std::free);
}

class Display {
public:
    Display() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) Fail("cannot connect to the X display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(conn_, &xcb_damage_id);
        if (!damage || !damage->present) Fail("the X server has no DAMAGE extension");
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            conn_, xcb_damage_query_version(conn_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        syms_ = xcb_key_symbols_alloc(conn_);
    }
    ~Display() {
        xcb_key_symbols_free(syms_);
        xcb_disconnect(conn_);
    }

    xcb_connection_t* Conn() const { return conn_; }
    xcb_window_t Root() const { return root_; }

    // A round trip: every request sent before has been carried out.
    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    xcb_atom_t Atom(const char* name) {
        auto r = Own(xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::strlen(name), name), nullptr));
        return r ? r->atom : XCB_NONE;
    }

    std::string Property(xcb_window_t w, xcb_atom_t property) {
        auto r = Own(xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
        if (!r || r->format != 8) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           xcb_get_property_value_length(r.get()));
    }

    bool Titled(xcb_window_t w, const std::string& title) {
        static const xcb_atom_t netName = Atom("_NET_WM_NAME");
        return Property(w, netName) == title || Property(w, XCB_ATOM_WM_NAME) == title;
    }

    // The client window with that title: the window manager's client list first, then
    // the whole tree.
    xcb_window_t Find(const std::string& title) {
        const xcb_atom_t list = Atom("_NET_CLIENT_LIST");
        auto r = Own(xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, root_, list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (r && r->format == 32) {
            auto* ws = static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
            for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
                if (Titled(ws[i], title)) return ws[i];
        }
        return FindBelow(root_, title);
    }

    xcb_damage_damage_t Follow(xcb_window_t w) {
        const xcb_damage_damage_t d = xcb_generate_id(conn_);
        xcb_damage_create(conn_, d, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        return d;
    }

    bool IsDamage(const xcb_generic_event_t* e) const { return (e->response_type & 0x7F) == damageEvent_; }

    xcb_keycode_t Keycode(const std::string& name) {
        if (name.size() < 2 || name[0] != 'F') Fail("keys are named F1 to F12");
        const int n = std::atoi(name.c_str() + 1);
        if (n < 1 || n > 12) Fail("keys are named F1 to F12");
        auto codes = Own(xcb_key_symbols_get_keycode(syms_, 0xFFBE + n - 1));
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL) Fail("no keycode for " + name);
        return codes.get()[0];
    }

    void Key(xcb_keycode_t code, bool press) {
        xcb_test_fake_input(conn_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        xcb_flush(conn_);
    }

    // The next event, or nullptr once `untilMs` has passed.
    Reply<xcb_generic_event_t> Next(double untilMs) {
        for (;;) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) return Own(e);
            if (xcb_connection_has_error(conn_)) Fail("the X connection broke");
            const double left = untilMs - NowMs();
            if (left <= 0) return Own<xcb_generic_event_t>(nullptr);
            pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
            ::poll(&pfd, 1, static_cast<int>(std::ceil(left)));
        }
    }

    void Drain() {
        xcb_flush(conn_);
        Sync();
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) std::free(e);
    }

private:
    xcb_window_t FindBelow(xcb_window_t w, const std::string& title) {
        auto tree = Own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr));
        if (!tree) return XCB_NONE;
        xcb_window_t* kids = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (Titled(kids[i], title)) return kids[i];
            if (xcb_window_t found = FindBelow(kids[i], title)) return found;
        }
        return XCB_NONE;
    }

    xcb_connection_t* conn_;
    xcb_window_t root_;
    uint8_t damageEvent_;
    xcb_key_symbols_t* syms_;
};

uint64_t CpuNs(int pid);

int Launch(const std::string& title, double timeoutMs, const char* log, char** cmd) {
    Display x;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.Conn(), x.Root(), XCB_CW_EVENT_MASK, &mask);
    x.Sync();

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        // Not our output: whoever reads it must not wait for the program to end.
        const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execvp(cmd[0], cmd);
        _exit(127);
    }
    std::set<xcb_window_t> checked;
    const double deadline = start + timeoutMs;
    while (auto e = x.Next(deadline)) {
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e.get());
            if (c->parent == x.Root()) x.Follow(c->window);
            xcb_flush(x.Conn());
        } else if (x.IsDamage(e.get())) {
            const double at = NowMs();
            auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e.get());
            if (!checked.insert(d->drawable).second) continue;
            if (x.Titled(d->drawable, title)) {
                std::printf("pid %d\nfirst_paint_ms %.3f\ncpu_ms %.3f\nlaunched_at_ms %.3f\n", int(pid),
                            at - start, double(CpuNs(pid)) / 1e6, start);
                return 0;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) Fail("the program ended before it painted");
    }
    kill(pid, SIGTERM);
    Fail("no paint of \"" + title + "\" in time");
}

int Press(const std::string& title, const std::string& key, int count, double spacingMs, double timeoutMs) {
    Display x;
    const xcb_window_t w = x.Find(title);
    if (!w) Fail("no window \"" + title + "\"");
    const xcb_damage_damage_t damage = x.Follow(w);
    const xcb_keycode_t code = x.Keycode(key);
    for (int i = 0; i < count; ++i) {
        x.Drain();
        const double pressed = NowMs();
        x.Key(code, true);
        std::optional<double> latency;
        while (auto e = x.Next(pressed + timeoutMs))
            if (x.IsDamage(e.get()) && reinterpret_cast<xcb_damage_notify_event_t*>(e.get())->damage == damage) {
                latency = NowMs() - pressed;
                break;
            }
        x.Key(code, false);
        if (latency)
            std::printf("%.3f\n", *latency);
        else
            std::printf("timeout\n");
        std::fflush(stdout);
        const double wait = pressed + spacingMs - NowMs();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wait * 1000)));
    }
    return 0;
}

int Marks(const std::string& title, const std::string& key, double durationMs) {
    Display x;
    const xcb_window_t w = x.Find(title);
    if (!w) Fail("no window \"" + title + "\"");
    const xcb_damage_damage_t damage = x.Follow(w);
    const xcb_keycode_t code = x.Keycode(key);
    x.Drain();
    const double pressed = NowMs();
    x.Key(code, true);
    x.Key(code, false);
    double last = -1e9;
    while (auto e = x.Next(pressed + durationMs)) {
        if (!x.IsDamage(e.get()) || reinterpret_cast<xcb_damage_notify_event_t*>(e.get())->damage != damage)
            continue;
        const double at = NowMs() - pressed;
        if (at - last >= 3.0) std::printf("%.3f\n", at);
        last = at;
    }
    return 0;
}

struct ThreadCount {
    std::string name;
    uint64_t cpuNs = 0, voluntary = 0, involuntary = 0;
};

// Every thread's counters, by thread id. The CPU time is schedstat's, in nanoseconds.
std::map<int, ThreadCount> ReadThreads(int pid) {
    std::map<int, ThreadCount> threads;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
        ThreadCount t;
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, t.name);
        std::ifstream schedstat(entry.path() / "schedstat");
        schedstat >> t.cpuNs;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) t.voluntary = std::stoull(line.substr(24));
            if (line.starts_with("nonvoluntary_ctxt_switches:")) t.involuntary = std::stoull(line.substr(27));
        }
        threads[std::stoi(entry.path().filename())] = t;
    }
    if (threads.empty()) Fail("no process " + std::to_string(pid));
    return threads;
}

uint64_t CpuNs(int pid) {
    uint64_t sum = 0;
    for (const auto& [tid, t] : ReadThreads(pid)) sum += t.cpuNs;
    return sum;
}

// utime + stime of the whole process, in clock ticks.
uint64_t ReadTicks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return utime + stime;
}

int Idle(int pid, double seconds) {
    const auto before = ReadThreads(pid);
    const uint64_t ticksBefore = ReadTicks(pid);
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
    const auto after = ReadThreads(pid);
    const uint64_t ticksAfter = ReadTicks(pid);
    uint64_t cpu = 0, voluntary = 0, involuntary = 0;
    for (const auto& [tid, t] : after) {
        // A thread that began within the window counts from zero.
        ThreadCount b;
        if (auto it = before.find(tid); it != before.end()) b = it->second;
        const uint64_t dc = t.cpuNs - b.cpuNs, dv = t.voluntary - b.voluntary,
                       di = t.involuntary - b.involuntary;
        cpu += dc;
        voluntary += dv;
        involuntary += di;
        std::printf("thread %d cpu_ns %llu voluntary %llu involuntary %llu %s\n", tid, (unsigned long long)dc,
                    (unsigned long long)dv, (unsigned long long)di, t.name.c_str());
    }
    for (const auto& [tid, t] : before)
        if (!after.contains(tid)) std::printf("thread %d %s ended\n", tid, t.name.c_str());
    std::printf("cpu_ns %llu\nticks %llu\nvoluntary %llu\ninvoluntary %llu\nwakeups %llu\n",
                (unsigned long long)cpu, (unsigned long long)(ticksAfter - ticksBefore),
                (unsigned long long)voluntary, (unsigned long long)involuntary,
                (unsigned long long)(voluntary + involuntary));
    return 0;
}

int Hwm(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) {
            std::printf("%llu\n", std::stoull(line.substr(6)));
            return 0;
        }
    Fail("no VmHWM for " + std::to_string(pid));
}

// Linear interpolation between the closest ranks.
double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return NAN;
    const double at = q * double(sorted.size() - 1);
    const size_t lo = size_t(std::floor(at)), hi = size_t(std::ceil(at));
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - double(lo));
}

int Stats(int argc, char** argv) {
    std::vector<double> v;
    for (std::string word; std::cin >> word;) {
        char* end = nullptr;
        const double d = std::strtod(word.c_str(), &end);
        if (end && *end == '\0') v.push_back(d);
    }
    std::sort(v.begin(), v.end());
    std::printf("n %zu\nmedian %.6g\nmin %.6g\nmax %.6g\nq1 %.6g\nq3 %.6g\n", v.size(), Quantile(v, 0.5),
                v.empty() ? NAN : v.front(), v.empty() ? NAN : v.back(), Quantile(v, 0.25), Quantile(v, 0.75));
    for (int i = 0; i < argc; ++i) std::printf("p%s %.6g\n", argv[i], Quantile(v, std::atof(argv[i]) / 100));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "launch" && argc > 5) return Launch(argv[2], std::atof(argv[3]), argv[4], argv + 5);
    if (command == "press" && argc == 7)
        return Press(argv[2], argv[3], std::atoi(argv[4]), std::atof(argv[5]), std::atof(argv[6]));
    if (command == "marks" && argc == 5) return Marks(argv[2], argv[3], std::atof(argv[4]));
    if (command == "idle" && argc == 4) return Idle(std::atoi(argv[2]), std::atof(argv[3]));
    if (command == "hwm" && argc == 3) return Hwm(std::atoi(argv[2]));
    if (command == "stats") return Stats(argc - 2, argv + 2);
    std::fprintf(stderr,
                 "usage: probe launch TITLE TIMEOUT_MS LOG CMD [ARGS...]\n"
                 "       probe press TITLE KEY COUNT SPACING_MS TIMEOUT_MS\n"
                 "       probe marks TITLE KEY DURATION_MS\n"
                 "       probe idle PID SECONDS\n"
                 "       probe hwm PID\n"
                 "       probe stats [PERCENTILE...]\n");
    return 2;
}
