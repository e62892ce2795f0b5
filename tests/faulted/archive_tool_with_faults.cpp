// qd5_archive under the fault plan of QD5_FAULT_PLAN (tests/support/fault_plan.h).
#include "archive_tool/tool.h"
#include "tests/support/fault_plan.h"

int main(int argc, char** argv) {
    qd5::test_support::install_fault_plan_from_environment();
    return qd5::tool::run_archive_tool(argc, argv);
}
