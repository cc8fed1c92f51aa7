#include "tools/tables/builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace corv::tables {

namespace {

Image read_ppm(std::string_view bytes) {
  std::size_t pos = 2;
  auto next_number = [&]() {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (bytes[pos] == ' ' || bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == '\t') {
        ++pos;
      } else {
        break;
      }
    }
    long v = 0;
    std::size_t digits = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && digits < 7) {
      v = v * 10 + (bytes[pos++] - '0');
      ++digits;
    }
    if (digits == 0) throw std::runtime_error("PPM: bad header");
    return v;
  };
  Image img;
  img.width = static_cast<int>(next_number());
  img.height = static_cast<int>(next_number());
  if (next_number() != 255) throw std::runtime_error("PPM: only maxval 255 is supported");
  ++pos;  // the single white-space byte before the pixels
  const std::size_t n = static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height);
  if (img.width <= 0 || img.height <= 0 || bytes.size() < pos || bytes.size() - pos < n * 3) {
    throw std::runtime_error("PPM: truncated pixel data");
  }
  img.pixels.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos + i * 3);
    img.pixels.push_back(Rgb{p[0], p[1], p[2]});
  }
  return img;
}

std::uint32_t be32(std::string_view b, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

Image read_png(std::string_view bytes) {
  std::size_t pos = 8;
  int width = 0, height = 0, channels = 0;
  std::string idat;
  bool ended = false;
  while (!ended) {
    if (bytes.size() - pos < 12) throw std::runtime_error("PNG: truncated chunk");
    const std::uint32_t len = be32(bytes, pos);
    const std::string_view type = bytes.substr(pos + 4, 4);
    if (bytes.size() - pos - 12 < len) throw std::runtime_error("PNG: truncated chunk");
    const std::string_view data = bytes.substr(pos + 8, len);
    if (type == "IHDR") {
      if (len != 13) throw std::runtime_error("PNG: bad header");
      width = static_cast<int>(be32(data, 0));
      height = static_cast<int>(be32(data, 4));
      const int depth = static_cast<unsigned char>(data[8]);
      const int colour = static_cast<unsigned char>(data[9]);
      const int interlace = static_cast<unsigned char>(data[12]);
      if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
        throw std::runtime_error("PNG: only 8-bit RGB or RGBA without interlacing is supported");
      }
      channels = colour == 2 ? 3 : 4;
      if (width <= 0 || height <= 0 || width > 16384 || height > 16384) throw std::runtime_error("PNG: bad size");
    } else if (type == "IDAT") {
      idat.append(data);
    } else if (type == "IEND") {
      ended = true;
    }
    pos += 12 + len;
  }
  if (channels == 0) throw std::runtime_error("PNG: no header");
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  std::string raw((stride + 1) * static_cast<std::size_t>(height), '\0');
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(idat.data()),
                 static_cast<uLong>(idat.size())) != Z_OK ||
      raw_size != raw.size()) {
    throw std::runtime_error("PNG: damaged image data");
  }
  std::vector<unsigned char> prev(stride, 0), cur(stride);
  Image img;
  img.width = width;
  img.height = height;
  img.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const unsigned char*>(raw.data()) + static_cast<std::size_t>(y) * (stride + 1);
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? cur[i - channels] : 0;
      const int b = prev[i];
      const int c = i >= static_cast<std::size_t>(channels) ? prev[i - channels] : 0;
      int v = line[1 + i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: throw std::runtime_error("PNG: unknown row filter");
      }
      cur[i] = static_cast<unsigned char>(v & 255);
    }
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &cur[static_cast<std::size_t>(x) * channels];
      img.pixels.push_back(Rgb{p[0], p[1], p[2]});
    }
    std::swap(prev, cur);
  }
  return img;
}

// `count` of `candidates` (row order): the extremes first, the rest evenly.
std::vector<recognition::Point> pick(const std::vector<recognition::Point>& candidates, int count, const char* what) {
  if (static_cast<int>(candidates.size()) < count) {
    throw std::runtime_error(std::string("the box holds only ") + std::to_string(candidates.size()) + " " + what +
                             " candidates");
  }
  std::set<std::size_t> chosen;
  auto extreme = [&](auto better) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
      if (better(candidates[i], candidates[best])) best = i;
    }
    chosen.insert(best);
  };
  extreme([](auto a, auto b) { return a.x < b.x; });
  extreme([](auto a, auto b) { return a.x > b.x; });
  chosen.insert(0);
  chosen.insert(candidates.size() - 1);
  const std::size_t n = candidates.size();
  const std::size_t want = static_cast<std::size_t>(count);
  for (std::size_t k = 0; k < want && chosen.size() < want; ++k) {
    chosen.insert(want > 1 ? k * (n - 1) / (want - 1) : 0);
  }
  for (std::size_t i = 0; i < n && chosen.size() < want; ++i) chosen.insert(i);
  std::vector<recognition::Point> out;
  for (std::size_t i : chosen) out.push_back(candidates[i]);
  out.resize(std::min(out.size(), static_cast<std::size_t>(count)));
  return out;
}

}  // namespace

Image read_image(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "P6") return read_ppm(bytes);
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return read_png(bytes);
  throw std::runtime_error("not a binary PPM or PNG image");
}

recognition::TextFeature build_feature(const Image& capture, const BuildRequest& r) {
  const PanelBox& box = r.box;
  if (box.left < 0 || box.top < 0 || box.width <= 0 || box.height <= 0 || box.left + box.width > capture.width ||
      box.top + box.height > capture.height) {
    throw std::runtime_error("the box does not lie inside the capture");
  }
  std::vector<char> text(static_cast<std::size_t>(box.width) * box.height, 0);
  auto is_text = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < box.width && y < box.height &&
           text[static_cast<std::size_t>(y) * box.width + x] != 0;
  };
  std::vector<recognition::Point> on, off;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      if (r.text_class(capture.at(box.left + x, box.top + y))) {
        text[static_cast<std::size_t>(y) * box.width + x] = 1;
        on.push_back({x, y});
      }
    }
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      bool clear = true;
      for (int dy = -2; dy <= 2 && clear; ++dy)
        for (int dx = -2; dx <= 2 && clear; ++dx) clear = !is_text(x + dx, y + dy);
      if (clear) off.push_back({x, y});
    }
  recognition::TextFeature f;
  f.width = box.width;
  f.height = box.height;
  f.offset = r.offset;
  f.panel_width = r.panel_width;
  f.ok_offset = r.ok_offset;
  f.field_offset = r.field_offset;
  f.height_range = r.height_range;
  f.on = pick(on, r.on_count, "on");
  f.off = pick(off, r.off_count, "off");
  return f;
}

}  // namespace corv::tables
