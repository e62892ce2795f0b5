#pragma once
// The archive the restore tests install into and restore: every payload row's slot is longer
// than its payload in either release (releases.h), so an installation shrinks the recorded sizes;
// fill, reserved bytes, gap, tail and a stale data_pos copy are what its rewrite of header and
// index changes. Files: entry 1001, the four payload rows in table order, entry 1002.

#include "archive_tool/archive_builder.h"

namespace qd5::test_support {

synthetic::ArchiveRecipe restorable_recipe();

}  // namespace qd5::test_support
