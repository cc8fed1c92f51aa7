#include "recognition/sale_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/errors.h"
#include "recognition/readback.h"
#include "recognition/scene/scene.h"
#include "recognition/tables.h"
#include "testkit/errors.h"

namespace corv::recognition {
namespace {

namespace scene = ::corv::sessions::practice;

using desktop::Rgb;
using scene::Canvas;
using scene::SaleDialogStyle;

constexpr const char* kNoUnique = "No unique TO SELL dialog found. Loop stopped without listing an item.";
constexpr const char* kBundle = "Bundle selling is not supported by the relisting loop. Uncheck Sell in a bundle.";

Canvas cluttered() {
  Canvas canvas(1920, 1080);
  scene::ClutterOptions clutter;
  clutter.seed = 3;
  clutter.keep_clear = {{170, 100, 700, 480}, {1000, 500, 700, 480}};
  scene::draw_clutter(canvas, clutter);
  return canvas;
}

std::string error_of(const Canvas& canvas) {
  return testkit::error_text<ValueError>([&] { detect_sale_dialog(canvas.frame()); }, "");
}

SaleDialogStyle typed(std::string quantity, std::string price) {
  SaleDialogStyle style;
  style.quantity = std::move(quantity);
  style.price = std::move(price);
  return style;
}

TEST(DetectSaleDialog, DrawnDialogsAtScalesOneAndAbove) {
  struct Case {
    double scale;
    SaleDialogMatch want;
  };
  const Case cases[] = {
      {1.0, {{376, 212}, {376, 240}, {408, 335}, {228, 173}}},
      {1.5, {{464, 218}, {464, 260}, {512, 402}, {242, 160}}},
      {2.0, {{552, 224}, {552, 280}, {616, 470}, {256, 146}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Canvas canvas = cluttered();
    const auto drawn = scene::draw_sale_dialog(canvas, 200, 200, c.scale, typed("12", "4500"));
    const SaleDialogMatch m = detect_sale_dialog(canvas.frame());
    EXPECT_EQ(m, c.want);
    EXPECT_EQ(m, (SaleDialogMatch{drawn.quantity, drawn.price, drawn.ok, drawn.header}));
  }
}

TEST(DetectSaleDialog, TitleCannotPassBelowScaleOne) {
  // At 0.625 and 0.75 dark and light title cells share sample pixels beyond
  // the tolerance in both sampling modes, so no picture passes; drawn
  // dialogs there are not found.
  for (double s : {0.625, 0.75}) {
    EXPECT_FALSE(sale_title_can_pass(s, false)) << s;
    EXPECT_FALSE(sale_title_can_pass(s, true)) << s;
    Canvas canvas = cluttered();
    scene::draw_sale_dialog(canvas, 200, 200, s);
    EXPECT_EQ(error_of(canvas), kNoUnique) << s;
  }
  for (double s : {1.0, 1.125, 1.5, 2.0}) EXPECT_TRUE(sale_title_can_pass(s, false)) << s;
}

TEST(DetectSaleDialog, ScaleFromPanelWidth) {
  EXPECT_EQ(sale_dialog_scale(149), 1.0);
  EXPECT_EQ(sale_dialog_scale(84), 0.625);
  EXPECT_EQ(sale_dialog_scale(83), 0.5);
  EXPECT_EQ(sale_dialog_scale(307), 2.0);
  EXPECT_EQ(sale_dialog_scale(308), 2.125);
  for (int w = 140; w <= 158; ++w) EXPECT_EQ(sale_dialog_scale(w), 1.0) << w;
  EXPECT_EQ(sale_dialog_scale(139), 0.875);
  EXPECT_EQ(sale_dialog_scale(159), 1.125);
}

TEST(DetectSaleDialog, UniquenessAndBundleBox) {
  EXPECT_EQ(error_of(cluttered()), kNoUnique);
  Canvas two = cluttered();
  scene::draw_sale_dialog(two, 200, 200, 1.0);
  scene::draw_sale_dialog(two, 1100, 600, 1.0);
  EXPECT_EQ(error_of(two), kNoUnique);

  // A ticked box stops the search even after a good dialog was found above.
  SaleDialogStyle ticked;
  ticked.bundle_ticked = true;
  Canvas bundle = cluttered();
  scene::draw_sale_dialog(bundle, 200, 200, 1.0);
  scene::draw_sale_dialog(bundle, 1100, 600, 1.0, ticked);
  EXPECT_EQ(error_of(bundle), kBundle);
  // A missing or doubled dialog is the value error of its own kind that the
  // relisting loop waits on; a ticked box is a plain value error that stops it.
  auto kind_of = [](const Canvas& canvas) {
    return testkit::exact_error_text<NoUniqueMatchError>([&] { detect_sale_dialog(canvas.frame()); }, "");
  };
  EXPECT_EQ(kind_of(cluttered()), kNoUnique);
  EXPECT_EQ(kind_of(two), kNoUnique);
  EXPECT_EQ(testkit::exact_error_text<ValueError>([&] { detect_sale_dialog(bundle.frame()); }, ""), kBundle);
  // One whose OK probe is not orange is skipped before its box is looked at.
  ticked.ok_color = scene::kDesktopGrey;
  Canvas skipped = cluttered();
  scene::draw_sale_dialog(skipped, 200, 200, 1.0);
  scene::draw_sale_dialog(skipped, 1100, 600, 1.0, ticked);
  EXPECT_EQ(detect_sale_dialog(skipped.frame()).quantity, (Point{376, 212}));
}

TEST(DetectSaleDialog, ProbeBoundaries) {
  Canvas canvas = cluttered();
  const auto drawn = scene::draw_sale_dialog(canvas, 200, 200, 1.0);
  const Point field{200 + 250, 200 + 12};
  canvas.set(field.x, field.y, Rgb{221, 255, 255});
  EXPECT_EQ(error_of(canvas), "");
  canvas.set(field.x, field.y, Rgb{255, 220, 255});
  EXPECT_EQ(error_of(canvas), kNoUnique);
  canvas.set(field.x, field.y, scene::kFieldWhite);
  canvas.set(200 + 11, 200 + 97, Rgb{211, 211, 211});
  EXPECT_EQ(error_of(canvas), "");
  canvas.set(200 + 11, 200 + 97, Rgb{210, 255, 255});
  EXPECT_EQ(error_of(canvas), kBundle);
  (void)drawn;
}

TEST(DetectSaleDialog, TitleToleranceAndReanchoring) {
  const SaleTitle& title = sale_title();
  // The title grid of a dialog at (200, 200), scale 1, starts at (201, 167).
  auto cell = [](Point c) { return Point{201 + c.x, 167 + c.y}; };
  struct Case {
    int dark_lost, light_lost;
    bool found;
  };
  for (const Case& c : {Case{4, 0, true}, Case{5, 0, false}, Case{0, 22, true}, Case{0, 23, false}}) {
    Canvas canvas = cluttered();
    scene::draw_sale_dialog(canvas, 200, 200, 1.0);
    for (int i = 0; i < c.dark_lost; ++i) {
      const Point p = cell(title.on[static_cast<std::size_t>(i) * 20]);
      canvas.set(p.x, p.y, scene::kSaleBackground);
    }
    for (int i = 0; i < c.light_lost; ++i) {
      const Point p = cell(title.off[static_cast<std::size_t>(i) * 20]);
      canvas.set(p.x, p.y, Rgb{119, 200, 200});
    }
    EXPECT_EQ(error_of(canvas).empty(), c.found) << c.dark_lost << " " << c.light_lost;
  }
  // The title drawn one pixel right and two up of where the panel puts it.
  Canvas canvas = cluttered();
  scene::draw_sale_dialog(canvas, 200, 200, 1.0);
  canvas.fill_rect(201, 167, 56, 12, scene::kSaleBackground);
  for (Point c : title.on) canvas.set(cell(c).x + 1, cell(c).y - 2, scene::kInk);
  EXPECT_EQ(detect_sale_dialog(canvas.frame()), (SaleDialogMatch{{377, 210}, {377, 238}, {409, 333}, {229, 171}}));
}

// Which title cells fail must not matter, only how many: random choices of
// lost cells at and just past both tolerances.
TEST(DetectSaleDialog, TitleToleranceWhicheverCellsFail) {
  const SaleTitle& title = sale_title();
  auto cell = [](Point c) { return Point{201 + c.x, 167 + c.y}; };
  std::mt19937 pick(2024);
  struct Case {
    int dark_lost, light_lost;
    bool found;
  };
  const Case cases[] = {{4, 22, true}, {5, 0, false}, {0, 23, false}, {5, 22, false}, {4, 23, false}, {3, 10, true}};
  for (int round = 0; round < 8; ++round) {
    for (const Case& c : cases) {
      Canvas canvas(640, 400);
      scene::ClutterOptions clutter;
      clutter.seed = static_cast<std::uint32_t>(round + 1);
      clutter.shapes = 150;
      clutter.keep_clear = {{170, 130, 400, 240}};
      scene::draw_clutter(canvas, clutter);
      scene::draw_sale_dialog(canvas, 200, 200, 1.0);
      std::vector<Point> on = title.on, off = title.off;
      std::shuffle(on.begin(), on.end(), pick);
      std::shuffle(off.begin(), off.end(), pick);
      for (int i = 0; i < c.dark_lost; ++i) canvas.set(cell(on[i]).x, cell(on[i]).y, scene::kSaleBackground);
      for (int i = 0; i < c.light_lost; ++i) canvas.set(cell(off[i]).x, cell(off[i]).y, scene::kDesktopGrey);
      EXPECT_EQ(error_of(canvas).empty(), c.found) << round << ": " << c.dark_lost << " " << c.light_lost;
    }
  }
}

// Title placements that reach past the frame read black there: a title whose
// grid starts one pixel inside the corner is found, one whose top row is cut
// off is not.
TEST(DetectSaleDialog, TitleAtTheFrameCorner) {
  Canvas corner(640, 400);
  scene::draw_sale_dialog(corner, 0, 34, 1.0);
  EXPECT_EQ(detect_sale_dialog(corner.frame()).header, (Point{28, 7}));
  Canvas top_row(640, 400);
  scene::draw_sale_dialog(top_row, 0, 33, 1.0);
  EXPECT_EQ(detect_sale_dialog(top_row.frame()).header, (Point{28, 6}));
  Canvas cut(640, 400);
  scene::draw_sale_dialog(cut, 0, 32, 1.0);
  EXPECT_EQ(error_of(cut), kNoUnique);
}

TEST(SaleReadBack, TypedDigitsReadBackAgainstTheReference) {
  Canvas canvas = cluttered();
  scene::draw_sale_dialog(canvas, 200, 200, 1.5, typed("12", "4500"));
  const SaleDialogMatch m = detect_sale_dialog(canvas.frame());
  const double scale = (m.price.y - m.quantity.y) / 28.0;
  EXPECT_EQ(scale, 1.5);
  const SaleFieldMask quantity = sale_field_mask(canvas.frame(), m.quantity, scale);
  const SaleFieldMask price = sale_field_mask(canvas.frame(), m.price, scale);
  EXPECT_GE(std::count(quantity.begin(), quantity.end(), '1'), 4);
  scene::draw_field_text(canvas, m.quantity, scale, "12");
  scene::draw_field_text(canvas, m.price, scale, "4800");
  EXPECT_TRUE(sale_mask_matches(quantity, sale_field_mask(canvas.frame(), m.quantity, scale)));
  EXPECT_FALSE(sale_mask_matches(price, sale_field_mask(canvas.frame(), m.price, scale)));
}

}  // namespace
}  // namespace corv::recognition
