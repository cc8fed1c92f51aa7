#include "settings/loop_settings.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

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
  Json r = default_loop_settings();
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

std::string error_of(const Json& v, bool complete = false, std::optional<WindowRect> rect = std::nullopt) {
  return testkit::error_text<ValueError>([&] { validate_loop_settings(v, complete, rect); }, "(valid)");
}

TEST(LoopSettings, DefaultRecord) {
  const Json d = default_loop_settings();
  EXPECT_EQ(
      write_json(d),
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
  EXPECT_EQ(read_loop_settings(path), complete_record());
  put(path, padded(good, 32768));
  EXPECT_EQ(read_loop_settings(path), complete_record());
  for (const std::string& bad :
       {padded(good, 32769), "\xEF\xBB\xBF" + good, good.substr(0, good.size() - 1), std::string(R"({"version": 1})"),
        std::string(300, '[') + std::string(300, ']'), std::string("\"\xff\"")}) {
    put(path, bad);
    EXPECT_EQ(read_loop_settings(path), default_loop_settings());
  }
  EXPECT_EQ(read_loop_settings(dir.file("missing")), default_loop_settings());
  // Key order of the file is kept.
  put(path,
      R"({"confirm": false, "version": 1, "rect": [], "captures": {}, "quantity": "", "price": "", "sale_reference": null})");
  EXPECT_EQ(write_json(read_loop_settings(path)).substr(0, 21), R"({"confirm": false, "v)");
}

TEST(LoopSettingsFile, BytesLimitAndSetAside) {
  TempFolder dir{"corv-settings"};
  const auto path = dir.file("Corvelle Loop.json");
  Json big = default_loop_settings();
  big["price"] = "";
  const std::size_t base = write_json(big).size();
  big["quantity"] = std::string(32768 - base + 1, '1');  // not valid, but the size rule stands alone
  EXPECT_EQ(loop_settings_bytes(big).size(), 32768u);
  big["quantity"] = std::string(32768 - base + 2, '1');
  try {
    loop_settings_bytes(big);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "Relisting settings are too large.");
  }

  put(path, "\xEF\xBB\xBF{}");
  write_loop_settings_bytes(path, loop_settings_bytes(complete_record()));
  EXPECT_EQ(slurp(dir.file("Corvelle Loop.json.invalid")), "\xEF\xBB\xBF{}");
  EXPECT_EQ(read_loop_settings(path), complete_record());
  // A file that loads is simply replaced; the one kept aside stays.
  write_loop_settings_bytes(path, loop_settings_bytes(default_loop_settings()));
  EXPECT_EQ(read_loop_settings(path), default_loop_settings());
  EXPECT_EQ(slurp(dir.file("Corvelle Loop.json.invalid")), "\xEF\xBB\xBF{}");
}

TEST(LoopSettings, MoveCaptures) {
  const Json before = complete_record();
  const Json moved = move_loop_captures(before, WindowRect{300, 80, 1100, 680});
  EXPECT_EQ(moved["rect"], Json({300, 80, 1100, 680}));
  EXPECT_EQ(moved["captures"]["etc"]["point"], Json({400, 130}));
  EXPECT_EQ(moved["captures"]["item"]["sample"], before["captures"]["item"]["sample"]);
  EXPECT_EQ(moved["sale_reference"], before["sale_reference"]);
  EXPECT_EQ(before, complete_record());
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

}  // namespace
}  // namespace corv::settings
