// One tick of a run that is watching for its own store: a capture of the
// whole game window and the own-store detection, on the simulated desktop.
// The poll loop ticks every 5 ms during a run; this tick should take well
// under a fifth of that at the largest supported window.
#include <benchmark/benchmark.h>

#include "recognition/owner_store.h"
#include "sessions/click_session.h"
#include "testkit/game.h"
#include "testkit/session_probe.h"

namespace {

// A game window of the benchmark's size at the screen origin.
corv::testkit::GameOptions store_window(const benchmark::State& state) {
  corv::testkit::GameOptions options;
  options.left = 0;
  options.top = 0;
  options.width = static_cast<int>(state.range(0));
  options.height = static_cast<int>(state.range(1));
  return options;
}

void BM_SessionTickOwnStoreCheck(benchmark::State& state) {
  corv::testkit::Game game(store_window(state));
  game.show_store(true);
  corv::sessions::ClickSession session(game.desktop(), game.clock().fn());
  session.start(game.target(), 10.0, 120.0);
  using corv::testkit::SessionProbe;
  for (auto _ : state) {
    // Keep the run in its name-result watch with a check due on every tick.
    SessionProbe::watch_name_result(session, game.clock().now() + 5);
    session.tick();
    if (!session.active() || SessionProbe::owner_hits(session) != 1) {
      state.SkipWithError(session.reason().c_str());
      break;
    }
  }
  state.counters["poll_tick_ms"] = 5;
}
BENCHMARK(BM_SessionTickOwnStoreCheck)->Args({1920, 1080})->Args({4096, 2304})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The two halves of that tick, to tell the simulated capture from the
// detection.
void BM_SimulatedWindowCapture(benchmark::State& state) {
  corv::testkit::Game game(store_window(state));
  game.show_store(true);
  for (auto _ : state) benchmark::DoNotOptimize(game.desktop().frame(game.identity()));
}
BENCHMARK(BM_SimulatedWindowCapture)->Args({1920, 1080})->Args({4096, 2304})->Unit(benchmark::kMillisecond);

void BM_OwnStoreDetection(benchmark::State& state) {
  corv::testkit::Game game(store_window(state));
  game.show_store(true);
  auto frame = game.desktop().frame(game.identity());
  for (auto _ : state) benchmark::DoNotOptimize(corv::recognition::detect_owner_store(frame));
}
BENCHMARK(BM_OwnStoreDetection)->Args({1920, 1080})->Args({4096, 2304})->Unit(benchmark::kMillisecond);

}  // namespace
