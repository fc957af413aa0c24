// mivo: calls the names of a school class, one at a time, in a small window on top.
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QSystemTrayIcon>
#include <cstdio>

#include "../platform/messages.h"
#include "../platform/single_instance.h"
#include "../platform/toolkit_translations.h"
#include "../settings/settings_path.h"
#include "../settings/settings_prefetch.h"
#include "main_window.h"

namespace {

// Faces that set.ini files from the other desktop name, drawn with the Chinese fonts here.
void AddFontSubstitutes() {
    const QStringList chinese = {QStringLiteral("WenQuanYi Micro Hei"),
                                 QStringLiteral("Noto Sans CJK SC"),
                                 QStringLiteral("Noto Serif CJK SC"),
                                 QStringLiteral("AR PL UMing CN")};
    for (const char* face : {"宋体", "新宋体", "黑体", "楷体", "仿宋", "微软雅黑", "SimSun",
                             "NSimSun", "SimHei", "KaiTi", "FangSong", "Microsoft YaHei"})
        QFont::insertSubstitutions(QString::fromUtf8(face), chinese);
}

// `mivo --call`, `--toggle`, `--countdown`: the action goes to the running instance, and
// this process ends without opening a window.
int RunCommand(int argc, char* argv[], mivo::HotkeyAction action) {
    const char* option = mivo::CommandOptionName(action);
    if (argc != 2) {
        std::fprintf(stderr, "mivo: %s 后面不能再有参数\n", option);
        return 2;
    }
    QCoreApplication app(argc, argv);
    switch (mivo::SendCommand(action, 2000)) {
    case mivo::CommandResult::Done:
        return 0;
    case mivo::CommandResult::NoInstance:
        std::fprintf(stderr, "mivo: 没有正在运行的 mivo，%s 未执行\n", option);
        return 1;
    case mivo::CommandResult::NoAnswer:
        break;
    }
    std::fprintf(stderr, "mivo: 正在运行的 mivo 没有回应 %s\n", option);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2)
        if (auto action = mivo::CommandOption(argv[1])) return RunCommand(argc, argv, *action);
    // A large set.ini is read while the toolkit starts; the window's first opening of the
    // file takes the work over.
    const mivo::SettingsLocation location = mivo::FindSettingsLocation();
    mivo::SettingsPrefetch settings(location.file);
#ifndef _WIN32
    // Placing the window, keeping it on top and grabbing keys need X11; under Wayland the
    // program runs through XWayland. (Windows has one platform; Wine passes DISPLAY on.)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mivo"));
    QApplication::setQuitOnLastWindowClosed(false);  // the window may be hidden to the tray
    AddFontSubstitutes();
    mivo::LoadToolkitTranslations(app);

    mivo::SingleInstance instance;
    if (!instance.Acquire()) {
        mivo::ShowHint(nullptr, QStringLiteral("该程序已经在运行中!"));
        return 0;
    }

    settings.Wait();
    mivo::TFrmMain_mivo FrmMain_mivo(mivo::MainWindowServices::System(location));
    instance.SetCommandHandler(
        [&FrmMain_mivo](mivo::HotkeyAction action) { FrmMain_mivo.HotKeyAction(action); });
    FrmMain_mivo.ShowAtStart();
    app.exec();
    return 0;
}
