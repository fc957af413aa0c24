// SPDX-License-Identifier: GPL-3.0-or-later
// How short set.ini files are read: code page 936 or UTF-8. Random files whose only Chinese
// is one class of a few names drawn from a table of common name characters (a fixed seed),
// each written once in GB18030 and once in UTF-8 and opened with the program's own IniFile;
// a file read in the other encoding is a misread. Bytes that are valid both ways are counted
// too: those are the files the choice is made on.
//
//   detection FOLDER FILES     prints one line per shape and encoding, then each misread
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "settings/encoding.h"
#include "settings/ini_file.h"

namespace fs = std::filesystem;

namespace {

// Common family names, and characters common in given names.
constexpr const char* kFamily =
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任"
    "沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫"
    "孔向汤";
constexpr const char* kGiven =
    "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏辉玲飞鑫波宇浩凯健俊帆帅旭宁欣雪梅琳晨"
    "阳佳怡思雨涵子轩博文泽宇昊然浩天一诺梓萱可馨欣妍若曦雅婷嘉怡晓彤心悦语嫣依诺佳琪明轩子豪俊杰文博"
    "志强建华国庆海燕春梅秋菊冬雪东升永刚德明立新晓东爱华丹丹亮亮婷婷";

std::vector<std::string> Characters(const char* utf8) {
    std::vector<std::string> out;
    std::string_view s(utf8);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = mivo::encoding::Utf8SequenceLength(s, i);
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

struct Shape {
    const char* name;
    int minNames, maxNames;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: detection FOLDER FILES\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int files = std::atoi(argv[2]);
    fs::create_directories(folder);
    const fs::path path = folder / "set.ini";
    const std::vector<std::string> family = Characters(kFamily), given = Characters(kGiven);

    const Shape shapes[] = {{"1-2 names", 1, 2}, {"3-10 names", 3, 10}};
    std::mt19937 random(20261218);
    int failures = 0;
    for (const Shape& shape : shapes) {
        int misread[2] = {0, 0}, ambiguous[2] = {0, 0};
        std::vector<std::string> examples;
        for (int f = 0; f < files; ++f) {
            std::string list;
            const int names = std::uniform_int_distribution<int>(shape.minNames, shape.maxNames)(random);
            for (int n = 0; n < names; ++n) {
                list += "|" + family[random() % family.size()];
                const int more = std::uniform_int_distribution<int>(1, 2)(random);
                for (int c = 0; c < more; ++c) list += given[random() % given.size()];
            }
            const std::string text = "[set]\ndatanamegs=1\ndatanameone=0\n[dataname]\n0=Class 1\n[data]\n0=" + list + "\n";
            for (int e = 0; e < 2; ++e) {
                const bool gb = e == 0;
                const std::string bytes = gb ? mivo::encoding::Utf8ToGb18030(text) : text;
                if (gb && mivo::encoding::IsValidUtf8(bytes)) ++ambiguous[e];
                if (!gb && mivo::encoding::Utf8ToGb18030(mivo::encoding::Gb18030ToUtf8(bytes)) == bytes) ++ambiguous[e];
                std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
                mivo::IniFile ini(path);
                const bool readAsGb = ini.Encoding() == mivo::TextEncoding::Gb18030;
                if (readAsGb != gb || ini.ReadString("data", "0", "") != list) {
                    ++misread[e];
                    if (examples.size() < 10) examples.push_back(std::string(gb ? "GB18030 " : "UTF-8 ") + list);
                }
            }
        }
        std::printf("detection\t%s\tGB18030\tfiles %d\tvalid UTF-8 too %d\tmisread %d\n", shape.name, files,
                    ambiguous[0], misread[0]);
        std::printf("detection\t%s\tUTF-8\tfiles %d\tvalid GB18030 too %d\tmisread %d\n", shape.name, files,
                    ambiguous[1], misread[1]);
        for (const std::string& example : examples) std::printf("misread\t%s\n", example.c_str());
        failures += misread[0] + misread[1];
    }
    fs::remove(path);
    return failures == 0 ? 0 : 1;
}
