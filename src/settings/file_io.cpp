// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/file_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "settings/file_io_os.h"

namespace mivo::file_io {

namespace {

// "." + name + "." + pid + "." + number + ".tmp", as CreateTemporary makes them: the writer's
// process id, or 0 when `entry` is no such name.
long TemporaryWriter(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix) || !entry.ends_with(".tmp")) return 0;
    // In ".set.ini.tmp" prefix and suffix share a dot, so the length wraps to npos and "tmp" is
    // left, which the missing dot below turns away.
    entry = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
    const std::size_t dot = entry.find('.');
    // At most nine digits of process id are accepted, so the value fits a 32-bit long and stol
    // cannot throw. Empty parts are refused here because digits() holds for an empty text.
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == entry.size() || dot > 9) return 0;
    auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    if (!digits(entry.substr(0, dot)) || !digits(entry.substr(dot + 1))) return 0;
    return std::stol(std::string(entry.substr(0, dot)));
}

// Just a tally that orders no other memory, so relaxed access is enough.
std::atomic<uint64_t> readCount{0};

}  // namespace

// The name stays in the target's folder, where RemoveStrayTemporaries looks for it. The counter
// keeps two names made within one clock tick apart.
fs::path TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path name = target;
    name.replace_filename(PathFromUtf8("." + PathToUtf8(target.filename()) + "." + std::to_string(ProcessId()) +
                                       "." + std::to_string(stamp % 1000000007 + counter++) + ".tmp"));
    return name;
}

// Another name is tried only when the last one was taken; any other failure ends the attempts at
// once. On false, tempPath still holds the last name tried.
bool CreateTemporary(const fs::path& target, fs::path& tempPath, File& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = TemporaryName(target);
        bool taken = false;
        if (CreateNew(tempPath, file, taken)) return true;
        if (!taken) return false;
    }
    return false;
}

void RemoveStrayTemporaries(const fs::path& target) {
    const std::string prefix = "." + PathToUtf8(target.filename()) + ".";
    const auto now = std::chrono::system_clock::now();
    std::error_code ec;
    // The error_code forms keep a folder that cannot be listed from throwing: the loop just ends,
    // and what was not reached stays.
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& entry = it->path();
        const long pid = TemporaryWriter(PathToUtf8(entry.filename()), prefix);
        if (pid <= 0) continue;
        std::chrono::system_clock::time_point modified;
        if (!RegularFileModified(entry, modified)) continue;
        // A file of this very process never counts as abandoned by its writer; only its age can
        // remove it.
        const bool writerGone = static_cast<uint32_t>(pid) != ProcessId() && ProcessGone(static_cast<uint32_t>(pid));
        // The hour covers leftovers whose process id now belongs to another running process, which
        // would otherwise stay for as long as that one runs.
        if (writerGone || now - modified > std::chrono::hours(1)) RemoveFile(entry);
    }
}

// When the absolute path cannot be found, the path is given back as it came instead of throwing.
std::string FullPath(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return PathToUtf8(ec ? path : full);
}

// When the file equals `known`, `same` is set and `bytes` stays empty, so the caller must go on
// with its own copy.
Snapshot ReadFile(const fs::path& path, std::string_view known) {
    Snapshot snap;
    File file;
    if (const Opened opened = OpenForReading(path, file); opened != Opened::Ok) {
        snap.status = opened == Opened::Missing ? Snapshot::Status::Missing : Snapshot::Status::Unreadable;
        return snap;
    }
    if (!StampOfOpen(file, snap.stamp)) {
        snap.stamp = {};
        snap.status = Snapshot::Status::Unreadable;
        return snap;
    }
    const auto fileSize = static_cast<std::size_t>(snap.stamp.size);
    // Counted once the file is open and stamped, so reads that fail later or find nothing changed
    // are included.
    readCount.fetch_add(1, std::memory_order_relaxed);
    // While the file matches `known`, chunks are compared and dropped.
    std::size_t matched = 0;
    // A different size already proves a change, so comparing is skipped. An empty file with an
    // empty `known` does enter the loop and comes out as the same.
    bool comparing = fileSize == known.size();
    char chunk[65536];
    while (comparing) {
        const int64_t n = ReadSome(file, chunk, sizeof chunk);
        if (n < 0) {
            snap.status = Snapshot::Status::Unreadable;
            return snap;
        }
        const auto got = static_cast<std::size_t>(n);
        // Matching so far is not enough: the file must also end exactly where `known` does.
        if (got == 0 && matched == known.size()) {
            snap.status = Snapshot::Status::Read;
            snap.same = true;
            return snap;
        }
        // Three ways to differ: the file ended early, grew past `known`, or holds other bytes.
        // `matched` never exceeds known.size(), so the subtraction cannot wrap.
        if (got == 0 || got > known.size() - matched ||
            std::string_view(chunk, got) != known.substr(matched, got)) {
            snap.bytes.reserve(std::max<std::size_t>(known.size(), matched + got));
            // The matching chunks were dropped, but `known` has the same bytes, so the start is
            // rebuilt from it and the file need not be read again. If the second full chunk
            // differs, 65536 bytes come from `known` and 65536 from `chunk`.
            snap.bytes.append(known.substr(0, matched));
            snap.bytes.append(chunk, got);
            comparing = false;
            if (got == 0) {
                snap.status = Snapshot::Status::Read;
                return snap;
            }
            break;
        }
        matched += got;
    }
    // Read straight into the result, sized by the file: a large file costs one copy.
    std::size_t used = snap.bytes.size();
    // The spare byte lets the end be seen without growing: a 100-byte file gets 101, and the read
    // into the last one returns 0. It also keeps the size above zero, so the doubling below works.
    snap.bytes.resize(std::max(used, fileSize) + 1);
    for (;;) {
        if (used == snap.bytes.size()) snap.bytes.resize(snap.bytes.size() * 2);  // it grew
        const int64_t n = ReadSome(file, snap.bytes.data() + used, snap.bytes.size() - used);
        if (n == 0) break;
        if (n < 0) {
            snap.status = Snapshot::Status::Unreadable;
            // A half-read file must not pass for its content.
            snap.bytes.clear();
            return snap;
        }
        used += static_cast<std::size_t>(n);
    }
    // Cuts off the spare room that was never filled.
    snap.bytes.resize(used);
    snap.status = Snapshot::Status::Read;
    return snap;
}

uint64_t ReadCount() { return readCount.load(std::memory_order_relaxed); }

}  // namespace mivo::file_io
