// mivo: calls the names of a school class, one at a time, in a small window on top.
#include <QApplication>
#include <QFont>
#include <QSystemTrayIcon>

#include "../platform/messages.h"
#include "../platform/single_instance.h"
#include "../platform/toolkit_translations.h"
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

}  // namespace

int main(int argc, char* argv[]) {
    // Placing the window, keeping it on top and grabbing keys need X11; under Wayland the
    // program runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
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

    mivo::TFrmMain_mivo FrmMain_mivo;
    FrmMain_mivo.ShowAtStart();
    app.exec();
    return 0;
}
