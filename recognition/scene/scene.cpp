#include "recognition/scene/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "recognition/sale_dialog.h"
#include "recognition/tables.h"

namespace corv::sessions::practice {

Canvas::Canvas(int width, int height, Rgb fill) : width_(width), height_(height) {
  bgra_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  fill_rect(0, 0, width, height, fill);
}

Rgb Canvas::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0};
  const std::size_t o =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  return {static_cast<unsigned char>(bgra_[o + 2]), static_cast<unsigned char>(bgra_[o + 1]),
          static_cast<unsigned char>(bgra_[o])};
}

void Canvas::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t o =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  bgra_[o] = static_cast<char>(c.b);
  bgra_[o + 1] = static_cast<char>(c.g);
  bgra_[o + 2] = static_cast<char>(c.r);
  bgra_[o + 3] = static_cast<char>(255);
}

void Canvas::fill_rect(int left, int top, int width, int height, Rgb c) {
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(left + width, width_), y1 = std::min(top + height, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) set(x, y, c);
}

ScreenFrame Canvas::frame() const { return ScreenFrame(width_, height_, bgra_); }

desktop::sim::Image Canvas::image() const {
  // Both hold blue, green, red, 255: the scripted game redraws its whole
  // window this way after every input.
  return desktop::sim::Image::from_bgra(width_, height_, std::vector<unsigned char>(bgra_.begin(), bgra_.end()));
}

namespace {

using recognition::TextFeature;

int rounded(double v) { return static_cast<int>(std::nearbyint(v)); }

// Each template point becomes a square of about one scaled pixel, so text
// stays solid when drawn larger and never reaches an off point.
void draw_points(Canvas& canvas, const std::vector<Point>& points, int x0, int y0, double s, Rgb color) {
  const int block = std::max(1, static_cast<int>(s));
  for (Point p : points) canvas.fill_rect(x0 + rounded(p.x * s), y0 + rounded(p.y * s), block, block, color);
}

PanelBox around(int left, int top, int right, int bottom) { return {left, top, right - left + 1, bottom - top + 1}; }

const TextFeature& shop_layout(DialogKind kind, int layout) {
  switch (kind) {
    case DialogKind::name: return recognition::dialog_features().at("name");
    case DialogKind::retry: return recognition::dialog_features().at("retry");
    case DialogKind::close: break;
  }
  return layout == 0 ? recognition::dialog_features().at("close") : recognition::close_text_variant();
}

int default_height(DialogKind kind, int layout) {
  switch (kind) {
    case DialogKind::name: return 130;
    case DialogKind::retry: return 90;
    case DialogKind::close: break;
  }
  return layout == 0 ? 95 : 140;
}

// 5 x 7 digits, rows top to bottom, bit 4 the leftmost column.
constexpr std::array<std::array<unsigned char, 7>, 10> kDigits = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
}};

// Fills the scaled cells [a0, a1) x [b0, b1) of a grid whose origin is (x0, y0).
void fill_cells(Canvas& canvas, int x0, int y0, double s, double a0, double b0, double a1, double b1, Rgb color) {
  const int x = x0 + rounded(a0 * s), y = y0 + rounded(b0 * s);
  const int w = std::max(1, x0 + rounded(a1 * s) - x), h = std::max(1, y0 + rounded(b1 * s) - y);
  canvas.fill_rect(x, y, w, h, color);
}

}  // namespace

DrawnShopDialog draw_shop_dialog(Canvas& canvas, DialogKind kind, int left, int top, double scale,
                                 const ShopDialogStyle& style) {
  const TextFeature& f = shop_layout(kind, style.layout);
  const int width = rounded(f.panel_width * scale);
  const double s = static_cast<double>(width) / f.panel_width;
  const int height = rounded(style.height.value_or(default_height(kind, style.layout)) * s);
  const Point ok_offset = f.ok_offset.value_or(Point{});
  const Point ok{left + rounded(ok_offset.x * s), top + rounded(ok_offset.y * s)};
  const int margin = rounded(14 * s);
  const int bottom = std::max(top + height - 1, ok.y + rounded(14 * s)) + margin;
  const PanelBox bounds = around(left - margin, top - margin, left + width - 1 + margin, bottom);
  canvas.fill_rect(bounds.left, bounds.top, bounds.width, bounds.height, kDialogFrame);
  canvas.fill_rect(left, top, width, height, kPanelBlue);
  DrawnShopDialog out;
  out.kind = kind;
  out.panel = PanelBox{left, top, width, height};
  out.scale = s;
  out.bounds = bounds;
  out.ok = ok;
  const int sx = left + rounded(f.offset.x * s), sy = top + rounded(f.offset.y * s);
  if (style.text) draw_points(canvas, f.on, sx, sy, s, kTextWhite);
  out.header = Point{sx + rounded(f.width * s / 2), sy + rounded(f.height * s / 2)};
  canvas.fill_rect(ok.x - rounded(32 * s), ok.y - rounded(9 * s), rounded(64 * s), rounded(22 * s), style.ok_color);
  if (kind == DialogKind::name) {
    const Point field_offset = f.field_offset.value_or(Point{});
    const Point field{left + rounded(field_offset.x * s), top + rounded(field_offset.y * s)};
    canvas.fill_rect(field.x - rounded(100 * s), field.y - rounded(8 * s), rounded(200 * s) + 1, rounded(16 * s) + 1,
                     style.field_color);
    out.field = field;
  }
  return out;
}

DrawnOwnerStore draw_owner_store(Canvas& canvas, int left, int top, double scale, const OwnerStoreStyle& style) {
  const recognition::FeatureTable& set = style.label_set == 0   ? recognition::reopen_features()
                                         : style.label_set == 1 ? recognition::owner_text_variant()
                                                                : recognition::owner_reopened_variant();
  const TextFeature& button = set.at("button");
  const TextFeature& sold = set.at("sold");
  const int width = rounded(button.panel_width * scale);
  const double s = static_cast<double>(width) / button.panel_width;
  const int button_height = style.button_height.value_or(style.label_set == 2 ? 30 : 20);
  const int height = rounded(button_height * s);
  const int margin = rounded(20 * s);
  const PanelBox bounds = around(left - margin, top + rounded(sold.offset.y * s) - margin, left + width - 1 + margin,
                                 top + height - 1 + margin);
  canvas.fill_rect(bounds.left, bounds.top, bounds.width, bounds.height, kStoreWindow);
  // The green strip the detector probes, 58 scaled pixels above the button.
  const double probe_scale = width / 98.0;
  const Point probe{left + rounded(6 * probe_scale), top - rounded(58 * probe_scale)};
  const int r = std::max(2, rounded(3 * s));
  canvas.fill_rect(probe.x - r, probe.y - r, 2 * r + 1, 2 * r + 1, style.probe);
  canvas.fill_rect(left, top, width, height, kButtonOrange);
  const int bx = left + rounded(button.offset.x * s), by = top + rounded(button.offset.y * s);
  if (style.button_text) draw_points(canvas, button.on, bx, by, s, kLabelLight);
  const int lx = left + rounded(sold.offset.x * s), ly = top + rounded(sold.offset.y * s);
  if (style.sold_text) draw_points(canvas, sold.on, lx, ly, s, kLabelLight);
  DrawnOwnerStore out;
  out.button = PanelBox{left, top, width, height};
  out.scale = s;
  out.button_center = Point{left + width / 2, top + height / 2};
  out.sold = Point{lx + rounded(sold.width * s / 2), ly + rounded(sold.height * s / 2)};
  out.bounds = bounds;
  return out;
}

DrawnSaleDialog draw_sale_dialog(Canvas& canvas, int left, int top, double scale, const SaleDialogStyle& style) {
  const int width = rounded(recognition::kSalePanelWidth * scale);
  const double s = recognition::sale_dialog_scale(width);
  auto point = [&](int px, int py) { return Point{left + rounded(px * s), top + rounded(py * s)}; };
  const PanelBox bounds =
      around(left - rounded(12 * s), top - rounded(46 * s), left + rounded(312 * s), top + rounded(162 * s));
  canvas.fill_rect(bounds.left, bounds.top, bounds.width, bounds.height, kSaleBackground);
  canvas.fill_rect(left, top, width, rounded(112 * s), kSalePink);
  // Title cells: each a block of the scaled grid; only dark cells are drawn.
  const int tx = left + rounded(1 * s), ty = top + rounded(-33 * s);
  if (style.title) {
    for (Point c : recognition::sale_title().on) fill_cells(canvas, tx, ty, s, c.x, c.y, c.x + 1, c.y + 1, kInk);
  }
  // Quantity and price fields, right of the panel.
  const auto field = [&](int py) {
    const Point p = point(160, py - 9);
    const PanelBox box{p.x, p.y, rounded(144 * s), rounded(18 * s) + 1};
    canvas.fill_rect(box.left, box.top, box.width, box.height, kFieldWhite);
    return box;
  };
  const PanelBox quantity_field = field(12);
  const PanelBox price_field = field(40);
  // Bundle check box.
  fill_cells(canvas, left, top, s, 9, 91, 18, 100, kFieldWhite);
  if (style.bundle_ticked) fill_cells(canvas, left, top, s, 11, 93, 16, 98, kInk);
  const Point ok = point(208, 135);
  canvas.fill_rect(ok.x - rounded(28 * s), ok.y - rounded(9 * s), rounded(56 * s), rounded(21 * s), style.ok_color);
  DrawnSaleDialog out;
  out.panel = PanelBox{left, top, width, rounded(112 * s)};
  out.scale = s;
  out.quantity = point(176, 12);
  out.price = point(176, 40);
  out.quantity_field = quantity_field;
  out.price_field = price_field;
  out.ok = ok;
  out.header = point(28, -27);
  out.bounds = bounds;
  if (!style.quantity.empty()) draw_field_text(canvas, out.quantity, s, style.quantity);
  if (!style.price.empty()) draw_field_text(canvas, out.price, s, style.price);
  return out;
}

void draw_field_text(Canvas& canvas, Point field, double scale, std::string_view digits) {
  // Clears what the read-back mask covers, then draws 5 x 7 digits starting
  // a little left of the field point, one blank column between them.
  canvas.fill_rect(field.x - rounded(17 * scale), field.y - rounded(7 * scale), rounded(142 * scale) + 1,
                   rounded(15 * scale) + 1, kFieldWhite);
  const int x0 = field.x - rounded(12 * scale), y0 = field.y - rounded(3 * scale);
  int column = 0;
  for (char ch : digits) {
    if (ch >= '0' && ch <= '9') {
      const auto& glyph = kDigits[static_cast<std::size_t>(ch - '0')];
      for (int row = 0; row < 7; ++row) {
        for (int bit = 0; bit < 5; ++bit) {
          if (glyph[static_cast<std::size_t>(row)] & (0x10 >> bit)) {
            fill_cells(canvas, x0, y0, scale, column + bit, row - 2, column + bit + 1, row - 1, kInk);
          }
        }
      }
    }
    column += 6;
  }
}

void draw_caret(Canvas& canvas, int x, int top, int height) { canvas.fill_rect(x, top, 1, height, kInk); }

void draw_clutter(Canvas& canvas, const ClutterOptions& options) {
  std::uint64_t state = options.seed * 0x9E3779B97F4A7C15ull + 1;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto below = [&next](int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(std::max(n, 1))); };
  // Colours of every class the detectors look for, plus plain ones.
  const Rgb palette[] = {kPanelBlue, kTextWhite,   kButtonOrange, kLabelLight,     kProbeGreen,   kSalePink,
                         kInk,       kDialogFrame, {120, 90, 60}, {200, 200, 190}, {30, 140, 90}, {90, 100, 210}};
  auto clear = [&options](int l, int t, int w, int h) {
    for (const PanelBox& b : options.keep_clear) {
      if (l < b.left + b.width && b.left < l + w && t < b.top + b.height && b.top < t + h) return false;
    }
    return true;
  };
  for (int i = 0; i < options.shapes; ++i) {
    const int kind = below(10);
    int w, h;
    if (kind < 6) {  // blocks, up to the size of a small dialog
      w = 4 + below(260);
      h = 4 + below(120);
    } else if (kind < 8) {  // thin stripes
      w = kind == 6 ? 20 + below(400) : 1 + below(2);
      h = kind == 6 ? 1 + below(2) : 20 + below(200);
    } else {  // speckle
      w = 1 + below(3);
      h = 1 + below(3);
    }
    const int l = below(canvas.width()) - w / 2, t = below(canvas.height()) - h / 2;
    Rgb c = palette[below(static_cast<int>(std::size(palette)))];
    if (below(3) == 0) c = Rgb{below(256), below(256), below(256)};
    if (clear(l, t, w, h)) canvas.fill_rect(l, t, w, h, c);
  }
}

}  // namespace corv::sessions::practice
