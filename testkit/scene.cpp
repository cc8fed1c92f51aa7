#include "testkit/scene.h"

#include <algorithm>

namespace corv::testkit {

Canvas::Canvas(int width, int height, Rgb fill) : width_(width), height_(height) {
  bgra_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  fill_rect(0, 0, width, height, fill);
}

Rgb Canvas::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0};
  const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) * 4;
  return {static_cast<unsigned char>(bgra_[o + 2]), static_cast<unsigned char>(bgra_[o + 1]),
          static_cast<unsigned char>(bgra_[o])};
}

void Canvas::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) * 4;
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
  desktop::sim::Image img(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) img.set(x, y, at(x, y));
  return img;
}

DrawnShopDialog draw_shop_dialog(Canvas&, DialogKind kind, int, int, double, const ShopDialogStyle&) {
  return DrawnShopDialog{kind, {}, 1, {}, {}, {}, {}};
}

DrawnOwnerStore draw_owner_store(Canvas&, int, int, double, const OwnerStoreStyle&) { return {}; }

DrawnSaleDialog draw_sale_dialog(Canvas&, int, int, double, const SaleDialogStyle&) { return {}; }

void draw_field_text(Canvas&, Point, double, std::string_view) {}

void draw_caret(Canvas& canvas, int x, int top, int height) { canvas.fill_rect(x, top, 1, height, kInk); }

void draw_clutter(Canvas&, const ClutterOptions&) {}

}  // namespace corv::testkit
