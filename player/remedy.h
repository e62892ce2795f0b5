#pragma once
// What the person in front of the screen can do about a failure: the libraries below say what
// failed and where, and this is where that becomes advice.

#include "base/errors.h"

namespace qd5 {

// What the person in front of the screen can do about a failure; the player's error report
// turns it into advice.
enum class Remedy {
    verify_game_files,       // the archive is damaged or not whole
    get_the_patch_again,     // the program's own data is broken
    close_the_holder,        // another program holds the file: the game, an antivirus
    wait_for_our_other_run,  // another run of the installer or the restore program holds it
    get_permission,          // no right to write the file: read-only, or in a protected folder
    get_folder_permission,   // no right to create a file in the folder
    fix_the_folder,          // a folder where a file should be
    free_disk_space,
    check_the_disk,
    try_again,  // nothing more specific is known
};

// The remedy for an error of our own: by its I/O problem, a broken payload body, or else the
// archive is damaged.
Remedy remedy_for(const Error& error);

}  // namespace qd5
