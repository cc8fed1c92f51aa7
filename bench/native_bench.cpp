// Verifying a release archive of about 256 MiB, beside one SHA-256 of the
// same bytes: verification hashes the archive and every file once and
// expands each entry, and its goal is to stay within 1.3x of one digest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "updates/native/archive.h"
#include "updates/native/release_testing.h"

namespace {

using corv::updates::testing::BuiltRelease;
using corv::updates::testing::FilePlan;
using corv::updates::testing::ReleasePlan;

// Machine code compresses poorly; pseudo-random bytes stand in for it, and
// the archive stores them as a ZIP tool would store incompressible files.
std::string noise(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(out.data() + i, &x, 8);
  }
  return out;
}

const BuiltRelease& release() {
  static const BuiltRelease built = [] {
    ReleasePlan plan;
    plan.files = {{"Corvelle.app/Contents/MacOS/Corvelle", corv::updates::testing::kMachO64 + noise(16 << 20, 1), 493}};
    for (int i = 0; i < 59; ++i) {
      plan.files.push_back({"Corvelle.app/Contents/Resources/part" + std::to_string(i) + ".bin",
                            noise(4 << 20, static_cast<std::uint64_t>(i) + 2), 420});
    }
    return corv::updates::testing::build_release(plan);
  }();
  return built;
}

void BM_Sha256OfArchive(benchmark::State& state) {
  const auto& r = release();
  for (auto _ : state) benchmark::DoNotOptimize(corv::updates::sha256_hex(r.payload));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.payload.size()));
}
BENCHMARK(BM_Sha256OfArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NativeFiles(benchmark::State& state) {
  const auto& r = release();
  for (auto _ : state) benchmark::DoNotOptimize(corv::updates::native_files(r.payload, r.manifest));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.payload.size()));
}
BENCHMARK(BM_NativeFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
