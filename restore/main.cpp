/*
 * Hands the whole run to run_restorer, whose result becomes the exit status.
 */
#include "restore/restore.h"

int main() {
    return qd5::run_restorer();
}
