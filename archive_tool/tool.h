#pragma once
// qd5_archive: looks into archives, packs payload bodies, checks installations, lays out the
// demo archive and serves the translators.

namespace qd5::tool {

// The whole program on its command line. Exit status: 0 done, 1 failed (or, for verify and
// check-bodies, not all as they should be), 2 the arguments were wrong.
int run_archive_tool(int argc, char** argv);

}  // namespace qd5::tool
