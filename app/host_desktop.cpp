#include "app/host_desktop.h"

#include <memory>

#include "desktop/sim/mac_sim.h"
#include "desktop/sim/world.h"
#include "sessions/practice/game.h"

#if !defined(__APPLE__) && !defined(_WIN32)
#include "desktop/sim/practice_screen/practice_screen.h"
#endif

namespace corv::app {

#if !defined(__APPLE__) && !defined(_WIN32)

namespace {

// The world keeps a log of every input for tests to read; the program's
// world runs for hours with a capture on every tick, so only the recent end
// is kept.
constexpr std::size_t kKeptEvents = 4096;

std::shared_ptr<sessions::practice::Game>& host_game() {
  static std::shared_ptr<sessions::practice::Game> game;
  return game;
}

}  // namespace

void prepare_host_desktop() {
  auto& game = host_game();
  if (game) return;
  // The game lives as long as the desktop that shows it: for the process.
  game = std::make_shared<sessions::practice::Game>();
  game->world().reactions.push_back([](desktop::sim::World& world, const desktop::sim::Event&) {
    if (world.events.size() > 2 * kKeptEvents) {
      world.events.erase(world.events.begin(), world.events.end() - static_cast<std::ptrdiff_t>(kKeptEvents));
    }
  });
  desktop::sim::install_mac_sim(std::shared_ptr<desktop::sim::World>(game, &game->world()));
}

std::shared_ptr<void> show_host_desktop(const tk::Interp& root) {
  std::shared_ptr<sessions::practice::Game> game = host_game();
  if (!game || !root.has_tk()) return nullptr;
  auto screen = std::make_shared<desktop::sim::PracticeScreen>(root.raw(), game->world());
  // The world stays as long as the screen that shows it.
  return std::shared_ptr<void>(screen.get(), [screen, game = std::move(game)](void*) mutable {
    screen.reset();
    game.reset();
  });
}

#else

void prepare_host_desktop() {}

std::shared_ptr<void> show_host_desktop(const tk::Interp&) { return nullptr; }

#endif

}  // namespace corv::app
