// Finding the program's texts on the screen as a person finds them: each
// text is drawn beforehand by a Tk of the test's own in the program's
// styles, its pixels kept, and then looked for pixel by pixel in a
// screenshot. How a screenshot is taken, and how long anything is waited
// for, is each platform's own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/styles.h"
#include "desktop/types.h"
#include "tk/interp.h"

namespace corv::app::testing {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Pixels read from the screen, row by row.
struct Shot {
  int width = 0, height = 0;
  std::vector<desktop::Rgb> px;
  desktop::Rgb at(int x, int y) const {
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Pixels of a text as the program's styles draw it, to be found again on
// the screen.
struct TextSample {
  int width = 0, height = 0;
  std::vector<desktop::Rgb> px;
  int anchor_x = 0, anchor_y = 0;  // the first pixel that is not background
};

struct Found {
  int x = 0, y = 0;  // screen point of the sample's top left
  int width = 0, height = 0;
  int center_x() const { return x + width / 2; }
  int center_y() const { return y + height / 2; }
};

// Readies a Tk of the test's own to draw the samples: in the program's
// styles, its main window never shown.
inline void style_for_samples(const tk::Interp& tk) {
  tk.call({"wm", "withdraw", "."});
  configure_styles(tk);
}

// The text alone out of a widget of `kind` as read from the screen: the
// background is the most common colour, and whatever else the widget draws
// around its text is cut away.
inline TextSample crop_sample(const Shot& shot, std::string_view kind) {
  using desktop::Rgb;
  std::map<std::tuple<int, int, int>, int> counts;
  for (const Rgb& c : shot.px) ++counts[{c.r, c.g, c.b}];
  if (counts.empty()) return {};
  const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                    })->first;
  const Rgb bg{std::get<0>(most), std::get<1>(most), std::get<2>(most)};
  // A button's border and focus ring are no part of its text.
  const int edge = kind.find("button") != std::string_view::npos ? 4 : 0;
  int left = shot.width, right = -1, top_row = shot.height, bottom = -1;
  for (int y = edge; y < shot.height - edge; ++y) {
    for (int x = edge; x < shot.width - edge; ++x) {
      if (shot.at(x, y) == bg) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top_row = std::min(top_row, y);
      bottom = std::max(bottom, y);
    }
  }
  TextSample out;
  if (right < 0) return out;
  // A check box's indicator shows its state, which the text does not: only
  // the text, right of the gap after the indicator, is kept.
  if (kind == "ttk::checkbutton") {
    const auto blank = [&](int x) {
      for (int y = top_row; y <= bottom; ++y) {
        if (shot.at(x, y) != bg) return false;
      }
      return true;
    };
    int x = left;
    while (x <= right && !blank(x)) ++x;
    while (x <= right && blank(x)) ++x;
    if (x <= right) left = x;
    top_row = shot.height;
    bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
      for (int cx = left; cx <= right; ++cx) {
        if (shot.at(cx, y) == bg) continue;
        top_row = std::min(top_row, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  out.width = right - left + 1;
  out.height = bottom - top_row + 1;
  for (int y = top_row; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) out.px.push_back(shot.at(x, y));
  }
  for (std::size_t i = 0; i < out.px.size(); ++i) {
    if (out.px[i] != bg) {
      out.anchor_x = static_cast<int>(i) % out.width;
      out.anchor_y = static_cast<int>(i) / out.width;
      break;
    }
  }
  return out;
}

// Reads the screen in a rectangle once what was just drawn there has
// landed; `tk` is to be updated while waiting.
using SettledShot = std::function<Shot(const tk::Interp& tk, const Rect& where)>;

// Draws `text` in a widget of `kind` and `style` at (`left`, `top`) with
// `tk`, whose styles are the program's, and keeps the pixels of the text.
inline TextSample draw_sample(const tk::Interp& tk, const std::string& kind, std::string_view text,
                              const std::string& style, int left, int top, const SettledShot& settled) {
  const std::string window = tk.child_path(".");
  tk.call({"toplevel", window});
  tk.call({"wm", "overrideredirect", window, 1});
  tk.call({"wm", "geometry", window, "+" + std::to_string(left) + "+" + std::to_string(top)});
  std::vector<tk::Obj> words{kind, window + ".w", "-text", text};
  if (!style.empty()) words.insert(words.end(), {"-style", style});
  tk.call(words);
  tk.call({"pack", window + ".w"});
  tk.call({"update"});
  const auto winfo = [&](const char* what) { return std::stoi(tk.call({"winfo", what, window + ".w"})); };
  const Shot shot = settled(tk, Rect{winfo("rootx"), winfo("rooty"), winfo("width"), winfo("height")});
  tk.call({"destroy", window});
  tk.call({"update"});
  return crop_sample(shot, kind);
}

// Where `s` first shows in `shot`, read from the screen at `where`.
inline std::optional<Found> find_in(const Shot& shot, const Rect& where, const TextSample& s) {
  if (s.px.empty()) return std::nullopt;
  const desktop::Rgb anchor = s.px[static_cast<std::size_t>(s.anchor_y * s.width + s.anchor_x)];
  for (int y = 0; y + s.height <= shot.height; ++y) {
    for (int x = 0; x + s.width <= shot.width; ++x) {
      if (shot.at(x + s.anchor_x, y + s.anchor_y) != anchor) continue;
      bool all = true;
      for (int sy = 0; sy < s.height && all; ++sy) {
        for (int sx = 0; sx < s.width; ++sx) {
          if (shot.at(x + sx, y + sy) != s.px[static_cast<std::size_t>(sy * s.width + sx)]) {
            all = false;
            break;
          }
        }
      }
      if (all) return Found{where.x + x, where.y + y, s.width, s.height};
    }
  }
  return std::nullopt;
}

// Every place `s` shows in the shot, top to bottom.
inline std::vector<Found> find_all_in(const Shot& shot, const Rect& where, const TextSample& s) {
  std::vector<Found> out;
  Shot rest = shot;
  while (const std::optional<Found> f = find_in(rest, where, s)) {
    out.push_back(*f);
    // Blot it out and look again.
    for (int y = f->y - where.y; y < f->y - where.y + f->height; ++y) {
      for (int x = f->x - where.x; x < f->x - where.x + f->width; ++x) {
        rest.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(rest.width) + static_cast<std::size_t>(x)] =
            desktop::Rgb{1, 2, 3};
      }
    }
  }
  return out;
}

}  // namespace corv::app::testing
