// The Linux program. Linux has neither the Mac nor the Windows desktop, and
// the game does not run there: the program drives the Mac desktop adapter
// over the simulated desktop with the practice game in it, which the
// practice screen shows to the person beside the program's window.
#include "app/platform.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/practice_market.h"
#include "desktop/macos/mac_system.h"
#include "desktop/sim/mac_sim.h"
#include "desktop/sim/practice_screen/practice_screen.h"
#include "desktop/sim/world.h"
#include "sessions/practice/game.h"

namespace corv::app::platform {

namespace {

// The world keeps a log of every input for tests to read; the program's
// world runs for hours with a capture on every tick, so only the recent end
// is kept.
constexpr std::size_t kKeptEvents = 4096;

std::optional<std::string_view> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The host's own keyboard, once the practice screen can read it.
struct HostKeys {
  std::function<bool(int)> down;
};

// The simulated system, whose key state is a real desktop's: global. A key
// is down when the simulated world holds it (the practice screen's keys,
// the program's own input) or when it is down on the host's keyboard,
// whichever of the program's windows has the focus.
class HostMacSim : public desktop::sim::MacSim {
 public:
  HostMacSim(std::shared_ptr<desktop::sim::World> world, std::shared_ptr<HostKeys> keys)
      : MacSim(std::move(world)), keys_(std::move(keys)) {}
  bool CGEventSourceKeyState(int state_id, std::uint16_t key) override {
    if (MacSim::CGEventSourceKeyState(state_id, key)) return true;
    if (world().fails("CGEventSourceKeyState")) return false;
    return keys_->down && keys_->down(key);
  }

 private:
  std::shared_ptr<HostKeys> keys_;
};

struct HostDesktop {
  std::shared_ptr<sessions::practice::Game> game;
  std::shared_ptr<HostKeys> keys = std::make_shared<HostKeys>();
};

HostDesktop& host() {
  static HostDesktop desktop;
  return desktop;
}

}  // namespace

void prepare_desktop() {
  HostDesktop& h = host();
  if (h.game) return;
  const PracticeMarket market = practice_market(environment(kPlaceTakenVariable), environment(kBuyersVariable));
  std::cerr << market.complaints;
  sessions::practice::GameOptions options;
  options.place_taken = market.place_taken;
  options.buyers_min = market.buyers_min;
  options.buyers_max = market.buyers_max;
  options.seed = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  options.clock = monotonic_seconds;
  // The game lives as long as the desktop that shows it: for the process.
  h.game = std::make_shared<sessions::practice::Game>(options);
  h.game->world().reactions.push_back([](desktop::sim::World& world, const desktop::sim::Event&) {
    if (world.events.size() > 2 * kKeptEvents) {
      world.events.erase(world.events.begin(), world.events.end() - static_cast<std::ptrdiff_t>(kKeptEvents));
    }
  });
  std::shared_ptr<desktop::sim::World> world(h.game, &h.game->world());
  desktop::macos::set_mac_system_loader([world, keys = h.keys] { return std::make_shared<HostMacSim>(world, keys); });
}

std::shared_ptr<void> show_desktop(const tk::Interp& root) {
  HostDesktop& h = host();
  std::shared_ptr<sessions::practice::Game> game = h.game;
  if (!game || !root.has_tk()) return nullptr;
  sessions::practice::Game* g = game.get();
  desktop::sim::PracticeOptions options;
  options.switches.push_back(
      {std::string(sessions::practice::kPlaceTakenText), g->place_taken(), [g](bool on) { g->set_place_taken(on); }});
  options.switches.push_back(
      {std::string(sessions::practice::kBuyersText), g->buyers(), [g](bool on) { g->set_buyers(on); }});
  options.buttons.push_back({std::string(sessions::practice::kResetGameText), [g] { g->reset(); }});
  options.on_timer = [g] { g->pass_time(); };
  options.beside = std::string(1, '.');  // a literal here trips a false -Wrestrict at -O3
  auto screen = std::make_shared<desktop::sim::PracticeScreen>(root, game->world(), std::move(options));
  h.keys->down = [view = std::weak_ptr<desktop::sim::PracticeScreen>(screen)](int key) {
    const auto s = view.lock();
    return s && s->host_key_down(key);
  };
  // The world stays as long as the screen that shows it.
  return std::shared_ptr<void>(screen.get(), [screen, game = std::move(game), keys = h.keys](void*) mutable {
    keys->down = nullptr;
    screen.reset();
    game.reset();
  });
}

}  // namespace corv::app::platform
