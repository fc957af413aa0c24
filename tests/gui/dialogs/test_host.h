// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A DialogHost for the dialog tests: the real run state and roll call on virtual time,
// a recording view, hotkeys and speech that record what is asked of them, and every
// message box recorded instead of shown.
#include <gtest/gtest.h>

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_host.h"
#include "rollcall/scheduler.h"
#include "toolkit/messages.h"

namespace mivo::test {

class RecordingView : public RollCallView {
public:
    std::vector<std::string> shown;
    std::string text;
    void SetNameText(const std::string& t) override { text = t; shown.push_back(t); }
    std::string NameText() const override { return text; }
    int NameFontSize() const override { return 60; }
    void SetCountdownFont(int) override {}
    void SetCountdownText(const std::string&) override {}
    void SetCountdownVisible(bool) override {}
    void MinimizeApp() override {}
    void RestoreApp() override {}
    void Speak(const std::string& t) override { spoken.push_back(t); }
    void PlayEndSound() override {}
    LocalTime Now() const override { return now; }
    std::vector<std::string> spoken;
    LocalTime now{9, 0, 0, 2025, 9, 1};  // the day the class book's marks are for
};

class FakeHotkeys : public HotkeyService {
public:
    struct Call {
        bool registering;
        int32_t id;
        uint16_t key, modifiers;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::set<std::pair<uint16_t, uint16_t>> taken;  // combinations other programs hold

    int32_t AcquireId() override { return 7; }
    bool Register(int32_t id, uint16_t key, uint16_t modifiers) override {
        calls.push_back({true, id, key, modifiers});
        return !taken.count({key, modifiers});
    }
    void Unregister(int32_t id, uint16_t key, uint16_t modifiers) override {
        calls.push_back({false, id, key, modifiers});
    }
    void UnregisterAll() override {}
    void SetHandler(Handler) override {}
};

class FakeSpeechEngine : public SpeechEngine {
public:
    std::vector<VoiceToken> voices;
    bool noService = false;
    std::vector<std::string> spoken;  // "voice description: text"
    std::unique_ptr<SpeechConnection> Connect() override;
};

struct RecordedMessage {
    MessageKind kind;
    QString caption;
    QString text;
};

class TestHost : public DialogHost, private SpeechMessages {
public:
    TestHost();
    ~TestHost() override;

    QWidget window;
    RunState state;
    VirtualScheduler scheduler;
    RecordingView view;
    RollCall roll;
    FakeHotkeys hotkeys;
    FakeSpeechEngine engine;
    SpeechVoiceObject speechVoice{engine};
    SpeechVoiceObject testVoice{engine};
    std::vector<RecordedMessage> messages;

    QFont nameFont;
    int nameFontSize = 60;
    Color backColor = 0x000000;
    Color windowColor = 0x000080;
    bool nameTransparent = false;
    bool seeThrough = false;
    Color appliedFontColor = -1;  // what ApplyNameFontColor last took from LabelFontColor

    QWidget* HostWindow() override { return &window; }
    RunState& State() override { return state; }
    RollCall& Roll() override { return roll; }
    QFont NameFont() const override { return nameFont; }
    void SetNameFont(const QFont& font) override { nameFont = font; }
    int NameFontSize() const override { return nameFontSize; }
    void SetNameFontSize(int points) override { nameFontSize = points; }
    void ApplyNameFontColor() override { appliedFontColor = TextToColor(state.LabelFontColor); }
    Color NameBackColor() const override { return backColor; }
    void SetNameBackColor(Color color) override { backColor = color; }
    void SetWindowColor(Color color) override { windowColor = color; }
    void SetNameTransparent(bool transparent) override { nameTransparent = transparent; }
    bool SeeThrough() const override { return seeThrough; }
    HotkeyService& Hotkeys() override { return hotkeys; }
    SpeechVoiceObject& SpeechVoice() override { return speechVoice; }
    SpeechVoiceObject& TestVoice() override { return testVoice; }
    SpeechMessages& Messages() override { return *this; }
    std::filesystem::path SettingsFile() override;

    // Texts of the recorded messages of one kind.
    std::vector<QString> Texts(MessageKind kind) const;

private:
    void Hint(const std::string& text) override;
    void PlainMessage(const std::string& text) override;
};

// The running test's set.ini, in a folder of its own that DialogTest makes for each test
// (TestHost::SettingsFile gives the dialogs the same file).
std::filesystem::path SetIniPath();
void WriteSetIni(const std::string& text);
std::string ReadSetIni();
void RemoveSetIni();
// "[set]\nkey=value\n..." lines of the file, in order.
std::vector<std::string> SetIniLines();

// Runs `action` on the first modal dialog of class `className` that comes up; if none comes
// within five seconds the test fails and whatever modal dialog is up is closed, so the test
// never hangs. Deleting the returned watcher calls it off.
QPointer<QTimer> WhenModal(const char* className, std::function<void(QWidget*)> action);

// Common fixture: a fresh host, a folder of the test's own for set.ini, and the autostart
// folder in a temporary place.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<TestHost> host;
    std::string configHome;
};

}  // namespace mivo::test
