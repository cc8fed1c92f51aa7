#include "app/layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/pages.h"

namespace corv::app {
namespace {

TEST(WindowFrame, HeightFollowsTheScreenWithinItsBounds) {
  struct Case {
    int screen;
    int height;
  };
  for (Case c : {Case{1080, 820}, Case{920, 820}, Case{919, 819}, Case{768, 668}, Case{740, 640}, Case{700, 640},
                 Case{0, 640}}) {
    const WindowFrame frame = window_frame(1366, c.screen);
    EXPECT_EQ(frame.height, c.height) << c.screen;
    EXPECT_EQ(frame.width, 980) << c.screen;
    EXPECT_EQ(frame.min_width, 820) << c.screen;
    EXPECT_EQ(frame.min_height, 640) << c.screen;
  }
  EXPECT_EQ(window_frame(1920, 1080).geometry(), "980x820");
  EXPECT_EQ(window_frame(1366, 768).geometry(), "980x668");
  EXPECT_EQ(window_frame(800, 600).geometry(), "980x640");
}

TEST(WindowFrame, GrowsWithTheDisplayScaleOfWindowsButStaysOnTheScreen) {
  struct Case {
    const char* system;
    double pixels_per_point;
    double scale;
  };
  // Tk's figure at 96, 120 and 144 DPI on screens 1600 and 1366 pixels wide.
  for (Case c : {Case{"win32", 1.3344, 1.0}, Case{"win32", 1.6675, 1.25}, Case{"win32", 2.0016, 1.5},
                 Case{"win32", 1.0, 1.0}, Case{"x11", 2.0, 1.0}, Case{"aqua", 1.0, 1.0}}) {
    EXPECT_EQ(display_scale(c.system, c.pixels_per_point), c.scale) << c.system << " " << c.pixels_per_point;
  }
  struct Frame {
    int screen_width, screen_height;
    double scale;
    int width, height, min_width, min_height;
  };
  for (Frame f : {// A laptop's 1366 x 768 at 125 %: the least height leaves the task bar and title bar room.
                  Frame{1366, 768, 1.25, 1225, 643, 1025, 643},
                  Frame{1920, 1080, 1.25, 1225, 955, 1025, 800}, Frame{1920, 1080, 1.5, 1470, 930, 1230, 930},
                  Frame{1600, 1000, 1.5, 1470, 850, 1230, 850}, Frame{2560, 1600, 1.5, 1470, 1230, 1230, 960},
                  // Never wider than the screen, nor smaller than at 100 %.
                  Frame{1366, 768, 1.5, 1366, 640, 1230, 640}, Frame{800, 600, 2.0, 980, 640, 820, 640}}) {
    const WindowFrame frame = window_frame(f.screen_width, f.screen_height, f.scale);
    EXPECT_EQ(frame.width, f.width) << f.screen_width << "x" << f.screen_height << " at " << f.scale;
    EXPECT_EQ(frame.height, f.height) << f.screen_width << "x" << f.screen_height << " at " << f.scale;
    EXPECT_EQ(frame.min_width, f.min_width) << f.screen_width << "x" << f.screen_height << " at " << f.scale;
    EXPECT_EQ(frame.min_height, f.min_height) << f.screen_width << "x" << f.screen_height << " at " << f.scale;
  }
}

TEST(WindowFrame, TitleCarriesTheVersionHyphenAndMiddleDot) {
  EXPECT_EQ(window_title("1.19.1"), "Corvelle 1.19.1 - Free Market assistant \xc2\xb7 Mac beta");
}

TEST(PageLayout, WidthsAndLineLimits) {
  struct Case {
    int canvas, text, button, check;
  };
  for (Case c : {Case{100, 100, 70, 70}, Case{120, 100, 70, 70}, Case{500, 464, 428, 406}, Case{980, 944, 908, 886}}) {
    int text = page_text_width(c.canvas);
    EXPECT_EQ(text, c.text) << c.canvas;
    EXPECT_EQ(button_line_limit(text), c.button) << c.canvas;
    EXPECT_EQ(checkbutton_line_limit(text), c.check) << c.canvas;
  }
}

// Ten pixels a byte: easy to reason about widths.
int ten_per_char(std::string_view text) { return static_cast<int>(text.size()) * 10; }

TEST(PageLayout, WrapTable) {
  struct Case {
    const char* full;
    int limit;
    const char* wrapped;
  };
  const Case cases[] = {
      {"Fits on one line", 200, "Fits on one line"},
      {"Fits exactly", 120, "Fits exactly"},  // 120 is not > 120
      {"one two three four", 90, "one two\nthree\nfour"},
      {"a enormousunbreakableword b", 70, "a\nenormousunbreakableword\nb"},
      {"first\n\nthird", 500, "first\n\nthird"},
      {"  runs   of\tspace  ", 500, "runs of space"},
      {"+  Pacing help", 500, "+ Pacing help"},
      {"", 100, ""},
      {"\n", 100, "\n"},
      {"trailing\n", 100, "trailing\n"},
      {"x", 0, "x"},  // a first word always takes the line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_text(c.full, c.limit, ten_per_char), c.wrapped) << '"' << c.full << '"';
  }
}

TEST(PageLayout, WrapMeasuresTheJoinedCandidate) {
  std::vector<std::string> measured;
  auto spy = [&](std::string_view text) {
    measured.emplace_back(text);
    return ten_per_char(text);
  };
  EXPECT_EQ(wrap_text("ab cde f", 50, spy), "ab\ncde f");
  // The first word of a line is never measured; each later one with its line.
  EXPECT_EQ(measured, (std::vector<std::string>{"ab cde", "cde f"}));
}

TEST(Sidebar, ShellWidthFromTheWidestNeed) {
  EXPECT_EQ(sidebar_need(60, 20), 60);
  EXPECT_EQ(sidebar_need(60, 50), 74);
  std::vector<int> narrow{40, 75, 12};
  EXPECT_EQ(sidebar_shell_width(narrow), 98);
  std::vector<int> one_wide{40, 90, 76};
  EXPECT_EQ(sidebar_shell_width(one_wide), 112);
}

TEST(Scrolling, WheelUnits) {
  struct Case {
    int delta, units;
  };
  for (Case c : {Case{120, -1}, Case{-240, 2}, Case{3, -1}, Case{-3, 1}, Case{0, 0}, Case{359, -2}, Case{-360, 3}}) {
    EXPECT_EQ(wheel_units(c.delta), c.units) << c.delta;
  }
}

TEST(Scrolling, RevealUnits) {
  struct Case {
    int top, height, container, units;
  };
  for (Case c : {Case{-40, 30, 300, -3},                           // 40 px above: (40 + 15) // 16
                 Case{-1, 30, 300, -1}, Case{271, 30, 300, 1},     // bottom 1 px below
                 Case{300, 40, 300, 3},                            // bottom 40 px below
                 Case{0, 300, 300, 0},                             // exactly visible
                 Case{10, 20, 300, 0}, Case{-5, 400, 300, -1}}) {  // taller than the view: top wins
    EXPECT_EQ(reveal_units(c.top, c.height, c.container), c.units) << c.top << "/" << c.height;
  }
}

TEST(Paths, ParentOfAPathName) {
  EXPECT_EQ(parent_path(".c1.c2.c3"), ".c1.c2");
  EXPECT_EQ(parent_path(".c1"), ".");
  EXPECT_EQ(parent_path("."), "");
  EXPECT_EQ(parent_path(""), "");
}

TEST(Pages, SidebarOrderAndLabels) {
  std::vector<std::string_view> labels;
  for (PageId page : kSidebarOrder) labels.push_back(sidebar_label(page));
  EXPECT_EQ(labels, (std::vector<std::string_view>{"Home", "Name", "Retry", "Pacing", "Keys", "Account"}));
  EXPECT_EQ(page_title(PageId::shortcuts), "Shortcuts");
  EXPECT_EQ(kSidebarOrder[3], PageId::pacing);
}

TEST(Pages, TitlesNameThePages) {
  for (PageId page : kPages) EXPECT_EQ(page_titled(page_title(page)), page);
  EXPECT_EQ(page_titled("Settings"), std::nullopt);
}

}  // namespace
}  // namespace corv::app
