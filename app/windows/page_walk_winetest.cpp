// The Windows program's main window on Windows' own Tk: it opens, every page
// is shown in turn through its sidebar button, and each is photographed
// from the screen, so a person can look at what the Windows build shows; on
// every page each text has the room it asks for, inside the window. The walk
// is made at 96 DPI, and again at 144 DPI (a display scale of 150 %) by a
// second copy of this program started after the display's DPI is set where
// Windows' display settings set it.
// The pages' widgets, texts and order are held to the Linux build's dumps
// by the page tests built into the same program (pages_guitest.cpp).
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_testing.h"
#include "app/corv_app.h"
#include "app/layout.h"
#include "app/pages.h"
#include "app/windows/wine_program_testing.h"
#include "testkit/wine/quoting.h"
#include "testkit/wine/start_process.h"
#include "testkit/wine/window_program.h"
#include "updates/fetch/fetch.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using testing::Rect;
using testing::Shot;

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

// Writes a screenshot as an RGB PNG.
void write_png(const fs::path& path, const Shot& shot) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(shot.height) * (1 + 3 * static_cast<std::size_t>(shot.width)));
  for (int y = 0; y < shot.height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < shot.width; ++x) {
      const desktop::Rgb c = shot.at(x, y);
      raw += static_cast<char>(c.r);
      raw += static_cast<char>(c.g);
      raw += static_cast<char>(c.b);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                     static_cast<uLong>(raw.size())),
            Z_OK);
  packed.resize(packed_size);
  std::string header;
  for (int v : {shot.width, shot.height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xff);
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
}

// The widgets that show a text.
const std::set<std::string> kTextClasses{"TLabel", "TButton", "TCheckbutton", "TRadiobutton", "TEntry",
                                         "TSpinbox", "TCombobox", "Label", "Button", "Entry"};

int winfo(const tk::Interp& tk, const char* what, const std::string& widget) {
  return std::stoi(tk.call({"winfo", what, widget}));
}

// Every text of the window that does not show whole, one line each: a text
// widget given less than the size it asks for, or reaching out of the
// window, or one its parent's packer or grid had no room for at all (which
// it then does not show). Below the visible part of a scrolled page or the
// sidebar is not out of the window: it is scrolled to.
std::vector<std::string> clipped_texts(const tk::Interp& tk) {
  const int left = winfo(tk, "rootx", ".");
  const int top = winfo(tk, "rooty", ".");
  const int right = left + winfo(tk, "width", ".");
  const int bottom = top + winfo(tk, "height", ".");
  std::vector<std::string> out;
  struct Item {
    std::string path;
    bool scrolled;  // inside a canvas
  };
  std::vector<Item> stack{{".", false}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const std::string& w = item.path;
    const std::string cls = tk.call({"winfo", "class", w});
    const std::string text = kTextClasses.count(cls) == 0 ? "" : tk.try_call({w, "cget", "-text"}).value_or("");
    const std::string name = w + " (" + cls + (text.empty() ? "" : " \"" + text + "\"") + ")";
    if (tk.call({"winfo", "viewable", w}) != "1") {
      const std::string manager = tk.call({"winfo", "manager", w});
      if ((manager == "pack" || manager == "grid") && tk.call({"winfo", "viewable", tk.call({"winfo", "parent", w})}) == "1") {
        out.push_back(name + ": no room at all");
      }
      continue;
    }
    const std::vector<std::string> children = tk.call_list({"winfo", "children", w});
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back({*it, item.scrolled || cls == "Canvas"});
    }
    if (kTextClasses.count(cls) == 0) continue;
    const int width = winfo(tk, "width", w);
    const int height = winfo(tk, "height", w);
    const int want_width = winfo(tk, "reqwidth", w);
    const int want_height = winfo(tk, "reqheight", w);
    if (width < want_width || height < want_height) {
      out.push_back(name + ": " + std::to_string(width) + "x" + std::to_string(height) + " of the " +
                    std::to_string(want_width) + "x" + std::to_string(want_height) + " it asks for");
    }
    const int x = winfo(tk, "rootx", w);
    const int y = winfo(tk, "rooty", w);
    if (x < left || x + width > right || (!item.scrolled && (y < top || y + height > bottom))) {
      out.push_back(name + ": at " + std::to_string(x) + "," + std::to_string(y) + " reaches out of the window");
    }
  }
  return out;
}

// The window's widget `path` on the screen.
Rect screen_box(const tk::Interp& tk, const std::string& path) {
  return {winfo(tk, "rootx", path), winfo(tk, "rooty", path), winfo(tk, "width", path), winfo(tk, "height", path)};
}

// Walks every page through the sidebar: each shows, no text of the window
// is clipped, the capture badges' texts show whole on the screen, and a
// screenshot of each page lands in `shots`.
void walk_pages(const tk::Interp& root, CorvApp& app, const fs::path& shots) {
  root.call({"wm", "deiconify", "."});
  root.call({"raise", "."});
  root.call({"update"});
  ASSERT_EQ(root.call({"winfo", "ismapped", "."}), "1");

  fs::create_directories(shots);
  const auto& buttons = app.window()->nav_buttons();
  ASSERT_EQ(buttons.size(), kPages.size());
  int number = 0;
  for (const KeyedWidget<PageId>& button : buttons) {
    ++number;
    const std::string title(page_title(button.key));
    root.call({button.path, "invoke"});
    root.call({"update"});
    EXPECT_EQ(app.window()->current_page(), button.key);
    EXPECT_EQ(root.call({"winfo", "ismapped", app.window()->content(button.key)}), "1") << title;
    const std::vector<std::string> clipped = clipped_texts(root);
    std::string listed;
    for (const std::string& line : clipped) listed += "\n  " + line;
    EXPECT_TRUE(clipped.empty()) << "on the page " << title << ":" << listed;
    const Rect window = screen_box(root, ".");
    ASSERT_GT(window.width, 100);
    ASSERT_GT(window.height, 100);
    // The window manager's frame and Wine's drawing land on the screen on
    // their own time.
    const std::optional<Shot> shot = testing::settled_shot(root, window);
    ASSERT_TRUE(shot) << "the page " << title << " did not settle on the screen";
    std::string name = std::to_string(number) + "-" + title + ".png";
    for (char& c : name) {
      if (c == ' ' || c == '/') c = '_';
    }
    write_png(shots / name, *shot);
  }

  // The badges of the status card, each drawn alone in its own style beside
  // the window and found whole in it: a badge cut at the window's edge is
  // not.
  const Rect window = screen_box(root, ".");
  const Shot shot = testing::shoot(window);
  for (const KeyedWidget<CaptureBadge>& badge : app.window()->capture_badges()) {
    const std::string text = root.call({badge.path, "cget", "-text"});
    const testing::TextSample sample = testing::draw_sample(
        root, "ttk::label", text, root.call({badge.path, "cget", "-style"}), window.x + window.width + 20, 0,
        [](const tk::Interp& tk, const Rect& r) { return testing::settled_shot(tk, r).value_or(Shot{}); });
    ASSERT_FALSE(sample.px.empty()) << "nothing drawn for " << text;
    EXPECT_TRUE(testing::find_in(shot, window, sample)) << "the badge \"" << text << "\" does not show whole";
  }
}

TEST(PageWalk, EveryPageShowsThroughTheSidebarWithNoTextClipped) {
  testing::Harness h;
  tk::Interp root = tk::Interp::tk();
  root.on_error([&h](const std::string& text) { h.reports.push_back(text); });
  auto app = std::make_unique<CorvApp>(root, h.deps());
  walk_pages(root, *app, CORV_PAGE_WALK_SHOTS);
  app.reset();
  EXPECT_TRUE(h.reports.empty()) << h.reports.front();
}

// Where Windows' display settings keep the display's DPI for the account.
constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kLogPixels = L"LogPixels";
// Marks the second copy, so that it walks instead of starting a third.
constexpr const wchar_t* kScaledCopy = L"CORV_PAGE_WALK_AT_144_DPI";

bool set_log_pixels(DWORD dpi) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool set = ::RegSetValueExW(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                                    sizeof dpi) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return set;
}

// Starts this program again with `arguments`, its output going where this
// one's goes; answers its exit status.
DWORD run_copy(const std::wstring& arguments) {
  const fs::path self = updates::running_executable();
  std::wstring command = testkit::wine::quoted(self.wstring()) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    ::SetHandleInformation(::GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  try {
    info = testkit::wine::start_process(self.c_str(), command, TRUE, 0, startup, "a second copy");
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
    return 1;
  }
  ::CloseHandle(info.hThread);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(info.hProcess, &status);
  ::CloseHandle(info.hProcess);
  return status;
}

// At 150 % every font is half again as large as at 100 %, and the window
// grows with them.
TEST(PageWalk, AtOneAndAHalfTimesTheDisplayScaleNoTextIsClipped) {
  if (::GetEnvironmentVariableW(kScaledCopy, nullptr, 0) == 0) {
    // The DPI is read as a program starts.
    ASSERT_TRUE(set_log_pixels(144));
    ::SetEnvironmentVariableW(kScaledCopy, L"1");
    const DWORD status = run_copy(L"--gtest_color=no --gtest_filter=PageWalk.AtOneAndAHalfTimesTheDisplayScale*");
    ::SetEnvironmentVariableW(kScaledCopy, nullptr);
    set_log_pixels(96);
    EXPECT_EQ(status, 0u) << "the walk at 144 DPI failed (its output is above)";
    return;
  }
  ASSERT_EQ(::GetDpiForSystem(), 144u);
  testing::Harness h;
  tk::Interp root = tk::Interp::tk();
  root.on_error([&h](const std::string& text) { h.reports.push_back(text); });
  auto app = std::make_unique<CorvApp>(root, h.deps());
  const double scale = display_scale(root.call({"tk", "windowingsystem"}), std::stod(root.call({"tk", "scaling"})));
  EXPECT_EQ(scale, 1.5);
  const WindowFrame frame = window_frame(winfo(root, "screenwidth", "."), winfo(root, "screenheight", "."), scale);
  root.call({"update"});
  EXPECT_EQ(winfo(root, "width", "."), frame.width);
  EXPECT_EQ(winfo(root, "height", "."), frame.height);
  walk_pages(root, *app, fs::path(CORV_PAGE_WALK_SHOTS) / "144-dpi");
  app.reset();
  EXPECT_TRUE(h.reports.empty()) << h.reports.front();
}

}  // namespace
}  // namespace corv::app

int main(int argc, char** argv) { return corv::app::testing::run_beside_release(argc, argv); }
