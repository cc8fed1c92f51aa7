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
  std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
  return times[static_cast<std::size_t>(rounds / 2)];
}

}  // namespace corv::bench
