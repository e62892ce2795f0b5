/*
 * Builds the Chinese comments that a catalogue shows its translators, each function returning
 * finished text without keeping any state.
 */
#include "lua_chunk/catalogue_notes.h"

#include <array>
#include <string_view>

#include "po/po.h"

namespace qd5::lua {

namespace {

// In the order of CodeKind.
constexpr std::array<std::string_view, 5> kind_notes = {
    "标识符", "文件名或路径", "标记或界面布局代码", "日期格式", "Lua 匹配模式",
};

}  // namespace

std::vector<std::string> header_notes(std::size_t protected_places) {
    return {
        "脚本中有 " + std::to_string(protected_places) +
            " 个字符串没有收入本目录：表的键、全局变量名、参与比较的值、匹配模式、模块名和非文字"
            "数据。它们一改脚本就会出错，必须保持原样。",
        "注释以“代码”开头的条目是脚本当作代码使用的文字（标识符、文件名、界面布局、日期格式、"
        "匹配模式），译文已填为原文，不算待翻译的条目，请保持原样。",
        "注释以“代码（形似标识符）”开头的条目只是看上去像名称，也已填为原文；确实是玩家看到的"
        "文字时可以翻译。",
    };
}

std::string percent_items_note() {
    return "含有 % 项（例如 Lua 匹配模式的 %d、%w，日期格式的 %Y）：译文要保留每一个 % 项，"
           "translate 会检查";
}

std::string code_like_note(CodeKind kind) {
    // The kind's number is the index into kind_notes, so a new CodeKind needs its note at the same
    // position; at() throws for a kind beyond the table.
    return "代码（" + std::string(kind_notes.at(static_cast<std::size_t>(kind))) +
           "）：脚本按原样使用它，译文已填为原文，请保持不变；确实要改时 translate 需要 "
           "--allow-code-changes";
}

std::string identifier_shaped_note() {
    return "代码（形似标识符）：看上去是脚本交给游戏引擎的名称，译文已填为原文；如果它确实是玩家"
           "看到的文字，可以翻译，translate 会列出它提醒你核对";
}

std::string other_key_paths_note(const std::vector<std::string>& contexts) {
    // Keeps the order of the contexts given, with "、" before each but the first. An empty context
    // is written as 无 msgctxt, so two contexts with the second empty end in "、无 msgctxt".
    std::string note = "同一原文的其他条目（键不同，可以译得不同）：";
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        note.append(i == 0 ? "" : "、")
            .append(contexts[i].empty() ? "无 msgctxt" : "msgctxt " + po::po_quoted(contexts[i]));
    }
    return note;
}

}  // namespace qd5::lua
