// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_host.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "settings/values.h"
#include "support/ini_fixture.h"

namespace mivo::test {
namespace {

// The running test's folder; DialogTest makes it in SetUp and removes it in TearDown.
std::unique_ptr<IniFolder>& TestFolder() {
    // Built on first call and empty until SetUp fills it; after TearDown it is empty again, which
    // SetIniPath checks for.
    static std::unique_ptr<IniFolder> folder;
    return folder;
}

// Holds a reference to its engine, so the engine must outlive it. The chosen voice belongs to the
// connection, while the spoken lines collect in the engine and stay readable after the connection
// is gone.
class FakeConnection : public SpeechConnection {
public:
    explicit FakeConnection(FakeSpeechEngine& engine) : engine_(engine) {}
    std::vector<VoiceToken> ListVoices() override { return engine_.voices; }
    void SetVoice(const VoiceToken& voice) override { voice_ = voice.description; }
    // Before any SetVoice, Speak("a") records "default: a"; after choosing a voice described as
    // "X" it records "X: a".
    void Speak(const std::string& utf8) override { engine_.spoken.push_back(voice_ + ": " + utf8); }

private:
    FakeSpeechEngine& engine_;
    std::string voice_ = "default";
};

}  // namespace

std::unique_ptr<SpeechConnection> FakeSpeechEngine::Connect() {
    // Read at each Connect, so a test can turn the service off or on between two connections.
    if (noService) throw SpeechError("no speech service");
    return std::make_unique<FakeConnection>(*this);
}

TestHost::TestHost() : roll(state, scheduler, view) {
    // The recorder captures this host, so the destructor has to take it out again.
    SetMessageRecorder([this](MessageKind kind, const QString& caption, const QString& text) {
        messages.push_back({kind, caption, text});
    });
    window.setGeometry(300, 300, 473, 149);
    nameFont = QFont(QStringLiteral("宋体"));
    nameFont.setPointSize(60);
    nameFont.setBold(true);
    state.LabelFontColor = "clLime";
    // The same id that FakeHotkeys::AcquireId hands out.
    state.CallHotKey.Id = state.ShowHideHotKey.Id = state.CountdownHotKey.Id = 7;
}

TestHost::~TestHost() { SetMessageRecorder({}); }

std::vector<QString> TestHost::Texts(MessageKind kind) const {
    std::vector<QString> out;
    for (const auto& m : messages)
        if (m.kind == kind) out.push_back(m.text);
    return out;
}

void TestHost::Hint(const std::string& text) { ShowHint(&window, QString::fromStdString(text)); }
void TestHost::PlainMessage(const std::string& text) {
    ShowPlainMessage(&window, QString::fromStdString(text));
}

std::filesystem::path SetIniPath() {
    if (!TestFolder()) throw std::logic_error("set.ini used outside a DialogTest");
    return TestFolder()->File();
}

std::filesystem::path TestHost::SettingsFile() { return SetIniPath(); }

void WriteSetIni(const std::string& text) {
    const auto path = SetIniPath();
    std::error_code ec;
    // A file left read-only could not be reopened for writing. With the error code, a file that
    // does not exist yet does not throw here.
    std::filesystem::permissions(path, std::filesystem::perms(0644), ec);
    // Binary mode keeps the line endings exactly as given, and the temporary stream closes at the
    // end of the statement, so the text is on disk on return.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadSetIni() {
    std::ifstream in(SetIniPath(), std::ios::binary);
    std::stringstream s;
    // A missing or empty file inserts nothing, so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

void RemoveSetIni() {
    std::error_code ec;
    std::filesystem::permissions(SetIniPath(), std::filesystem::perms(0644), ec);
    std::filesystem::remove(SetIniPath(), ec);
}

std::vector<std::string> SetIniLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadSetIni());
    for (std::string line; std::getline(in, line);) {
        // "a=1\r\n" comes back as "a=1"; a line break at the end of the file adds no extra empty
        // line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

QPointer<QTimer> WhenModal(const char* className, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // A copy, since the timer fires after this function has returned and the caller's pointer may
    // no longer be valid.
    const std::string wanted = className;
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(wanted.c_str()) && modal->isVisible()) {
            // Stopped before the action runs: the action may spin an event loop of its own, and a
            // further tick would then call it a second time.
            timer->stop();
            // Deferred because the timer is still emitting its signal; once it is deleted the
            // returned QPointer reads null.
            timer->deleteLater();
            action(modal);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << wanted << " came up";
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
    });
    // The ticks are delivered by the dialog's own event loop, so call WhenModal before the call
    // that opens the dialog and blocks.
    timer->start(5);
    return timer;
}

void DialogTest::SetUp() {
    TestFolder() = std::make_unique<IniFolder>();
    static QTemporaryDir config;  // one per process; each test clears what it made
    configHome = config.path().toStdString();
    std::error_code ec;
    std::filesystem::remove_all(configHome + "/autostart", ec);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome));
    host = std::make_unique<TestHost>();
}

void DialogTest::TearDown() {
    // The host goes before the folder, so SettingsFile has a folder to name for as long as the
    // host lives.
    host.reset();
    TestFolder().reset();
}

}  // namespace mivo::test
