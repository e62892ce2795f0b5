#pragma once
// The process entry both player's programs share: a command line that asks for help or the
// version is answered, anything else runs the program.

#include "player/messages.h"

namespace qd5 {

// Prints the help or the version when an argument is --help, -h, /? or --version (the first of
// them decides) and touches nothing else; otherwise runs `program` (run_installer,
// run_restorer), other arguments ignored. Standard output or error that fails or is closed while
// it runs stops neither the work nor the closing prompt. Returns the exit status.
int run_player_program(PlayerProgram which, int argc, char** argv, int (*program)());

}  // namespace qd5
