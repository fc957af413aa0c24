// SPDX-License-Identifier: GPL-3.0-or-later
#include "colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace mivo {
namespace {

constexpr Color kClNone = 0x1FFFFFFF;
constexpr Color kClDefault = 0x20000000;

struct SystemRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The desktop's palette role standing in for each system colour index.
SystemRole RoleOf(uint8_t index) {
    constexpr auto A = QPalette::Active, I = QPalette::Inactive, D = QPalette::Disabled;
    switch (index) {
    case 0x00: return {A, QPalette::Button};           // clScrollBar
    case 0x01: return {A, QPalette::Window};           // clBackground
    case 0x02: return {A, QPalette::Highlight};        // clActiveCaption
    case 0x03: return {I, QPalette::Highlight};        // clInactiveCaption
    case 0x04: return {A, QPalette::Window};           // clMenu
    case 0x05: return {A, QPalette::Base};             // clWindow
    case 0x06: return {A, QPalette::Shadow};           // clWindowFrame
    case 0x07: return {A, QPalette::WindowText};       // clMenuText
    case 0x08: return {A, QPalette::Text};             // clWindowText
    case 0x09: return {A, QPalette::HighlightedText};  // clCaptionText
    case 0x0A: return {A, QPalette::Button};           // clActiveBorder
    case 0x0B: return {I, QPalette::Button};           // clInactiveBorder
    case 0x0C: return {A, QPalette::Window};           // clAppWorkSpace
    case 0x0D: return {A, QPalette::Highlight};        // clHighlight
    case 0x0E: return {A, QPalette::HighlightedText};  // clHighlightText
    case 0x0F: return {A, QPalette::Button};           // clBtnFace
    case 0x10: return {A, QPalette::Dark};             // clBtnShadow
    case 0x11: return {D, QPalette::Text};             // clGrayText
    case 0x12: return {A, QPalette::ButtonText};       // clBtnText
    case 0x13: return {I, QPalette::HighlightedText};  // clInactiveCaptionText
    case 0x14: return {A, QPalette::Light};            // clBtnHighlight
    case 0x15: return {A, QPalette::Shadow};           // cl3DDkShadow
    case 0x16: return {A, QPalette::Midlight};         // cl3DLight
    case 0x17: return {A, QPalette::ToolTipText};      // clInfoText
    case 0x18: return {A, QPalette::ToolTipBase};      // clInfoBk
    case 0x1A: return {A, QPalette::Link};             // clHotLight
    case 0x1B: return {A, QPalette::Highlight};        // clGradientActiveCaption
    case 0x1C: return {I, QPalette::Highlight};        // clGradientInactiveCaption
    case 0x1D: return {A, QPalette::Highlight};        // clMenuHighlight
    case 0x1E: return {A, QPalette::Window};           // clMenuBar
    default: return {A, QPalette::Window};
    }
}

}  // namespace

QColor ToQColor(Color color) {
    const QPalette palette = QGuiApplication::palette();
    if (color == kClNone || color == kClDefault) return palette.color(QPalette::Active, QPalette::Window);
    const uint32_t value = static_cast<uint32_t>(color);
    if (IsSystemColor(color)) {
        const SystemRole r = RoleOf(uint8_t(value & 0xFF));
        return palette.color(r.group, r.role);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

Color FromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return RgbColor(uint8_t(rgb.red()), uint8_t(rgb.green()), uint8_t(rgb.blue()));
}

}  // namespace mivo
