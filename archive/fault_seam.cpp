// The fault seam of test builds; see fault_seam.h. One plan per process, read on first use.
#include "fault_seam.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "errors.h"
#include "file.h"

namespace qd5::fault_seam {

namespace {

// The default kind, none, serves both for an unset variable and for "count": operations are
// counted but nothing is injected.
struct Plan {
    enum class Kind { none, fail, crash, corrupt } kind = Kind::none;
    // The default 0 matches no operation, because the count is raised before it is compared.
    std::uint64_t at = 0;  // the operation's number, from 1
    // Only fail plans can set this. A corrupt plan that lands on something it cannot corrupt
    // throws with this default.
    IoProblem problem = IoProblem::device_failure;
    std::size_t torn_length = 0;
};

// Shared by every operation in the process and changed without a lock, so operation numbers repeat
// from run to run only if the file operations come in a fixed order from one thread.
struct Seam {
    Plan plan;
    bool tracing = false;
    std::uint64_t count = 0;
};

[[noreturn]] void bad_plan(std::string_view text) {
    throw std::invalid_argument("QD5_FAULT_PLAN \"" + std::string(text) +
                                "\" is not count, fail:N[:kind], crash:N[:k] or corrupt:N");
}

// Digits are checked first because std::stoull alone would take "3x" as 3 and wrap "-1" to a huge
// number. `plan` is the whole text, passed along only for the error message.
std::uint64_t number(std::string_view text, std::string_view plan) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        bad_plan(plan);
    }
    return std::stoull(std::string(text));
}

IoProblem problem_named(std::string_view name, std::string_view plan) {
    if (name == "in_use") {
        return IoProblem::in_use;
    }
    if (name == "access_denied") {
        return IoProblem::access_denied;
    }
    if (name == "disk_full") {
        return IoProblem::disk_full;
    }
    if (name == "device_failure") {
        return IoProblem::device_failure;
    }
    bad_plan(plan);
}

Plan parse_plan(std::string_view text) {
    Plan plan;
    if (text == "count") {
        return plan;
    }
    // For example, "crash:12:100" gives the kind "crash" and the rest "12:100", which splits again
    // into at = 12 and the option "100", the torn length.
    const std::size_t first = text.find(':');
    const std::string_view kind = text.substr(0, first);
    // The missing colon has to be caught before `first + 1` is used: npos + 1 wraps to 0, and the
    // whole text would be taken as the rest.
    if (first == std::string_view::npos ||
        (kind != "fail" && kind != "crash" && kind != "corrupt")) {
        bad_plan(text);
    }
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find(':');
    plan.at = number(rest.substr(0, second), text);
    const std::string_view option =
        second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);
    if (kind == "fail") {
        plan.kind = Plan::Kind::fail;
        if (!option.empty()) {
            plan.problem = problem_named(option, text);
        }
    } else if (kind == "corrupt") {
        plan.kind = Plan::Kind::corrupt;
    } else {
        plan.kind = Plan::Kind::crash;
        plan.torn_length = option.empty() ? 0 : static_cast<std::size_t>(number(option, text));
    }
    return plan;
}

Seam& seam() {
    // Built on the first call. If parse_plan throws, the static stays uninitialised and the next
    // call tries again, so a bad plan stops each operation, not just the first.
    static Seam state = [] {
        Seam made;
        if (const char* text = std::getenv("QD5_FAULT_PLAN")) {
            made.tracing = true;
            made.plan = parse_plan(text);
        }
        return made;
    }();
    return state;
}

const char* name_of(Operation operation) {
    switch (operation) {
        case Operation::open:
            return "open";
        case Operation::create:
            return "create";
        case Operation::read:
            return "read";
        case Operation::write:
            return "write";
        case Operation::flush:
            return "flush";
        case Operation::size:
            return "size";
        case Operation::rename:
            return "rename";
        case Operation::remove:
            return "remove";
    }
    return "?";
}

// Counts and traces the operation; true when the plan's turn has come.
bool counts_as_planned(Operation operation, const std::filesystem::path& path,
                       std::uint64_t position, std::uint64_t size) {
    Seam& state = seam();
    ++state.count;
    if (state.tracing) {
        std::fprintf(stderr, "[fault seam] %llu %s %llu %llu %s\n",
                     static_cast<unsigned long long>(state.count), name_of(operation),
                     static_cast<unsigned long long>(position),
                     static_cast<unsigned long long>(size), display_name(path.filename()).c_str());
        // Flushed at once, since crash() may follow and std::_Exit does not promise to flush
        // streams.
        std::fflush(stderr);
    }
    // Equality, not "at least": the plan fires once, and later operations go through untouched.
    return state.plan.kind != Plan::Kind::none && state.count == state.plan.at;
}

[[noreturn]] void throw_planned(Operation operation, const std::filesystem::path& path) {
    throw IoError(std::string("injected fault: cannot ") + name_of(operation) + " " +
                      display_name(path) + " (operation " + std::to_string(seam().count) + ")",
                  seam().plan.problem, 0);
}

}  // namespace

// For everything but writes. There are no bytes to tear or change here, so a crash plan dies
// before the operation starts and a corrupt plan throws like a fail plan.
void check(Operation operation, const std::filesystem::path& path, std::uint64_t position,
           std::uint64_t size) {
    if (!counts_as_planned(operation, path, position, size)) {
        return;
    }
    if (seam().plan.kind == Plan::Kind::crash) {
        crash();
    }
    throw_planned(operation, path);
}

std::optional<WriteFault> write_fault(const std::filesystem::path& path, std::uint64_t position,
                                      std::span<const std::uint8_t> data) {
    if (!counts_as_planned(Operation::write, path, position, data.size())) {
        return std::nullopt;
    }
    const Plan& plan = seam().plan;
    if (plan.kind == Plan::Kind::crash) {
        // Clamped to the write's length: with crash:3:100, a write of 40 bytes lands whole before
        // the process dies. A length of 0 leaves nothing of it.
        const auto torn = data.first(std::min(plan.torn_length, data.size()));
        return WriteFault{true, {torn.begin(), torn.end()}};
    }
    // An empty write has no middle byte, so it falls through to the throw.
    if (plan.kind == Plan::Kind::corrupt && !data.empty()) {
        WriteFault changed{false, {data.begin(), data.end()}};
        // Flips the lowest bit of one byte, index 2 of 5 for example; the length stays the same,
        // so only a check of the contents can notice.
        changed.bytes[data.size() / 2] ^= 0x01;
        return changed;
    }
    throw_planned(Operation::write, path);
}

[[noreturn]] void crash() {
    std::_Exit(crash_exit_status);
}

}  // namespace qd5::fault_seam
