#include "settings/loop_settings.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/atomic.h"
#include "core/errors.h"
#include "settings/files_testing.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using desktop::WindowRect;
using testing::padded;
using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

Json colours(int n) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back({i % 256, 0, 255});
  return out;
}

Json capture(int x, int y, int n = 48) { return Json::object({{"point", {x, y}}, {"sample", colours(n)}}); }

// A record a loop can start from in the window [100, 50, 900, 650].
Json complete_record() {
  Json r = default_loop_settings().to_json();
  r["rect"] = {100, 50, 900, 650};
  r["captures"]["etc"] = capture(200, 100);
  r["captures"]["cash"] = capture(260, 100);
  r["captures"]["item"] = capture(220, 140, 400);
  r["captures"]["open"] = capture(500, 300);
  r["captures"]["confirm_header"] = capture(450, 250);
  r["captures"]["confirm_ok"] = capture(470, 280);
  r["quantity"] = "7";
  r["price"] = "1500";
  r["sale_reference"] = {{"quantity", "7"},
                         {"price", "1500"},
                         {"quantity_mask", std::string(2130, '0')},
                         {"price_mask", std::string(2130, '1')}};
  return r;
}

// A stored value read as a record, then checked as a loop start checks it.
std::string error_of(const Json& v, bool complete = false, std::optional<WindowRect> rect = std::nullopt) {
  return testkit::error_text<ValueError>([&] { validate_loop_settings(LoopSettings::from_json(v), complete, rect); },
                                         "(valid)");
}

std::string error_of(const LoopSettings& r, bool complete = false) {
  return testkit::error_text<ValueError>([&] { validate_loop_settings(r, complete); }, "(valid)");
}

TEST(LoopSettings, DefaultRecord) {
  const LoopSettings d = default_loop_settings();
  EXPECT_EQ(
      loop_settings_bytes(d),
      R"({"version": 1, "rect": [], "captures": {}, "quantity": "1", "price": "", "confirm": true, "sale_reference": null})");
  EXPECT_EQ(&validate_loop_settings(d), &d);
  EXPECT_EQ(error_of(d, true), kLoopRange);
  EXPECT_EQ(error_of(complete_record(), true, WindowRect{100, 50, 900, 650}), "(valid)");
}

TEST(LoopSettings, PartialRulesInOrder) {
  auto with = [](auto change) {
    Json r = complete_record();
    change(r);
    return r;
  };
  const struct {
    Json record;
    const char* text;
  } cases[] = {
      {with([](Json& r) { r["version"] = 1.0; }), "(valid)"},
      {with([](Json& r) { r["version"] = "1"; }), kLoopInvalid},
      {with([](Json& r) { r["extra"] = 1; }), kLoopInvalid},
      {with([](Json& r) { r.erase("confirm"); }), kLoopInvalid},
      {Json::array(), kLoopInvalid},
      {with([](Json& r) { r["confirm"] = 1; }), kLoopConfirm},
      {with([](Json& r) { r["confirm"] = "true"; }), kLoopConfirm},
      {with([](Json& r) { r["quantity"] = "0"; }), kLoopRange},
      {with([](Json& r) { r["quantity"] = ""; }), "(valid)"},
      {with([](Json& r) { r["quantity"] = "007"; }), "(valid)"},
      {with([](Json& r) { r["quantity"] = "32768"; }), kLoopRange},
      {with([](Json& r) { r["quantity"] = "1,000"; }), kLoopDigits},
      {with([](Json& r) { r["quantity"] = "1.5"; }), kLoopDigits},
      {with([](Json& r) { r["quantity"] = " 5"; }), kLoopDigits},
      {with([](Json& r) { r["quantity"] = "\u0665"; }), kLoopDigits},
      {with([](Json& r) { r["quantity"] = "12345678901"; }), kLoopDigits},
      {with([](Json& r) { r["quantity"] = 5; }), kLoopDigits},
      {with([](Json& r) { r["price"] = "9999999999"; }), kLoopRange},
      {with([](Json& r) { r["quantity"] = "0", r["price"] = "abc"; }), kLoopRange},
      {with([](Json& r) { r["quantity"] = "abc", r["price"] = ""; }), kLoopDigits},
      {with([](Json& r) {
         r["rect"] = {0, 0, 0, 10};
       }),
       kLoopLayout},
      {with([](Json& r) {
         r["rect"] = {0, 0, 10};
       }),
       kLoopLayout},
      {with([](Json& r) {
         r["rect"] = {0, 0, 100001, 10};
       }),
       kLoopLayout},
      {with([](Json& r) {
         r["rect"] = {-100001, 0, 10, 10};
       }),
       kLoopLayout},
      // No magnitude taken: the most negative integer has none that fits.
      {with([](Json& r) {
         r["rect"] = {std::numeric_limits<std::int64_t>::min(), 0, 1000, 1000};
       }),
       kLoopLayout},
      {with([](Json& r) {
         r["rect"] = {0, 0, std::numeric_limits<std::uint64_t>::max(), 10};
       }),
       kLoopLayout},
      {with([](Json& r) {
         r["rect"] = {0, 0, 5.0, 10};
       }),
       kLoopLayout},
      {with([](Json& r) {
         r["rect"] = {0, 0, true, 10};
       }),
       kLoopLayout},
      {with([](Json& r) {
         r["rect"] = {-100000, -100000, 100000, 100000};
       }),
       "(valid)"},
      {with([](Json& r) { r["rect"] = Json::array(); }), kLoopOutside},
      {with([](Json& r) { r["captures"]["sale"] = capture(200, 100); }), kLoopCaptures},
      {with([](Json& r) { r["captures"] = Json::array(); }), kLoopCaptures},
      {with([](Json& r) { r["captures"]["etc"]["extra"] = 1; }), kLoopCapture},
      {with([](Json& r) {
         r["captures"]["etc"]["point"] = {900, 100};
       }),
       kLoopOutside},
      {with([](Json& r) {
         r["captures"]["etc"]["point"] = {200, 650};
       }),
       kLoopOutside},
      {with([](Json& r) {
         r["captures"]["etc"]["point"] = {100, 50};
       }),
       "(valid)"},
      {with([](Json& r) {
         r["captures"]["etc"]["point"] = {200.0, 100};
       }),
       kLoopOutside},
      {with([](Json& r) { r["captures"]["item"]["sample"] = colours(48); }), kLoopSample},
      {with([](Json& r) { r["captures"]["etc"]["sample"] = colours(400); }), kLoopSample},
      {with([](Json& r) {
         r["captures"]["etc"]["sample"][0] = {0, 0, 256};
       }),
       kLoopSample},
      {with([](Json& r) {
         r["captures"]["etc"]["sample"][0] = {0, 0};
       }),
       kLoopSample},
      {with([](Json& r) { r["sale_reference"]["price_mask"] = std::string(2129, '1'); }), kLoopReference},
      {with([](Json& r) { r["sale_reference"]["price_mask"] = std::string(2129, '1') + "2"; }), kLoopReference},
      {with([](Json& r) { r["sale_reference"]["quantity"] = 7; }), kLoopReference},
      {with([](Json& r) { r["sale_reference"]["x"] = ""; }), kLoopReference},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.record), c.text) << write_json(c.record).substr(0, 200);
}

TEST(LoopSettings, CompleteRules) {
  const WindowRect here{100, 50, 900, 650};
  Json r = complete_record();
  r["sale_reference"]["quantity"] = "07";
  EXPECT_EQ(error_of(r, true, here), kLoopReferenceMismatch);
  r = complete_record();
  r["captures"] = Json::object();
  r["sale_reference"] = nullptr;
  EXPECT_EQ(error_of(r, true, here), kLoopReferenceMismatch);
  r = complete_record();
  r["captures"].erase("confirm_ok");
  EXPECT_EQ(error_of(r, true, here), kLoopMissingCaptures);
  r["confirm"] = false;
  EXPECT_EQ(error_of(r, true, here), "(valid)");
  r["captures"]["confirm_header"]["sample"] = colours(3);
  EXPECT_EQ(error_of(r, true, here), kLoopSample);
  EXPECT_EQ(error_of(complete_record(), true, WindowRect{101, 50, 901, 650}), kLoopLayoutChanged);
  EXPECT_EQ(error_of(complete_record(), true), "(valid)");
  EXPECT_EQ(error_of(complete_record(), false, WindowRect{0, 0, 1, 1}), "(valid)");
}

TEST(LoopSettingsFile, ReadsValidatedRecordOrDefault) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Loop.json");
  const std::string good = write_json(complete_record());
  put(path, good);
  EXPECT_EQ(read_loop_settings(path), LoopSettings::from_json(complete_record()));
  EXPECT_EQ(loop_settings_bytes(read_loop_settings(path)), good);
  put(path, padded(good, 32768));
  EXPECT_EQ(read_loop_settings(path), LoopSettings::from_json(complete_record()));
  for (const std::string& bad :
       {padded(good, 32769), "\xEF\xBB\xBF" + good, good.substr(0, good.size() - 1), std::string(R"({"version": 1})"),
        std::string(300, '[') + std::string(300, ']'), std::string("\"\xff\"")}) {
    put(path, bad);
    EXPECT_EQ(read_loop_settings(path), default_loop_settings());
  }
  EXPECT_EQ(read_loop_settings(dir.file("missing")), default_loop_settings());
  // Key order of the file is kept, and so is the form of its version.
  put(path,
      R"({"confirm": false, "version": 1, "rect": [], "captures": {}, "quantity": "", "price": "", "sale_reference": null})");
  EXPECT_EQ(loop_settings_bytes(read_loop_settings(path)).substr(0, 21), R"({"confirm": false, "v)");
  const std::string float_version =
      R"({"version": 1.0, "rect": [], "captures": {}, "quantity": "", "price": "", "confirm": false, "sale_reference": null})";
  put(path, float_version);
  EXPECT_EQ(loop_settings_bytes(read_loop_settings(path)), float_version);
}

// The saved bytes are written without building the record's tree; they are
// the tree's written form, whatever the record holds.
TEST(LoopSettings, BytesAreTheTreesWrittenForm) {
  LoopSettings complete = LoopSettings::from_json(complete_record());
  LoopSettings reordered = complete;
  reordered.order = {"sale_reference", "captures", "confirm", "price", "quantity", "rect", "version"};
  reordered.captures.erase(reordered.captures.begin());
  reordered.captures.back().second.sample.clear();
  reordered.captures.back().second.point = {-7, 2147483647};
  reordered.version = Number(2.5);
  reordered.quantity = "\"\\\xC3\xA9\x01";
  LoopSettings odd_order = complete;  // only a record built in memory holds one
  odd_order.order = {"version", "version", "rect"};
  for (const LoopSettings& record : {default_loop_settings(), complete, reordered, odd_order}) {
    EXPECT_EQ(loop_settings_bytes(record), write_json(record.to_json()));
  }
}

TEST(LoopSettingsFile, BytesLimitAndSetAside) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Loop.json");
  LoopSettings big = default_loop_settings();
  big.price = "";
  const std::size_t base = loop_settings_bytes(big).size();
  big.quantity = std::string(32768 - base + 1, '1');  // not valid, but the size rule stands alone
  EXPECT_EQ(loop_settings_bytes(big).size(), 32768u);
  big.quantity = std::string(32768 - base + 2, '1');
  try {
    loop_settings_bytes(big);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Relisting settings are too large.");
  }

  put(path, "\xEF\xBB\xBF{}");
  const LoopSettings complete = LoopSettings::from_json(complete_record());
  write_loop_settings(path, complete);
  EXPECT_EQ(slurp(dir.file("Corvelle Loop.json.invalid")), "\xEF\xBB\xBF{}");
  EXPECT_EQ(read_loop_settings(path), complete);
  // A file that loads is simply replaced; the one kept aside stays.
  write_loop_settings_bytes(path, loop_settings_bytes(default_loop_settings()));
  EXPECT_EQ(read_loop_settings(path), default_loop_settings());
  EXPECT_EQ(slurp(dir.file("Corvelle Loop.json.invalid")), "\xEF\xBB\xBF{}");
  // A record the rules refuse is not written.
  write_loop_settings(path, complete);
  LoopSettings wrong = default_loop_settings();
  wrong.quantity = "1,000";
  EXPECT_EQ(testkit::error_text<ValueError>([&] { write_loop_settings(path, wrong); }, "(written)"), kLoopDigits);
  EXPECT_EQ(slurp(path), write_json(complete_record()));
}

TEST(LoopSettings, MoveCaptures) {
  const LoopSettings before = LoopSettings::from_json(complete_record());
  const Json moved = move_loop_captures(before, WindowRect{300, 80, 1100, 680}).to_json();
  EXPECT_EQ(moved["rect"], Json({300, 80, 1100, 680}));
  EXPECT_EQ(moved["captures"]["etc"]["point"], Json({400, 130}));
  EXPECT_EQ(moved["captures"]["item"]["sample"], complete_record()["captures"]["item"]["sample"]);
  EXPECT_EQ(moved["sale_reference"], complete_record()["sale_reference"]);
  EXPECT_EQ(before, LoopSettings::from_json(complete_record()));
  std::vector<std::string> names;
  for (const auto& [k, v] : moved["captures"].items()) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"etc", "cash", "item", "open", "confirm_header", "confirm_ok"}));
  try {
    move_loop_captures(before, WindowRect{300, 80, 1101, 680});
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Game size changed. Capture the permit and dialogs at this size again.");
  }
}

// A record built in memory, never read from a file, meets the same rules.
TEST(LoopSettings, ARecordBuiltInMemoryKeepsTheRules) {
  const LoopSettings complete = LoopSettings::from_json(complete_record());
  auto with = [&](auto change) {
    LoopSettings r = complete;
    change(r);
    return r;
  };
  const struct {
    LoopSettings record;
    const char* text;
  } cases[] = {
      {complete, "(valid)"},
      {with([](LoopSettings& r) { r.version = 2; }), kLoopInvalid},
      {with([](LoopSettings& r) { r.quantity = "1.5"; }), kLoopDigits},
      {with([](LoopSettings& r) { r.price = "0"; }), kLoopRange},
      {with([](LoopSettings& r) {
         r.rect = WindowRect{0, 0, 0, 10};
       }),
       kLoopLayout},
      {with([](LoopSettings& r) {
         r.rect = WindowRect{0, 0, 100001, 10};
       }),
       kLoopLayout},
      {with([](LoopSettings& r) { r.rect.reset(); }), kLoopOutside},
      {with([](LoopSettings& r) {
         r.set_capture(LoopKey::etc, {{900, 100}, r.capture(LoopKey::etc)->sample});
       }),
       kLoopOutside},
      {with([](LoopSettings& r) {
         r.set_capture(LoopKey::item, {{220, 140}, r.capture(LoopKey::etc)->sample});
       }),
       kLoopSample},
      {with([](LoopSettings& r) {
         LoopCapture c = *r.capture(LoopKey::open);
         c.sample[5] = {0, -1, 0};
         r.set_capture(LoopKey::open, c);
       }),
       kLoopSample},
      {with([](LoopSettings& r) { r.sale_reference->price_mask.pop_back(); }), kLoopReference},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.record), c.text) << c.text;
  // Taking a control again keeps its place; a new one goes last.
  LoopSettings r = default_loop_settings();
  r.set_capture(LoopKey::open, {{1, 1}, {}});
  r.set_capture(LoopKey::etc, {{2, 2}, {}});
  r.set_capture(LoopKey::open, {{3, 3}, {}});
  ASSERT_EQ(r.captures.size(), 2u);
  EXPECT_EQ(r.captures[0].first, LoopKey::open);
  EXPECT_EQ(r.captures[0].second.point, (desktop::Point{3, 3}));
  for (const LoopKey key : kLoopKeys) EXPECT_EQ(parse_loop_key(loop_key_name(key)), key);
  EXPECT_EQ(parse_loop_key("sale"), std::nullopt);
}

}  // namespace
}  // namespace corv::settings
