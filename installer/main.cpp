// The installer's process entry: run the installation once, report what went wrong, and
// hold the console until the player presses Enter. The exit status is always 0.
#include <exception>

#include "console.h"
#include "error_report.h"
#include "install.h"

int main() {
    try {
        qd5::install_patch();
    } catch (const std::exception& error) {
        qd5::report_error(error);
    }
    qd5::console::print_line("");
    qd5::console::prompt("按回车键退出...");
    return 0;
}
