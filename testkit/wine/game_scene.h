// What the test window shows, shared by the window program that paints it
// and the tests that capture it: the same drawing from the same code, so a
// test knows every pixel the window shows and where each dialog lies.
#pragma once

#include <optional>
#include <string_view>

#include "desktop/types.h"
#include "recognition/scene/scene.h"

namespace corv::desktop::windows::wine {

// The window program plays one of these, named by its only argument.
enum class Role { game, cover };

// "game", "cover"; nothing for any other word.
std::optional<Role> role_from_word(std::string_view word);
std::string_view role_word(Role role);

// The game: titled like the client (with a character beyond U+FFFF, so the
// title crosses a surrogate pair), borderless, so its window rectangle is
// its client area and every pixel of it is painted by the program.
inline constexpr std::string_view kGameTitle = "MapleStory \xF0\x9F\x8D\x81";
inline constexpr WindowRect kGameRect{120, 90, 920, 690};
// A child control of the game window, in the game's client coordinates; it
// paints the part of the scene beneath it, so the scene looks seamless.
inline constexpr WindowRect kChildRect{40, 470, 160, 560};

// Another program's always-on-top window that covers the game's lower right
// corner, as an overlay or a note pinned on top would.
inline constexpr std::string_view kCoverTitle = "Notes";
inline constexpr WindowRect kCoverRect{780, 560, 1080, 760};
inline constexpr Rgb kCoverFill{210, 196, 60};

struct GameScene {
  sessions::practice::Canvas canvas;
  sessions::practice::DrawnShopDialog dialog;  // the store-name dialog
  sessions::practice::DrawnOwnerStore store;   // the user's own store window
};

// The game's picture at its window size.
GameScene game_scene();

// The picture of a role's window, at its size.
sessions::practice::Canvas role_picture(Role role);
WindowRect role_rect(Role role);
std::string_view role_title(Role role);

// The first line the window program prints, once its window is shown and
// painted: "ready <window handle> <process id>" in decimal. After it, one
// line per input message the window receives:
//   "mouse down|up|dblclk <screen x> <screen y> top|child"
//   "key down|up|sysdown|sysup <virtual key> <scan code> <extended 0|1>"
//   "char <UTF-16 unit>"
inline constexpr std::string_view kReady = "ready";

}  // namespace corv::desktop::windows::wine
