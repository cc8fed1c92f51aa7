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

// Reports a benchmark's time per iteration as a share of a plain copy of its
// frame. A loaded machine runs slower by turns, so a copy measured once
// before and once after a benchmark may see the machine in another state
// than the benchmark's own iterations: every kBlock iterations, a few copies
// are timed under the same cache conditions, and each block's ratio is its
// iterations' median over its copies' median. "per_copy" is the median of
// the blocks' ratios, "copy_us" the median of their copies. A copy empties
// the smaller caches, so the iteration after it may run slower; the median
// of a block does not see one slow iteration.
class PerCopy {
 public:
  static constexpr std::size_t kBlock = 16;
  static constexpr int kCopies = 5;

  PerCopy(const char* source, std::size_t size, bool cold)
      : source_(source), size_(size), cold_(cold), buffer_(size) {
    std::memcpy(buffer_.data(), source_, size_);
  }
  void add(double seconds) {
    block_.push_back(seconds);
    if (block_.size() == kBlock) close_block();
  }
  void report(benchmark::State& state) {
    if (!block_.empty()) close_block();
    state.counters["per_copy"] = median(ratios_);
    state.counters["copy_us"] = median(copies_) * 1e6;
  }

 private:
  void close_block() {
    std::vector<double> times;
    for (int i = 0; i < kCopies; ++i) {
      if (cold_) {
        evict(source_, size_);
        evict(buffer_.data(), size_);
      }
      const auto start = std::chrono::steady_clock::now();
      std::memcpy(buffer_.data(), source_, size_);
      benchmark::ClobberMemory();
      times.push_back(seconds_since(start));
    }
    const double copy = median(std::move(times));
    copies_.push_back(copy);
    ratios_.push_back(median(block_) / copy);
    block_.clear();
  }

  const char* source_;
  std::size_t size_;
  bool cold_;
  std::vector<char> buffer_;
  std::vector<double> block_;
  std::vector<double> ratios_;
  std::vector<double> copies_;
};

}  // namespace corv::bench
