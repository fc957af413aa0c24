// SPDX-License-Identifier: GPL-3.0-or-later
// mivo: calls the names of a school class, one at a time, in a small window on top.
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QSystemTrayIcon>
#include <cstdio>
#include <filesystem>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

#include "main_window.h"
#include "platform/single_instance.h"
#include "settings/settings_path.h"
#include "settings/settings_prefetch.h"
#include "toolkit/messages.h"
#include "toolkit/translations.h"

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

#ifdef _WIN32
// A command's message: in the error output, led by the program's name. A window program
// on Windows has no console of its own: the message goes where the caller sent the error
// output (a file, a pipe), else to the caller's console, else into a "提示" box.
void Tell(const QString& text) {
    const QString line = QStringLiteral("mivo: ") + text;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const DWORD type = err && err != INVALID_HANDLE_VALUE ? GetFileType(err) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        const QByteArray bytes = line.toUtf8() + "\r\n";
        DWORD written = 0;
        WriteFile(err, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        return;
    }
    // A console of the caller's, or one this process was started with (Wine gives a window
    // program started from a console program that console).
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS);
    if (attached || GetLastError() == ERROR_ACCESS_DENIED) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        const std::wstring wide = line.toStdWString() + L"\r\n";
        DWORD written = 0;
        const bool shown = console != INVALID_HANDLE_VALUE &&
                           WriteConsoleW(console, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        if (attached) FreeConsole();
        if (shown) return;
    }
    MessageBoxW(nullptr, text.toStdWString().c_str(), L"提示", MB_OK);
}

// Explorer "opens" mivo.exe inside the zip by copying it into the temporary folder, and so do
// archivers: where the DLLs came along the program starts, but what it saves there is gone
// once the folder is cleaned up.
void WarnOfTemporaryCopy() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return;
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return;
    // %TEMP% often holds a short name (ADMINI~1); the program's path has the long ones.
    std::wstring full(32768, L'\0');
    const DWORD m = GetLongPathNameW(temp, full.data(), static_cast<DWORD>(full.size()));
    full.resize(m > 0 && m < full.size() ? m : 0);
    if (full.empty()) full = temp;
    const std::filesystem::path folder = std::filesystem::path(exe).parent_path();
    if (!mivo::RunsFromTemporaryCopy(folder, std::filesystem::path(full))) return;
    mivo::ShowHint(nullptr, QStringLiteral("mivo 正在临时文件夹里运行：\n%1\n\n"
                                           "这通常是因为在压缩包里直接打开了 mivo.exe。在这里保存的名单和设置，"
                                           "临时文件夹被清理后就会丢失。\n\n请退出 mivo，在压缩包上点右键，"
                                           "选“全部解压缩”，把 mivo 文件夹放到一个固定的地方，再运行其中的 mivo.exe。")
                                .arg(QString::fromStdWString(folder.wstring())));
}
#else
void Tell(const QString& text) { std::fprintf(stderr, "mivo: %s\n", text.toUtf8().constData()); }
#endif

// `mivo --call`, `--toggle`, `--countdown`: the action goes to the running instance, and
// this process ends without opening a window, at the latest when the time for an answer
// is up.
constexpr int kCommandTimeoutMs = 2000;

int RunCommand(int argc, char* argv[], mivo::HotkeyAction action) {
    const QString option = QString::fromUtf8(mivo::CommandOptionName(action));
    if (argc != 2) {
        Tell(QStringLiteral("%1 后面不能再有参数").arg(option));
        return 2;
    }
    QCoreApplication app(argc, argv);
    switch (mivo::SendCommand(action, kCommandTimeoutMs)) {
    case mivo::CommandResult::Done:
        return 0;
    case mivo::CommandResult::NoInstance:
        Tell(QStringLiteral("没有正在运行的 mivo，%1 未执行").arg(option));
        return 1;
    case mivo::CommandResult::NoAnswer:
        Tell(QStringLiteral("正在运行的 mivo 没有回应 %1").arg(option));
        return 1;
    case mivo::CommandResult::TimedOut:
        break;
    }
    Tell(QStringLiteral("正在运行的 mivo %1 秒内没有回应 %2，已放弃")
             .arg(kCommandTimeoutMs / 1000)
             .arg(option));
    return 3;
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

#ifdef _WIN32
    WarnOfTemporaryCopy();
#endif
    settings.Wait();
    mivo::TFrmMain_mivo FrmMain_mivo(mivo::MainWindowServices::System(location));
    instance.SetCommandHandler(
        [&FrmMain_mivo](mivo::HotkeyAction action) { FrmMain_mivo.HotKeyAction(action); });
    FrmMain_mivo.ShowAtStart();
    app.exec();
    return 0;
}
