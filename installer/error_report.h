#pragma once
// The report of an unexpected error: what happened and what to do, for the player, on
// standard output; the error's kind and origin, for a maintainer, on standard error.

#include <exception>
#include <string>
#include <string_view>

namespace qd5 {

// The text after "[异常] 安装过程中发生错误: ": advice in Chinese, then the technical message.
std::string describe_error(const std::exception& error);
// `activity` names what was under way, as in "安装" or "还原".
void report_error(const std::exception& error, std::string_view activity);

}  // namespace qd5
