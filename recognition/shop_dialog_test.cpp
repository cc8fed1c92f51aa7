#include "recognition/shop_dialog.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "recognition/scene/scene.h"
#include "testkit/errors.h"

namespace corv::recognition {
namespace {

namespace scene = ::corv::sessions::practice;

using desktop::Rgb;
using scene::Canvas;
using scene::ShopDialogStyle;

constexpr const char* kExpectedError =
    "No unique supported shop dialog found. Keep it visible, or use the manual capture buttons.";

// A full-HD frame of clutter with room for one dialog at (100, 100).
Canvas cluttered() {
  Canvas canvas(1920, 1080);
  scene::ClutterOptions clutter;
  clutter.seed = 7;
  clutter.keep_clear = {{80, 60, 1220, 560}};
  scene::draw_clutter(canvas, clutter);
  return canvas;
}

ShopDialogStyle layout(int n) {
  ShopDialogStyle style;
  style.layout = n;
  return style;
}

std::string error_of(const ScreenFrame& frame, std::span<const DialogKind> kinds = kDefaultDialogKinds) {
  return testkit::error_text<ValueError>([&] { detect_shop_dialog(frame, kinds); }, "");
}

struct SceneCase {
  DialogKind kind;
  int layout;
  double scale;
  Point header, ok;
  std::optional<Point> field;
};

TEST(DetectShopDialog, DrawnDialogsAtEveryScale) {
  using K = DialogKind;
  const SceneCase cases[] = {
      {K::name, 0, 0.5, {213, 122}, {284, 192}, Point{228, 146}},
      {K::name, 0, 1.0, {326, 143}, {468, 283}, Point{357, 191}},
      {K::name, 0, 1.5, {438, 163}, {652, 374}, Point{486, 236}},
      {K::name, 0, 2.0, {551, 185}, {836, 466}, Point{614, 282}},
      {K::retry, 0, 0.5, {228, 123}, {336, 168}, {}},
      {K::retry, 0, 1.0, {357, 146}, {572, 236}, {}},
      {K::retry, 0, 1.5, {486, 169}, {808, 304}, {}},
      {K::retry, 0, 2.0, {614, 192}, {1044, 372}, {}},
      {K::close, 0, 0.8, {226, 133}, {283, 189}, {}},
      {K::close, 0, 1.0, {259, 141}, {329, 211}, {}},
      {K::close, 0, 1.5, {337, 161}, {443, 266}, {}},
      {K::close, 0, 2.0, {417, 182}, {558, 322}, {}},
      {K::close, 1, 0.5, {224, 132}, {280, 188}, {}},
      {K::close, 1, 1.0, {348, 164}, {460, 276}, {}},
      {K::close, 1, 1.5, {471, 197}, {640, 364}, {}},
      {K::close, 1, 2.0, {595, 229}, {820, 452}, {}},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(testing::Message() << dialog_kind_word(c.kind) << " layout " << c.layout << " scale " << c.scale);
    Canvas canvas = cluttered();
    const auto drawn = scene::draw_shop_dialog(canvas, c.kind, 100, 100, c.scale, layout(c.layout));
    const DialogKind kinds[] = {DialogKind::name, DialogKind::retry, DialogKind::close};
    const ShopDialogMatch m = detect_shop_dialog(canvas.frame(), kinds);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.header, c.header);
    EXPECT_EQ(m.ok, c.ok);
    EXPECT_EQ(m.field, c.field);
    EXPECT_EQ(m.score, 1.0);
    EXPECT_EQ(m.header, drawn.header);
    EXPECT_EQ(m.ok, drawn.ok);
  }
}

TEST(DetectShopDialog, UniquenessAndKinds) {
  Canvas none = cluttered();
  EXPECT_EQ(error_of(none.frame()), kExpectedError);

  Canvas two = cluttered();
  scene::draw_shop_dialog(two, DialogKind::name, 100, 100, 1.0);
  scene::draw_shop_dialog(two, DialogKind::retry, 700, 400, 1.0);
  EXPECT_EQ(error_of(two.frame()), kExpectedError);
  // Both are the value error of its own kind.
  for (const Canvas* canvas : {&none, &two}) {
    EXPECT_EQ(testkit::exact_error_text<NoUniqueMatchError>([&] { detect_shop_dialog(canvas->frame()); }, ""),
              kExpectedError);
  }
  const DialogKind only_retry[] = {DialogKind::retry};
  EXPECT_EQ(detect_shop_dialog(two.frame(), only_retry).kind, DialogKind::retry);

  Canvas one = cluttered();
  scene::draw_shop_dialog(one, DialogKind::name, 100, 100, 1.0);
  EXPECT_EQ(error_of(one.frame(), {}), kExpectedError);
  const std::vector<std::string> words = {"close", "name", "bogus"};
  EXPECT_EQ(detect_shop_dialog(one.frame(), words).kind, DialogKind::name);
  const std::vector<std::string> unknown = {"bogus"};
  EXPECT_THROW(detect_shop_dialog(one.frame(), unknown), ValueError);
  // The close-store confirmation is found only when asked for.
  Canvas close = cluttered();
  scene::draw_shop_dialog(close, DialogKind::close, 100, 100, 1.0);
  EXPECT_EQ(error_of(close.frame()), kExpectedError);
}

TEST(DetectShopDialog, CloseLayoutNearestInWidthFirstThenTheOther) {
  // 404 pixels: relatively nearer 504 than 323, so the second layout is
  // tried first; its template is not there and the first layout matches.
  Canvas canvas = cluttered();
  const auto drawn = scene::draw_shop_dialog(canvas, DialogKind::close, 100, 100, 404.0 / 323);
  ASSERT_EQ(drawn.panel.width, 404);
  const DialogKind kinds[] = {DialogKind::close};
  const ShopDialogMatch m = detect_shop_dialog(canvas.frame(), kinds);
  EXPECT_EQ(m.header, drawn.header);
  EXPECT_EQ(m.ok, (Point{386, 239}));
}

TEST(DetectShopDialog, ScaleAndHeightBounds) {
  struct Case {
    DialogKind kind;
    int layout;
    double scale;
    int height;
    bool found;
  };
  using K = DialogKind;
  const Case cases[] = {
      {K::name, 0, 2.0, 130, true},   {K::name, 0, 1037.0 / 518, 130, false}, {K::name, 0, 1.0, 110, true},
      {K::name, 0, 1.0, 155, true},   {K::name, 0, 1.0, 109, false},          {K::name, 0, 1.0, 156, false},
      {K::retry, 0, 1.0, 58, true},   {K::retry, 0, 1.0, 100, true},          {K::retry, 0, 1.0, 57, false},
      {K::retry, 0, 1.0, 101, false}, {K::close, 0, 1.0, 55, true},           {K::close, 0, 1.0, 110, true},
      {K::close, 0, 1.0, 54, false},  {K::close, 0, 1.0, 111, false},         {K::close, 1, 1.0, 110, true},
      {K::close, 1, 1.0, 170, true},  {K::close, 1, 1.0, 109, false},         {K::close, 1, 1.0, 171, false},
  };
  for (const Case& c : cases) {
    Canvas canvas = cluttered();
    ShopDialogStyle style = layout(c.layout);
    style.height = c.height;
    scene::draw_shop_dialog(canvas, c.kind, 100, 100, c.scale, style);
    const DialogKind kinds[] = {c.kind};
    EXPECT_EQ(error_of(canvas.frame(), kinds).empty(), c.found)
        << dialog_kind_word(c.kind) << " " << c.layout << " " << c.scale << " " << c.height;
  }
}

TEST(DetectShopDialog, OkButtonAndFieldProbes) {
  struct Case {
    Rgb ok, field;
    bool found;
  };
  const Case cases[] = {
      {{171, 66, 100}, {252, 252, 252}, true}, {{170, 66, 0}, {252, 252, 252}, false},
      {{200, 65, 0}, {252, 252, 252}, false},  {{200, 100, 130}, {252, 252, 252}, false},
      {{240, 140, 40}, {211, 255, 211}, true}, {{240, 140, 40}, {210, 255, 255}, false},
  };
  for (const Case& c : cases) {
    Canvas canvas = cluttered();
    ShopDialogStyle style;
    style.ok_color = c.ok;
    style.field_color = c.field;
    scene::draw_shop_dialog(canvas, DialogKind::name, 100, 100, 1.0, style);
    EXPECT_EQ(error_of(canvas.frame()).empty(), c.found)
        << c.ok.r << "," << c.ok.g << "," << c.ok.b << " field " << c.field.r;
  }
  // One failing field probe of three is enough.
  Canvas canvas = cluttered();
  const auto drawn = scene::draw_shop_dialog(canvas, DialogKind::name, 100, 100, 1.0);
  canvas.set(drawn.field->x + 80, drawn.field->y, Rgb{255, 210, 255});
  EXPECT_EQ(error_of(canvas.frame()), kExpectedError);
}

}  // namespace
}  // namespace corv::recognition
