// The adapter's window queries and activation on a real user32, against the
// test window running as another process.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/errors.h"
#include "desktop/windows/native/system.h"
#include "desktop/windows/utf16.h"
#include "testkit/wine/wine_fixture.h"

#include <windows.h>

namespace corv::desktop::windows::wine {
namespace {

::HWND hwnd(std::int64_t handle) { return reinterpret_cast<::HWND>(static_cast<std::uintptr_t>(handle)); }

void press_vk(::WORD vk, bool up) {
  ::INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ASSERT_EQ(::SendInput(1, &in, sizeof in), 1u);
}

TEST(SystemLibraries, EveryFunctionOfTheBindingTableIsFoundWhereItLives) {
  const auto system = native::load_system();
  for (const Binding& b : kBindings) EXPECT_TRUE(system->resolves(b.library, b.function)) << b.function;
  EXPECT_FALSE(system->resolves("user32", "NoSuchFunction"));
  EXPECT_FALSE(system->resolves("gdi32", "SendInput"));
  EXPECT_FALSE(system->resolves("kernel32", "GetLastError"));
  // And the adapter without arguments binds them.
  EXPECT_NO_THROW(Desktop{});
}

TEST(SystemLibraries, TheLastErrorOfACallIsKeptPerThreadUntilRead) {
  const auto system = native::load_system();
  system->SetLastError(0);
  // A handle that names no window: the call sets the thread's last error.
  EXPECT_EQ(system->IsWindow(static_cast<HWND>(std::uintptr_t{0xDEAD0})), 0);
  const DWORD code = system->GetLastError();
  EXPECT_EQ(code, 1400u);  // ERROR_INVALID_WINDOW_HANDLE
  // Calls of our own in between do not disturb what the adapter reads.
  ::SetLastError(5);
  EXPECT_EQ(system->GetLastError(), code);
  system->SetLastError(77);
  EXPECT_EQ(system->GetLastError(), 77u);

  DWORD other_thread = 1;
  std::thread([&] { other_thread = system->GetLastError(); }).join();
  EXPECT_EQ(other_thread, 0u);
}

using Queries = WineDesktop;

TEST_F(Queries, TheGameWindowIsFoundWithTheProcessThatMadeIt) {
  const WindowProgram& program = game_program();
  // The process id is the one the system gave the program at its start.
  EXPECT_EQ(desk.identity(program.handle()), (WindowIdentity{program.handle(), program.process_id()}));
  EXPECT_NE(program.process_id(), static_cast<std::int64_t>(::GetCurrentProcessId()));
  EXPECT_EQ(desk.foreground(), game());
  EXPECT_EQ(desk.identity(0), std::nullopt);
  EXPECT_EQ(desk.identity(0xDEAD0), std::nullopt);
}

TEST_F(Queries, TitleCrossesSurrogatePairsAndStopsAt511Units) {
  EXPECT_EQ(desk.title(game().window), kGameTitle);
  EXPECT_EQ(desk.title(0xDEAD0), "");

  const std::wstring long_title(600, L'm');
  ASSERT_TRUE(::SetWindowTextW(hwnd(game().window), long_title.c_str()));
  EXPECT_EQ(desk.title(game().window), std::string(511, 'm'));
  const std::u16string original = utf8_to_utf16(kGameTitle);
  ASSERT_TRUE(::SetWindowTextW(hwnd(game().window), reinterpret_cast<const wchar_t*>(original.c_str())));
  EXPECT_EQ(desk.title(game().window), kGameTitle);
}

TEST_F(Queries, RectAndCursorAreInScreenPixels) {
  EXPECT_EQ(desk.rect(game().window), kGameRect);
  EXPECT_EQ(error_of<OsError>([&] { desk.rect(0xDEAD0); }), kWindowBoundsUnreadable);

  ASSERT_TRUE(::SetCursorPos(333, 222));
  EXPECT_EQ(desk.cursor(), (Point{333, 222}));
}

TEST_F(Queries, OwnerIsTheTopLevelWindowUnderAPoint) {
  EXPECT_EQ(desk.owner({kGameRect.left + 10, kGameRect.top + 10}), game());
  EXPECT_EQ(desk.owner({kGameRect.right - 1, kGameRect.top}), game());
  // Over the child control, its top-level window.
  const Point over_child{kGameRect.left + kChildRect.left + 5, kGameRect.top + kChildRect.top + 5};
  EXPECT_NE(::WindowFromPoint(::POINT{over_child.x, over_child.y}), hwnd(game().window));
  EXPECT_EQ(desk.owner(over_child), game());
  // The bare desktop: the desktop window has no top-level ancestor.
  EXPECT_EQ(desk.owner({5, 5}), std::nullopt);
  EXPECT_EQ(desk.owner({kGameRect.right, kGameRect.top}), std::nullopt);
}

TEST_F(Queries, PressedReadsTheKeyHeldNow) {
  constexpr int kQ = 'Q';
  EXPECT_FALSE(desk.pressed(kQ));
  press_vk(kQ, false);
  EXPECT_TRUE(desk.pressed(kQ));
  press_vk(kQ, true);
  // Pressed and released since the last query: not down now.
  EXPECT_FALSE(desk.pressed(kQ));
}

TEST_F(Queries, ActivateRestoresAMinimisedGameAndBringsItToTheFront) {
  ::ShowWindow(hwnd(game().window), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(hwnd(game().window)));
  EXPECT_TRUE(desk.activate(game()));
  EXPECT_FALSE(::IsIconic(hwnd(game().window)));
  EXPECT_EQ(desk.foreground(), game());
  EXPECT_EQ(desk.rect(game().window), kGameRect);
  expect_game_shown();
}

using CoveredQueries = WineCoveredDesktop;

TEST_F(CoveredQueries, AWindowOnTopOwnsThePointsItCovers) {
  const Point covered{kCoverRect.left + 20, kCoverRect.top + 20};
  const Point open{kCoverRect.left - 20, kCoverRect.top + 20};
  EXPECT_EQ(desk.foreground(), game());
  EXPECT_EQ(desk.owner(covered), cover());
  EXPECT_EQ(desk.owner(open), game());
  EXPECT_EQ(desk.title(cover().window), kCoverTitle);

  // The front window is the one that takes the keyboard, not the top one.
  bring_to_front(cover());
  EXPECT_EQ(desk.owner(open), game());
  bring_to_front(game());
  EXPECT_EQ(desk.owner(covered), cover());
  // Asked again while in front, the answer is immediate.
  EXPECT_TRUE(desk.activate(game()));
}

TEST_F(Queries, AClosedWindowIsGoneFromEveryQuery) {
  WindowProgram other(Role::cover);
  const WindowIdentity gone = other.identity();
  ASSERT_EQ(desk.identity(gone.window), gone);
  other.close();

  EXPECT_EQ(desk.identity(gone.window), std::nullopt);
  EXPECT_EQ(desk.title(gone.window), "");
  EXPECT_EQ(error_of<OsError>([&] { desk.rect(gone.window); }), kWindowBoundsUnreadable);
  EXPECT_EQ(error_of<ValueError>([&] { desk.activate(gone); }), kCapturedWindowClosed);
  // It was in front, being the newest window. Windows would now bring
  // another window forward; Wine leaves none in front.
  EXPECT_EQ(desk.foreground(), std::nullopt);
}

}  // namespace
}  // namespace corv::desktop::windows::wine
