#include "settings/dialogs.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using desktop::Point;
using desktop::Rgb;
using desktop::WindowIdentity;
using desktop::WindowRect;
using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

// A sample with text on it: eight dark colours on a light background.
desktop::PatchSample text_sample() {
  desktop::PatchSample s;
  s.fill(Rgb{230, 230, 230});
  for (int i = 0; i < 8; ++i) s[static_cast<std::size_t>(10 + i)] = Rgb{20, 20, 20 + i};
  return s;
}

Json sample_json(const desktop::PatchSample& s) {
  Json out = Json::array();
  for (const Rgb& c : s) out.push_back({c.r, c.g, c.b});
  return out;
}

Json dialogs_doc(Json name, Json retry, Json rect = Json::array({100, 50, 900, 650})) {
  Json doc = Json::object();
  doc["format"] = "corvelle-dialogs";
  doc["version"] = 1;
  doc["rect"] = std::move(rect);
  doc["name"] = std::move(name);
  doc["retry"] = std::move(retry);
  return doc;
}

Json calibration(Json header = Json::array({120, 60})) {
  Json c = Json::object();
  c["header"] = std::move(header);
  c["sample"] = sample_json(text_sample());
  return c;
}

TEST(WindowOffset, SizesMustAgree) {
  EXPECT_EQ(window_offset(WindowRect{0, 0, 100, 50}, WindowRect{10, 20, 110, 70}), (Offset{10, 20}));
  EXPECT_EQ(window_offset(WindowRect{5, 5, 50, 50}, WindowRect{5, 5, 50, 50}), (Offset{0, 0}));
  try {
    window_offset(WindowRect{0, 0, 100, 50}, WindowRect{0, 0, 100, 51});
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Game size changed. Capture the permit and dialogs at this size again.");
  }
  const long long three[] = {0, 0, 100};
  const long long four[] = {0, 0, 100, 50};
  EXPECT_THROW(window_offset(three, four), ValueError);
}

TEST(MoveCalibration, ShiftsPointsKeepsOrderAndSample) {
  DialogCalibration cal;
  cal.set_header(Point{1, 2}, text_sample());
  cal.set_ok(Point{3, 4});
  cal.extra["note"] = Json::array({7, 8});
  cal.order.push_back("note");
  const DialogCalibration moved = move_calibration(cal, 10, -5);
  EXPECT_EQ(moved.header, (Point{11, -3}));
  EXPECT_EQ(moved.ok, (Point{13, -1}));
  EXPECT_EQ(moved.sample, cal.sample);
  EXPECT_EQ(moved.order, cal.order);
  EXPECT_EQ(moved.extra, cal.extra);
  EXPECT_EQ(cal.header, (Point{1, 2}));
}

TEST(DialogsFile, RoundTripMovesToNewWindow) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Dialogs.json");
  DialogCalibration name, retry;
  name.set_header(Point{120, 60}, text_sample());
  name.set_ok(Point{400, 300});
  name.set_field(Point{300, 200});
  retry.set_header(Point{500, 400}, text_sample());
  write_dialog_captures(path, WindowRect{100, 50, 900, 650}, name, retry);
  const std::string bytes = slurp(path);
  EXPECT_EQ(bytes.rfind(R"({"format": "corvelle-dialogs", "version": 1, "rect": [100, 50, 900, 650], )"
                        R"("name": {"header": [120, 60], "sample": [[230, 230, 230], )",
                        0),
            0u);
  EXPECT_NE(bytes.find(R"("ok": [400, 300], "field": [300, 200]}, "retry": {"header": [500, 400])"), std::string::npos);

  const auto read = read_dialog_captures(path, WindowRect{300, 80, 1100, 680});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name.header, (Point{320, 90}));
  EXPECT_EQ(read->name.field, (Point{500, 230}));
  EXPECT_EQ(read->name.ok, (Point{600, 330}));
  EXPECT_EQ(read->name.sample, name.sample);
  EXPECT_EQ(read->name.order, name.order);
  EXPECT_EQ(read->retry.header, (Point{700, 430}));
  EXPECT_FALSE(read->retry.ok);
  EXPECT_FALSE(read_dialog_captures(path, WindowRect{300, 80, 1101, 680}));
}

TEST(DialogsFile, FaultsReadAsNothing) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("d.json");
  const WindowRect now{100, 50, 900, 650};
  auto bad_sample = [](auto change) {
    Json c = calibration();
    change(c["sample"]);
    return c;
  };
  auto point = [](Json p) { return calibration(std::move(p)); };
  Json flat = Json::array();
  for (int i = 0; i < 48; ++i) flat.push_back({9, 9, 9});
  // Two colours tie for most frequent and the one met first is the
  // background; only against (100, 100, 100) do the eight light colours
  // stand clear of it.
  auto tied = [](int first, int second) {
    Json c = calibration();
    Json& s = c["sample"];
    s = Json::array();
    for (int i = 0; i < 40; ++i) {
      const int v = i % 2 ? second : first;
      s.push_back(Json::array({v, v, v}));
    }
    for (int i = 0; i < 8; ++i) s.push_back({180, 180, 180});
    return c;
  };
  const struct {
    Json doc;
    bool loads;
  } cases[] = {
      {dialogs_doc(calibration(), calibration()), true},
      {dialogs_doc(Json::object(), calibration()), true},
      {dialogs_doc(nullptr, false), true},
      {dialogs_doc(0, ""), true},
      {dialogs_doc(point({100, 50}), Json::array()), true},
      {dialogs_doc(calibration(), Json::object({{"header", {120, 60}}})), false},
      {dialogs_doc(point({900, 60}), Json::object()), false},
      {dialogs_doc(point({120, 650}), Json::object()), false},
      {dialogs_doc(point({120.0, 60}), Json::object()), false},
      {dialogs_doc(point({true, 60}), Json::object()), false},
      {dialogs_doc(point({120, 60, 1}), Json::object()), false},
      {dialogs_doc(bad_sample([](Json& s) { s.erase(s.size() - 1); }), Json::object()), false},
      {dialogs_doc(bad_sample([](Json& s) {
                     s.push_back({1, 2, 3});
                   }),
                   Json::object()),
       false},
      {dialogs_doc(bad_sample([](Json& s) {
                     s[0] = {0, 0, 256};
                   }),
                   Json::object()),
       false},
      {dialogs_doc(bad_sample([](Json& s) {
                     s[0] = {-1, 0, 0};
                   }),
                   Json::object()),
       false},
      {dialogs_doc(bad_sample([](Json& s) {
                     s[0] = {0, 0, 0, 0};
                   }),
                   Json::object()),
       false},
      {dialogs_doc(bad_sample([&](Json& s) { s = flat; }), Json::object()), false},
      {dialogs_doc(tied(100, 140), Json::object()), true},
      {dialogs_doc(tied(140, 100), Json::object()), false},
      {dialogs_doc(Json::object(), Json::object(), Json::array({100, 50, 900})), false},
      {dialogs_doc(Json::object(), Json::object(), "x"), false},
      {[] {
         Json d = dialogs_doc(Json::object(), Json::object());
         d["version"] = 2;
         return d;
       }(),
       false},
      {[] {
         Json d = dialogs_doc(Json::object(), Json::object());
         d["format"] = "other";
         return d;
       }(),
       false},
      {[] {
         Json d = dialogs_doc(Json::object(), Json::object());
         d.erase("rect");
         return d;
       }(),
       false},
  };
  for (const auto& c : cases) {
    put(path, write_json(c.doc));
    EXPECT_EQ(read_dialog_captures(path, now).has_value(), c.loads) << write_json(c.doc);
  }
  EXPECT_FALSE(read_dialog_captures(dir.file("missing"), now));
}

TEST(DialogsFile, SizeCapAtBothEnds) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("d.json");
  const WindowRect rect{100, 50, 900, 650};
  DialogCalibration name;
  name.set_header(Point{120, 60}, text_sample());
  name.order.push_back("pad");
  DialogCalibration empty;
  name.extra["pad"] = "";
  const std::size_t base = write_json(dialogs_doc(name.to_json(), empty.to_json())).size();
  name.extra["pad"] = std::string(16384 - base, 'x');
  write_dialog_captures(path, rect, name, empty);
  EXPECT_EQ(slurp(path).size(), 16384u);
  EXPECT_TRUE(read_dialog_captures(path, rect));
  put(path, slurp(path) + " ");
  EXPECT_FALSE(read_dialog_captures(path, rect));
  name.extra["pad"] = std::string(16385 - base, 'x');
  put(path, "old");
  try {
    write_dialog_captures(path, rect, name, empty);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Dialog captures exceed the settings size limit.");
  }
  EXPECT_EQ(slurp(path), "old");
}

TEST(CaptureIndicators, Flags) {
  const WindowIdentity id{7, 70};
  const WindowRect rect{0, 0, 800, 600};
  const BoundWindow here{id, rect};
  const BoundWindow older{id, WindowRect{10, 0, 810, 600}};
  DialogCalibration full;
  full.set_header(Point{1, 1}, text_sample());
  full.set_field(Point{2, 2});
  full.set_ok(Point{3, 3});
  DialogCalibration header_only;
  header_only.set_header(Point{1, 1}, text_sample());
  DialogCalibration empty_sample = full;
  empty_sample.sample.clear();
  DialogCalibration no_header = full;
  no_header.header.reset();

  using F = CaptureIndicators;
  const struct {
    std::optional<BoundWindow> target;
    DialogCalibration name;
    std::optional<BoundWindow> name_target;
    DialogCalibration retry;
    std::optional<BoundWindow> retry_target;
    bool valid;
    F expected;
  } cases[] = {
      {std::nullopt, full, here, full, here, true, F{}},
      {here, full, here, full, here, false, F{}},
      {here, full, here, full, here, true, F{{true, true, true, true, true, true}}},
      {here, full, older, full, std::nullopt, true, F{{true, false, false, false, false, false}}},
      {here, empty_sample, here, no_header, here, true, F{{true, false, false, false, false, false}}},
      {here, header_only, here, header_only, here, true, F{{true, true, false, false, true, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_indicators(c.target, c.name, c.name_target, c.retry, c.retry_target, c.valid), c.expected);
  }
  struct Target {
    WindowIdentity identity;
    Point point;
    WindowRect rect;
  };
  const std::optional<Target> target = Target{id, Point{5, 5}, rect};
  EXPECT_EQ(capture_indicators(target, header_only, here, full, here), (F{{true, true, false, false, true, true}}));
}

// One rule says what a run needs of a dialog: the header with its sample,
// and with mouse confirmation the points it clicks.
TEST(DialogCalibration, CompleteForItsConfirmation) {
  const DialogCalibration nothing;
  DialogCalibration header_only;
  header_only.set_header(Point{1, 1}, text_sample());
  DialogCalibration with_ok = header_only;
  with_ok.set_ok(Point{3, 3});
  DialogCalibration full = with_ok;
  full.set_field(Point{2, 2});
  DialogCalibration no_sample = full;
  no_sample.sample.clear();
  DialogCalibration points_only;
  points_only.set_field(Point{2, 2});
  points_only.set_ok(Point{3, 3});

  const struct {
    const char* what;
    const DialogCalibration& cal;
    bool name_enter, name_mouse, popup_enter, popup_mouse;
  } cases[] = {
      {"nothing", nothing, false, false, false, false},
      {"the header alone", header_only, true, false, true, false},
      {"header and OK", with_ok, true, false, true, true},
      {"every part", full, true, true, true, true},
      {"a header without its sample", no_sample, false, false, false, false},
      {"points without a header", points_only, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(complete(c.cal, ShopDialog::name, Confirm::enter), c.name_enter) << c.what;
    EXPECT_EQ(complete(c.cal, ShopDialog::name, Confirm::mouse), c.name_mouse) << c.what;
    EXPECT_EQ(complete(c.cal, ShopDialog::failure, Confirm::enter), c.popup_enter) << c.what;
    EXPECT_EQ(complete(c.cal, ShopDialog::failure, Confirm::mouse), c.popup_mouse) << c.what;
  }
}

TEST(CaptureIndicators, CountWhatTheConfirmationNeeds) {
  CaptureIndicators some;
  some.set(CaptureItem::name_header, true);
  some.set(CaptureItem::name_ok, true);
  some.set(CaptureItem::retry_ok, true);
  EXPECT_EQ(some.usable(ShopDialog::name, Confirm::mouse), 2);
  EXPECT_FALSE(some.complete(ShopDialog::name, Confirm::mouse));
  EXPECT_EQ(some.usable(ShopDialog::name, Confirm::enter), 1);
  EXPECT_TRUE(some.complete(ShopDialog::name, Confirm::enter));
  // An OK button alone does not complete the popup.
  EXPECT_EQ(some.usable(ShopDialog::failure, Confirm::mouse), 1);
  EXPECT_FALSE(some.complete(ShopDialog::failure, Confirm::enter));

  for (CaptureItem item : kCaptureItems) {
    if (std::optional<DialogItem> part = dialog_item(item)) {
      EXPECT_EQ(capture_item(part->dialog, part->part), item);
    }
  }
  EXPECT_THROW(capture_item(ShopDialog::failure, DialogPart::field), std::logic_error);
}

}  // namespace
}  // namespace corv::settings
