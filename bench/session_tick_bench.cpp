// One tick of a run that is watching for its own store: a capture of the
// whole game window and the own-store detection, on the simulated desktop.
// The poll loop ticks every 5 ms during a run. The capture and detection are
// ours to make cheap, the screen grab is the system's; a tick should cost at
// most 1.5 plain copies of its frame. "per_copy" is tick time / copy time,
// the copy measured right before in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "bench/copy_baseline.h"
#include "recognition/owner_store.h"
#include "sessions/click_session.h"
#include "sessions/practice/game.h"
#include "testkit/session_probe.h"

namespace {

// A game window of the benchmark's size at the screen origin.
corv::sessions::practice::GameOptions store_window(const benchmark::State& state) {
  corv::sessions::practice::GameOptions options;
  options.left = 0;
  options.top = 0;
  options.width = static_cast<int>(state.range(0));
  options.height = static_cast<int>(state.range(1));
  return options;
}

// A plain copy of a frame of the benchmark's size.
double frame_copy_seconds(const benchmark::State& state) {
  const std::string frame(static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1)) * 4,
                          '\x5a');
  return corv::bench::copy_seconds(frame.data(), frame.size(), false);
}

void BM_FrameCopy(benchmark::State& state) {
  const std::string frame(static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1)) * 4,
                          '\x5a');
  std::string buffer = frame;
  for (auto _ : state) {
    std::memcpy(buffer.data(), frame.data(), frame.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_FrameCopy)->Args({1920, 1080})->Args({4096, 2304})->Unit(benchmark::kMillisecond);

void BM_SessionTickOwnStoreCheck(benchmark::State& state) {
  corv::sessions::practice::Game game(store_window(state));
  game.show_store(true);
  corv::sessions::ClickSession session(game.desktop(), game.clock().fn());
  session.start(game.target(), 10.0, 120.0);
  using corv::testkit::SessionProbe;
  const double copy = frame_copy_seconds(state);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Keep the run in its name-result watch with a check due on every tick.
    SessionProbe::watch_name_result(session, game.clock().now() + 5);
    session.tick();
    if (!session.active() || SessionProbe::owner_hits(session) != 1) {
      state.SkipWithError(session.reason().c_str());
      break;
    }
  }
  const double per_tick = corv::bench::seconds_since(start) / static_cast<double>(state.iterations());
  state.counters["per_copy"] = per_tick / copy;
  state.counters["poll_tick_ms"] = 5;
}
BENCHMARK(BM_SessionTickOwnStoreCheck)->Args({1920, 1080})->Args({4096, 2304})->Unit(benchmark::kMillisecond);

// The two halves of that tick, to tell the capture from the detection.
void BM_SimulatedWindowCapture(benchmark::State& state) {
  corv::sessions::practice::Game game(store_window(state));
  game.show_store(true);
  const double copy = frame_copy_seconds(state);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(game.desktop().frame(game.identity()));
  state.counters["per_copy"] = corv::bench::seconds_since(start) / static_cast<double>(state.iterations()) / copy;
}
BENCHMARK(BM_SimulatedWindowCapture)->Args({1920, 1080})->Args({4096, 2304})->Unit(benchmark::kMillisecond);

void BM_OwnStoreDetection(benchmark::State& state) {
  corv::sessions::practice::Game game(store_window(state));
  game.show_store(true);
  auto frame = game.desktop().frame(game.identity());
  for (auto _ : state) benchmark::DoNotOptimize(corv::recognition::detect_owner_store(frame));
}
BENCHMARK(BM_OwnStoreDetection)->Args({1920, 1080})->Args({4096, 2304})->Unit(benchmark::kMillisecond);

}  // namespace
