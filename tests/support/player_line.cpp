// player_line NAME: one of the player's messages on standard output, so that the shell tests
// look for a program's lines as player/ words them, never as they typed them. NAME is one of:
//   installed      the summary of an installation that wrote every row of the payload table
//   restored       the end of a restore that put the original back
//   game-folder    what a program says when it takes the folder it lies in as the game folder;
//                  this one's own folder, so copy it beside the program it stands for
//   closing-prompt the prompt that holds the window open
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>

#include "os/console.h"
#include "os/program_place.h"
#include "player/game_folder.h"
#include "player/messages.h"
#include "tests/support/player_text.h"

int main(int argc, char** argv) {
    using namespace qd5;
    const std::map<std::string_view, std::function<void()>> lines = {
        {"installed", [] { test_support::print_installation_summary(); }},
        {"restored", [] { messages::print_restored(); }},
        {"game-folder",
         [] { messages::print_game_folder(program_folder(), ArchiveFolder::program_folder); }},
        {"closing-prompt", [] { console::print_line(messages::closing_prompt); }},
    };
    const auto line = argc == 2 ? lines.find(argv[1]) : lines.end();
    if (line == lines.end()) {
        std::fputs("usage: player_line installed|restored|game-folder|closing-prompt\n", stderr);
        return 2;
    }
    line->second();
    return 0;
}
