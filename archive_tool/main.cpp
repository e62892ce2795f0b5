/*
 * Hands the command line to run_archive_tool and returns its exit status.
 */
#include "archive_tool/tool.h"

int main(int argc, char** argv) {
    return qd5::tool::run_archive_tool(argc, argv);
}
