// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include "about_texts.h"
#include "app_icon.h"
#include "commands_hint.h"
#include "kept_widget.h"
#include "name_label.h"
#include "platform/event_sound.h"
#include "platform/speech_service.h"
#include "platform/window_effects.h"
#include "settings/errors.h"
#include "settings/ini_file.h"
#include "settings/settings_path.h"
#include "settings/unscramble.h"
#include "settings/values.h"
#include "toolkit/colors.h"
#include "toolkit/messages.h"

// The icon lives in this library's resources.
static void InitResources() { Q_INIT_RESOURCE(mivo); }

namespace mivo {

void OpenNameListEditor(DialogHost& host);
void OpenOtherSettings(DialogHost& host);
void OpenClassBook(DialogHost& host);

namespace {

constexpr Color kClLime = 0x00FF00;
constexpr Color kClBlack = 0x000000;
constexpr const char* kCaption = "Vokel- V1.9";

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

MainWindowServices MainWindowServices::System(SettingsLocation settings) {
    MainWindowServices s;
    s.settings = std::move(settings);
    s.hotkeys = CreateHotkeyService(&s.x11OnlyInWayland);
    s.speech = CreateSpeechEngine();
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
    roll_->UseSettings([this] { return SettingsFile(); });
    windowState_ = services_.windowState ? std::move(services_.windowState) : CreateWindowState();
    kept_ = std::make_unique<KeptWidget>(*this, *windowState_, [this](bool shown) { ShowTwin(shown); });
    // Told at once, also while a screen is being taken away: the keeper only notes it, and
    // looks at the screens once the events now waiting have been handled.
    kept_->WatchScreens([this] {
        keeper_->ScreensChanged();
        ScheduleShape();
    });
    keeperClock_ = std::make_unique<QtScheduler>();
    keeper_ = std::make_unique<WindowKeeper>(*kept_, *windowState_, *keeperClock_);

    CreateControls();
    CreateMenus();
    twin_ = std::make_unique<TwinWindow>(
        *this, windowState_->TwinFlags(), alphaLook_,
        TwinWindow::Handlers{.mouse = [this](QWidget* label, QMouseEvent* e) { NameMouse(label, e, true); },
                             .menu = [this](const QPoint& at) { PopupMenu1->popup(at); }});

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
    if (keeper_->TwinShown()) windowState_->KeepAbove(nullptr);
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
    // The first seven and the last keep their places.
    add(N12, "N12", "点名管理", &TFrmMain_mivo::N12Click);
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    add(N8, "N8", "关于", &TFrmMain_mivo::N8Click);
    add(N4, "N4", "退出软件", &TFrmMain_mivo::N4Click);
    // The keyboard goes back to the program that had it as the menu closes, and once more
    // after the command (a border switch makes the window anew).
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { windowState_->MenuShown(true); });
    connect(PopupMenu1, &QMenu::aboutToHide, this, [this] {
        windowState_->MenuShown(false);
        QTimer::singleShot(0, this, [this] { windowState_->MenuShown(false); });
    });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem1 = PopupMenu2->addAction(QStringLiteral("显示窗口"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem3 = PopupMenu2->addAction(QStringLiteral("点名管理"));
    MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
    connect(MenuItem3, &QAction::triggered, this, [this] { N12Click(); });
    MenuItem2 = PopupMenu2->addAction(QStringLiteral("退出"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    connect(MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(); });
    connect(MenuItem2, &QAction::triggered, this, [this] { MenuItem2Click(); });
}

// ---- start-up and shutdown ----

void TFrmMain_mivo::FormCreate() {
    // 1. No taskbar, pager or task-switcher entry: the window manager hears it before every
    // show the keeper makes, and its answers go to the keeper.
    winId();
    windowState_->Watch(this, keeper_->Events());

    // 2-10. One opening of set.ini for every read.
    SharedText classList;
    WindowSettings w;
    {
        const IniFile ini(SettingsFile());
        w = ReadStartupSettings(ini, state_, classList);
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
    keeper_->SetBorderless(N5->isChecked());
    keeper_->PlaceAtStart(w);

    // 13. Hotkeys. The grabs go out now; the server's answers are read after the first frame
    // (ShowIcons), or before any start-up message that comes sooner.
    if (!iconsShown_) hotkeys_->HoldAnswers();
    RegisterHotKeys();
    if (services_.x11OnlyInWayland) CommandsHintOnce();

    // 14. Voice.
    state_.SpeechReady = false;
    if (state_.SpeechEnabled) Guarded(nullptr, [&] {
            try {
                SelectVoice(state_, *speechVoice_, SettingsFile(), *this);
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
    roll_->EnsureBook();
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

void TFrmMain_mivo::RegisterHotKeys() {
    hotkeys_->SetHandler([this](uint16_t key, uint16_t mods) { HotKeyMessage(key, mods); });
    hotkeys_->SetFailureHandler([this](HotkeyAction action) { HotKeyFailed(action); });
    hotkeys_->SetUnboundHandler([this](const std::vector<HotkeyAction>& actions) { HotKeysUnbound(actions); });
    hotkeys_->SetFallbackHandler([this] { CommandsHintOnce(); });
    const std::pair<HotkeyAction, HotKeyGroup*> groups[] = {
        {HotkeyAction::Call, &state_.CallHotKey},
        {HotkeyAction::Toggle, &state_.ShowHideHotKey},
        {HotkeyAction::Countdown, &state_.CountdownHotKey}};
    for (const auto& [action, g] : groups) {
        HotKeyGroup& group = *g;
        group.Id = hotkeys_->AcquireId();
        if (group.Key == 0) continue;  // a cleared field: no hotkey, nothing to take
        const char* taken = NamesOf(action).taken;
        hotkeys_->RegisterThen(group.Id, group.Key, group.Modifiers, [this, taken](bool registered) {
            if (registered) return;
            ShowIcons();
            ShowPlainMessage(nullptr, QString::fromUtf8(taken));
        });
    }
}

// A combination another program holds, told after registration had returned.
void TFrmMain_mivo::HotKeyFailed(HotkeyAction action) {
    PlainMessage(NamesOf(action).taken);
}

// The desktop keeps these shortcuts without a key: named in one message.
void TFrmMain_mivo::HotKeysUnbound(const std::vector<HotkeyAction>& actions) {
    std::string names;
    for (HotkeyAction action : actions) names += std::string("“") + NamesOf(action).description + "”";
    PlainMessage("桌面没有为" + names + "绑定按键。");
}

void TFrmMain_mivo::CommandsHintOnce() {
    bool shown = false;
    Guarded(nullptr, [&] { shown = IniFile(SettingsFile()).ReadBool("set", "waylandhint", false); });
    if (shown) return;
    const QString text = CommandsHintText(
        QCoreApplication::applicationFilePath(), qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        {&state_.CallHotKey, &state_.ShowHideHotKey, &state_.CountdownHotKey});
    ShowIcons();
    ShowCopyableHint(isVisible() ? this : nullptr, text);
    Guarded(nullptr, [this] { IniFile(SettingsFile()).WriteBool("set", "waylandhint", true); });
}

void TFrmMain_mivo::ShowAtStart() { keeper_->ShowAtStart(); }

bool TFrmMain_mivo::FormClose() {
    WindowSettings w;
    keeper_->StorePlace(w);
    const QFont font = Label_tm->font();
    w.fontSize = nameFontSize_;  // as stored or chosen, also when 0 or less
    w.fontName = font.family().toStdString();
    w.fontColorText = state_.LabelFontColor;
    w.backColorText = ColorToText(backColor_);
    w.borderNone = N5->isChecked();
    w.transparent = N7->isChecked();
    const bool written = Guarded(this, [&] {
        IniFile ini(SettingsFile());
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

void TFrmMain_mivo::MinimizeApp() { keeper_->MinimizeApp(); }

void TFrmMain_mivo::RestoreApp() { keeper_->RestoreApp(); }

void TFrmMain_mivo::Speak(const std::string& text) { SpeakCalledName(state_, *speechVoice_, text); }

void TFrmMain_mivo::PlayEndSound() {
    // "ready" goes on the screen first: the first sound loads and connects the sound
    // system, which takes longer than the end of the countdown may be late.
    repaint();
    if (services_.endSound) services_.endSound();
}

LocalTime TFrmMain_mivo::Now() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    const QDate d = now.date();
    return {t.hour(), t.minute(), t.second(), d.year(), d.month(), d.day()};
}

// ---- visibility ----

void TFrmMain_mivo::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // The keyboard a click gave it goes back once the window has lost the focus.
        if (!isActiveWindow()) windowState_->DropFocusInput();
        return;
    }
    // The title bar's minimize box among them.
    if (event->type() == QEvent::WindowStateChange) keeper_->StateChanged();
}

void TFrmMain_mivo::N1Click() {
    // Without a tray the window could not be reached again: minimize the application instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        MinimizeApp();
        return;
    }
    keeper_->HideToTray();
}

void TFrmMain_mivo::MenuItem1Click() { keeper_->ShowFromTray(); }

void TFrmMain_mivo::MenuItem2Click() { close(); }
void TFrmMain_mivo::N4Click() { close(); }

void TFrmMain_mivo::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    keeper_->NoteGeometry();
    if (keeper_->TwinShown()) twin_->setGeometry(geometry());
}

void TFrmMain_mivo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keeper_->NoteGeometry();
    Label_tm->setGeometry(rect());
    Label_sdtime->setGeometry(rect());
    if (keeper_->TwinShown()) twin_->setGeometry(geometry());
    ScheduleShape();
}

// ---- looks ----

void TFrmMain_mivo::N5Click() { N5->trigger(); }

void TFrmMain_mivo::N5Toggled() {
    // The check mark has already changed; the outer bounds are still those of the look
    // before it, and stay.
    const QRect outer = keeper_->OuterGeometry();
    keeper_->SetBorderless(N5->isChecked());
    keeper_->SetOuterGeometry(outer);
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
    ApplyShape();
    if (keeper_->TwinShown()) SyncTwin();
}

// ---- above a full-screen window ----

void TFrmMain_mivo::ShowTwin(bool shown) {
    if (!shown) {
        windowState_->KeepAbove(nullptr);
        twin_->hide();
        return;
    }
    twin_->show();
    SyncTwin();
}

void TFrmMain_mivo::SyncTwin() {
    twin_->setGeometry(geometry());
    SetWindowShape(twin_.get(), windowShape_ ? &*windowShape_ : nullptr);
    if (alphaLook_) SetInputRegion(twin_.get(), inputRegion_ ? &*inputRegion_ : nullptr);
    if (!alphaLook_) SetColorKey(twin_.get(), SeeThrough(), ToQColor(windowColor_));
    twin_->update();
    // A look switched or the window shown anew may have gone over the twin (Windows stacks a
    // window it shows above the others of its program): once more on top.
    windowState_->KeepAbove(twin_.get());
}

void TFrmMain_mivo::ApplyShape() {
    // Closed, the window has no native window, and none is made for a shape.
    if (!internalWinId()) return;
    if (alphaLook_) {
        windowShape_.reset();
        // The pixels in the window colour are clear; they and only they let the mouse through.
        if (!mask().isEmpty()) clearMask();
        update();
        if (!SeeThrough()) {
            inputRegion_.reset();
            SetInputRegion(this, nullptr);
            return;
        }
        const QRegion input = TextRegion();
        inputRegion_ = input;
        SetInputRegion(this, &input);
        return;
    }
    // Where the window system has a colour key of its own, it keys out the window colour.
    if (SetColorKey(this, SeeThrough(), ToQColor(windowColor_))) return;
    if (!SeeThrough()) {
        windowShape_.reset();
        SetWindowShape(this, nullptr);
        return;
    }
    // Everything in the window colour vanishes: the shape is every pixel of another colour.
    const QRegion shape = TextRegion();
    windowShape_ = shape;
    SetWindowShape(this, &shape);
}

// Every pixel of the window in another colour than the window colour, in the window system's
// pixels: the window drawn at its scale over the window colour, as the screen shows it. (The
// toolkit would scale a region of its own pixels by rounding each rectangle, which leaves
// gaps and overlaps at a scale such as 1.25.)
QRegion TFrmMain_mivo::TextRegion() {
    QImage image(kept_->DeviceSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(ToQColor(windowColor_));
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage bits = image.createMaskFromColor(ToQColor(windowColor_).rgb(), Qt::MaskOutColor);
    bits.setDevicePixelRatio(1);
    // Bit 1 (a pixel of another colour) must read as a set pixel of the bitmap.
    bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    QRegion region(QBitmap::fromImage(bits));
    // An empty region would mean no shape at all; a region off the window shows nothing.
    if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
    return region;
}

bool TFrmMain_mivo::event(QEvent* event) {
    // A new native window (the border switched) has no shape yet.
    if (event->type() == QEvent::WinIdChange) ScheduleShape();
    return QWidget::event(event);
}

// ---- mouse and keys ----

bool TFrmMain_mivo::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Label_tm && watched != Label_sdtime) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // The first frame is on its way to the screen once this paint returns.
        if (!iconsShown_) QTimer::singleShot(0, this, [this] { ShowIcons(); });
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (NameMouse(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event), false)) return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TFrmMain_mivo::NameMouse(QWidget* label, QMouseEvent* e, bool onTwin) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() != Qt::LeftButton) return false;
        pressed_ = true;
        dragged_ = false;
        manualMove_ = false;
        pressGlobal_ = e->globalPosition().toPoint();
        pressWindowPos_ = pos();
        // The keyboard stays where it is: a clicker or the keys of the program in use go on
        // turning slides while names are called by clicks.
        return true;
    case QEvent::MouseMove: {
        if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return false;
        const QPoint delta = e->globalPosition().toPoint() - pressGlobal_;
        if (!dragged_ && delta.isNull()) return true;
        if (!dragged_) {
            dragged_ = true;
            // The window manager moves the window as by its title bar; the twin, which no
            // manager handles, and the window under it are moved here.
            manualMove_ = onTwin || !(windowHandle() && windowHandle()->startSystemMove());
        }
        if (manualMove_) move(pressWindowPos_ + delta);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (e->button() != Qt::LeftButton || !pressed_) return false;
        pressed_ = false;
        // A press and release without movement is a click; only the big label calls.
        if (!dragged_ && label == Label_tm) N11Click();
        dragged_ = false;
        return true;
    default:
        return false;
    }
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
void TFrmMain_mivo::N12Click() {
    OpenDialog([this] { OpenClassBook(*this); });
}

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
        if (keeper_->AppMinimized())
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
