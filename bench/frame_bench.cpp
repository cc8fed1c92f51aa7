// Reading every pixel of a full-size capture: the innermost step of every
// recogniser, which must stay a bounds test and three byte reads.
#include <benchmark/benchmark.h>

#include "desktop/types.h"

namespace {

void BM_PixelScanFullFrame(benchmark::State& state) {
  const int w = 1920, h = 1080;
  corv::desktop::ScreenFrame frame(w, h, std::string(static_cast<std::size_t>(w) * h * 4, '\x7f'));
  for (auto _ : state) {
    long sum = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) sum += frame.pixel(x, y).r;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_PixelScanFullFrame);

}  // namespace
