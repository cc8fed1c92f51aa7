#include "desktop/sim/win32_system.h"

#include <gtest/gtest.h>

#include <thread>

namespace corv::desktop::sim {
namespace {

namespace w = corv::desktop::windows;

TEST(SimWin32System, LastErrorBelongsToTheCallingThread) {
  World world;
  SimWin32System sys(world);
  sys.SetLastError(5);
  w::DWORD seen = 99;
  std::thread([&] {
    seen = sys.GetLastError();
    sys.SetLastError(87);
  }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(sys.GetLastError(), 5u);
}

// The adapter's capture tests lean on these refusals to show its release order.
TEST(SimWin32System, MisusedHandlesAreRefusedAndStayInTheLedger) {
  World world;
  SimWin32System sys(world);
  const w::HDC screen = sys.GetDC(w::HWND{});
  const w::HDC memory = sys.CreateCompatibleDC(screen);
  const w::HBITMAP bitmap = sys.CreateCompatibleBitmap(screen, 2, 2);
  const w::HGDIOBJ stock = sys.SelectObject(memory, w::as_object(bitmap));

  w::BitmapHeader header;
  header.size = sizeof header;
  header.width = 2;
  header.height = -2;
  header.planes = 1;
  header.bits = 32;
  std::uint8_t bytes[16] = {};
  EXPECT_EQ(sys.GetDIBits(memory, bitmap, 0, 2, bytes, &header, 0), 0);  // still selected
  EXPECT_EQ(sys.DeleteObject(w::as_object(bitmap)), 0);

  sys.SelectObject(memory, stock);
  EXPECT_EQ(sys.GetDIBits(memory, bitmap, 0, 2, bytes, &header, 0), 2);
  EXPECT_EQ(sys.DeleteObject(w::as_object(bitmap)), 1);
  EXPECT_EQ(sys.DeleteObject(w::as_object(bitmap)), 0);
  EXPECT_EQ(sys.live_handles(), (std::vector<std::string>{"dc2", "dc3"}));
  sys.DeleteDC(memory);
  sys.ReleaseDC(w::HWND{}, screen);
  EXPECT_EQ(sys.ReleaseDC(w::HWND{}, screen), 0);
  EXPECT_TRUE(sys.live_handles().empty());
  EXPECT_EQ(sys.ledger, (std::vector<std::string>{
                            "GetDC dc2", "CreateCompatibleDC dc3", "CreateCompatibleBitmap bmp4",
                            "SelectObject dc3 bmp4", "DeleteObject bmp4 refused",
                            "SelectObject dc3 stock", "DeleteObject bmp4", "DeleteObject bmp4 refused",
                            "DeleteDC dc3", "ReleaseDC dc2", "ReleaseDC dc2 refused"}));
}

}  // namespace
}  // namespace corv::desktop::sim
