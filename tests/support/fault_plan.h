#pragma once
// The fault plans of the tests' program variants (tests/faulted/): a plan makes one file
// operation fail, or ends the process in the middle of a write, through the file layer's hook,
// so the tests can show that no fault loses a player's data. The plan is read from the
// environment variable QD5_FAULT_PLAN:
//   count            inject nothing, only trace
//   fail:N[,M...][:kind]
//                    operation N (and M...) throws an IoError; kind is in_use, access_denied,
//                    disk_full or device_failure (the default)
//   busy:N:K         operations N to N + K - 1 fail as a file another program holds for a moment
//                    would (a TransientIoError, in_use), which the file layer tries again
//   crash:N[:k]      the process dies at operation N, a write after its first k bytes (default 0)
//   corrupt:N        operation N, a write, reports success but lands with its middle byte
//                    changed: a disk that does not keep what it was given
//   powercut:N:PATH  the power fails at operation N, or as the process ends if that comes
//                    first: the process dies and the disk keeps only what was durable
//                    (tests/support/power_cut.h); PATH records it
// Operations are counted from 1 over the whole run; every one is traced to standard error as
// "[fault seam] <N> <operation> <position> <size> <file name>".

#include <cstdint>
#include <memory>
#include <string_view>

namespace qd5::test_support {

// The exit status of a planned crash, so a test can tell it from any other ending.
inline constexpr int crash_exit_status = 86;

// Installs the plan of QD5_FAULT_PLAN, when it is set, as the file hook of this process.
void install_fault_plan_from_environment();

class PlannedFaults;

// `plan` (fail, busy or count) as the file hook of this process while the object lives, counting
// from 1 at its start: for tests that run the file layer in their own process.
class ScopedFaultPlan {
  public:
    explicit ScopedFaultPlan(std::string_view plan);
    ~ScopedFaultPlan();
    ScopedFaultPlan(const ScopedFaultPlan&) = delete;
    ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;

    // How many operations the hook has seen so far.
    std::uint64_t operations() const;

  private:
    std::unique_ptr<PlannedFaults> faults_;
};

}  // namespace qd5::test_support
