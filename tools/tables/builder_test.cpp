#include "tools/tables/builder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <stdexcept>

#include "recognition/scene/scene.h"
#include "recognition/shop_dialog.h"
#include "recognition/tables.h"

namespace corv::tables {
namespace {

std::string to_ppm(const sessions::practice::Canvas& c) {
  std::string out = "P6\n# capture\n" + std::to_string(c.width()) + " " + std::to_string(c.height()) + "\n255\n";
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const Rgb p = c.at(x, y);
      out += static_cast<char>(p.r);
      out += static_cast<char>(p.g);
      out += static_cast<char>(p.b);
    }
  return out;
}

void chunk(std::string& png, const char* type, const std::string& data) {
  auto be = [&png](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 255);
  };
  be(static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  be(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An RGBA PNG whose rows use the Sub and Paeth filters.
std::string to_png(const sessions::practice::Canvas& c) {
  std::string raw;
  for (int y = 0; y < c.height(); ++y) {
    const int filter = y % 2 == 0 ? 1 : 4;
    raw += static_cast<char>(filter);
    auto px = [&c](int x, int yy, int ch) -> int {
      if (x < 0 || yy < 0) return 0;
      const Rgb p = c.at(x, yy);
      return ch == 0 ? p.r : ch == 1 ? p.g : ch == 2 ? p.b : 255;
    };
    for (int x = 0; x < c.width(); ++x)
      for (int ch = 0; ch < 4; ++ch) {
        const int v = px(x, y, ch), a = px(x - 1, y, ch), b = px(x, y - 1, ch), d = px(x - 1, y - 1, ch);
        int pred = a;
        if (filter == 4) {
          const int p = a + b - d, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - d);
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : d);
        }
        raw += static_cast<char>((v - pred) & 255);
      }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  z.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  for (std::uint32_t v : {static_cast<std::uint32_t>(c.width()), static_cast<std::uint32_t>(c.height())})
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 255);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

TEST(TableBuilder, ReadsPpmAndPngAlike) {
  sessions::practice::Canvas canvas(40, 30);
  sessions::practice::draw_clutter(canvas, {});
  canvas.set(3, 4, Rgb{1, 2, 3});
  for (const std::string& bytes : {to_ppm(canvas), to_png(canvas)}) {
    const Image img = read_image(bytes);
    ASSERT_EQ(img.width, 40);
    ASSERT_EQ(img.height, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(img.at(x, y), canvas.at(x, y)) << x << "," << y;
  }
  EXPECT_THROW(read_image("GIF89a"), std::runtime_error);
  EXPECT_THROW(read_image(to_ppm(canvas).substr(0, 100)), std::runtime_error);
  EXPECT_THROW(read_image(to_png(canvas).substr(0, 60)), std::runtime_error);
}

TEST(TableBuilder, BuildsATemplateTheDetectorFinds) {
  // A store-name dialog captured at scale 1: the builder samples its text box
  // and the rebuilt template matches the same capture.
  sessions::practice::Canvas canvas(700, 320);
  const auto drawn = sessions::practice::draw_shop_dialog(canvas, recognition::DialogKind::name, 40, 40, 1.0);
  const recognition::TextFeature& stored = recognition::dialog_features().at("name");
  BuildRequest r;
  r.box = {40 + stored.offset.x, 40 + stored.offset.y, stored.width, stored.height};
  r.on_count = 160;
  r.off_count = 100;
  r.offset = stored.offset;
  r.panel_width = 518;
  r.ok_offset = stored.ok_offset;
  r.field_offset = stored.field_offset;
  const recognition::TextFeature built = build_feature(read_image(to_png(canvas)), r);
  EXPECT_EQ(built.on.size(), 160u);
  EXPECT_EQ(built.off.size(), 100u);
  const auto hit = recognition::match_text_feature<recognition::white_pixel>(
      canvas.frame(), drawn.panel.left, drawn.panel.top, 1.0, built, 6, 5, 0.9, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->score, 1.0);
  EXPECT_EQ(recognition::decode_stored_table(recognition::encode_stored_table(recognition::feature_to_json(built))),
            recognition::feature_to_json(built));
  r.on_count = 100000;
  EXPECT_THROW(build_feature(read_image(to_ppm(canvas)), r), std::runtime_error);
  r.on_count = 160;
  r.box.width = 1000;
  EXPECT_THROW(build_feature(read_image(to_ppm(canvas)), r), std::runtime_error);
}

}  // namespace
}  // namespace corv::tables
