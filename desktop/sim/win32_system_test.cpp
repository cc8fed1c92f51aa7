#include "desktop/sim/win32_system.h"

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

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

// As on Windows: the button goes to the window under the cursor, be it a
// child control or another window on top; keys go to the window in front.
TEST(SimWin32System, InputReachesTheWindowThatWouldReceiveIt) {
  World world;
  Window game;
  game.id = 0x10;
  game.pid = 1;
  game.width = 400;
  game.height = 300;
  Window control;
  control.id = 0x11;
  control.pid = 1;
  control.parent = game.id;
  control.x = 20, control.y = 20, control.width = 50, control.height = 30;
  Window overlay;
  overlay.id = 0x20;
  overlay.pid = 2;
  overlay.x = 300, overlay.y = 200, overlay.width = 200, overlay.height = 200;
  world.add_window(game);
  world.add_window(control);
  world.add_window(overlay);
  world.bring_to_front(overlay.id);
  world.foreground_window = game.id;
  SimWin32System sys(world);

  const auto send = [&](w::DWORD type, w::DWORD flags) -> std::int64_t {
    w::Input in;
    in.type = type;
    if (type == w::INPUT_MOUSE) {
      in.payload.mouse.flags = flags;
    } else {
      in.payload.keyboard = w::Keyboard{};
      in.payload.keyboard.scan = 28;
      in.payload.keyboard.flags = flags;
    }
    EXPECT_EQ(sys.SendInput(1, &in, sizeof in), 1u);
    return world.events.empty() ? -1 : world.events.back().target;
  };
  for (const auto& [x, y, receiver] :
       {std::tuple{30, 25, control.id}, std::tuple{200, 100, game.id}, std::tuple{350, 250, overlay.id},
        std::tuple{450, 350, overlay.id}, std::tuple{600, 600, std::int64_t{0}}}) {
    sys.SetCursorPos(x, y);
    EXPECT_EQ(send(w::INPUT_MOUSE, w::MOUSEEVENTF_LEFTDOWN), receiver) << x << "," << y;
    EXPECT_EQ(send(w::INPUT_KEYBOARD, w::KEYEVENTF_SCANCODE), game.id) << x << "," << y;
  }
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
  EXPECT_EQ(sys.ledger,
            (std::vector<std::string>{"GetDC dc2", "CreateCompatibleDC dc3", "CreateCompatibleBitmap bmp4",
                                      "SelectObject dc3 bmp4", "DeleteObject bmp4 refused", "SelectObject dc3 stock",
                                      "DeleteObject bmp4", "DeleteObject bmp4 refused", "DeleteDC dc3", "ReleaseDC dc2",
                                      "ReleaseDC dc2 refused"}));
}

}  // namespace
}  // namespace corv::desktop::sim
