#include "app/host_desktop.h"

#include <memory>

#include "desktop/sim/mac_sim.h"
#include "desktop/sim/world.h"

namespace corv::app {

void prepare_host_desktop() {
#if !defined(__APPLE__) && !defined(_WIN32)
  auto world = std::make_shared<desktop::sim::World>();
  desktop::sim::Window game;
  game.id = 7;
  game.pid = 70;
  game.title = "MapleStory";
  game.x = 100;
  game.y = 50;
  game.width = 1366;
  game.height = 768;
  world->add_window(std::move(game));
  world->bring_to_front(7);
  desktop::sim::install_mac_sim(world);
#endif
}

}  // namespace corv::app
