/*
 * Reads the manifest, one chunk to a line, and derives the paths of its four files from the line's
 * first field. A line "a b.lua" gives lua_corpus/a.luac, a.s.luac, a.listing and a.v2.s.luac, with
 * b.lua as the source; whether those files exist is not checked.
 */
#include "tests/support/lua_corpus.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qd5::test_support {

std::vector<CorpusChunk> lua_corpus() {
    const std::filesystem::path folder = "lua_corpus";
    std::ifstream manifest(folder / "manifest.txt");
    if (!manifest) {
        throw std::runtime_error("no lua_corpus/manifest.txt in the working directory");
    }
    std::vector<CorpusChunk> chunks;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name;
        CorpusChunk chunk;
        fields >> name >> chunk.source;
        chunk.full = folder / (name + ".luac");
        chunk.stripped = folder / (name + ".s.luac");
        chunk.listing = folder / (name + ".listing");
        chunk.updated = folder / (name + ".v2.s.luac");
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

}  // namespace qd5::test_support
