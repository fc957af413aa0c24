// SPDX-License-Identifier: GPL-3.0-or-later
// Names that try to be something else: markup, control characters, right-to-left text,
// emoji sequences, stacked combining marks, a name of ten thousand characters. The real
// main window must show and speak each as the characters it has, keep its place and size,
// rebuild its see-through shape, and the name-list editor must store it as it was.
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostile_names.h"
#include "support/main_window_fixture.h"
#include "support/x11_frame.h"

namespace mivo {
namespace {

using test::Hostile;
using test::TenThousandCharacters;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The memo's characters as they are, lines joined by LF (toPlainText would change some).
QString MemoText(QDialog* d) {
    return d->findChild<QPlainTextEdit*>("Memo1")->document()->toRawText().replace(
        QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// The hostile name first, a plain one behind it (so no blanks at its end are the value's).
std::string ClassList(const std::string& name) { return "|" + name + "|尾"; }

std::string Ini(const std::string& name) {
    return "[set]\n"
           "formleft=200\nformtop=150\nformwidth=500\nformheight=180\n"
           "shunxu=1\ncantts=1\nttsname=Chinese (Mandarin)\n"
           "datanamegs=1\ndatanameone=0\n"
           "[dataname]\n0=" + name + "\n"  // the class is named so too
           "[data]\n0=" + ClassList(name) + "\n";
}

class HostileName : public test::MainWindowFixture, public ::testing::WithParamInterface<Hostile> {
protected:
    QString Shown() const { return window->Label_tm->text(); }
    void ExpectInPlace(const QRect& frame, const char* when) {
        EXPECT_EQ(test::X11FrameRect(window.get()), QRect(200, 150, 500, 180)) << when;
        EXPECT_EQ(window->frameGeometry(), frame) << when;
    }
};

// One start per name: shown, spoken, the window in place in both looks, then through the
// editor and back, then the shutdown.
TEST_P(HostileName, IsShownSpokenAndStoredAsItIs) {
    const Hostile& h = GetParam();
    const std::string& name = h.name;
    WriteIni(Ini(name));
    StartShown();
    ASSERT_EQ(window->State().NameList, (std::vector<std::string>{name, "尾"}));
    ASSERT_TRUE(window->State().SpeechReady);
    const QRect frame = window->frameGeometry();
    ExpectInPlace(frame, "at start");

    window->N11Click();
    Settle(100);
    EXPECT_EQ(window->Label_tm->textFormat(), Qt::PlainText);
    EXPECT_EQ(Shown(), Q(name));
    ASSERT_EQ(speech->spoken.size(), 1u);
    EXPECT_EQ(speech->spoken[0].second, name);
    ExpectInPlace(frame, "with the name shown");

    // See-through: the shape follows the text, the same text gives the same shape.
    window->N7->trigger();
    auto shape = [&] { return test::X11BoundingShape(window.get()).value_or(QRegion()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shape().isEmpty(); }, 3000)) << "the window is not shaped";
    const QRegion first = shape();
    EXPECT_TRUE(window->rect().contains(first.boundingRect()));
    ExpectInPlace(frame, "see-through");
    window->N11Click();
    Settle(50);
    EXPECT_EQ(Shown(), "尾");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shape().isEmpty() && shape() != first; }, 3000));
    window->N11Click();  // a new pass in stored order
    Settle(50);
    EXPECT_EQ(Shown(), Q(name));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shape() == first; }, 3000));
    ASSERT_EQ(speech->spoken.size(), 3u);
    EXPECT_EQ(speech->spoken[2].second, name);
    ExpectInPlace(frame, "see-through, after two more calls");

    // The editor shows the name (and the class named so) as it is and saves it unchanged,
    // but for its documented replacements.
    std::vector<std::string> saved = h.afterSave.empty() ? std::vector<std::string>{name} : h.afterSave;
    saved.push_back("尾");
    QString loaded, className;
    test::WhenDialogOpens([&](QDialog* d) {
        loaded = MemoText(d);
        className = d->findChild<QComboBox*>("ComboBox1")->itemText(0);
        d->findChild<QPushButton*>("Button1")->click();
    });
    window->N3->trigger();
    EXPECT_EQ(loaded, Q(name) + "\n尾");
    EXPECT_EQ(className, Q(name));
    EXPECT_EQ(window->State().NameList, saved);
    std::string stored;
    QString savedMemo;
    for (const std::string& s : saved) {
        stored += "|" + s;
        savedMemo += (savedMemo.isEmpty() ? "" : "\n") + Q(s);
    }
    EXPECT_NE(ReadIni().find("\n0=" + stored + "\n"), std::string::npos);
    EXPECT_NE(ReadIni().find("[dataname]\n0=" + name + "\n"), std::string::npos);

    // A second opening shows what was saved, and saving again changes nothing.
    const std::string before = ReadIni();
    QString reloaded;
    test::WhenDialogOpens([&reloaded](QDialog* d) {
        reloaded = MemoText(d);
        d->findChild<QPushButton*>("Button1")->click();
    });
    window->N3->trigger();
    EXPECT_EQ(reloaded, savedMemo);
    EXPECT_EQ(ReadIni(), before);
    EXPECT_EQ(window->State().NameList, saved);
    window->N11Click();
    EXPECT_EQ(Shown(), Q(saved[0]));
    ExpectInPlace(frame, "after the editor");

    // The shutdown keeps the class as saved.
    window->close();
    EXPECT_NE(ReadIni().find("\n0=" + stored + "\n"), std::string::npos);
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName, ::testing::ValuesIn(test::kHostile),
                         [](const auto& info) { return std::string(info.param.label); });

class LongName : public test::MainWindowFixture {};

// Measured once for the record; the assertions are only that it was drawn.
TEST_F(LongName, TenThousandCharactersAreDrawn) {
    const std::string name = TenThousandCharacters();
    WriteIni(Ini(name));
    StartShown();
    window->N11Click();
    QElapsedTimer t;
    t.start();
    window->Label_tm->repaint();
    const qint64 paintMs = t.elapsed();
    window->N7->trigger();
    t.restart();
    Settle(0);  // the shape is rebuilt from a grab of the window
    const qint64 shapeMs = t.elapsed();
    std::printf("10000-character name: paint %lld ms, see-through shape %lld ms\n",
                static_cast<long long>(paintMs), static_cast<long long>(shapeMs));
    RecordProperty("paint_ms", static_cast<int>(paintMs));
    RecordProperty("shape_ms", static_cast<int>(shapeMs));
    // The text covers the label's middle row, in the font colour.
    const QImage image = window->Label_tm->grab().toImage();
    int lit = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, image.height() / 2) == QColor(0, 255, 0)) ++lit;
    EXPECT_GT(lit, image.width() / 20);
    EXPECT_TRUE(test::X11BoundingShape(window.get()).has_value());
}

}  // namespace
}  // namespace mivo
