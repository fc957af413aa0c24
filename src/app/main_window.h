// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the big label with its countdown label, the pop-up menu, the tray icon,
// the six timers, start-up (FormCreate) and shutdown (FormClose).
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "dialogs/dialog_host.h"
#include "platform/hotkeys.h"
#include "platform/window_state.h"
#include "rollcall/roll_call.h"
#include "settings/run_state.h"
#include "settings/settings_path.h"
#include "settings/startup_settings.h"
#include "speech/speech_voice.h"
#include "toolkit/qt_scheduler.h"
#include "twin_window.h"
#include "window_keeper.h"

class QAction;
class QMouseEvent;
class QMenu;
class QSystemTrayIcon;

namespace mivo {

class KeptWidget;

// The services the window uses; the program passes the real ones, tests their own.
struct MainWindowServices {
    SettingsLocation settings;  // set.ini of this run, for the window and its dialogs
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<SpeechEngine> speech;
    std::function<void()> endSound;
    std::unique_ptr<Scheduler> scheduler;  // null: timers on the Qt event loop
    std::unique_ptr<WindowState> windowState;  // null: this desktop's window manager
    // A Wayland session without the desktop's shortcut portal: the hotkeys reach X11
    // windows only, and the program says once how to bind its commands instead.
    bool x11OnlyInWayland = false;
    // This desktop's services, keeping set.ini at `settings`.
    static MainWindowServices System(SettingsLocation settings);
};

class TFrmMain_mivo : public QWidget, public RollCallView, public DialogHost,
                      private SpeechMessages {
    Q_OBJECT
public:
    explicit TFrmMain_mivo(MainWindowServices services);
    ~TFrmMain_mivo() override;

    // Controls, named as in the window's design.
    QLabel* Label_tm = nullptr;
    QLabel* Label_sdtime = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *N11 = nullptr, *N9 = nullptr, *N3 = nullptr, *N6 = nullptr, *N1 = nullptr,
            *N5 = nullptr, *N7 = nullptr, *N2 = nullptr, *N8 = nullptr, *N4 = nullptr;
    QAction* N12 = nullptr;        // 点名管理, the class book
    QAction* MenuItem3 = nullptr;  // the same in the tray icon's menu
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction *MenuItem1 = nullptr, *MenuItem2 = nullptr;

    // Shows the window the way start-up leaves it (the program's step after FormCreate).
    void ShowAtStart();

    // Handlers.
    void N11Click();
    void N9Click();
    void N1Click();
    void N3Click();
    void N6Click();
    void N5Click();
    void N7Click();
    void N8Click();
    void N4Click();
    void N12Click();
    void MenuItem1Click();
    void MenuItem2Click();
    void HotKeyMessage(uint16_t key, uint16_t modifiers);
    // One hotkey's action, as its press runs it; also the commands of later starts.
    void HotKeyAction(HotkeyAction action);

    // The two visibility conditions.
    bool AppMinimized() const { return keeper_->AppMinimized(); }
    bool HiddenToTray() const { return keeper_->HiddenToTray(); }
    // The window's outer place and size, frame included.
    QRect OuterGeometry() const { return keeper_->OuterGeometry(); }
    void SetOuterGeometry(const QRect& outer) { keeper_->SetOuterGeometry(outer); }
    WindowState& Manager() { return *windowState_; }
    // The twin that shows the window above a focused full-screen window, while it does.
    QWidget* Twin() const { return keeper_->TwinShown() ? twin_.get() : nullptr; }
    Color WindowColor() const { return windowColor_; }

    // RollCallView
    void SetNameText(const std::string& text) override;
    std::string NameText() const override;
    int NameFontSize() const override;
    void SetCountdownFont(int points) override;
    void SetCountdownText(const std::string& text) override;
    void SetCountdownVisible(bool visible) override;
    void MinimizeApp() override;
    void RestoreApp() override;
    void Speak(const std::string& text) override;
    void PlayEndSound() override;
    LocalTime Now() const override;

    // DialogHost
    QWidget* HostWindow() override { return this; }
    RunState& State() override { return state_; }
    RollCall& Roll() override { return *roll_; }
    QFont NameFont() const override;
    void SetNameFont(const QFont& font) override;
    void SetNameFontSize(int points) override;
    void ApplyNameFontColor() override;
    Color NameBackColor() const override { return backColor_; }
    void SetNameBackColor(Color color) override;
    void SetWindowColor(Color color) override;
    void SetNameTransparent(bool transparent) override;
    bool SeeThrough() const override;
    HotkeyService& Hotkeys() override { return *hotkeys_; }
    SpeechVoiceObject& SpeechVoice() override { return *speechVoice_; }
    SpeechVoiceObject& TestVoice() override;
    SpeechMessages& Messages() override { return *this; }
    std::filesystem::path SettingsFile() override { return services_.settings.Path(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    bool FormClose();
    void CreateControls();
    void CreateMenus();
    void SetSeeThrough(bool on);
    void ScheduleShape();
    void UpdateShape();
    void ApplyShape();
    // The twin over a full-screen window: shown or hidden, and given the window's place,
    // shape and pixels.
    void ShowTwin(bool shown);
    void SyncTwin();
    // A press, move or release of the left button over a label (or over the twin): a click
    // on the big label calls, a movement drags the window. False: not one of these.
    bool NameMouse(QWidget* label, QMouseEvent* event, bool onTwin);
    QRegion TextRegion();
    void ApplyLabelColors();
    void N5Toggled();
    void N7Toggled();
    void RegisterHotKeys();
    void HotKeyFailed(HotkeyAction action);
    void HotKeysUnbound(const std::vector<HotkeyAction>& actions);
    void CommandsHintOnce();
    // The program's icon and the tray icon, after the window's first frame, or at once
    // when a start-up message is about to be shown.
    void ShowIcons();
    void OpenDialog(const std::function<void()>& open);
    // The next names of the pass have their glyphs thickened from the event loop, so that
    // a call finds them ready: after each name shown and after a dialog (a new class, font
    // or size).
    void ThickenNextNames();
    // SpeechMessages
    void Hint(const std::string& text) override;
    void PlainMessage(const std::string& text) override;

    RunState state_;
    MainWindowServices services_;
    std::unique_ptr<HotkeyService> hotkeys_;
    std::unique_ptr<SpeechEngine> speechEngine_;
    std::unique_ptr<SpeechVoiceObject> speechVoice_;
    std::unique_ptr<SpeechVoiceObject> testVoice_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<RollCall> roll_;

    Color backColor_ = 0;
    Color windowColor_ = 0x000080;  // clMaroon
    QColor fontColor_;
    int nameFontSize_ = 60;  // Label_tm's size in points as stored or chosen
    bool sessionEnding_ = false;
    bool closing_ = false;
    bool shapePending_ = false;
    bool alphaLook_ = false;
    bool iconsShown_ = false;
    bool thickenPending_ = false;

    // The window's negotiation with the manager, its waits on a clock of their own (real
    // time also where the roll call's timers run in virtual time).
    std::unique_ptr<WindowState> windowState_;
    std::unique_ptr<KeptWidget> kept_;
    std::unique_ptr<QtScheduler> keeperClock_;
    std::unique_ptr<WindowKeeper> keeper_;
    std::unique_ptr<TwinWindow> twin_;
    std::optional<QRegion> inputRegion_;  // the part that takes the mouse, in the alpha look
    std::optional<QRegion> windowShape_;  // the window's shape, in the see-through look without alpha
    // Mouse on the labels: a press that moves drags, one that does not is a click.
    bool pressed_ = false;
    bool dragged_ = false;
    QPoint pressGlobal_;
    QPoint pressWindowPos_;
    bool manualMove_ = false;
};

}  // namespace mivo
