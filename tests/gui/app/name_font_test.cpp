// SPDX-License-Identifier: GPL-3.0-or-later
// The big label's font size on a real X server: sizes of 0 or less from set.ini or the font
// dialog, and the countdown's size that follows from them.
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QRawFont>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/ini_fixture.h"
#include "app/name_label.h"
#include "support/main_window_fixture.h"

namespace mivo {
namespace {


// Qt's warnings while a test runs ("Point size <= 0" among them).
class WarningLog {
public:
    WarningLog() {
        Log().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) Log().push_back(text);
        });
    }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static std::vector<QString>& Log() {
        static std::vector<QString> log;
        return log;
    }

private:
    QtMessageHandler previous_;
};

bool Contains(const std::string& ini, const std::string& line) {
    return ini.find("\n" + line + "\n") != std::string::npos;
}

struct StoredSizeCase {
    const char* name;
    int stored;
    int shown;      // points; 0: the desktop's default size
    int countdown;  // points; 0: the desktop's default size
};

void PrintTo(const StoredSizeCase& c, std::ostream* os) { *os << c.name; }

class StoredFontSize : public test::MainWindowFixture,
                       public testing::WithParamInterface<StoredSizeCase> {};

int DesktopPoints() { return QApplication::font().pointSize(); }

TEST_P(StoredFontSize, IsShownKeptAndGivesTheCountdownItsSize) {
    const StoredSizeCase& c = GetParam();
    WarningLog warnings;
    WriteIni("[set]\nlabelfontsize=" + std::to_string(c.stored) + "\n");
    StartShown();
    EXPECT_EQ(window->Label_tm->font().pointSize(), c.shown ? c.shown : DesktopPoints());
    EXPECT_TRUE(window->Label_tm->font().bold());
    window->N9Click();
    EXPECT_EQ(window->Label_sdtime->font().pointSize(), c.countdown ? c.countdown : DesktopPoints());
    window->close();
    EXPECT_TRUE(Contains(ReadIni(), "labelfontsize=" + std::to_string(c.stored))) << ReadIni();
    for (const QString& w : WarningLog::Log()) EXPECT_FALSE(w.contains("Point size")) << w.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StoredFontSize,
    testing::Values(StoredSizeCase{"Zero", 0, 0, 10},          // 0 - 20 is below 0: 10
                    StoredSizeCase{"Negative", -7, 0, 10},
                    StoredSizeCase{"Twenty", 20, 20, 0},       // 20 - 20 is exactly 0
                    StoredSizeCase{"Default", 60, 60, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredFontSize, SizeZeroFromTheFontDialogShowsTheDesktopSizeAndIsStored) {
    WarningLog warnings;
    WriteIni("[set]\nlabelfontsize=36\n");
    StartShown();
    window->SetNameFontSize(0);
    EXPECT_EQ(window->NameFontSize(), 0);
    EXPECT_EQ(window->Label_tm->font().pointSize(), DesktopPoints());
    // A face chosen afterwards keeps the chosen size.
    QFont face = window->NameFont();
    face.setFamily(QStringLiteral("DejaVu Sans"));
    window->SetNameFont(face);
    EXPECT_EQ(window->Label_tm->font().family(), "DejaVu Sans");
    EXPECT_EQ(window->Label_tm->font().pointSize(), DesktopPoints());
    window->close();
    EXPECT_TRUE(Contains(ReadIni(), "labelfontsize=0")) << ReadIni();
    for (const QString& w : WarningLog::Log()) EXPECT_FALSE(w.contains("Point size")) << w.toStdString();
}

}  // namespace
}  // namespace mivo

namespace mivo {
namespace {

// Pixels of the label drawn in its text colour.
int InkOf(QLabel* label) {
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb ink = label->palette().color(QPalette::WindowText).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == ink;
    return count;
}

struct BoldCase {
    const char* name;
    const char* face;
    int points;
    const char* text;
};

void PrintTo(const BoldCase& c, std::ostream* os) { *os << c.name; }

class BoldAtEverySize : public test::MainWindowFixture,
                        public testing::WithParamInterface<BoldCase> {};

// Bold is seen as more ink than the regular style of the same face and size gives.
TEST_P(BoldAtEverySize, BoldHasClearlyMoreInk) {
    const BoldCase& c = GetParam();
    WriteIni(std::string("[set]\nformwidth=1200\nformheight=420\nlabelfontname=") + c.face +
             "\nlabelfontsize=" + std::to_string(c.points) + "\n");
    StartShown();
    window->SetNameText(c.text);
    QFont font = window->NameFont();
    ASSERT_TRUE(font.bold());
    const int bold = InkOf(window->Label_tm);
    font.setBold(false);
    window->SetNameFont(font);
    const int regular = InkOf(window->Label_tm);
    ASSERT_GT(regular, 0);
    EXPECT_GT(bold, regular * 1.15) << "bold " << bold << ", regular " << regular;
}

TEST_F(StoredFontSize, LongBoldNameIsDrawnWholeFromItsOwnOutlines) {
    // Six characters of 200 pixels in 600: drawn smaller to fit, still past the glyph cache, so
    // from the label's own thickened outlines, and all of the text, inside the label.
    WriteIni("[set]\nformwidth=600\nformheight=200\nlabelfontname=WenQuanYi Micro Hei\nlabelfontsize=150\n");
    StartShown();
    const std::string name = "张张张张张张";
    window->SetNameText(name);
    auto* label = static_cast<NameLabel*>(window->Label_tm);
    ASSERT_GE(QFontInfo(label->DrawnFont(label->text())).pixelSize(), 64);
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb ink = label->palette().color(QPalette::WindowText).rgb();
    auto inkInColumns = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) == ink;
        return n;
    };
    const int w = image.width();
    EXPECT_GT(inkInColumns(0, w / 6), 200);
    EXPECT_GT(inkInColumns(w / 2 - 20, w / 2 + 20), 200);
    EXPECT_GT(inkInColumns(w - w / 6, w), 200);
    EXPECT_EQ(inkInColumns(0, 1) + inkInColumns(w - 1, w), 0) << "cut at an edge";
}

TEST_F(StoredFontSize, CountdownIsBoldAtItsTopAtEverySize) {
    // 100 points give a countdown of 80, far past the glyph cache.
    WriteIni("[set]\nformwidth=1000\nformheight=400\nlabelfontname=WenQuanYi Micro Hei\nlabelfontsize=100\n");
    StartShown();
    window->N9Click();
    QLabel* label = window->Label_sdtime;
    ASSERT_TRUE(label->font().bold());
    const int bold = InkOf(label);
    // Its text stays at the top.
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb ink = label->palette().color(QPalette::WindowText).rgb();
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == ink) lowest = y;
    EXPECT_GT(lowest, 0);
    EXPECT_LT(lowest, image.height() / 2);
    QFont regular = label->font();
    regular.setBold(false);
    label->setFont(regular);
    EXPECT_GT(bold, InkOf(label) * 1.15);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, BoldAtEverySize,
    // WenQuanYi Micro Hei has no bold weight; it also draws the Chinese names of a face
    // that is not installed (宋体). 48 points are 64 pixels here, the first size drawn as
    // outlines.
    testing::Values(BoldCase{"NoBoldFaceSmall", "WenQuanYi Micro Hei", 20, "ready"},
                    BoldCase{"NoBoldFaceAtTheLimit", "WenQuanYi Micro Hei", 48, "ready"},
                    BoldCase{"NoBoldFaceDefaultSize", "WenQuanYi Micro Hei", 60, "张三丰"},
                    BoldCase{"NoBoldFaceHuge", "WenQuanYi Micro Hei", 150, "ready"},
                    BoldCase{"FallbackForChinese", "宋体", 60, "张三丰"},
                    BoldCase{"FaceWithBold", "DejaVu Sans", 72, "ready"}),
    [](const auto& info) { return std::string(info.param.name); });

// The thickened text is drawn once and painted from then on; whatever it was drawn from may
// change after that. Each case changes one thing in a label that has already been painted:
// it must then look exactly as a new label made that way looks, and not as it did before.
struct RedrawCase {
    const char* name;
    std::function<void(NameLabel&)> change;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class ThickenedLabel : public testing::TestWithParam<RedrawCase> {
protected:
    static void Start(NameLabel& label) {
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(96);  // past the glyph cache: thickened here
        font.setBold(true);
        label.setFont(font);
        label.setAlignment(Qt::AlignCenter);
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, QColor(0xff, 0xff, 0x00));
        palette.setColor(QPalette::Window, QColor(0x80, 0x00, 0x00));
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        label.setText(QString::fromUtf8("张三 Li"));  // the Latin letters come from the face itself
        label.resize(700, 240);
    }
    static QImage Image(NameLabel& label) { return label.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_P(ThickenedLabel, ChangeAfterPaintingShowsTheNewLook) {
    NameLabel painted;
    Start(painted);
    const QImage before = Image(painted);
    ASSERT_GT(InkOf(&painted), 1000);
    GetParam().change(painted);
    const QImage after = Image(painted);

    NameLabel fresh;
    Start(fresh);
    GetParam().change(fresh);
    const QImage expected = Image(fresh);
    EXPECT_NE(expected, before) << "the change is not seen at all";
    EXPECT_EQ(after, expected);
}

// The thickened glyphs are kept between labels and names: those of one size must not stand
// in for another's. A glyph is kept by where it falls within a pixel as well, so the sizes
// are many, for some of them to fall where the first one did.
TEST_F(ThickenedLabel, GlyphsOfOneSizeAreNotShownAtAnother) {
    NameLabel label;
    Start(label);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setText(QString::fromUtf8("张三"));
    label.resize(700, 320);
    auto inkHeight = [&] {
        const QImage image = Image(label);
        const QRgb ink = label.palette().color(QPalette::WindowText).rgb();
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == ink) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top;
    };
    const int first = inkHeight();  // at 96 pixels
    ASSERT_GT(first, 40);
    for (int pixels = 97; pixels <= 224; ++pixels) {
        QFont font = label.font();
        font.setPixelSize(pixels);
        label.setFont(font);
        const double expected = first * pixels / 96.0;
        const int height = inkHeight();
        EXPECT_GT(height, expected * 0.9) << pixels << " pixels";
        EXPECT_LT(height, expected * 1.1) << pixels << " pixels";
    }
}

// Runs the event loop until the label has thickened all it was given ahead.
void ThickenAheadDone(NameLabel& label) {
    for (int i = 0; i < 5000 && label.ThickeningAhead(); ++i) QTest::qWait(1);
    ASSERT_FALSE(label.ThickeningAhead());
}

// Texts thickened ahead are then painted from kept glyphs only, and look exactly as when
// their glyphs are thickened at the paint.
TEST_F(ThickenedLabel, TextsThickenedAheadPaintWithoutAnOutlineAndLookTheSame) {
    const QStringList texts = {QString::fromUtf8("李四 Wu"), QString::fromUtf8("王五"),
                               QString::fromUtf8("赵六丰")};
    std::vector<QImage> expected;
    for (const QString& text : texts) {
        NameLabel::DropKeptGlyphs();
        NameLabel fresh;
        Start(fresh);
        fresh.setText(text);
        expected.push_back(Image(fresh));
    }
    NameLabel::DropKeptGlyphs();
    NameLabel label;
    Start(label);
    const long before = NameLabel::ThickenedGlyphs();
    label.ThickenAhead(texts);
    EXPECT_EQ(NameLabel::ThickenedGlyphs(), before) << "thickened before the event loop ran";
    ThickenAheadDone(label);
    ASSERT_GT(NameLabel::ThickenedGlyphs(), before + 6);
    for (int i = 0; i < texts.size(); ++i) {
        const long ready = NameLabel::ThickenedGlyphs();
        label.setText(texts[i]);
        EXPECT_EQ(Image(label), expected[size_t(i)]) << texts[i].toStdString();
        EXPECT_EQ(NameLabel::ThickenedGlyphs(), ready) << texts[i].toStdString() << " fetched outlines";
    }
}

// At a size where a few glyphs fill the cache, thickening ahead stops before it pushes out
// what it made first: the first text is still ready, the last ones are left to their paint.
TEST_F(ThickenedLabel, ThickeningAheadStopsBeforeTheCacheIsFull) {
    NameLabel::DropKeptGlyphs();
    NameLabel label;
    Start(label);
    QFont font = label.font();
    font.setPixelSize(640);
    label.setFont(font);
    label.resize(900, 900);
    QStringList texts;
    for (const char* c : {"张", "三", "李", "四", "王", "五", "赵", "六", "钱", "孙"})
        texts.push_back(QString::fromUtf8(c));
    const long before = NameLabel::ThickenedGlyphs();
    label.ThickenAhead(texts);
    ThickenAheadDone(label);
    const long made = NameLabel::ThickenedGlyphs() - before;
    EXPECT_GE(made, 1);
    EXPECT_LT(made, texts.size());
    label.setText(texts.front());
    Image(label);
    EXPECT_EQ(NameLabel::ThickenedGlyphs() - before, made) << "the first text was pushed out";
    label.setText(texts.back());
    Image(label);
    EXPECT_EQ(NameLabel::ThickenedGlyphs() - before, made + 1) << "the last text was thickened ahead into a full cache";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ThickenedLabel,
    testing::Values(
        RedrawCase{"NewName", [](NameLabel& l) { l.setText(QString::fromUtf8("李四 Wu")); }},
        RedrawCase{"NewFace",
                   [](NameLabel& l) {
                       QFont font = l.font();
                       font.setFamily(QStringLiteral("DejaVu Sans"));
                       l.setFont(font);
                   }},
        RedrawCase{"NewSize",
                   [](NameLabel& l) {
                       QFont font = l.font();
                       font.setPixelSize(120);
                       l.setFont(font);
                   }},
        RedrawCase{"NotBold",
                   [](NameLabel& l) {
                       QFont font = l.font();
                       font.setBold(false);
                       l.setFont(font);
                   }},
        RedrawCase{"NewColour",
                   [](NameLabel& l) {
                       QPalette palette = l.palette();
                       palette.setColor(QPalette::WindowText, QColor(0x00, 0xff, 0x80));
                       l.setPalette(palette);
                   }},
        RedrawCase{"Resized", [](NameLabel& l) { l.resize(500, 300); }},
        RedrawCase{"Realigned", [](NameLabel& l) { l.setAlignment(Qt::AlignLeft | Qt::AlignTop); }},
        RedrawCase{"Emptied", [](NameLabel& l) { l.setText(QString()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// After each call the next names of the pass are thickened from the event loop: a call,
// however quick after the one before, paints its name from kept glyphs only. The first call
// thickens its own (the start does not lay out a name). Twelve names, twice round: past the
// names made ready by the first call, and on into the next pass.
TEST_F(StoredFontSize, EachCallFindsItsNameThickenedAhead) {
    const char* names[] = {"王子涵", "黄若曦", "高心悦", "宋晓彤", "董文博", "曾语晨",
                           "贾思彤", "杜雨萱", "姜忆南", "邹思远", "崔语彤", "顾铭泽"};
    std::string list = "|";
    for (const char* n : names) list += std::string(n) + "|";
    WriteIni("[set]\nshunxu=1\nformwidth=700\nformheight=200\nlabelfontname=WenQuanYi Micro Hei\n"
             "datanamegs=1\ndatanameone=0\n[dataname]\n0=一班\n[data]\n0=" + list + "\n");
    NameLabel::DropKeptGlyphs();
    StartShown();
    auto* label = static_cast<NameLabel*>(window->Label_tm);
    ASSERT_TRUE(NameLabel::NeedsOwnBold(QRawFont::fromFont(label->font())));
    window->N11Click();
    ASSERT_EQ(label->text().toStdString(), names[0]);
    label->grab();
    for (int round = 0; round < 2; ++round)
        for (const char* name : names) {
            if (round == 0 && name == names[0]) continue;
            QTest::qWait(1);  // the call before is done with the pass
            ThickenAheadDone(*label);
            const long ready = NameLabel::ThickenedGlyphs();
            window->N11Click();
            ASSERT_EQ(label->text().toStdString(), name);
            label->grab();
            EXPECT_EQ(NameLabel::ThickenedGlyphs(), ready) << name << " fetched outlines";
        }
}

}  // namespace
}  // namespace mivo
