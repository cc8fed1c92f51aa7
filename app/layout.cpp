#include "app/layout.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/numeric.h"

namespace corv::app {

std::string window_title(std::string_view version) {
  std::string title(kTitleProduct);
  title += version;
  title += kTitleTail;
  return title;
}

double display_scale(std::string_view windowing_system, double pixels_per_point) {
  if (windowing_system != "win32") return 1.0;
  return std::max(1.0, round_half_even(pixels_per_point * 72.0 / 96.0 * 100.0) / 100.0);
}

namespace {

int scaled(int size, double scale) { return static_cast<int>(round_half_even_int(size * scale)); }

}  // namespace

WindowFrame window_frame(int screen_width, int screen_height, double scale) {
  // What the title bar and the task bar take of the screen's height.
  const int room = screen_height - scaled(100, scale);
  WindowFrame frame;
  frame.min_width = std::max(kMinWindowWidth, std::min(scaled(kMinWindowWidth, scale), screen_width));
  frame.min_height = std::max(kMinWindowHeight, std::min(scaled(kMinWindowHeight, scale), room));
  frame.width = std::max(kWindowWidth, std::min(scaled(kWindowWidth, scale), screen_width));
  frame.height = std::min(scaled(kMaxWindowHeight, scale), std::max(frame.min_height, room));
  return frame;
}

std::string WindowFrame::geometry() const { return std::to_string(width) + "x" + std::to_string(height); }

int page_text_width(int canvas_width) { return std::max(kMinLayoutWidth, canvas_width - 36); }
int button_line_limit(int text_width) { return std::max(70, text_width - 36); }
int checkbutton_line_limit(int text_width) { return std::max(70, text_width - 58); }

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> words_of(std::string_view paragraph) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < paragraph.size()) {
    while (i < paragraph.size() && is_space(paragraph[i])) ++i;
    std::size_t start = i;
    while (i < paragraph.size() && !is_space(paragraph[i])) ++i;
    if (i > start) words.push_back(paragraph.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::string wrap_text(std::string_view full, int limit, const Measure& measure) {
  std::string out;
  bool first_line = true;
  auto finish = [&](const std::string& line) {
    if (!first_line) out += '\n';
    out += line;
    first_line = false;
  };
  std::size_t start = 0;
  while (true) {
    std::size_t end = full.find('\n', start);
    std::string_view paragraph =
        full.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string line;
    for (std::string_view word : words_of(paragraph)) {
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (!line.empty() && measure(candidate) > limit) {
        finish(line);
        line = std::string(word);
      } else {
        line = std::move(candidate);
      }
    }
    finish(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

int sidebar_need(int requested_width, int text_width) { return std::max(requested_width, text_width + 24); }

int sidebar_shell_width(std::span<const int> needs) {
  int widest = needs.empty() ? 0 : *std::max_element(needs.begin(), needs.end());
  return std::max(76, widest) + 22;
}

int wheel_units(int delta) {
  if (delta == 0) return 0;
  int step = std::max(1, static_cast<int>(floor_div(std::abs(static_cast<std::int64_t>(delta)), 120)));
  return delta > 0 ? -step : step;
}

int reveal_units(int top, int height, int container_height) {
  int bottom = top + height;
  if (top < 0) return -std::max(1, static_cast<int>(floor_div(-top + 15, 16)));
  if (bottom > container_height) {
    return std::max(1, static_cast<int>(floor_div(bottom - container_height + 15, 16)));
  }
  return 0;
}

std::string_view parent_path(std::string_view path) {
  if (path.empty() || path == ".") return {};
  std::size_t dot = path.rfind('.');
  return dot == 0 ? std::string_view(".") : path.substr(0, dot);
}

}  // namespace corv::app
