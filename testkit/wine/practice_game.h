// The practice game as a program of its own on Windows: one top-level
// window whose contents are the practice game's screens and whose input is
// the window's own messages, so the whole program can take a store place in
// it under Windows' real capture, input and focus rules. What it shares with
// the tests that drive it: its title, its command line and the lines it
// prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/practice/game.h"

namespace corv::sessions::practice::win32 {

// The title the program's permit capture accepts (it holds "maple").
inline constexpr std::string_view kGameTitle = "MapleStory";

// Command line: where the window goes and how the market plays, as the
// program's own practice game takes them on the other systems.
//   --at X,Y            the window's top-left on the screen (default 0,0)
//   --place-taken N     names refused after each store close, 0 to 100
//   --buyers MIN-MAX    seconds until buyers empty an open store, or "off"
// Unset, the market plays as the practice game's defaults say.
inline constexpr std::string_view kAtOption = "--at";
inline constexpr std::string_view kPlaceTakenOption = "--place-taken";
inline constexpr std::string_view kBuyersOption = "--buyers";
inline constexpr std::string_view kBuyersOff = "off";
inline constexpr int kMostPlaceTaken = 100;
inline constexpr double kLongestBuyersWait = 86400;
inline constexpr std::string_view kUsage =
    "usage: corv_practice_game [--at X,Y] [--place-taken 0-100] [--buyers MIN-MAX|off]\n";

// The game's options from the words after the program's name; nothing when
// a word is not understood.
std::optional<GameOptions> parse_game_options(const std::vector<std::string>& words);

// What the program prints on its standard output, one line each:
//   "ready <window handle> <process id>" once its window shows;
//   "input <what>" for every input that reached the game, in the game's
//     own words ("click x,y 2", "key a", "enter", "ctrl+a");
//   "state <overlay> <store> <typed name>" whenever what it shows changes,
//     the overlay one of the words below and the store "none", "shown"
//     (Open Store enabled) or "open".
inline constexpr std::string_view kReadyLine = "ready";
inline constexpr std::string_view kInputLine = "input";
inline constexpr std::string_view kStateLine = "state";

std::string_view overlay_word(Overlay overlay);
// The state line of the game as it is now.
std::string state_line(const Game& game);

}  // namespace corv::sessions::practice::win32
