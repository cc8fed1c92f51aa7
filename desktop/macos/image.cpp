#include "desktop/macos/image.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace corv::desktop::macos {

bool well_formed(const GrabbedImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  if (image.channels != 3 && image.channels != 4) return false;
  auto expected = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) *
                  static_cast<std::uint64_t>(image.channels);
  return image.pixels.size() == expected;
}

RgbaImage to_rgba(GrabbedImage image) {
  RgbaImage out{image.width, image.height, {}};
  if (image.channels == 4) {
    out.rgba = std::move(image.pixels);
    return out;
  }
  const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  out.rgba.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    out.rgba[i * 4] = image.pixels[i * 3];
    out.rgba[i * 4 + 1] = image.pixels[i * 3 + 1];
    out.rgba[i * 4 + 2] = image.pixels[i * 3 + 2];
    out.rgba[i * 4 + 3] = static_cast<char>(0xff);
  }
  return out;
}

namespace {

// floor((i + 0.5) * source / target) without floating point.
std::vector<std::size_t> centres(int target, int source) {
  std::vector<std::size_t> map(static_cast<std::size_t>(target));
  for (int i = 0; i < target; ++i) {
    map[static_cast<std::size_t>(i)] = static_cast<std::size_t>(
        ((2 * static_cast<std::int64_t>(i) + 1) * source) / (2 * static_cast<std::int64_t>(target)));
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

void swap_red_blue(std::string& pixels) {
  char* p = pixels.data();
  const std::size_t n = pixels.size();
  if constexpr (std::endian::native == std::endian::little) {
    // Whole pixels as words: bytes 0 and 2 are the low bits of each half,
    // which the compiler turns into wide shifts and masks.
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
      std::uint32_t v;
      std::memcpy(&v, p + i, 4);
      v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
      std::memcpy(p + i, &v, 4);
    }
  } else {
    for (std::size_t i = 0; i + 4 <= n; i += 4) std::swap(p[i], p[i + 2]);
  }
}

template <int Channels>
void gather_rows(const GrabbedImage& image, const std::vector<std::size_t>& cols,
                 const std::vector<std::size_t>& rows, std::string& out) {
  const std::size_t src_stride = static_cast<std::size_t>(image.width) * Channels;
  const std::size_t row_bytes = cols.size() * 4;
  const auto* src = reinterpret_cast<const unsigned char*>(image.pixels.data());
  out.reserve(row_bytes * rows.size());
  for (std::size_t sy : rows) {
    // Zeroed and filled while the row is in cache, so the result is written
    // to memory once.
    const std::size_t at = out.size();
    out.append(row_bytes, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + at);
    const unsigned char* src_row = src + sy * src_stride;
    for (std::size_t sx : cols) {
      const unsigned char* p = src_row + sx * Channels;
      dst[0] = p[2];
      dst[1] = p[1];
      dst[2] = p[0];
      dst[3] = Channels == 4 ? p[3] : 0xff;
      dst += 4;
    }
  }
}

std::vector<std::size_t> identity(int n) {
  std::vector<std::size_t> map(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = i;
  return map;
}

}  // namespace

std::string frame_bytes(GrabbedImage image, int width, int height) {
  const bool sized = image.width == width && image.height == height;
  if (sized && image.channels == 4) {
    std::string out = std::move(image.pixels);
    swap_red_blue(out);
    return out;
  }
  const auto cols = sized ? identity(width) : centres(width, image.width);
  const auto rows = sized ? identity(height) : centres(height, image.height);
  std::string out;
  if (image.channels == 4) {
    gather_rows<4>(image, cols, rows, out);
  } else {
    gather_rows<3>(image, cols, rows, out);
  }
  return out;
}

}  // namespace corv::desktop::macos
