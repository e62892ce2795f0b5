#pragma once
// The chunks luac5.1 compiled at build time from real projects' Lua sources
// (tests/compile_lua_corpus.cmake), found relative to the tests' working directory.

#include <filesystem>
#include <string>
#include <vector>

namespace qd5::test_support {

struct CorpusChunk {
    std::string source;              // the .lua file it was compiled from
    std::filesystem::path full;      // luac5.1
    std::filesystem::path stripped;  // luac5.1 -s
    std::filesystem::path listing;   // luac5.1 -l -l of `full`
    // luac5.1 -s of the source with a function and a string added at its top
    std::filesystem::path updated;
};

// Every chunk in the manifest; throws std::runtime_error when there is no manifest.
std::vector<CorpusChunk> lua_corpus();

}  // namespace qd5::test_support
