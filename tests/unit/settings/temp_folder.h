// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scratch folder per test, and whole-file access that bypasses IniFile.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace mivo::testing {

class TempFolder {
public:
    TempFolder() {
#ifdef _WIN32
        // No mkdtemp: a new name until one is free.
        for (unsigned n = 0;; ++n) {
            const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
            path_ = std::filesystem::temp_directory_path() /
                    ("mivo-settings-" + std::to_string(t % 100000000) + "-" + std::to_string(n));
            if (std::filesystem::create_directory(path_)) break;
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "mivo-settings-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
#endif
    }
    ~TempFolder() {
        // A test may have left the folder read-only.
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Read-only by the mode bits, or on Windows by the read-only attribute.
inline void MakeReadOnly(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mivo::testing
