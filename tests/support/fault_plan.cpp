/*
 * Turns a plan text into faults injected through the file layer's hook. parse_plan() checks the
 * text before a hook is installed; a PlannedFaults object then gets the events, writes through
 * instead_of_write() and the other operations through before(). Both hand the event once to
 * counts_as_planned(), which numbers and traces it and says whether the plan strikes there. Under
 * a power cut, the events not struck go on to the PowerCutDisk, which has to see them in order to
 * know what is durable. The hook refers to the PlannedFaults object, so that object has to outlive
 * it.
 */
#include "tests/support/fault_plan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "os/file.h"
#include "os/file_hook.h"
#include "tests/support/power_cut.h"

namespace qd5::test_support {

namespace {

struct Plan {
    enum class Kind { none, fail, busy, crash, corrupt, power_cut } kind = Kind::none;
    std::vector<std::uint64_t> at;  // the operations' numbers, from 1
    std::uint64_t times = 1;        // busy: how many operations from `at` on
    IoProblem problem = IoProblem::device_failure;
    std::size_t torn_length = 0;
    std::filesystem::path record;  // where a power cut leaves what the disk holds
};

[[noreturn]] void bad_plan(std::string_view text) {
    throw std::invalid_argument("QD5_FAULT_PLAN \"" + std::string(text) +
                                "\" is not count, fail:N[,M...][:kind], busy:N:K, crash:N[:k], "
                                "corrupt:N or powercut:N:PATH");
}

std::uint64_t number(std::string_view text, std::string_view plan) {
    // std::stoull would accept a leading blank or sign and stop at trailing letters, so "-1" and
    // "5x" have to be turned away here. A number too large for it throws std::out_of_range.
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
    const std::size_t first = text.find(':');
    // Without a colon `kind` is the whole text, and the test of `first` below rejects it before
    // first + 1 could wrap to 0.
    const std::string_view kind = text.substr(0, first);
    if (first == std::string_view::npos || (kind != "fail" && kind != "busy" && kind != "crash" &&
                                            kind != "corrupt" && kind != "powercut")) {
        bad_plan(text);
    }
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find(':');
    std::string_view numbers = rest.substr(0, second);
    // With "fail:3,7:disk_full", `numbers` is "3,7": the loop takes 3 and the push after it takes
    // 7. For the other kinds a comma stays in the text and number() rejects it.
    for (std::size_t comma = numbers.find(','); kind == "fail" && comma != std::string_view::npos;
         comma = numbers.find(',')) {
        plan.at.push_back(number(numbers.substr(0, comma), text));
        numbers.remove_prefix(comma + 1);
    }
    plan.at.push_back(number(numbers, text));
    const std::string_view option =
        second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);
    if (kind == "fail") {
        plan.kind = Plan::Kind::fail;
        if (!option.empty()) {
            plan.problem = problem_named(option, text);
        }
    } else if (kind == "busy") {
        plan.kind = Plan::Kind::busy;
        plan.problem = IoProblem::in_use;
        plan.times = number(option, text);
    } else if (kind == "corrupt") {
        plan.kind = Plan::Kind::corrupt;
    } else if (kind == "powercut") {
        if (option.empty()) {
            bad_plan(text);
        }
        plan.kind = Plan::Kind::power_cut;
        // `rest` was split at its first colon alone, so a path may hold colons of its own, such as
        // a drive letter's. Its bytes are read as UTF-8.
        plan.record = std::filesystem::path(std::u8string(option.begin(), option.end()));
    } else {
        plan.kind = Plan::Kind::crash;
        plan.torn_length = option.empty() ? 0 : static_cast<std::size_t>(number(option, text));
    }
    return plan;
}

// Ends the process at once: no destructors, no flushing of buffers.
[[noreturn]] void crash() {
    std::_Exit(crash_exit_status);
}

}  // namespace

class PlannedFaults {
  public:
    explicit PlannedFaults(Plan plan) : plan_(std::move(plan)) {
        if (plan_.kind == Plan::Kind::power_cut) {
            disk_.emplace();
        }
    }

    void before(const FileEvent& event) {
        // An operation that is struck is kept from the disk model, since it does not take place: a
        // power cut at a flush leaves that file's earlier flush in force.
        if (!counts_as_planned(event)) {
            if (disk_) {
                disk_->before(event);
            }
            return;
        }
        if (plan_.kind == Plan::Kind::crash) {
            crash();
        }
        if (plan_.kind == Plan::Kind::power_cut) {
            power_cut();
        }
        // Reached by fail and busy, and by corrupt when its number falls on an operation that is
        // not a write.
        fail(event);
    }

    bool instead_of_write(const FileEvent& event, std::span<const std::uint8_t> data,
                          const WriteThrough& write_through) {
        if (!counts_as_planned(event)) {
            if (disk_) {
                disk_->before_write(event, data);
            }
            return false;
        }
        if (plan_.kind == Plan::Kind::power_cut) {
            power_cut();
        }
        if (plan_.kind == Plan::Kind::crash) {
            // With crash:4:10, a 6-byte write lands whole and a 64-byte one with its first 10
            // bytes.
            write_through(data.first(std::min(plan_.torn_length, data.size())));
            crash();
        }
        if (plan_.kind == Plan::Kind::corrupt && !data.empty()) {
            std::vector<std::uint8_t> changed(data.begin(), data.end());
            // Flipping the lowest bit is sure to change the byte and keeps the length: of 5 bytes
            // the one at index 2, of 1 byte the one at index 0. Empty data has no byte to change
            // and goes on to fail().
            changed[changed.size() / 2] ^= 0x01;
            write_through(changed);
            return true;
        }
        fail(event);
    }

    std::uint64_t operations() const { return count_; }

    // A power cut after the run: what it left undurable is lost all the same.
    void at_exit() {
        if (disk_) {
            disk_->record_power_cut(plan_.record);
        }
    }

  private:
    // Counts and traces the operation; true when the plan's turn has come.
    bool counts_as_planned(const FileEvent& event) {
        // Counted first, so that the trace and the error message carry the number the plan is
        // matched against.
        ++count_;
        std::fprintf(stderr, "[fault seam] %llu %s %llu %llu %s\n",
                     static_cast<unsigned long long>(count_), name_of(event.operation),
                     static_cast<unsigned long long>(event.position),
                     static_cast<unsigned long long>(event.size),
                     display_name(event.path.filename()).c_str());
        std::fflush(stderr);
        if (plan_.kind == Plan::Kind::busy) {
            // The first test keeps the subtraction from wrapping, and no sum of `at` and `times`
            // can overflow. With busy:5:3, operation 7 still matches (7 - 5 = 2) and 8 does not (8
            // - 5 = 3).
            return count_ >= plan_.at.front() && count_ - plan_.at.front() < plan_.times;
        }
        return plan_.kind != Plan::Kind::none && std::ranges::count(plan_.at, count_) > 0;
    }

    [[noreturn]] void fail(const FileEvent& event) const {
        const std::string message = std::string("injected fault: cannot ") +
                                    name_of(event.operation) + " " + display_name(event.path) +
                                    " (operation " + std::to_string(count_) + ")";
        if (plan_.kind == Plan::Kind::busy) {
            throw TransientIoError(message, plan_.problem, 0, event.path);
        }
        throw IoError(message, plan_.problem, 0, event.path);
    }

    [[noreturn]] void power_cut() {
        // The record's stream is closed by the time this returns, as std::_Exit would not flush
        // it. Exit handlers are skipped as well, so at_exit() does not write the record again.
        disk_->record_power_cut(plan_.record);
        crash();
    }

    Plan plan_;
    std::uint64_t count_ = 0;
    std::optional<PowerCutDisk> disk_;  // only under a power cut: it reads every file touched
};

namespace {

FileHook hook_of(PlannedFaults& faults) {
    return {[&faults](const FileEvent& event) { faults.before(event); },
            [&faults](const FileEvent& event, std::span<const std::uint8_t> data,
                      const WriteThrough& write_through) {
                return faults.instead_of_write(event, data, write_through);
            }};
}

}  // namespace

void install_fault_plan_from_environment() {
    const char* text = std::getenv("QD5_FAULT_PLAN");
    if (text == nullptr) {
        return;
    }
    static std::unique_ptr<PlannedFaults> faults;
    faults = std::make_unique<PlannedFaults>(parse_plan(text));
    // Registered after `faults` is initialized, so at exit the handler runs before that static
    // object is destroyed.
    std::atexit([] { faults->at_exit(); });
    install_file_hook(hook_of(*faults));
}

ScopedFaultPlan::ScopedFaultPlan(std::string_view plan)
    : faults_(std::make_unique<PlannedFaults>(parse_plan(plan))) {
    install_file_hook(hook_of(*faults_));
}

ScopedFaultPlan::~ScopedFaultPlan() {
    // Runs before faults_ is destroyed, so the hook is not left with a reference to a dead object.
    install_file_hook({});
}

std::uint64_t ScopedFaultPlan::operations() const {
    return faults_->operations();
}

}  // namespace qd5::test_support
