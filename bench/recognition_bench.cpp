// The detectors on cluttered frames of three sizes, each beside a plain copy
// of the same frame's bytes. With the frame in cache as a capture leaves it
// ("cold" 0), a detection should cost at most 0.8 copies at 1280 x 720 and
// 0.4 at 1920 x 1080 and 4096 x 2304; with the caches emptied of the frame
// first ("cold" 1), at most 0.5 at the two larger sizes. "per_copy" is the
// detector's time / the copy's, both measured in turn in this run under the
// same conditions (see copy_baseline.h); "copy_us" is that copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "bench/copy_baseline.h"
#include "recognition/recognition.h"
#include "recognition/scene/scene.h"

namespace {

using corv::desktop::ScreenFrame;
namespace rec = corv::recognition;
namespace kit = corv::sessions::practice;

// Where the three dialogs sit on a frame of each size, at the scale the game
// draws them there.
struct Layout {
  int width, height;
  double scale;
  int shapes;
  int shop_x, shop_y;
  int owner_x, owner_y;  // the Close Store button's top-left
  int sale_x, sale_y;
};

Layout layout(int width) {
  switch (width) {
    case 1280: return {1280, 720, 1.0, 400, 100, 100, 700, 560, 880, 100};
    case 1920: return {1920, 1080, 1.0, 900, 100, 100, 1000, 680, 1300, 150};
    default: return {4096, 2304, 2.0, 3600, 200, 200, 2000, 1360, 2600, 300};
  }
}

// One frame per size, with every dialog the detectors know drawn among
// clutter: a store-name dialog, the own store and a TO SELL dialog.
const ScreenFrame& scene(int width) {
  static std::map<int, std::unique_ptr<ScreenFrame>> frames;
  auto& slot = frames[width];
  if (!slot) {
    const Layout l = layout(width);
    const double s = l.scale;
    auto scaled = [s](int v) { return static_cast<int>(s * v); };
    kit::Canvas canvas(l.width, l.height);
    kit::ClutterOptions clutter;
    clutter.seed = 42;
    clutter.shapes = l.shapes;
    clutter.keep_clear = {{l.shop_x - scaled(40), l.shop_y - scaled(40), scaled(620), scaled(300)},
                          {l.owner_x - scaled(60), l.owner_y - scaled(160), scaled(200), scaled(240)},
                          {l.sale_x - scaled(40), l.sale_y - scaled(50), scaled(380), scaled(260)}};
    kit::draw_clutter(canvas, clutter);
    kit::draw_shop_dialog(canvas, rec::DialogKind::name, l.shop_x, l.shop_y, s);
    kit::draw_owner_store(canvas, l.owner_x, l.owner_y, s);
    kit::SaleDialogStyle sale;
    sale.quantity = "12";
    sale.price = "45000";
    kit::draw_sale_dialog(canvas, l.sale_x, l.sale_y, s, sale);
    slot = std::make_unique<ScreenFrame>(canvas.frame());
  }
  return *slot;
}

void BM_FrameCopy(benchmark::State& state) {
  const ScreenFrame& frame = scene(static_cast<int>(state.range(0)));
  const bool cold = state.range(1) != 0;
  std::vector<char> buffer(frame.bgra().size());
  for (auto _ : state) {
    if (cold) {
      corv::bench::evict(frame.bgra().data(), buffer.size());
      corv::bench::evict(buffer.data(), buffer.size());
    }
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(buffer.data(), frame.bgra().data(), buffer.size());
    benchmark::ClobberMemory();
    state.SetIterationTime(corv::bench::seconds_since(start));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}

template <class Detect>
void run_detector(benchmark::State& state, Detect detect) {
  const ScreenFrame& frame = scene(static_cast<int>(state.range(0)));
  const bool cold = state.range(1) != 0;
  corv::bench::PerCopy ratio(frame.bgra().data(), frame.bgra().size(), cold);
  for (auto _ : state) {
    if (cold) corv::bench::evict(frame.bgra().data(), frame.bgra().size());
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(detect(frame));
    const double took = corv::bench::seconds_since(start);
    state.SetIterationTime(took);
    ratio.add(took);
  }
  ratio.report(state);
}

void BM_DetectShopDialog(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) { return rec::detect_shop_dialog(f); });
}

// Every kind at once, as when a dialog of any kind may be open.
void BM_DetectShopDialogAllKinds(benchmark::State& state) {
  static constexpr rec::DialogKind kAll[] = {rec::DialogKind::name, rec::DialogKind::retry, rec::DialogKind::close};
  run_detector(state, [](const ScreenFrame& f) { return rec::detect_shop_dialog(f, std::span(kAll)); });
}

void BM_DetectOwnerStore(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) { return rec::detect_owner_store(f); });
}

void BM_OwnerStoreCandidates(benchmark::State& state) {
  run_detector(state, [](const ScreenFrame& f) { return rec::owner_store_candidates(f); });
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

// Width, then 0 for hot and 1 for cold.
void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"width", "cold"});
  for (int cold : {0, 1})
    for (int width : {1280, 1920, 4096}) b->Args({width, cold});
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FrameCopy)->Apply(sizes);
BENCHMARK(BM_DetectShopDialog)->Apply(sizes);
BENCHMARK(BM_DetectShopDialogAllKinds)->Apply(sizes);
BENCHMARK(BM_DetectOwnerStore)->Apply(sizes);
BENCHMARK(BM_OwnerStoreCandidates)->Apply(sizes);
BENCHMARK(BM_DetectSaleDialog)->Apply(sizes);
BENCHMARK(BM_DialogPanels)->Apply(sizes);
BENCHMARK(BM_SaleFieldMask)->Apply(sizes);

}  // namespace
