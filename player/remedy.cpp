/*
 * Chooses the advice for a failure by the error's dynamic type, and for an I/O error by the
 * problem it carries.
 */
#include "player/remedy.h"

#include "patch/payload_codec.h"

namespace qd5 {

namespace {

Remedy remedy_for(IoProblem problem) {
    switch (problem) {
        case IoProblem::in_use:
            return Remedy::close_the_holder;
        case IoProblem::held_by_our_other_run:
            return Remedy::wait_for_our_other_run;
        case IoProblem::access_denied:
            return Remedy::get_permission;
        case IoProblem::folder_denied:
            return Remedy::get_folder_permission;
        case IoProblem::not_a_file:
            return Remedy::fix_the_folder;
        case IoProblem::disk_full:
            return Remedy::free_disk_space;
        case IoProblem::device_failure:
            return Remedy::check_the_disk;
        // Named instead of caught by a default, so a compiler can warn when a new problem has no
        // remedy.
        case IoProblem::other:
            break;
    }
    return Remedy::try_again;
}

}  // namespace

Remedy remedy_for(const Error& error) {
    // The pointer form of dynamic_cast yields null on a mismatch instead of throwing.
    if (const auto* failed = dynamic_cast<const IoError*>(&error)) {
        return remedy_for(failed->problem());
    }
    if (dynamic_cast<const PayloadError*>(&error) != nullptr) {
        return Remedy::get_the_patch_again;
    }
    // Any other class derived from Error ends here, so one not caused by the archive needs its own
    // test above.
    return Remedy::verify_game_files;
}

}  // namespace qd5
