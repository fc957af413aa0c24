// SPDX-License-Identifier: GPL-3.0-or-later
// Names wider than the window at the chosen size, in the main window on a real X server: drawn
// just small enough for the window's width, inside the label; a name that fits is drawn at the
// size chosen, and set.ini keeps that size either way.
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "app/name_label.h"
#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"

namespace mivo {
namespace {

struct LongNameCase {
    const char* name;
    const char* text;
    int points;
    bool shrinks;
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.name; }

// The box of the pixels in the text's colour.
QRect Ink(const QImage& image, QRgb colour) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) ink |= QRect(x, y, 1, 1);
    return ink;
}

class LongName : public test::MainWindowFixture, public testing::WithParamInterface<LongNameCase> {};

TEST_P(LongName, IsDrawnInsideTheLabelAndTheSizeIsKept) {
    const LongNameCase& c = GetParam();
    WriteIni("[set]\nlabelfontsize=" + std::to_string(c.points) + "\ndatanameone=0\n[data]\n0=|" + c.text + "\n");
    StartShown();
    window->N11Click();
    ASSERT_EQ(window->Label_tm->text().toStdString(), c.text);
    const QImage image = window->Label_tm->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect ink = Ink(image, qRgb(0, 255, 0));
    ASSERT_FALSE(ink.isEmpty()) << "no text drawn";
    // Inside, not cut at either edge.
    EXPECT_GT(ink.left(), 0) << "cut on the left";
    EXPECT_LT(ink.right(), image.width() - 1) << "cut on the right";
    auto* label = static_cast<NameLabel*>(window->Label_tm);
    const QFont drawn = label->DrawnFont(label->text());
    if (c.shrinks) {
        EXPECT_LT(QFontInfo(drawn).pixelSize(), QFontInfo(label->font()).pixelSize());
        // Just small enough: the text still spans most of the width.
        EXPECT_GE(ink.width(), image.width() * 8 / 10) << "smaller than it needs to be";
    } else {
        EXPECT_EQ(drawn, label->font());
    }
    if (std::string(c.name) == "UyghurAt60") {
        QDir().mkpath(MIVO_SHOTS_DIR);
        window->grab().save(MIVO_SHOTS_DIR "/long_name.png");
    }
    window->close();
    EXPECT_NE(ReadIni().find("\nlabelfontsize=" + std::to_string(c.points) + "\n"), std::string::npos) << ReadIni();
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongName,
    testing::Values(LongNameCase{"UyghurAt60", "买买提江·阿不都热合曼", 60, true},
                    LongNameCase{"UyghurShorterAt60", "阿依古丽·吐尔逊", 60, true},
                    LongNameCase{"UyghurAt200", "迪丽热巴·迪力木拉提", 200, true},
                    LongNameCase{"LatinAt60", "Alexander Hamilton", 60, true},
                    LongNameCase{"LatinLongAt60", "Maximilian Schwarzenegger-Oppenheimer", 60, true},
                    LongNameCase{"TwoCharactersAt200", "张三", 200, true},
                    // The clock is drawn on the same label.
                    LongNameCase{"ClockAt200", "08:15:42", 200, true},
                    LongNameCase{"FitsAt60", "张三", 60, false},
                    LongNameCase{"LatinFitsAt60", "Li Na", 60, false}),
    [](const testing::TestParamInfo<LongNameCase>& i) { return i.param.name; });

}  // namespace
}  // namespace mivo
