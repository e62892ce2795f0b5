// qd5_zh_patch under the fault plan of QD5_FAULT_PLAN (tests/support/fault_plan.h).
#include "installer/install.h"
#include "player/program_entry.h"
#include "tests/support/fault_plan.h"

int main(int argc, char** argv) {
    qd5::test_support::install_fault_plan_from_environment();
    return qd5::run_player_program(qd5::PlayerProgram::installer, argc, argv, qd5::run_installer);
}
