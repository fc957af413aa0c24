#include "settings/encoding.h"

#include <cerrno>
#include <iconv.h>

namespace mivo::encoding {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementGb18030 = "\x84\x31\xA4\x37";

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// One iconv handle per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; at a byte run the converter refuses, appends `replacement` and goes on
    // after `skip(in, pos)` bytes. Converts straight into the result: every call of the
    // converter costs, so it gets all the input and room at once.
    template <class Skip>
    std::string Convert(std::string_view in, std::string_view replacement, Skip skip) {
        std::string out(in.size() + in.size() / 2 + 16, '\0');
        std::size_t used = 0, pos = 0;
        auto call = [&](char** src, std::size_t* srcLeft) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            std::size_t rc = iconv(cd_, src, srcLeft, &dst, &dstLeft);
            used = static_cast<std::size_t>(dst - out.data());
            return rc;
        };
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (pos < in.size()) {
            char* src = const_cast<char*>(in.data() + pos);
            std::size_t srcLeft = in.size() - pos;
            std::size_t rc = call(&src, &srcLeft);
            int err = errno;
            pos = in.size() - srcLeft;
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (err == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
            pos += skip(in, pos);
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        if (out.size() - used < 16) out.resize(used + 16);
        call(nullptr, nullptr);
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) -> unsigned char { return i + k < s.size() ? s[i + k] : 0; };
    if (i >= s.size()) return 0;
    unsigned char c = at(0);
    if (c < 0x80) return 1;
    auto cont = [&](std::size_t k) { return InRange(at(k), 0x80, 0xBF); };
    if (InRange(c, 0xC2, 0xDF)) return cont(1) ? 2 : 0;
    if (InRange(c, 0xE0, 0xEF)) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return InRange(at(1), lo, hi) && cont(2) ? 3 : 0;
    }
    if (InRange(c, 0xF0, 0xF4)) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return InRange(at(1), lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = Utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool IsMostlyUtf8(std::string_view s) {
    std::size_t high = 0, stray = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            ++stray;
            n = 1;
        }
        high += n;
        i += n;
    }
    return stray * 20 <= high;
}

std::string SanitizeUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            out += kReplacementUtf8;
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

std::string Gb18030ToUtf8(std::string_view raw) {
    thread_local Converter converter("UTF-8", "GB18030");
    if (!converter.Ok()) {
        std::string out;
        for (char c : raw) {
            if (static_cast<unsigned char>(c) < 0x80) out += c;
            else out += kReplacementUtf8;
        }
        return out;
    }
    return converter.Convert(raw, kReplacementUtf8, [](std::string_view, std::size_t) { return 1; });
}

std::string Utf8ToGb18030(std::string_view text) {
    thread_local Converter converter("GB18030", "UTF-8");
    auto skipCharacter = [](std::string_view in, std::size_t pos) {
        std::size_t n = Utf8SequenceLength(in, pos);
        return n == 0 ? std::size_t{1} : n;
    };
    if (!converter.Ok()) {
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                out += text[i++];
            } else {
                out += kReplacementGb18030;
                i += skipCharacter(text, i);
            }
        }
        return out;
    }
    return converter.Convert(text, kReplacementGb18030, skipCharacter);
}

}  // namespace mivo::encoding
