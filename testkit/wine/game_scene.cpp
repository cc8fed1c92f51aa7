#include "testkit/wine/game_scene.h"

namespace corv::desktop::windows::wine {

std::optional<Role> role_from_word(std::string_view word) {
  if (word == "game") return Role::game;
  if (word == "cover") return Role::cover;
  return std::nullopt;
}

std::string_view role_word(Role role) { return role == Role::game ? "game" : "cover"; }

GameScene game_scene() {
  const auto draw = [](sessions::practice::Canvas& canvas) {
    return GameScene{
        sessions::practice::Canvas(0, 0),
        sessions::practice::draw_shop_dialog(canvas, recognition::DialogKind::name, 60, 60, 1.0),
        sessions::practice::draw_owner_store(canvas, 480, 400, 1.0),
    };
  };
  // Clutter around the dialogs, as the game's own scenery would be, so the
  // detectors have to pick them out; the dry run tells where they will lie.
  sessions::practice::Canvas canvas(kGameRect.width(), kGameRect.height());
  const GameScene dry = draw(canvas);
  sessions::practice::ClutterOptions clutter;
  clutter.seed = 7;
  clutter.shapes = 150;
  clutter.keep_clear = {dry.dialog.bounds, dry.store.bounds};
  canvas = sessions::practice::Canvas(kGameRect.width(), kGameRect.height());
  sessions::practice::draw_clutter(canvas, clutter);
  GameScene scene = draw(canvas);
  scene.canvas = std::move(canvas);
  return scene;
}

sessions::practice::Canvas role_picture(Role role) {
  if (role == Role::game) return game_scene().canvas;
  return sessions::practice::Canvas(kCoverRect.width(), kCoverRect.height(), kCoverFill);
}

WindowRect role_rect(Role role) { return role == Role::game ? kGameRect : kCoverRect; }

std::string_view role_title(Role role) { return role == Role::game ? kGameTitle : kCoverTitle; }

}  // namespace corv::desktop::windows::wine
