// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands_hint.h"

#include <QStringList>

#include "../platform/hotkeys.h"
#include "../platform/vk_keys.h"
#include "../settings/run_state.h"

namespace mivo {

// The modifier bits are 1 Alt, 2 Ctrl, 4 Shift and 8 Win, written in the fixed order Ctrl, Alt,
// Shift, Win: modifiers 3 give "Ctrl+Alt+" before the key.
QString CombinationText(uint16_t key, uint16_t modifiers) {
    // Modifiers without a key count as no combination; CommandsHintText relies on the empty
    // result.
    if (key == 0) return {};
    QString text;
    if (modifiers & 2) text += QStringLiteral("Ctrl+");
    if (modifiers & 1) text += QStringLiteral("Alt+");
    if (modifiers & 4) text += QStringLiteral("Shift+");
    if (modifiers & 8) text += QStringLiteral("Win+");
    const std::string_view name = VkDisplayName(key);
    // A key without a name is shown by its code in hex, padded to two digits: 7 becomes "0x07".
    if (name.empty()) return text + QStringLiteral("0x%1").arg(key, 2, 16, QLatin1Char('0'));
    return text + QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString CommandsHintText(const QString& program, const QString& desktop,
                         const std::array<const HotKeyGroup*, 3>& keys) {
    QString quoted = program;
    if (quoted.contains(QLatin1Char(' '))) quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // XDG_CURRENT_DESKTOP is a list, as "ubuntu:GNOME".
    const QStringList names = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QString where = QStringLiteral("桌面的键盘设置");
    // Whole entries are compared, in any case, and GNOME wins if both are listed.
    if (names.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
        where = QStringLiteral("“设置 → 键盘 → 键盘快捷键 → 自定义快捷键”");
    else if (names.contains(QStringLiteral("KDE"), Qt::CaseInsensitive))
        where = QStringLiteral("“系统设置 → 快捷键 → 自定义快捷键”");
    QString text = QStringLiteral("在这个桌面上，全局热键只在 mivo 的窗口处于前台时起作用。"
                                  "要让它们随时起作用，请在%1中添加下面三个快捷键，"
                                  "每个运行一条命令：\n")
                       .arg(where);
    for (const HotkeyActionNames& a : kHotkeyActions) {
        // The caller's array must be in the order IndexOf gives; a null entry is treated like a
        // cleared key.
        const HotKeyGroup* g = keys[IndexOf(a.action)];
        const QString combination = g ? CombinationText(g->Key, g->Modifiers) : QString();
        // All four values go into one arg call, which replaces in a single pass: a "%1" inside the
        // program's path stays as it is.
        text += QStringLiteral("\n%1：%2 %3（%4）")
                    .arg(combination.isEmpty() ? QStringLiteral("自选按键") : combination, quoted,
                         QString::fromLatin1(a.option), QString::fromUtf8(a.description));
    }
    return text;
}

}  // namespace mivo
