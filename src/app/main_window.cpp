#include "main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include "../platform/colors.h"
#include "../platform/event_sound.h"
#include "../platform/messages.h"
#ifdef _WIN32
#include "../platform/speech_sapi.h"
#else
#include "../platform/speech_dispatcher.h"
#endif
#include "../platform/window_effects.h"
#include "../settings/errors.h"
#include "../settings/ini_file.h"
#include "../settings/settings_path.h"
#include "../settings/unscramble.h"
#include "../settings/values.h"
#include "about_texts.h"
#include "app_icon.h"
#include "name_label.h"

// The icon lives in this library's resources.
static void InitResources() { Q_INIT_RESOURCE(mivo); }

namespace mivo {

void OpenNameListEditor(DialogHost& host);
void OpenOtherSettings(DialogHost& host);

namespace {

constexpr Color kClLime = 0x00FF00;
constexpr Color kClBlack = 0x000000;
constexpr const char* kCaption = "Vokel- V1.9";
// The smallest window, frame included: wide enough for the title bar of every desktop's
// manager to hold its icon and all its buttons (IceWM's five buttons and menu need 158
// pixels, KWin's Breeze 135, the others less), and no lower than a title bar with a strip of
// the window under it. Where the manager's frame alone is higher, the client area is the
// smallest the manager gives.
constexpr QSize kSmallestOuter(160, 40);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The font at the size a stored size in points stands for: a size of 0 or less (set.ini
// edited by hand, 0 typed in the font dialog) is the desktop's default size.
QFont SizedFont(QFont font, int points) {
    if (points > 0) {
        font.setPointSize(points);
        return font;
    }
    const QFont desktop = QApplication::font();
    if (desktop.pointSize() > 0)
        font.setPointSize(desktop.pointSize());
    else
        font.setPixelSize(desktop.pixelSize());
    return font;
}

// Sees the Quit event the application gets when the session ends.
class SessionEndWatch : public QObject {
public:
    SessionEndWatch(QObject* parent, std::function<void()> ended)
        : QObject(parent), ended_(std::move(ended)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) ended_();
        return false;
    }

private:
    std::function<void()> ended_;
};

}  // namespace

MainWindowServices MainWindowServices::System() {
    MainWindowServices s;
    s.hotkeys = ChooseHotkeyService(&s.x11OnlyInWayland);
#ifdef _WIN32
    s.speech = CreateSapiEngine();
#else
    s.speech = CreateSpeechDispatcherEngine();
#endif
    s.endSound = [] { mivo::PlayEndSound(); };
    return s;
}

TFrmMain_mivo::TFrmMain_mivo(MainWindowServices services)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), services_(std::move(services)) {
    InitResources();
    setObjectName(QStringLiteral("FrmMain_mivo"));
    setWindowTitle(QString::fromUtf8(kCaption));
    // A restore for a call or a countdown must not take the keyboard from the program in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Under a compositing manager the see-through look is the alpha channel with an input
    // region; elsewhere it is the window's shape. The window's pixels then carry alpha from
    // the start: the toolkit picks the visual once, when it makes the native window.
    alphaLook_ = Composited();
    if (alphaLook_) setAttribute(Qt::WA_TranslucentBackground);
    hotkeys_ = std::move(services_.hotkeys);
    speechEngine_ = std::move(services_.speech);
    // A called name the service failed to speak is reported once the event loop is back here.
    speechEngine_->SetBackgroundFailureHandler([this](const std::string& detail) {
        QMetaObject::invokeMethod(
            this,
            [this, detail] {
                ReportError(isVisible() ? this : nullptr, SpeechError(SpeakFailedText(detail)));
            },
            Qt::QueuedConnection);
    });
    scheduler_ = services_.scheduler ? std::move(services_.scheduler)
                                     : std::make_unique<QtScheduler>();
    roll_ = std::make_unique<RollCall>(state_, *scheduler_, *this);
    windowState_ = services_.windowState ? std::move(services_.windowState) : CreateWindowState();

    CreateControls();
    CreateMenus();

    // The tray icon comes with the first frame (ShowIcons): drawing the icon and docking
    // into the tray would delay the window.
    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setToolTip(QString::fromUtf8(kAppTitle));
    TrayIcon1->setContextMenu(PopupMenu2);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) MenuItem1Click();
            });

    // Logging off ends the program without the shutdown. The session manager asks every
    // program to save at a checkpoint and before a log-out that may still be cancelled; only
    // its Die, which Qt turns into a Quit event that closes every window, ends the session.
    qApp->installEventFilter(new SessionEndWatch(this, [this] {
        if (!closing_) sessionEnding_ = true;
    }));

    FormCreate();
}

TFrmMain_mivo::~TFrmMain_mivo() {
    // Timers go before the scheduler they run on.
    roll_.reset();
}

void TFrmMain_mivo::CreateControls() {
    setAutoFillBackground(true);
    Label_tm = new NameLabel(QString::fromUtf8(kReadyText), this);
    Label_tm->setObjectName(QStringLiteral("Label_tm"));
    Label_tm->setTextFormat(Qt::PlainText);  // a name is drawn as the characters it has
    Label_tm->setAlignment(Qt::AlignCenter);
    Label_tm->setWordWrap(false);
    Label_tm->setAutoFillBackground(true);
    // The label fills the window and must not make it grow with a long name.
    Label_tm->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Label_tm->setMinimumSize(0, 0);
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(67);
    font.setBold(true);
    Label_tm->setFont(font);

    Label_sdtime = new NameLabel(QStringLiteral("0"), this);
    Label_sdtime->setObjectName(QStringLiteral("Label_sdtime"));
    Label_sdtime->setTextFormat(Qt::PlainText);
    Label_sdtime->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label_sdtime->setAutoFillBackground(false);
    Label_sdtime->setAttribute(Qt::WA_TranslucentBackground);
    Label_sdtime->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QFont small(QStringLiteral("黑体"));
    small.setPixelSize(16);
    Label_sdtime->setFont(small);
    Label_sdtime->hide();

    Label_tm->installEventFilter(this);
    Label_sdtime->installEventFilter(this);
    SetWindowColor(windowColor_);
}

void TFrmMain_mivo::CreateMenus() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto add = [this](QAction*& action, const char* name, const char* caption,
                      void (TFrmMain_mivo::*handler)()) {
        action = PopupMenu1->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    add(N11, "N11", "点名", &TFrmMain_mivo::N11Click);
    add(N9, "N9", "倒计时", &TFrmMain_mivo::N9Click);
    add(N3, "N3", "名单设置", &TFrmMain_mivo::N3Click);
    add(N6, "N6", "其它设置", &TFrmMain_mivo::N6Click);
    add(N1, "N1", "最小化", &TFrmMain_mivo::N1Click);
    // The check marks are the two look flags: a click toggles them, then the look follows.
    add(N5, "N5", "无边框", &TFrmMain_mivo::N5Toggled);
    add(N7, "N7", "窗口透明", &TFrmMain_mivo::N7Toggled);
    N5->setCheckable(true);
    N7->setCheckable(true);
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    add(N8, "N8", "关于", &TFrmMain_mivo::N8Click);
    add(N4, "N4", "退出软件", &TFrmMain_mivo::N4Click);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem1 = PopupMenu2->addAction(QStringLiteral("显示窗口"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem2 = PopupMenu2->addAction(QStringLiteral("退出"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    connect(MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(); });
    connect(MenuItem2, &QAction::triggered, this, [this] { MenuItem2Click(); });
}

// ---- start-up and shutdown ----

void TFrmMain_mivo::FormCreate() {
    // 1. No taskbar, pager or task-switcher entry: the window manager hears it before every
    // show (ShowKeepingState), and its answers come back here.
    winId();
    windowState_->Watch(this, {.mapped = [this] { Mapped(); },
                               .iconified = [this] { Iconified(); },
                               .withdrawn = [this] { Withdrawn(); },
                               .frameChanged = [this] { FrameChanged(); },
                               .iconifyIgnored = [this] {
                                   // Asked to iconify, the manager left the window as it was:
                                   // off the screen another way.
                                   if (iconifyAsked_ && appMinimized_ && !hiddenToTray_) {
                                       iconifyAsked_ = false;
                                       Withdraw();
                                   }
                               }});

    // 2-10. One opening of set.ini for every read.
    SharedText classList;
    WindowSettings w;
    {
        const IniFile ini(SettingsPath());
        w = ReadStartupSettings(ini, state_, classList);
    }
    storedPlace_[0] = w.left;
    storedPlace_[1] = w.top;
    storedPlace_[2] = w.width;
    storedPlace_[3] = w.height;
    // The size is cut to what the screens show (a bigger window shows nothing more and its
    // back buffer would take gigabytes), the place to what an X window can have. A width or
    // height of 0 or less is that of the smallest window, at the stored place.
    {
        QRect screens;
        for (QScreen* s : QGuiApplication::screens()) screens |= s->geometry();
        if (screens.isEmpty()) screens = QRect(0, 0, 32767, 32767);
        // A size past the screens ends where they end, seen from the stored place (managers
        // push a window wider than the room it has back onto the screen).
        auto size = [](int32_t v, int64_t at, int from, int length, int smallest) {
            if (v <= 0) return smallest;
            if (v <= length) return int(v);
            const int64_t room = at >= from && at < int64_t(from) + length ? int64_t(from) + length - at : length;
            return int(room);
        };
        auto place = [](int32_t v) { return std::clamp<int32_t>(v, -32768, 32767); };
        appliedOuter_ = QRect(place(w.left), place(w.top),
                              size(w.width, w.left, screens.x(), screens.width(), kSmallestOuter.width()),
                              size(w.height, w.top, screens.y(), screens.height(), kSmallestOuter.height()));
    }

    QFont font = Label_tm->font();
    font.setFamily(Q(w.fontName));
    nameFontSize_ = w.fontSize;
    Label_tm->setFont(SizedFont(font, nameFontSize_));
    // A colour text that is not a colour is reported; start-up goes on with the default.
    fontColor_ = ToQColor(kClLime);
    Guarded(nullptr, [&] { fontColor_ = ToQColor(TextToColor(state_.LabelFontColor)); });
    backColor_ = kClBlack;
    Guarded(nullptr, [&] { backColor_ = TextToColor(w.backColorText); });
    ApplyLabelColors();

    N5->setChecked(w.borderNone);
    N7->setChecked(w.transparent);
    roll_->Timer1.SetPeriod(state_.DisplayMs);

    // 7. SpeechVoice, not yet connected.
    speechVoice_ = std::make_unique<SpeechVoiceObject>(*speechEngine_);

    // 8, 9, 11. The current class and its first pass.
    roll_->LoadStartClass(std::move(classList));

    // 12. The look, then the border.
    SetSeeThrough(N7->isChecked());
    SetBorderless(N5->isChecked());
    SetOuterGeometry(appliedOuter_);

    // 13. Hotkeys. The grabs go out now; the server's answers are read after the first frame
    // (ShowIcons), or before any start-up message that comes sooner.
    if (!iconsShown_) hotkeys_->HoldAnswers();
    RegisterHotKeys();
    if (services_.x11OnlyInWayland) CommandsHintOnce();

    // 14. Voice.
    state_.SpeechReady = false;
    if (state_.SpeechEnabled) Guarded(nullptr, [&] {
            try {
                SelectVoice(state_, *speechVoice_, SettingsPath(), *this);
            } catch (...) {
                hotkeys_->AnswerPending();  // a taken hotkey is told before this error
                throw;
            }
        });

    // 15. Timers of start-up.
    roll_->StartUpTimers();
}

void TFrmMain_mivo::ShowIcons() {
    if (iconsShown_) return;
    iconsShown_ = true;
    roll_->EnsurePass();
    const QIcon icon = AppIcon();
    setWindowIcon(icon);
    TrayIcon1->setIcon(icon);
    TrayIcon1->show();
    // A combination another program took is told now (RegisterHotKeys).
    hotkeys_->AnswerPending();
}

void TFrmMain_mivo::ThickenNextNames() {
    // Enough for calls in quick succession; each call adds the name after these.
    constexpr std::size_t kAhead = 8;
    const std::size_t n = state_.NameList.size();
    QStringList names;
    if (state_.CallOrder.size() == n)
        for (std::size_t i = 0; i < std::min(n, kAhead); ++i) {
            const std::size_t at = (static_cast<std::size_t>(std::max(state_.CallPos, 0)) + i) % n;
            names.push_back(Q(std::string(state_.NameList[static_cast<std::size_t>(state_.CallOrder[at])])));
        }
    static_cast<NameLabel*>(Label_tm)->ThickenAhead(std::move(names));
}

namespace {
constexpr const char* kHotKeyTakenAtStart[3] = {"随机点名全局热键被占用", "显示或隐藏窗体全局热键被占用",
                                               "倒计时全局热键被占用"};
}

void TFrmMain_mivo::RegisterHotKeys() {
    hotkeys_->SetHandler([this](uint16_t key, uint16_t mods) { HotKeyMessage(key, mods); });
    hotkeys_->SetFailureHandler([this](HotkeyAction action) { HotKeyFailed(action); });
    HotKeyGroup* groups[3] = {&state_.CallHotKey, &state_.ShowHideHotKey, &state_.CountdownHotKey};
    for (int i = 0; i < 3; ++i) {
        HotKeyGroup& group = *groups[i];
        group.Id = hotkeys_->AcquireId();
        if (group.Key == 0) continue;  // a cleared field: no hotkey, nothing to take
        hotkeys_->RegisterThen(group.Id, group.Key, group.Modifiers, [this, i](bool registered) {
            if (registered) return;
            ShowIcons();
            ShowPlainMessage(nullptr, QString::fromUtf8(kHotKeyTakenAtStart[i]));
        });
    }
}

// A binding the desktop refused or took back reads as a taken combination.
void TFrmMain_mivo::HotKeyFailed(HotkeyAction action) {
    PlainMessage(kHotKeyTakenAtStart[static_cast<int>(action)]);
}

void TFrmMain_mivo::CommandsHintOnce() {
    bool shown = false;
    Guarded(nullptr, [&] { shown = IniFile(SettingsPath()).ReadBool("set", "waylandhint", false); });
    if (shown) return;
    QString program = QCoreApplication::applicationFilePath();
    if (program.contains(QLatin1Char(' '))) program = QLatin1Char('"') + program + QLatin1Char('"');
    Hint(QStringLiteral("在 Wayland 会话中，全局热键只在 X11 窗口有焦点时起作用，这个桌面也没有提供"
                        "全局快捷键服务。\n请在桌面的键盘设置中为下面三个命令设置快捷键：\n"
                        "%1 --call（随机点名）\n%1 --toggle（显示或隐藏窗体）\n"
                        "%1 --countdown（倒计时）")
             .arg(program)
             .toStdString());
    Guarded(nullptr, [] { IniFile(SettingsPath()).WriteBool("set", "waylandhint", true); });
}

void TFrmMain_mivo::ShowAtStart() { ShowKeepingState(false); }

bool TFrmMain_mivo::FormClose() {
    WindowSettings w;
    const QRect outer = OuterGeometry();
    if (!userGeometry_) {
        // Not moved or resized: what set.ini said, also where the window could not have it.
        w.left = storedPlace_[0];
        w.top = storedPlace_[1];
        w.width = storedPlace_[2];
        w.height = storedPlace_[3];
    } else {
        w.left = outer.x();
        w.top = outer.y();
        w.width = outer.width();
        w.height = outer.height();
    }
    const QFont font = Label_tm->font();
    w.fontSize = nameFontSize_;  // as stored or chosen, also when 0 or less
    w.fontName = font.family().toStdString();
    w.fontColorText = state_.LabelFontColor;
    w.backColorText = ColorToText(backColor_);
    w.borderNone = N5->isChecked();
    w.transparent = N7->isChecked();
    const bool written = Guarded(this, [&] {
        IniFile ini(SettingsPath());
        WriteShutdownSettings(ini, w);
    });
    if (!written) return false;  // the program stays open with everything intact
    state_.NameList.clear();
    state_.CallOrder.clear();
    for (const HotKeyGroup* g : {&state_.CallHotKey, &state_.ShowHideHotKey, &state_.CountdownHotKey})
        hotkeys_->Unregister(g->Id, g->Key, g->Modifiers);
    return true;
}

void TFrmMain_mivo::closeEvent(QCloseEvent* event) {
    if (sessionEnding_) {
        event->accept();
        return;
    }
    if (closing_ || !FormClose()) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->accept();
    TrayIcon1->hide();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// ---- the roll call's view ----

void TFrmMain_mivo::SetNameText(const std::string& text) {
    Label_tm->setText(Q(text));
    ScheduleShape();
    // Once the call that shows this name is done with the pass. Not at start: laying out the
    // first name loads the Chinese face and its tables (3 MiB), which the first call does.
    if (iconsShown_ && !thickenPending_) {
        thickenPending_ = true;
        QTimer::singleShot(0, this, [this] {
            thickenPending_ = false;
            ThickenNextNames();
        });
    }
}

std::string TFrmMain_mivo::NameText() const { return Label_tm->text().toStdString(); }

int TFrmMain_mivo::NameFontSize() const { return nameFontSize_; }

void TFrmMain_mivo::SetNameFontSize(int points) {
    nameFontSize_ = points;
    SetNameFont(Label_tm->font());
}

void TFrmMain_mivo::SetCountdownFont(int points) {
    QFont font = Label_tm->font();
    // A size of 0 means the desktop's default height.
    font.setPointSize(points > 0 ? points : QApplication::font().pointSize());
    Label_sdtime->setFont(font);
    QPalette p = Label_sdtime->palette();
    p.setColor(QPalette::WindowText, fontColor_);
    Label_sdtime->setPalette(p);
    ScheduleShape();
}

void TFrmMain_mivo::SetCountdownText(const std::string& text) {
    Label_sdtime->setText(Q(text));
    ScheduleShape();
}

void TFrmMain_mivo::SetCountdownVisible(bool visible) {
    Label_sdtime->setVisible(visible);
    if (visible) Label_sdtime->raise();
    ScheduleShape();
}

void TFrmMain_mivo::MinimizeApp() {
    if (appMinimized_) return;
    appMinimized_ = true;
    iconifyTakenBack_ = false;  // the iconify still coming answers this one
    restoreMaximized_ = isMaximized();
    if (!hiddenToTray_ && isVisible()) Iconify();
}

void TFrmMain_mivo::Iconify() {
    // A manager that does not iconify this window (mutter leaves skip-taskbar windows
    // alone) gets it withdrawn instead; so does one that says it would and then does not.
    // The toolkit iconifies a maximized window by taking the maximized state off and
    // putting it back, which managers take for a wish to see it again: it is withdrawn.
    if (!windowState_->CanIconify() || isMaximized()) {
        Withdraw();
        return;
    }
    iconifyAsked_ = true;
    showMinimized();
    windowState_->AwaitIconify();
}

void TFrmMain_mivo::RestoreApp() {
    if (!appMinimized_) return;
    appMinimized_ = false;
    if (hiddenToTray_) return;
    const QRect outer = OuterGeometry();
    if (!restoreMaximized_) target_ = outer;
    if (isVisible() && isMinimized() && !awaitingWithdraw_) {
        // Brought back from the iconified state, as the manager keeps it; the window takes
        // no keyboard input, so no manager gives it the focus (managers do not all answer
        // a withdraw of an iconified window, so it is not mapped anew).
        iconifyTakenBack_ = iconifyAsked_;
        iconifyAsked_ = false;
        ShowRestored();
        return;
    }
    Withdraw();
    ShowKeepingState(false);
}

void TFrmMain_mivo::ShowRestored() {
    if (restoreMaximized_)
        showMaximized();
    else
        showNormal();
    raise();
    FitToTarget();
}

void TFrmMain_mivo::Speak(const std::string& text) { SpeakCalledName(state_, *speechVoice_, text); }

void TFrmMain_mivo::PlayEndSound() {
    // "ready" goes on the screen first: the first sound loads and connects the sound
    // system, which takes longer than the end of the countdown may be late.
    repaint();
    if (services_.endSound) services_.endSound();
}

LocalTime TFrmMain_mivo::Now() const {
    const QTime t = QTime::currentTime();
    return {t.hour(), t.minute(), t.second()};
}

// ---- visibility ----

void TFrmMain_mivo::ShowKeepingState(bool activate) {
    // Mapped again before the manager has let go of it, the window would lose the states
    // the manager clears at the withdraw: the show waits for its answer.
    if (awaitingWithdraw_) {
        showPending_ = true;
        activatePending_ = activatePending_ || activate;
        return;
    }
    windowState_->PrepareToMap();
    mapped_ = false;
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (appMinimized_) {
        Iconify();
        return;
    }
    // Not as the iconified window the toolkit may still take it for (it counts a withdraw
    // after an iconify as one more): mapped iconified, it would stay off the screen.
    if (QWindow* handle = windowHandle())
        handle->setWindowStates(restoreMaximized_ ? Qt::WindowMaximized : Qt::WindowNoState);
    if (restoreMaximized_)
        showMaximized();
    else
        showNormal();
    raise();
    focusOnMap_ = activate;  // the keyboard once the manager shows it
    FitToTarget();
}

void TFrmMain_mivo::Withdraw() {
    if (!isVisible()) return;
    hide();
    mapped_ = false;
    // A managed window is the manager's until it has answered the unmap.
    if (windowState_->Managed()) {
        awaitingWithdraw_ = true;
        windowState_->AwaitWithdraw();
    }
}

void TFrmMain_mivo::Mapped() {
    if (!isVisible()) return;
    mapped_ = true;
    iconifyTakenBack_ = false;  // shown by the manager: the iconify came before the restore
    windowState_->HoldStates();
    // Wherever the manager put the window it maps, it goes where it was.
    if (!target_ && placed_ && !isMaximized()) target_ = placed_;
    FitToTarget();
    if (focusOnMap_) {
        focusOnMap_ = false;
        windowState_->TakeFocus();
    }
}

void TFrmMain_mivo::Iconified() {
    iconifyAsked_ = false;
    mapped_ = false;  // shown again only once the manager says so
}

void TFrmMain_mivo::Withdrawn() {
    iconifyAsked_ = iconifyTakenBack_ = false;  // whatever of the iconify was still coming has come
    if (!awaitingWithdraw_) return;
    awaitingWithdraw_ = false;
    if (showPending_) {
        showPending_ = false;
        const bool activate = activatePending_;
        activatePending_ = false;
        ShowKeepingState(activate);
    }
}

void TFrmMain_mivo::HideToTray() {
    hiddenToTray_ = true;
    showPending_ = iconifyTakenBack_ = false;
    Withdraw();
}

void TFrmMain_mivo::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // The keyboard a click gave it goes back once the window has lost the focus.
        if (!isActiveWindow()) windowState_->DropFocusInput();
        return;
    }
    if (event->type() != QEvent::WindowStateChange) return;
    if (!isMinimized()) return;
    if (iconifyTakenBack_) {
        // The iconify the restore took back, carried out late: the window comes back.
        iconifyTakenBack_ = false;
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && isMinimized() && !appMinimized_ && !hiddenToTray_ && !awaitingWithdraw_)
                ShowRestored();
        });
        return;
    }
    // An iconify we asked for, or the state of a minimized application: ours. So is the
    // late answer to an iconify heard while the window is being withdrawn, or once it is:
    // nobody clicks the minimize box of a window that is not on the screen.
    auto ours = [this] { return iconifyAsked_ || appMinimized_ || awaitingWithdraw_ || !isVisible(); };
    if (ours()) return;
    // The title bar's minimize box: hide to the tray, the application not minimized.
    QTimer::singleShot(0, this, [this, ours] {
        if (!isMinimized() || ours()) return;
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            appMinimized_ = true;  // no tray to come back from: stay minimized instead
            return;
        }
        setWindowState(windowState() & ~Qt::WindowMinimized);
        HideToTray();
    });
}

void TFrmMain_mivo::N1Click() {
    // Without a tray the window could not be reached again: minimize the application instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        MinimizeApp();
        return;
    }
    HideToTray();
}

void TFrmMain_mivo::MenuItem1Click() {
    hiddenToTray_ = false;
    appMinimized_ = false;
    restoreMaximized_ = false;  // shown in its normal state
    if (isVisible() && !isMinimized()) {
        if (isMaximized()) showNormal();
        raise();
        windowState_->TakeFocus();
        return;
    }
    // An iconified window is mapped anew, as from the tray.
    const QRect outer = OuterGeometry();
    Withdraw();
    target_ = outer;
    ShowKeepingState(true);
}

void TFrmMain_mivo::MenuItem2Click() { close(); }
void TFrmMain_mivo::N4Click() { close(); }

// ---- place and size ----

QRect TFrmMain_mivo::OuterGeometry() const {
    if (target_) return *target_;
    // Off the screen (iconified, hidden, or not yet shown by the manager) the toolkit's
    // rectangle is whatever the last configure said, not a place: the window is where it
    // was last put.
    if (placed_ && !isMaximized() && (!isVisible() || isMinimized() || !mapped_)) return *placed_;
    return geometry().marginsAdded(extents_);
}

void TFrmMain_mivo::SetOuterGeometry(const QRect& outer) {
    target_ = outer;
    FitToTarget();
}

void TFrmMain_mivo::FitToTarget() {
    // While the manager lets go of the window, what it says of the frame is of no map.
    if (!target_ || awaitingWithdraw_) return;
    // Only the manager's own word on the frame counts; until it has spoken the frame it
    // last gave (none at first) stands in, and its answer fits the window again.
    const std::optional<QMargins> frame = windowState_->FrameExtents();
    if (frame) extents_ = *frame;
    // The client rectangle is placed exactly; the frame goes around it.
    const QRect client = target_->marginsRemoved(extents_);
    const QRect wanted(client.x(), client.y(), std::max(1, client.width()), std::max(1, client.height()));
    // A size below the manager's smallest is not asked again of the window it shows.
    const bool sizeRefused = mapped_ && wanted == askedClient_ && BelowSmallest() &&
                             geometry().topLeft() == wanted.topLeft();
    bool asked = false;
    // The toolkit reports the rectangle it asks for at once; only the configures that
    // follow say what the manager did with it.
    const QScopedValueRollback<bool> asking(asking_, true);
    if (geometry() != wanted && !sizeRefused) {
        asked = true;
        for (const QRect& r : {geometry(), askedClient_}) {
            if (std::find(earlierPlaces_.begin(), earlierPlaces_.end(), r.topLeft()) == earlierPlaces_.end())
                earlierPlaces_.push_back(r.topLeft());
            if (std::find(earlierSizes_.begin(), earlierSizes_.end(), r.size()) == earlierSizes_.end())
                earlierSizes_.push_back(r.size());
        }
        askedClient_ = wanted;
        setGeometry(wanted);
    }
    // The toolkit's own window keeps the rectangle it had while the widget was hidden, and
    // would put it back after the show.
    if (QWindow* handle = windowHandle(); handle && handle->geometry() != wanted) {
        asked = true;
        handle->setGeometry(wanted);
    }
    if (asked) windowState_->NoteConfigureAsked();
    if (frame && isVisible() && mapped_ && !isMinimized()) {
        placed_ = *target_;
        target_.reset();
    }
}

bool TFrmMain_mivo::MaximizedNow() const { return isMaximized() || windowState_->Maximized(); }

void TFrmMain_mivo::FrameChanged() {
    if (awaitingWithdraw_) return;
    const std::optional<QMargins> frame = windowState_->FrameExtents();
    if (!frame || (!target_ && *frame == extents_)) return;
    // A frame of another size (a look switched, a manager that drops the frame of a shaped
    // window) leaves the outer place and size as they were. Not so the frame of a maximize,
    // which the manager changes before the toolkit has heard of the state: its word counts.
    if (!target_ && !MaximizedNow()) target_ = OuterGeometry();
    FitToTarget();
}

void TFrmMain_mivo::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    NoteGeometry();
}

bool TFrmMain_mivo::BelowSmallest() const {
    return askedClient_.width() <= 1 || askedClient_.height() <= 1;
}

void TFrmMain_mivo::NoteGeometry() {
    // A place or size the program did not ask for, on the window the manager has: the user's.
    // (The manager's own smallest size for a smaller one asked is not the user's doing.)
    if (BelowSmallest() && geometry().topLeft() == askedClient_.topLeft()) return;
    if (asking_) return;
    const QRect now = geometry();
    if (now == askedClient_) {
        // Carried out: what came before it is over.
        earlierPlaces_.clear();
        earlierSizes_.clear();
        refitted_ = false;
        return;
    }
    // Nor is a configure from before the program's last request reached the server, or one
    // the manager made of an earlier request or state (answering the requests late, or one
    // part of one and another part of the next).
    auto earlier = [&] {
        const bool place = now.topLeft() == askedClient_.topLeft() ||
                           std::find(earlierPlaces_.begin(), earlierPlaces_.end(), now.topLeft()) !=
                               earlierPlaces_.end();
        const bool size = now.size() == askedClient_.size() ||
                          std::find(earlierSizes_.begin(), earlierSizes_.end(), now.size()) != earlierSizes_.end();
        return place && size;
    };
    if (windowState_->ConfigureStale() || earlier()) {
        // Left there, the window would stay off its place: put back once where it was.
        if (!target_ && placed_ && !refitted_ && isVisible() && !MaximizedNow() && !isMinimized() && mapped_) {
            refitted_ = true;
            QTimer::singleShot(0, this, [this] {
                if (target_ || !placed_ || geometry() == askedClient_ || !mapped_ || isMinimized() ||
                    MaximizedNow())
                    return;
                target_ = placed_;
                FitToTarget();
            });
        }
        return;
    }
    // Maximized by the manager in one direction alone (a window about as high as the screen
    // made exactly as high), the window keeps the place and size asked in the other: a
    // change in that direction only is the manager's too.
    const Qt::Orientations alone = windowState_->MaximizedAlone();
    const bool acrossKept =
        (alone == Qt::Vertical && now.x() == askedClient_.x() && now.width() == askedClient_.width()) ||
        (alone == Qt::Horizontal && now.y() == askedClient_.y() && now.height() == askedClient_.height());
    if (windowState_->ConfigureAnswersRequest(now) || acrossKept) {
        // The manager's own place or size for what was asked (it keeps a window as big as
        // the screens on them, or makes it as high as the screen): where the window is now,
        // and what later configures are measured against, but not the user's doing.
        if (!target_ && isVisible() && !isMaximized() && !isMinimized() && mapped_)
            placed_ = now.marginsAdded(extents_);
        askedClient_ = now;
        earlierPlaces_.clear();
        earlierSizes_.clear();
        refitted_ = false;
        return;
    }
    if (!target_ && isVisible() && !isMaximized() && !isMinimized() && mapped_) {
        userGeometry_ = true;
        placed_ = geometry().marginsAdded(extents_);
    }
}

void TFrmMain_mivo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    NoteGeometry();
    Label_tm->setGeometry(rect());
    Label_sdtime->setGeometry(rect());
    ScheduleShape();
}

// ---- looks ----

void TFrmMain_mivo::N5Click() { N5->trigger(); }

void TFrmMain_mivo::N5Toggled() {
    // The check mark has already changed; the outer bounds are still those of the look
    // before it, and stay.
    const QRect outer = OuterGeometry();
    SetBorderless(N5->isChecked());
    SetOuterGeometry(outer);
}

void TFrmMain_mivo::SetBorderless(bool none) {
    if (bool(windowFlags() & Qt::FramelessWindowHint) == none) return;
    const bool wasVisible = isVisible();
    const bool managed = wasVisible && windowState_->Managed();
    const WId before = internalWinId();
    setWindowFlag(Qt::FramelessWindowHint, none);  // hides the window, or makes a new one
    mapped_ = false;
    if (!wasVisible) return;
    // The toolkit may make a new X window for the new flags; only the old one is withdrawn.
    if (managed && winId() == before) {
        awaitingWithdraw_ = true;
        windowState_->AwaitWithdraw();
    }
    ShowKeepingState(false);
}

void TFrmMain_mivo::N7Click() { N7->trigger(); }

void TFrmMain_mivo::N7Toggled() { SetSeeThrough(N7->isChecked()); }

bool TFrmMain_mivo::SeeThrough() const { return N7->isChecked(); }

void TFrmMain_mivo::SetSeeThrough(bool on) {
    // Text for the shape is drawn without antialiasing, so the shape and the pixels on
    // screen agree and no halo of blended edge pixels is left around the letters.
    for (QLabel* label : {Label_tm, Label_sdtime}) {
        QFont f = label->font();
        f.setStyleStrategy(on ? QFont::NoAntialias : QFont::PreferDefault);
        label->setFont(f);
    }
    SetNameTransparent(on);
    ScheduleShape();
}

void TFrmMain_mivo::SetNameTransparent(bool transparent) {
    Label_tm->setAutoFillBackground(!transparent);
    Label_tm->update();
    ScheduleShape();
}

void TFrmMain_mivo::SetNameBackColor(Color color) {
    backColor_ = color;
    ApplyLabelColors();
}

void TFrmMain_mivo::SetWindowColor(Color color) {
    windowColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
    ScheduleShape();
}

void TFrmMain_mivo::ApplyLabelColors() {
    QPalette p = Label_tm->palette();
    p.setColor(QPalette::Window, ToQColor(backColor_));
    p.setColor(QPalette::WindowText, fontColor_);
    Label_tm->setPalette(p);
    QPalette s = Label_sdtime->palette();
    s.setColor(QPalette::WindowText, fontColor_);
    Label_sdtime->setPalette(s);
    ScheduleShape();
}

QFont TFrmMain_mivo::NameFont() const {
    QFont f = Label_tm->font();
    f.setStyleStrategy(QFont::PreferDefault);
    return f;
}

void TFrmMain_mivo::SetNameFont(const QFont& font) {
    QFont f = SizedFont(font, nameFontSize_);
    f.setStyleStrategy(SeeThrough() ? QFont::NoAntialias : QFont::PreferDefault);
    Label_tm->setFont(f);
    ScheduleShape();
}

void TFrmMain_mivo::ApplyNameFontColor() {
    fontColor_ = ToQColor(TextToColor(state_.LabelFontColor));
    ApplyLabelColors();
}

void TFrmMain_mivo::ScheduleShape() {
    if (shapePending_) return;
    shapePending_ = true;
    QTimer::singleShot(0, this, [this] {
        shapePending_ = false;
        UpdateShape();
    });
}

void TFrmMain_mivo::paintEvent(QPaintEvent* event) {
    // With the alpha channel, the window colour is painted here, and left out in the look.
    if (alphaLook_ && !SeeThrough()) QPainter(this).fillRect(rect(), ToQColor(windowColor_));
    QWidget::paintEvent(event);
}

void TFrmMain_mivo::UpdateShape() {
    if (alphaLook_) {
        // The pixels in the window colour are clear; they and only they let the mouse through.
        if (!mask().isEmpty()) clearMask();
        update();
        if (!SeeThrough()) {
            SetInputRegion(this, nullptr);
            return;
        }
        // Drawn over the window colour, so that the region is every pixel of another colour.
        QImage image(size(), QImage::Format_RGB32);
        image.fill(ToQColor(windowColor_));
        render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage bits = image.createMaskFromColor(ToQColor(windowColor_).rgb(), Qt::MaskOutColor);
        bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        QRegion input(QBitmap::fromImage(bits));
        if (input.isEmpty()) input = QRegion(-1, -1, 1, 1);
        SetInputRegion(this, &input);
        return;
    }
    // Where the window system has a colour key of its own, it keys out the window colour.
    if (SetColorKey(this, SeeThrough(), ToQColor(windowColor_))) return;
    if (!SeeThrough()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    // Everything in the window colour vanishes: the shape is every pixel of another colour.
    const QImage image = grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor key = ToQColor(windowColor_);
    QImage bits = image.createMaskFromColor(key.rgb(), Qt::MaskOutColor);
    // Bit 1 (a pixel of another colour) must read as a set pixel of the bitmap.
    bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    QRegion shape(QBitmap::fromImage(bits));
    // An empty region would mean no shape at all; a region off the window shows nothing.
    if (shape.isEmpty()) shape = QRegion(-1, -1, 1, 1);
    setMask(shape);
}

// ---- mouse and keys ----

bool TFrmMain_mivo::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Label_tm && watched != Label_sdtime) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // The first frame is on its way to the screen once this paint returns.
        if (!iconsShown_) QTimer::singleShot(0, this, [this] { ShowIcons(); });
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        pressed_ = true;
        dragged_ = false;
        manualMove_ = false;
        pressGlobal_ = e->globalPosition().toPoint();
        pressWindowPos_ = pos();
        // The window takes the keyboard only from the user's own click (Esc then stops
        // automatic calling).
        windowState_->TakeFocus();
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton)) break;
        const QPoint delta = e->globalPosition().toPoint() - pressGlobal_;
        if (!dragged_ && delta.isNull()) return true;
        if (!dragged_) {
            dragged_ = true;
            // The window manager moves the window as by its title bar.
            manualMove_ = !(windowHandle() && windowHandle()->startSystemMove());
        }
        if (manualMove_) move(pressWindowPos_ + delta);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !pressed_) break;
        pressed_ = false;
        // A press and release without movement is a click; only the big label calls.
        if (!dragged_ && watched == Label_tm) N11Click();
        dragged_ = false;
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmMain_mivo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        roll_->FormKeyPress(27);
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty()) roll_->FormKeyPress(text.at(0).unicode());
    QWidget::keyPressEvent(event);
}

void TFrmMain_mivo::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

// ---- commands ----

void TFrmMain_mivo::N11Click() { Guarded(this, [this] { roll_->N11Click(); }); }

void TFrmMain_mivo::N9Click() { Guarded(this, [this] { roll_->N9Click(); }); }

void TFrmMain_mivo::OpenDialog(const std::function<void()>& open) {
    roll_->BeforeDialog();
    Guarded(this, open);
    roll_->AfterDialog();
    if (iconsShown_) ThickenNextNames();
}

void TFrmMain_mivo::N3Click() { OpenDialog([this] { OpenNameListEditor(*this); }); }
void TFrmMain_mivo::N6Click() { OpenDialog([this] { OpenOtherSettings(*this); }); }

void TFrmMain_mivo::N8Click() {
    const std::string first = UnscrambleText(AboutTextOne(), 0);
    const std::string second = UnscrambleText(AboutTextTwo(), 0);
    ShowAbout(this, Q(first) + QStringLiteral("\n\n") + Q(second));
}

void TFrmMain_mivo::HotKeyMessage(uint16_t key, uint16_t modifiers) {
    auto same = [&](const HotKeyGroup& g) { return g.Key == key && g.Modifiers == modifiers; };
    if (same(state_.CallHotKey)) HotKeyAction(HotkeyAction::Call);
    if (same(state_.ShowHideHotKey)) HotKeyAction(HotkeyAction::Toggle);
    if (same(state_.CountdownHotKey)) HotKeyAction(HotkeyAction::Countdown);
}

void TFrmMain_mivo::HotKeyAction(HotkeyAction action) {
    switch (action) {
    case HotkeyAction::Call:
        N11Click();
        break;
    case HotkeyAction::Toggle:
        if (appMinimized_)
            RestoreApp();
        else
            MinimizeApp();
        break;
    case HotkeyAction::Countdown:
        N9Click();
        break;
    }
}

SpeechVoiceObject& TFrmMain_mivo::TestVoice() {
    if (!testVoice_) testVoice_ = std::make_unique<SpeechVoiceObject>(*speechEngine_);
    return *testVoice_;
}

void TFrmMain_mivo::Hint(const std::string& text) {
    ShowIcons();
    ShowHint(isVisible() ? this : nullptr, Q(text));
}

void TFrmMain_mivo::PlainMessage(const std::string& text) {
    ShowIcons();
    ShowPlainMessage(isVisible() ? this : nullptr, Q(text));
}

}  // namespace mivo
