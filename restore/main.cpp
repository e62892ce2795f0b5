// The restore program's process entry: run the restore once and hold the console.
#include "player_session.h"
#include "restore.h"

int main() {
    return qd5::run_player_session([] { qd5::restore_archive(); }, "还原");
}
