// The Windows program's main window on Windows' own Tk: it opens, every page
// is shown in turn through its sidebar button, and each is photographed
// from the screen, so a person can look at what the Windows build shows.
// The pages' widgets, texts and order are held to the Linux build's dumps
// by the page tests built into the same program (pages_guitest.cpp).
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_testing.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/windows/wine_program_testing.h"
#include "testkit/wine/window_program.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;

// A PNG chunk: length, type, data, and the CRC of type and data.
void chunk(std::string& out, const char* type, const std::string& data) {
  auto be32 = [&out](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  be32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Writes top-down BGRA pixels as an RGB PNG.
void write_png(const fs::path& path, int width, int height, const std::vector<std::uint8_t>& bgra) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      const std::size_t at = 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
      raw += static_cast<char>(bgra[at + 2]);
      raw += static_cast<char>(bgra[at + 1]);
      raw += static_cast<char>(bgra[at]);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                     static_cast<uLong>(raw.size())),
            Z_OK);
  packed.resize(packed_size);
  std::string header;
  for (int v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
}

// The screen's pixels in the rectangle, top-down BGRA.
std::vector<std::uint8_t> grab(int x, int y, int width, int height) {
  std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY) != 0;
  SelectObject(memory, old);
  BITMAPINFO info{};
  testkit::wine::describe_top_down(info.bmiHeader, width, height);
  const int lines = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(copied);
  EXPECT_EQ(lines, height);
  return pixels;
}

TEST(PageWalk, EveryPageShowsThroughTheSidebarAndIsPhotographed) {
  testing::Harness h;
  tk::Interp root = tk::Interp::tk();
  root.on_error([&h](const std::string& text) { h.reports.push_back(text); });
  auto app = std::make_unique<CorvApp>(root, h.deps());
  root.call({"wm", "deiconify", "."});
  root.call({"raise", "."});
  root.call({"update"});
  ASSERT_EQ(root.call({"winfo", "ismapped", "."}), "1");

  const fs::path shots = CORV_PAGE_WALK_SHOTS;
  fs::create_directories(shots);
  const auto& buttons = app->window()->nav_buttons();
  ASSERT_EQ(buttons.size(), kPageTitles.size());
  int number = 0;
  for (const NamedWidget& button : buttons) {
    ++number;
    root.call({button.path, "invoke"});
    root.call({"update"});
    EXPECT_EQ(app->window()->current_page(), button.name);
    EXPECT_EQ(root.call({"winfo", "ismapped", app->window()->content(button.name)}), "1") << button.name;
    // Give the window manager's frame and Wine's drawing a moment to land
    // on the screen before it is read back.
    for (int i = 0; i < 5; ++i) {
      Sleep(100);
      root.call({"update"});
    }
    const int x = std::stoi(root.call({"winfo", "rootx", "."}));
    const int y = std::stoi(root.call({"winfo", "rooty", "."}));
    const int width = std::stoi(root.call({"winfo", "width", "."}));
    const int height = std::stoi(root.call({"winfo", "height", "."}));
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    std::string name = std::to_string(number) + "-" + button.name + ".png";
    for (char& c : name) {
      if (c == ' ' || c == '/') c = '_';
    }
    const std::vector<std::uint8_t> pixels = grab(x, y, width, height);
    // A painted page is not one flat colour.
    bool varied = false;
    for (std::size_t i = 4; i < pixels.size() && !varied; i += 4) {
      varied = pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2];
    }
    EXPECT_TRUE(varied) << button.name;
    write_png(shots / name, width, height, pixels);
  }
  app.reset();
  EXPECT_TRUE(h.reports.empty()) << h.reports.front();
}

}  // namespace
}  // namespace corv::app

int main(int argc, char** argv) { return corv::app::testing::run_beside_release(argc, argv); }
