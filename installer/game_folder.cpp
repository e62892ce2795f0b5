/*
 * Prints the shared lines through console::print_line, so a title or file name with broken UTF-8
 * is repaired on the way out.
 */
#include "game_folder.h"

#include "console.h"

namespace qd5 {

void print_banner(std::string_view title) {
    const std::string rule(60, '=');
    console::print_line(rule);
    console::print_line("  " + std::string(title));
    console::print_line(rule);
    console::print_line("");
}

void print_archive_missing(const std::string& name) {
    console::print_line("[错误] 未在当前目录下找到游戏数据文件: " + name);
    console::print_line(
        "请将本程序复制到游戏根目录（包含 qd5.exe、qd5_data_jp.bin 的文件夹）下运行！");
}

}  // namespace qd5
