// The detectors on cluttered full-size frames, each beside a plain copy of the
// same frame's bytes: a detection should cost no more than copying the frame
// once. The "per_copy" counter is detector time / copy time, both measured in
// this run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "recognition/recognition.h"
#include "testkit/scene.h"

namespace {

using corv::desktop::ScreenFrame;
namespace rec = corv::recognition;
namespace kit = corv::testkit;

// One frame per size, with every dialog the detectors know drawn among
// clutter: a store-name dialog, the own store and a TO SELL dialog.
const ScreenFrame& scene(int width) {
  static std::map<int, std::unique_ptr<ScreenFrame>> frames;
  auto& slot = frames[width];
  if (!slot) {
    const int height = width == 1920 ? 1080 : 2304;
    const double s = width == 1920 ? 1.0 : 2.0;
    kit::Canvas canvas(width, height);
    kit::ClutterOptions clutter;
    clutter.seed = 42;
    clutter.shapes = width == 1920 ? 900 : 3600;
    const int sx = static_cast<int>(s * 100), sy = static_cast<int>(s * 100);
    clutter.keep_clear = {{sx - 40, sy - 40, static_cast<int>(s * 620), static_cast<int>(s * 300)},
                          {static_cast<int>(s * 1000) - 60, static_cast<int>(s * 520), static_cast<int>(s * 200),
                           static_cast<int>(s * 240)},
                          {static_cast<int>(s * 1300) - 40, static_cast<int>(s * 100), static_cast<int>(s * 380),
                           static_cast<int>(s * 260)}};
    kit::draw_clutter(canvas, clutter);
    kit::draw_shop_dialog(canvas, rec::DialogKind::name, sx, sy, s);
    kit::draw_owner_store(canvas, static_cast<int>(s * 1000), static_cast<int>(s * 680), s);
    kit::SaleDialogStyle sale;
    sale.quantity = "12";
    sale.price = "45000";
    kit::draw_sale_dialog(canvas, static_cast<int>(s * 1300), static_cast<int>(s * 150), s, sale);
    slot = std::make_unique<ScreenFrame>(canvas.frame());
  }
  return *slot;
}

// Seconds for one copy of the frame's bytes into a buffer already in place.
double copy_seconds(const ScreenFrame& frame) {
  static std::map<int, double> measured;
  auto it = measured.find(frame.width());
  if (it != measured.end()) return it->second;
  std::vector<char> buffer(frame.bgra().size());
  std::memcpy(buffer.data(), frame.bgra().data(), buffer.size());
  const int rounds = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(buffer.data(), frame.bgra().data(), buffer.size());
    benchmark::ClobberMemory();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
  measured[frame.width()] = seconds;
  return seconds;
}

void BM_FrameCopy(benchmark::State& state) {
  const ScreenFrame& frame = scene(static_cast<int>(state.range(0)));
  std::vector<char> buffer(frame.bgra().size());
  for (auto _ : state) {
    std::memcpy(buffer.data(), frame.bgra().data(), buffer.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}

template <class Detect>
void run_detector(benchmark::State& state, Detect detect) {
  const ScreenFrame& frame = scene(static_cast<int>(state.range(0)));
  const double copy = copy_seconds(frame);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(detect(frame));
  const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(state.iterations());
  state.counters["per_copy"] = per / copy;
}

void BM_DetectShopDialog(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) { return rec::detect_shop_dialog(f); });
}

void BM_DetectOwnerStore(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) { return rec::detect_owner_store(f); });
}

void BM_DetectSaleDialog(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) { return rec::detect_sale_dialog(f); });
}

void BM_DialogPanels(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) { return rec::dialog_panels(f); });
}

void BM_SaleFieldMask(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) {
    const auto m = rec::detect_sale_dialog(f);
    return rec::sale_field_mask(f, m.quantity, (m.price.y - m.quantity.y) / 28.0);
  });
}

BENCHMARK(BM_FrameCopy)->Arg(1920)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectShopDialog)->Arg(1920)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectOwnerStore)->Arg(1920)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectSaleDialog)->Arg(1920)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DialogPanels)->Arg(1920)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaleFieldMask)->Arg(1920)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
