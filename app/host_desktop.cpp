#include "app/host_desktop.h"

#include <memory>

#include "desktop/sim/mac_sim.h"
#include "desktop/sim/world.h"
#include "sessions/practice/game.h"

namespace corv::app {

void prepare_host_desktop() {
#if !defined(__APPLE__) && !defined(_WIN32)
  // The game lives as long as the desktop that shows it: for the process.
  auto game = std::make_shared<sessions::practice::Game>();
  desktop::sim::install_mac_sim(std::shared_ptr<desktop::sim::World>(game, &game->world()));
#endif
}

}  // namespace corv::app
