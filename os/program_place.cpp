/*
 * Joins the working folder, whose lookup throws on failure, to the platform half's two folders,
 * left empty on failure.
 */
#include "os/program_place.h"

namespace qd5 {

ProgramPlace this_program_place() {
    return {std::filesystem::current_path(), program_folder(), temp_folder()};
}

}  // namespace qd5
