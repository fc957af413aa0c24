// The big label's font size on a real X server: sizes of 0 or less from set.ini or the font
// dialog, and the countdown's size that follows from them.
#include <QApplication>
#include <QFont>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ini_fixture.h"
#include "support/main_window_fixture.h"

namespace mivo {
namespace {

using test::ReadIni;
using test::WriteIni;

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
