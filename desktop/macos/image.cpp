#include "desktop/macos/image.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace corv::desktop::macos {

GrabbedImage packed_grab(int width, int height, int channels, std::string bytes, ChannelOrder order) {
  auto owner = std::make_shared<const std::string>(std::move(bytes));
  GrabbedImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.order = order;
  image.row_bytes =
      width > 0 && channels > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) : 0;
  image.size = owner->size();
  image.pixels = std::shared_ptr<const unsigned char>(owner, reinterpret_cast<const unsigned char*>(owner->data()));
  return image;
}

bool well_formed(const GrabbedImage& image) {
  if (image.width <= 0 || image.height <= 0 || !image.pixels) return false;
  if (image.channels != 3 && image.channels != 4) return false;
  // Blue first comes with a fourth byte only.
  if (image.order != ChannelOrder::rgb && !(image.order == ChannelOrder::bgr && image.channels == 4)) return false;
  const auto row = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.channels);
  if (image.row_bytes < row) return false;
  // The last row needs only its pixels, not a whole stride; sizes are far
  // below 2^64, so this does not overflow.
  const auto needed = static_cast<std::uint64_t>(image.row_bytes) * static_cast<std::uint64_t>(image.height - 1) + row;
  return image.size >= needed;
}

namespace {

const unsigned char* grab_row(const GrabbedImage& image, std::size_t y) {
  return image.pixels.get() + y * image.row_bytes;
}

}  // namespace

RgbaImage to_rgba(const GrabbedImage& image) {
  RgbaImage out{image.width, image.height, {}};
  const auto w = static_cast<std::size_t>(image.width);
  const auto h = static_cast<std::size_t>(image.height);
  const auto c = static_cast<std::size_t>(image.channels);
  const std::size_t red = image.order == ChannelOrder::bgr ? 2 : 0;
  out.rgba.reserve(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    const unsigned char* row = grab_row(image, y);
    for (std::size_t x = 0; x < w; ++x) {
      const unsigned char* p = row + x * c;
      out.rgba += {static_cast<char>(p[red]), static_cast<char>(p[1]), static_cast<char>(p[2 - red]),
                   static_cast<char>(c == 4 ? p[3] : 0xff)};
    }
  }
  return out;
}

namespace {

// floor((i + 0.5) * source / target) without floating point.
std::vector<std::size_t> centres(int target, int source) {
  std::vector<std::size_t> map(static_cast<std::size_t>(target));
  for (int i = 0; i < target; ++i) {
    map[static_cast<std::size_t>(i)] = static_cast<std::size_t>(((2 * static_cast<std::int64_t>(i) + 1) * source) /
                                                                (2 * static_cast<std::int64_t>(target)));
  }
  return map;
}

}  // namespace

RgbaImage resize_nearest(const RgbaImage& image, int width, int height) {
  RgbaImage out{width, height, {}};
  out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const auto cols = centres(width, image.width);
  const auto rows = centres(height, image.height);
  const std::size_t src_stride = static_cast<std::size_t>(image.width) * 4;
  char* dst = out.rgba.data();
  for (std::size_t sy : rows) {
    const char* src_row = image.rgba.data() + sy * src_stride;
    for (std::size_t sx : cols) {
      const char* p = src_row + sx * 4;
      dst[0] = p[0];
      dst[1] = p[1];
      dst[2] = p[2];
      dst[3] = p[3];
      dst += 4;
    }
  }
  return out;
}

std::string to_bgra(const RgbaImage& image) {
  std::string out(image.rgba.size(), '\0');
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  return out;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORV_AVX2_DISPATCH 1
// One byte shuffle swaps red and blue in 32 bytes at a time, which keeps up
// with a plain copy; the baseline instruction set needs six operations for
// 16. Chosen at run time, since the build targets every x86-64 machine.
__attribute__((target("avx2"))) std::size_t copy_swapping_avx2(const unsigned char* src, unsigned char* dst,
                                                               std::size_t n) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4 + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), _mm256_shuffle_epi8(a, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4 + 32), _mm256_shuffle_epi8(b, order));
  }
  return i;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

// n pixels from RGBA to BGRA while copying: the one pass over a red-first
// grab of the requested size, which is nearly every capture of a display
// that hands out red first.
void copy_swapping_red_blue(const unsigned char* src, unsigned char* dst, std::size_t n) {
  std::size_t i = 0;
#if defined(CORV_AVX2_DISPATCH)
  if (has_avx2()) i = copy_swapping_avx2(src, dst, n);
#endif
#if defined(__SSE2__)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
  const __m128i low = _mm_set1_epi32(0x000000ff);
  const __m128i high = _mm_set1_epi32(0x00ff0000);
  auto swap = [&](__m128i v) {
    const __m128i red_down = _mm_and_si128(_mm_srli_epi32(v, 16), low);
    const __m128i blue_up = _mm_and_si128(_mm_slli_epi32(v, 16), high);
    return _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(red_down, blue_up));
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4 + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), swap(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16), swap(b));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Whole pixels as words: bytes 0 and 2 are the low bits of each half.
    for (; i < n; ++i) {
      std::uint32_t v;
      std::memcpy(&v, src + i * 4, 4);
      v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
      std::memcpy(dst + i * 4, &v, 4);
    }
  } else {
    for (; i < n; ++i) {
      dst[i * 4] = src[i * 4 + 2];
      dst[i * 4 + 1] = src[i * 4 + 1];
      dst[i * 4 + 2] = src[i * 4];
      dst[i * 4 + 3] = src[i * 4 + 3];
    }
  }
}

// n pixels into frame order while copying.
template <int Channels, ChannelOrder Order>
void copy_pixels(const unsigned char* src, unsigned char* dst, std::size_t n) {
  if constexpr (Order == ChannelOrder::bgr) {
    static_assert(Channels == 4);
    std::memcpy(dst, src, n * 4);
  } else if constexpr (Channels == 4) {
    copy_swapping_red_blue(src, dst, n);
  } else {
    for (std::size_t i = 0; i < n; ++i, src += 3, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 0xff;
    }
  }
}

// The grab at the requested size: row by row, straight across.
template <int Channels, ChannelOrder Order>
void copy_rows(const GrabbedImage& image, unsigned char* out) {
  const auto w = static_cast<std::size_t>(image.width);
  const auto h = static_cast<std::size_t>(image.height);
  if (image.row_bytes == w * Channels) {
    // Rows without padding are one run.
    copy_pixels<Channels, Order>(image.pixels.get(), out, w * h);
    return;
  }
  for (std::size_t y = 0; y < h; ++y) copy_pixels<Channels, Order>(grab_row(image, y), out + y * w * 4, w);
}

// Any other size: each target pixel from the source pixel under its centre.
template <int Channels, ChannelOrder Order>
void gather_rows(const GrabbedImage& image, int width, int height, unsigned char* out) {
  constexpr std::size_t blue = Order == ChannelOrder::bgr ? 0 : 2;
  const auto cols = centres(width, image.width);
  const auto rows = centres(height, image.height);
  for (std::size_t sy : rows) {
    const unsigned char* src_row = grab_row(image, sy);
    for (std::size_t sx : cols) {
      const unsigned char* p = src_row + sx * Channels;
      out[0] = p[blue];
      out[1] = p[1];
      out[2] = p[2 - blue];
      out[3] = Channels == 4 ? p[3] : 0xff;
      out += 4;
    }
  }
}

template <int Channels, ChannelOrder Order>
void write_frame(const GrabbedImage& image, int width, int height, unsigned char* out) {
  if (image.width == width && image.height == height) {
    copy_rows<Channels, Order>(image, out);
  } else {
    gather_rows<Channels, Order>(image, width, height, out);
  }
}

}  // namespace

FrameBytes frame_bytes(const GrabbedImage& image, int width, int height) {
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (image.order == ChannelOrder::bgr && image.width == width && image.height == height &&
      image.row_bytes == static_cast<std::size_t>(width) * 4 && !image.recycled) {
    // Already the frame's layout: the frame holds the system's buffer, which
    // stays as it is for as long as anyone holds it.
    return FrameBytes::shared(image.pixels, reinterpret_cast<const char*>(image.pixels.get()), size);
  }
  FrameBytes out = FrameBytes::for_overwrite(size);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (image.order == ChannelOrder::bgr) {
    write_frame<4, ChannelOrder::bgr>(image, width, height, dst);
  } else if (image.channels == 4) {
    write_frame<4, ChannelOrder::rgb>(image, width, height, dst);
  } else {
    write_frame<3, ChannelOrder::rgb>(image, width, height, dst);
  }
  return out;
}

}  // namespace corv::desktop::macos
