// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names that try to be something else, for the tests of this folder.
#include <QChar>
#include <QString>
#include <ostream>
#include <string>
#include <vector>

namespace mivo::test {

inline std::string Zalgo() {
    std::string s = "Z";
    for (char32_t mark = 0x300; mark < 0x300 + 40; ++mark) s += QString(QChar(mark)).toStdString();
    return s + "a";
}

inline std::string TenThousandCharacters() {
    const QString cycle = QStringLiteral("张李王赵abc");
    QString s;
    for (int i = 0; i < 10000; ++i) s += cycle[i % cycle.size()];
    return s.toStdString();
}

struct Hostile {
    const char* label;
    std::string name;
    // What the editor's save makes of it when that is one of its documented replacements;
    // empty: the name itself.
    std::vector<std::string> afterSave;
};
inline void PrintTo(const Hostile& h, std::ostream* os) { *os << h.label; }

inline const std::vector<Hostile> kHostile = {
    {"bold_markup", "<b>x</b>", {}},
    {"image_markup", "<img src=x>", {}},
    {"entities", "&amp; &lt;b&gt; &#x41;", {}},
    {"rich_text_table", "<table><tr><td>1</td></tr></table><br>", {}},
    {"tab", "张\t三", {"张 三"}},
    {"bell", "铃\a声", {}},
    {"escape_sequence", "\x1b[31m红\x1b[0m", {}},
    {"other_controls", "a\x01\x7f\v\f" "b", {}},
    {"next_line_c1", "上\u0085下", {}},
    {"arabic", "محمد عبد الله", {}},
    {"hebrew", "דוד כהן", {}},
    {"mixed_directions", "Ali علي 42 דוד", {}},
    {"direction_override", "\u202Eabc\u202C def", {}},
    {"emoji", "😀", {}},
    {"emoji_zwj_family", "👨‍👩‍👧‍👦", {}},
    {"emoji_flag_and_skin_tone", "🇨🇳👍🏽🧑🏿‍🚀", {}},
    {"combining_marks", "e\u0301\u0302\u0323", {}},
    {"forty_stacked_marks", Zalgo(), {}},
    {"zero_width_characters", "张\u200B三\u200D\uFEFF", {}},
    {"no_break_space", "张\u00A0三", {}},
    {"full_width_space", "张\u3000三", {"张  三"}},
    // The memo shows a line separator as a line break, and saves lines as it shows them.
    {"line_separator", "上\u2028下", {"上", "下"}},
    {"ten_thousand_characters", TenThousandCharacters(), {}},
};

}  // namespace mivo::test
