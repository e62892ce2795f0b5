// qd5_zh_restore under the fault plan of QD5_FAULT_PLAN (tests/support/fault_plan.h).
#include "player/program_entry.h"
#include "restore/restore.h"
#include "tests/support/fault_plan.h"

int main(int argc, char** argv) {
    qd5::test_support::install_fault_plan_from_environment();
    return qd5::run_player_program(qd5::PlayerProgram::restorer, argc, argv, qd5::run_restorer);
}
