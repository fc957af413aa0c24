// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/record_csv.h"

#include "settings/book_store.h"
#include "settings/encoding.h"

namespace mivo {

namespace {

std::string Cell(std::string_view text) {
    std::string cell;
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                          text.front() == '@' || text.front() == '\t' || text.front() == '\r'))
        cell += '\'';
    cell += text;
    const bool quote = cell.find_first_of(",\"\r\n") != std::string::npos ||
                       (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quote) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::string RecordCsv(const std::vector<RecordEntry>& record, CsvEncoding encoding) {
    std::string text = "时间,姓名\r\n";
    for (const RecordEntry& entry : record) {
        text += Cell(StampText(entry.when));
        text += ',';
        text += Cell(entry.name);
        text += "\r\n";
    }
    if (encoding == CsvEncoding::Utf8Bom) return "\xEF\xBB\xBF" + text;
    return encoding::Utf8ToGb18030(text);
}

std::size_t OutsideCodePage936(std::string_view utf8) {
    // GB18030 writes what code page 936 has in one or two bytes, everything else in four
    // (a second byte from "0" to "9"); U+FFFD, what the converter writes for what it cannot
    // map, is one of those.
    const std::string bytes = encoding::Utf8ToGb18030(utf8);
    std::size_t outside = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
        } else if (i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9') {
            ++outside;
            i += 4;
        } else {
            i += 2;
        }
    }
    return outside;
}

}  // namespace mivo
