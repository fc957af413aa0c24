// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include "settings/values.h"
#include "toolkit/colors.h"

namespace mivo::test {
namespace {

TEST(Colors, PlainColoursAreBlueGreenRed) {
    // The red part is the lowest byte: 0x004080FF is blue 0x40, green 0x80 and red 0xFF, that is
    // QColor(255, 128, 64).
    EXPECT_EQ(ToQColor(0x004080FF), QColor(255, 128, 64));
    EXPECT_EQ(ToQColor(TextToColor("clMaroon")), QColor(128, 0, 0));
    EXPECT_EQ(FromQColor(QColor(255, 128, 64)), 0x004080FF);
    EXPECT_EQ(ColorToText(FromQColor(QColor(0, 128, 0))), "clGreen");
    // There and back must give the same number; 0x00123456 has three different parts, so swapped
    // bytes would show.
    for (Color c : {0x00000000, 0x00FFFFFF, 0x00123456, 0x00A4A0A0})
        EXPECT_EQ(FromQColor(ToQColor(c)), c);
}

TEST(Colors, SystemColoursComeFromTheDesktopPalette) {
    // Every role gets a colour of its own, so a name mapped to the wrong role cannot pass by
    // chance.
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Base, QColor(4, 5, 6));
    palette.setColor(QPalette::Text, QColor(7, 8, 9));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(10, 11, 12));
    palette.setColor(QPalette::Window, QColor(13, 14, 15));
    palette.setColor(QPalette::ToolTipBase, QColor(16, 17, 18));
    palette.setColor(QPalette::Highlight, QColor(19, 20, 21));
    // The palette belongs to the whole application, so it is kept and put back for later tests.
    const QPalette saved = QGuiApplication::palette();
    QGuiApplication::setPalette(palette);
    EXPECT_EQ(ToQColor(TextToColor("clBtnFace")), QColor(1, 2, 3));
    EXPECT_EQ(ToQColor(TextToColor("clWindow")), QColor(4, 5, 6));
    EXPECT_EQ(ToQColor(TextToColor("clWindowText")), QColor(7, 8, 9));
    EXPECT_EQ(ToQColor(TextToColor("clGrayText")), QColor(10, 11, 12));
    EXPECT_EQ(ToQColor(TextToColor("clInfoBk")), QColor(16, 17, 18));
    EXPECT_EQ(ToQColor(TextToColor("clHighlight")), QColor(19, 20, 21));
    // The last three names all give the Window role's colour.
    EXPECT_EQ(ToQColor(TextToColor("clAppWorkSpace")), QColor(13, 14, 15));
    EXPECT_EQ(ToQColor(TextToColor("clNone")), QColor(13, 14, 15));
    EXPECT_EQ(ToQColor(TextToColor("clDefault")), QColor(13, 14, 15));
    QGuiApplication::setPalette(saved);
}

}  // namespace
}  // namespace mivo::test
