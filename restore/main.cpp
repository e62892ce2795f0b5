/*
 * Hands run_restorer to run_player_program and exits with the status that returns.
 */
#include "player/program_entry.h"
#include "restore/restore.h"

int main(int argc, char** argv) {
    return qd5::run_player_program(qd5::PlayerProgram::restorer, argc, argv, qd5::run_restorer);
}
