// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/name_list.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace mivo {

namespace {

constexpr auto kBreak = [] {
    std::array<bool, 256> is{};
    is['|'] = is['\r'] = is['\n'] = true;
    return is;
}();
constexpr auto kStop = [] {  // a break or a quote
    std::array<bool, 256> is = kBreak;
    is['"'] = is['\''] = true;
    return is;
}();

constexpr uint64_t kOnes = 0x0101010101010101ull, kLows = 0x7F7F7F7F7F7F7F7Full;

// The high bit of each byte of `w` that is `c`, and of no other byte.
inline uint64_t Bytes(uint64_t w, unsigned char c) {
    const uint64_t x = w ^ (kOnes * c);
    return ~(((x & kLows) + kLows) | x | kLows);
}

// Index of the lowest flagged byte of a nonzero mask, in memory order (little-endian words).
inline std::size_t FirstFlagged(uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask)) / 8; }

inline uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Where the name that starts at `i` ends: at the next "|" or line break outside a quoted
// stretch, or at the end. "|", the quotes and the line breaks are ASCII, and no byte of a
// multibyte UTF-8 character is below 0x80, so a byte scan never splits a character.
std::size_t NameEnd(std::string_view value, std::size_t i) {
    const std::size_t n = value.size();
    for (;;) {
        // Eight bytes at a time up to the first break or quote.
        for (; i + 8 <= n; i += 8) {
            const uint64_t w = Word(value.data() + i);
            const uint64_t stop = Bytes(w, '|') | Bytes(w, '\r') | Bytes(w, '\n') | Bytes(w, '"') | Bytes(w, '\'');
            if (stop) {
                i += FirstFlagged(stop);
                break;
            }
        }
        while (i < n && !kStop[static_cast<unsigned char>(value[i])]) ++i;
        if (i == n || kBreak[static_cast<unsigned char>(value[i])]) return i;
        // A quote runs to the next of its kind, breaks and all.
        const std::size_t close = value.find(value[i], i + 1);
        i = close == std::string_view::npos ? n : close + 1;
    }
}

// How many bytes of `text` are "|", CR or LF.
std::size_t Breaks(std::string_view text) {
    std::size_t count = 0, i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const uint64_t w = Word(text.data() + i);
        // One high bit per flagged byte: their sum by a multiply (std::popcount is a library
        // call on machines the build does not assume to have the instruction).
        const uint64_t flags = (Bytes(w, '|') | Bytes(w, '\r') | Bytes(w, '\n')) >> 7;
        count += static_cast<std::size_t>((flags * kOnes) >> 56);
    }
    for (; i < text.size(); ++i) count += kBreak[static_cast<unsigned char>(text[i])];
    return count;
}

// Calls name(start, end) for each name of a class list, in order.
template <class Name>
void ForEachName(std::string_view value, Name name) {
    const std::size_t n = value.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && (value[i] == '\r' || value[i] == '\n')) ++i;
        const std::size_t start = i;
        i = NameEnd(value, i);
        if (i > start) name(start, i);
        if (i < n) ++i;  // the "|" or line break that ended the name
    }
}

}  // namespace

NameList::NameList(std::initializer_list<std::string_view> names) {
    std::string text;
    for (std::string_view name : names) text += name;
    owner_ = std::make_shared<const std::string>(std::move(text));
    text_ = *owner_;
    std::size_t at = 0;
    for (std::string_view name : names) {
        starts_.push_back(static_cast<uint32_t>(at));
        at += name.size();
        ends_.push_back(static_cast<uint32_t>(at));
    }
}

NameList::NameList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name;
    owner_ = std::make_shared<const std::string>(std::move(text));
    text_ = *owner_;
    std::size_t at = 0;
    for (const std::string& name : names) {
        starts_.push_back(static_cast<uint32_t>(at));
        at += name.size();
        ends_.push_back(static_cast<uint32_t>(at));
    }
}

NameList NameList::Split(SharedText classList) {
    NameList list;
    list.owner_ = classList.Owner();
    list.text_ = classList.View();
    // Offsets are 32 bits: a class list is never near 4 GB (set.ini is read whole).
    if (list.text_.size() > std::numeric_limits<uint32_t>::max())
        list.text_ = list.text_.substr(0, std::numeric_limits<uint32_t>::max());
    // Made in one piece: every name but the first ends at a "|" or a line break.
    list.starts_.reserve(Breaks(list.text_) + 1);
    ForEachName(list.text_, [&](std::size_t start, std::size_t) { list.starts_.push_back(static_cast<uint32_t>(start)); });
    if (list.starts_.empty()) return NameList();
    // A list of mostly empty names ("|||") was given far more room than it takes.
    if (list.starts_.capacity() > 2 * list.starts_.size() + 1024) list.starts_.shrink_to_fit();
    return list;
}

std::string_view NameList::operator[](std::size_t i) const {
    const std::size_t start = starts_[i];
    const std::size_t end = ends_.empty() ? NameEnd(text_, start) : ends_[i];
    return text_.substr(start, end - start);
}

bool NameList::operator==(const NameList& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] != other[i]) return false;
    return true;
}

bool NameList::operator==(const std::vector<std::string>& names) const {
    if (size() != names.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] != names[i]) return false;
    return true;
}

}  // namespace mivo
