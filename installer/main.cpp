/*
 * Hands the process to run_installer and returns its exit status.
 */
#include "installer/install.h"

int main() {
    return qd5::run_installer();
}
