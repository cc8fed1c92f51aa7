// The yardstick of the capture and detection benchmarks: one plain copy of a
// frame's bytes into memory already in place, measured in the same run, so
// that a ratio to it means the same on a fast machine and a loaded one.
// "Cold" runs empty the caches of the bytes involved first.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corv::bench {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Drops the bytes from every cache level, so the next read comes from memory.
inline void evict(const void* data, std::size_t size) {
#if defined(__x86_64__) || defined(__i386__)
  const auto* p = static_cast<const char*>(data);
  for (std::size_t i = 0; i < size; i += 64) _mm_clflush(p + i);
  if (size > 0) _mm_clflush(p + size - 1);
  _mm_mfence();
#else
  // Elsewhere: stream through more memory than any cache holds.
  static std::vector<char> flood(std::size_t{512} << 20);
  for (std::size_t i = 0; i < flood.size(); i += 64) flood[i] = static_cast<char>(flood[i] + 1);
  benchmark::DoNotOptimize(flood.data());
  (void)data;
  (void)size;
#endif
}

inline double median(std::vector<double> times) {
  if (times.empty()) return 0;
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  return *middle;
}

// Median seconds of one copy of `size` bytes from `source` into a buffer
// already in place.
inline double copy_seconds(const char* source, std::size_t size, bool cold, int rounds = 41) {
  std::vector<char> buffer(size);
  std::memcpy(buffer.data(), source, size);
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    if (cold) {
      evict(source, size);
      evict(buffer.data(), size);
    }
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(buffer.data(), source, size);
    benchmark::ClobberMemory();
    times.push_back(seconds_since(start));
  }
  return median(std::move(times));
}

// Reports a benchmark's median time per iteration as a share of a plain copy
// of its frame: the copy is measured under the same cache conditions right
// before and right after the benchmark's own loop, so both sides of the ratio
// saw the machine in the same state, and the median of each side keeps a
// stray slow round on a busy machine from deciding the figure. "per_copy" is
// the ratio, "copy_us" the copy it was divided by.
class PerCopy {
 public:
  PerCopy(const char* source, std::size_t size, bool cold) : source_(source), size_(size), cold_(cold) {
    before_ = copy_seconds(source_, size_, cold_);
  }
  void add(double seconds) { times_.push_back(seconds); }
  void report(benchmark::State& state) {
    const double copy = (before_ + copy_seconds(source_, size_, cold_)) / 2;
    state.counters["per_copy"] = median(times_) / copy;
    state.counters["copy_us"] = copy * 1e6;
  }

 private:
  const char* source_;
  std::size_t size_;
  bool cold_;
  double before_ = 0;
  std::vector<double> times_;
};

}  // namespace corv::bench
