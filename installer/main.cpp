// The installer's process entry: run the installation once and hold the console.
#include "install.h"
#include "player_session.h"

int main() {
    return qd5::run_player_session([] { qd5::install_patch(); }, "安装");
}
