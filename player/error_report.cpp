/*
 * Turns a caught exception into two reports: remedy and advice for the player first, then one
 * technical line for a maintainer. The exception's dynamic type decides both the advice and
 * whether a source position can be given.
 */
#include "player/error_report.h"

#include <new>

#include "base/errors.h"
#include "os/console.h"
#include "player/messages.h"
#include "player/remedy.h"

namespace qd5 {

namespace {

std::string advice_for(const std::exception& error) {
    // Tried first because only this branch passes on the file that failed; the Error branch below
    // always names the archive.
    if (const auto* failed = dynamic_cast<const IoError*>(&error)) {
        return messages::advice_for(remedy_for(*failed), failed->file());
    }
    if (const auto* known = dynamic_cast<const Error*>(&error)) {
        return messages::advice_for(remedy_for(*known), archive_name);
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return std::string(messages::out_of_memory_advice);
    }
    return std::string(messages::unexpected_error_advice);
}

}  // namespace

void report_error(const std::exception& error, std::string_view activity) {
    // error.what() goes into the player's report too, so the details survive when standard error
    // is not seen.
    messages::print_exception_report(activity, advice_for(error), error.what());
    // One line for a bug report: an IoError's message already names the operation, the file and
    // the system's code and text.
    if (const auto* known = dynamic_cast<const Error*>(&error)) {
        const std::source_location& where = known->where();
        console::print_error_line(std::string(known->kind()) + " at " + where.file_name() + ":" +
                                  std::to_string(where.line()) + ": " + error.what());
    } else {
        console::print_error_line(std::string("unexpected C++ exception: ") + error.what());
    }
}

}  // namespace qd5
