#pragma once
// A property the fuzz targets promise. A broken one aborts, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace qd5::fuzz {

inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", property);
        std::abort();
    }
}

}  // namespace qd5::fuzz
