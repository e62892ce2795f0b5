#pragma once
// What the POSIX half of the file layer does where Linux's renameat2 cannot, declared for its
// tests: they call it directly, since every file system they run on has the flag.

#include <filesystem>

namespace qd5::posix {

// Moves the file `from` to the free name `to` by a link and an unlink. A link never replaces:
// when `to` is taken it fails (EEXIST) and both stay. Folders cannot be moved this way.
void move_by_link(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qd5::posix
