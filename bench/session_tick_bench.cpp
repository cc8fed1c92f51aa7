// One tick of a run that is watching for its own store: a capture of the
// whole game window and the own-store detection, on the simulated desktop.
// The poll loop ticks every 5 ms during a run. The capture and detection are
// ours to make cheap, the screen grab is the system's; a tick should cost at
// most 1.2 plain copies of its frame at 1920 x 1080 and 0.8 at 4096 x 2304.
// "per_copy" is the tick time / the copy time, the copy measured in turn with
// the ticks in the same run under the same cache conditions (see
// copy_baseline.h): "cold"
// 0 as the machine leaves them from one tick to the next, "cold" 1 with the
// screen's and the frame's bytes emptied from every cache first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "bench/copy_baseline.h"
#include "desktop/frame_memory.h"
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

std::size_t frame_size(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1)) * 4;
}

bool cold(const benchmark::State& state) { return state.range(2) != 0; }

// The copy every figure is divided by, from bytes of a frame's size.
corv::bench::PerCopy beside_a_copy(const benchmark::State& state, const std::string& bytes) {
  return corv::bench::PerCopy(bytes.data(), bytes.size(), cold(state));
}

// Empties the caches of what a capture reads and writes: the screen (every
// window's pixels, which are also the frame's bytes when one window shows
// alone) and the recycled block a frame that is copied is written into.
void evict_capture(corv::sessions::practice::Game& game, std::size_t size) {
  for (const auto& w : game.world().windows) {
    if (w.image.data()) {
      corv::bench::evict(w.image.data(), static_cast<std::size_t>(w.image.width) * w.image.height * 4);
    }
  }
  const auto block = corv::desktop::FrameBytes::for_overwrite(size);
  corv::bench::evict(block.data(), block.size());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"width", "height", "cold"});
  for (int c : {0, 1}) b->Args({1920, 1080, c})->Args({4096, 2304, c});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void BM_FrameCopy(benchmark::State& state) {
  const std::string frame(frame_size(state), '\x5a');
  std::string buffer = frame;
  for (auto _ : state) {
    if (cold(state)) {
      corv::bench::evict(frame.data(), frame.size());
      corv::bench::evict(buffer.data(), buffer.size());
    }
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(buffer.data(), frame.data(), frame.size());
    benchmark::ClobberMemory();
    state.SetIterationTime(corv::bench::seconds_since(start));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_FrameCopy)->Apply(sizes);

void BM_SessionTickOwnStoreCheck(benchmark::State& state) {
  corv::sessions::practice::Game game(store_window(state));
  game.show_store(true);
  corv::sessions::ClickSession session(game.desktop(), game.clock().fn());
  session.start(game.target(), 10.0, 120.0);
  using corv::testkit::SessionProbe;
  const std::string bytes(frame_size(state), '\x5a');
  auto ratio = beside_a_copy(state, bytes);
  for (auto _ : state) {
    // Keep the run in its name-result watch with a check due on every tick.
    SessionProbe::watch_name_result(session, game.clock().now() + 5);
    if (cold(state)) evict_capture(game, frame_size(state));
    const auto start = std::chrono::steady_clock::now();
    session.tick();
    const double took = corv::bench::seconds_since(start);
    state.SetIterationTime(took);
    ratio.add(took);
    if (!session.active() || SessionProbe::owner_hits(session) != 1) {
      state.SkipWithError(session.reason().c_str());
      break;
    }
  }
  ratio.report(state);
  state.counters["poll_tick_ms"] = 5;
}
BENCHMARK(BM_SessionTickOwnStoreCheck)->Apply(sizes);

// The two halves of that tick, to tell the capture from the detection.
void BM_SimulatedWindowCapture(benchmark::State& state) {
  corv::sessions::practice::Game game(store_window(state));
  game.show_store(true);
  const std::string bytes(frame_size(state), '\x5a');
  auto ratio = beside_a_copy(state, bytes);
  for (auto _ : state) {
    if (cold(state)) evict_capture(game, frame_size(state));
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(game.desktop().frame(game.identity()));
    const double took = corv::bench::seconds_since(start);
    state.SetIterationTime(took);
    ratio.add(took);
  }
  ratio.report(state);
}
// A capture of a window shown alone hands out the window's own pixels and
// costs a microsecond or so; left to fill the library's minimum time, a cold
// run would empty the caches of up to 75 MB hundreds of thousands of times.
// A fixed count keeps it to seconds, and the median of that many is steady.
BENCHMARK(BM_SimulatedWindowCapture)->Apply(sizes)->Iterations(2000);

void BM_OwnStoreDetection(benchmark::State& state) {
  corv::sessions::practice::Game game(store_window(state));
  game.show_store(true);
  const auto frame = game.desktop().frame(game.identity());
  corv::bench::PerCopy ratio(frame.bgra().data(), frame.bgra().size(), cold(state));
  for (auto _ : state) {
    if (cold(state)) corv::bench::evict(frame.bgra().data(), frame.bgra().size());
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(corv::recognition::detect_owner_store(frame));
    const double took = corv::bench::seconds_since(start);
    state.SetIterationTime(took);
    ratio.add(took);
  }
  ratio.report(state);
}
BENCHMARK(BM_OwnStoreDetection)->Apply(sizes);

}  // namespace
