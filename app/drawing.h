// The images the window draws itself: the four checkbox indicators and the
// six sidebar icons. Each is a list of paints, one colour into one rectangle,
// which the shell replays into a Tk photo image and tests replay into a
// Raster.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/pages.h"

namespace corv::app {

// One colour over columns left..right-1 and rows top..bottom-1.
struct Paint {
  int left;
  int top;
  int right;
  int bottom;
  std::string_view colour;
  bool operator==(const Paint&) const = default;
};

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

// The points a segment is painted at: max(|dx|, |dy|, 1) steps, both ends
// included, each rounded to the nearest integer with halves to even.
std::vector<Point> segment_points(Point from, Point to);

inline constexpr int kIndicatorSize = 26;
inline constexpr std::string_view kIndicatorBorder = "#6b4c2f";
inline constexpr std::string_view kIndicatorBorderDisabled = "#b0a087";
inline constexpr std::string_view kIndicatorFill = "#ffffff";
inline constexpr std::string_view kIndicatorFillOn = "#b64b13";
inline constexpr std::string_view kIndicatorFillOnDisabled = "#c0ac87";
inline constexpr std::string_view kIndicatorMark = "#ffffff";

// How one check box indicator is drawn.
struct IndicatorLook {
  bool selected = false;
  bool disabled = false;
};
std::vector<Paint> indicator_paints(IndicatorLook look);

inline constexpr int kIconSize = 24;
inline constexpr std::string_view kIconColour = "#9a4014";

// The strokes of a page's sidebar icon.
std::vector<Paint> icon_paints(PageId page);

// A transparent image that paints can be replayed into.
class Raster {
 public:
  Raster(int width, int height);
  void paint(const Paint& p);
  void paint(const std::vector<Paint>& paints);
  // The colour at (x, y), or nothing where the image is transparent.
  std::optional<std::string_view> at(int x, int y) const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_;
  int height_;
  std::vector<std::optional<std::string_view>> pixels_;
};

}  // namespace corv::app
