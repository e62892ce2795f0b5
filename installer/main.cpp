/*
 * Passes run_installer, uncalled, to run_player_program, whose result becomes the exit status.
 */
#include "installer/install.h"
#include "player/program_entry.h"

int main(int argc, char** argv) {
    return qd5::run_player_program(qd5::PlayerProgram::installer, argc, argv, qd5::run_installer);
}
