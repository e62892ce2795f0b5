/*
 * Turns an exception into advice for the player and details for a maintainer. The dynamic type
 * picks the advice, and an IoError is narrowed further by its problem. report_error prints that
 * advice with the technical message, then repeats the message on the error stream after the kind
 * and origin.
 */
#include "error_report.h"

#include <new>

#include "console.h"
#include "errors.h"
#include "payload_codec.h"

namespace qd5 {

namespace {

std::string_view advice_for(IoProblem problem) {
    // `other` leaves the switch for the general text below, as would a value outside the list. The
    // views returned here point to string literals, so they stay valid after the call.
    switch (problem) {
        case IoProblem::in_use:
            return "游戏数据文件正被其他程序占用（游戏可能正在运行）。请关闭游戏及其启动器后重新运"
                   "行本程序。";
        case IoProblem::access_denied:
            return "没有权限修改游戏数据文件。请确认该文件不是只读的；如果游戏安装在受保护的文件夹"
                   "（如 Program Files）中，请右键本程序选择“以管理员身份运行”。";
        case IoProblem::not_a_file:
            return "游戏数据文件的位置上是一个文件夹，而不是文件。请确认本程序位于正确的游戏目录中"
                   "。";
        case IoProblem::disk_full:
            return "磁盘空间不足。请清理出一些空间后重新运行本程序。";
        case IoProblem::device_failure:
            return "读写磁盘时发生硬件错误。请检查磁盘后重新运行本程序；如果问题依旧，请通过游戏平"
                   "台验证游戏文件的完整性。";
        case IoProblem::other:
            break;
    }
    return "读写游戏数据文件时出错。请重新运行本程序；如果问题依旧，请将下面的详细信息反馈给我们。";
}

std::string_view advice_for(const std::exception& error) {
    if (const auto* io = dynamic_cast<const IoError*>(&error)) {
        return advice_for(io->problem());
    }
    if (dynamic_cast<const PayloadError*>(&error) != nullptr) {
        return "本补丁程序自带的汉化资源已损坏。请重新下载本补丁。";
    }
    // Tested after the two specific types, so their errors keep their own advice and only the
    // remaining ones are put down to a damaged archive.
    if (dynamic_cast<const Error*>(&error) != nullptr) {
        return "游戏数据文件已损坏或不完整。请通过游戏平台验证游戏文件的完整性后重新运行本程序。";
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return "内存不足。请关闭其他程序后重新运行本程序。";
    }
    return "发生了意外错误。请将下面的详细信息反馈给我们。";
}

}  // namespace

std::string describe_error(const std::exception& error) {
    return std::string(advice_for(error)) + "（详细信息: " + error.what() + "）";
}

void report_error(const std::exception& error, std::string_view activity) {
    console::print_line("[异常] " + std::string(activity) +
                        "过程中发生错误: " + describe_error(error));
    // Only an Error carries a kind and a source location; a bad_alloc, for one, takes the other
    // branch.
    if (const auto* known = dynamic_cast<const Error*>(&error)) {
        const auto& where = known->where();
        console::print_error_line(std::string("error kind: ") + known->kind() + "; raised at " +
                                  where.file_name() + ":" + std::to_string(where.line()) + " in " +
                                  where.function_name());
    } else {
        console::print_error_line("error kind: unexpected C++ exception");
    }
    console::print_error_line(std::string("message: ") + error.what());
}

}  // namespace qd5
