// Writes the seed corpus of every fuzz program, one folder each under the
// folder named on the command line, with the program's own writers and the
// test kit's release builder, so the seeds are the files the program
// really reads and change when its writers do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/atomic.h"
#include "core/json.h"
#include "fuzz/fuzz_support.h"
#include "journal/run_journal.h"
#include "settings/break_config.h"
#include "settings/dialogs.h"
#include "settings/files.h"
#include "settings/loop_settings.h"
#include "settings/pickup.h"
#include "settings/preferences.h"
#include "settings/shortcuts.h"
#include "updates/native/archive.h"
#include "updates/native/release.h"
#include "updates/native/release_testing.h"

namespace {

namespace fs = std::filesystem;
using corv::Json;
using namespace corv::settings;
namespace updates = corv::updates;

class Corpus {
 public:
  explicit Corpus(fs::path folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }
  // The next seed's path.
  fs::path next() { return folder_ / ("seed-" + std::to_string(++count_)); }
  void add(std::string_view bytes) { corv::fuzz::put_file(next(), bytes); }
  void add_file(const fs::path& written) { fs::copy_file(written, next()); }

 private:
  fs::path folder_;
  int count_ = 0;
};

std::string read_all(const fs::path& path) {
  const auto bytes = read_capped(path, 1 << 20);
  return bytes ? *bytes : std::string();
}

// Each settings file as its writer writes it, through a scratch folder,
// and into the JSON reader's corpus as well.
template <class Write>
void settings_seed(Corpus& corpus, Corpus& json, const char* name, Write write) {
  const fs::path file = corv::fuzz::scratch() / name;
  fs::remove(file);
  write(file);
  corpus.add_file(file);
  json.add(read_all(file));
}

corv::desktop::PatchSample patch(int shade) {
  corv::desktop::PatchSample out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool ink = i % 5 == 0;
    out[i] = ink ? corv::desktop::Rgb{shade, 20, 30} : corv::desktop::Rgb{230, 220, 200};
  }
  return out;
}

std::string mask(std::size_t ones_every) {
  std::string out(2130, '0');
  for (std::size_t i = 0; i < out.size(); i += ones_every) out[i] = '1';
  return out;
}

// A relisting record with every capture taken, for a window at `rect`.
LoopSettings complete_loop(const corv::desktop::WindowRect& rect) {
  LoopSettings loop = default_loop_settings();
  loop.rect = rect;
  int step = 0;
  for (const LoopKey key : kLoopKeys) {
    std::vector<corv::desktop::Rgb> sample;
    const int count = key == LoopKey::item ? 400 : 48;
    for (int i = 0; i < count; ++i) sample.push_back({i % 256, 40, 255 - i % 256});
    loop.set_capture(key, {{rect.left + 40 + 30 * step, rect.top + 60 + 20 * step}, std::move(sample)});
    ++step;
  }
  loop.quantity = "200";
  loop.price = "1500000";
  loop.sale_reference = SaleReference{"200", "1500000", mask(7), mask(11)};
  return loop;
}

// The ASCII text `text` as UTF-16 little-endian with its byte-order mark,
// as an editor may save a settings file.
std::string utf16le(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

void write_settings(const fs::path& out) {
  Corpus json(out / "json");
  Corpus preferences(out / "preferences");
  settings_seed(preferences, json, kPreferencesFileName,
                [](const fs::path& f) { write_preferences(f, preference_defaults()); });
  settings_seed(preferences, json, kPreferencesFileName, [](const fs::path& f) {
    Json values = preference_defaults();
    values["rate"] = 7.5;
    values["seconds"] = 90;
    values["store_name"] = "Caf\u00e9 \u2013 Bargains";
    values["auto_enabled"] = true;
    write_preferences(f, values);
  });

  Corpus breaks(out / "breaks");
  settings_seed(breaks, json, kBreaksFileName, [](const fs::path& f) { write_break_config(f, BreakConfig{}); });
  settings_seed(breaks, json, kBreaksFileName, [](const fs::path& f) {
    BreakConfig c;
    c.enabled = true;
    c.slow_enabled = true;
    c.vary_enabled = true;
    c.slow_rate = Number(0.5);
    c.rate_min = Number(2.5);
    c.rate_max = Number(12.0);
    write_break_config(f, c);
  });

  Corpus pickup(out / "pickup");
  settings_seed(pickup, json, kPickupFileName, [](const fs::path& f) { write_pickup_settings(f, PickupSettings{}); });
  settings_seed(pickup, json, kPickupFileName, [](const fs::path& f) {
    write_pickup_settings(f, PickupSettings{"Ctrl+Shift+Q", 12.5});
  });

  Corpus shortcuts(out / "shortcuts");
  const std::optional<Hotkey> alt_b = parse_hotkey(PickupSettings{}.shortcut);
  settings_seed(shortcuts, json, kShortcutsFileName, [&](const fs::path& f) {
    save_action_hotkeys(f, std::string(DEFAULT_SHORTCUTS[0]), std::string(DEFAULT_SHORTCUTS[1]), "Ctrl+Alt+R",
                        "Ctrl+Alt+L", alt_b);
  });
  settings_seed(shortcuts, json, kShortcutsFileName,
                [&](const fs::path& f) { save_action_hotkeys(f, "F6", "Esc", "Shift+F7", "Alt+9", alt_b); });

  Corpus dialogs(out / "dialogs");
  // The window the dialogs program reads for.
  const corv::desktop::WindowRect rect{100, 50, 900, 650};
  settings_seed(dialogs, json, kDialogsFileName, [&](const fs::path& f) {
    DialogCalibration name;
    name.set_header({400, 300}, patch(20));
    name.set_field({420, 340});
    name.set_ok({500, 400});
    DialogCalibration retry;
    retry.set_header({380, 280}, patch(60));
    retry.set_ok({450, 360});
    write_dialog_captures(f, rect, name, retry);
  });
  settings_seed(dialogs, json, kDialogsFileName,
                [&](const fs::path& f) { write_dialog_captures(f, rect, DialogCalibration{}, DialogCalibration{}); });

  Corpus loop(out / "loop");
  settings_seed(loop, json, kLoopFileName,
                [](const fs::path& f) { corv::atomic_bytes(f, loop_settings_bytes(default_loop_settings())); });
  settings_seed(loop, json, kLoopFileName,
                [&](const fs::path& f) { corv::atomic_bytes(f, loop_settings_bytes(complete_loop(rect))); });
  // Part way through capturing: small enough for the fuzzer to change
  // often, and without the item's large sample.
  settings_seed(loop, json, kLoopFileName, [&](const fs::path& f) {
    LoopSettings partial = complete_loop(rect);
    std::erase_if(partial.captures,
                  [](const auto& taken) { return taken.first != LoopKey::etc && taken.first != LoopKey::open; });
    partial.sale_reference.reset();
    partial.confirm = false;
    corv::atomic_bytes(f, loop_settings_bytes(partial));
  });

  // The reader's other ways in: a byte-order mark, UTF-16, the
  // non-standard numbers and escapes beyond the Basic Multilingual Plane.
  const std::string sample = corv::write_json(
      Json{{"a", Json::array({1, -2.5, 1e-05, 1e+16, true, nullptr})}, {"t", "\u00e9\u2013\U0001F600"}});
  json.add("\xEF\xBB\xBF" + sample);
  json.add(utf16le(R"({"rate": NaN, "seconds": -Infinity, "k": "\ud83d\ude00"})"));
}

void write_run_log(const fs::path& out) {
  Corpus run_log(out / "run_log");
  const fs::path file = corv::fuzz::scratch() / std::string(corv::journal::RUN_LOG_NAME);
  fs::remove(file);
  corv::journal::RunJournal journal(
      file, [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
  journal.record("start", {{"version", "1.19.1"}, {"clicks", 0}, {"elapsed", 0}, {"rate", 3.0}});
  journal.record("heartbeat", {{"clicks", 120}, {"elapsed", 60.0}});
  run_log.add_file(file);
  journal.record("stop", {{"reason", "Stopped: game window lost focus."},
                          {"clicks", 240},
                          {"restock_ms", Json{{"close", 410}, {"reopen", 1290}}}});
  run_log.add_file(file);
  // A crash mid-line, and the next run's start after it.
  const std::string cut = read_all(file) + R"({"time": "2023-11-14 22:13:20+0000", "event": "sto)";
  run_log.add(cut);
}

void write_updates(const fs::path& out) {
  Corpus feed(out / "feed");
  Corpus archive(out / "archive");
  for (std::size_t t = 0; t < updates::TARGETS.size(); ++t) {
    updates::testing::ReleasePlan plan;
    plan.target = updates::TARGETS[t];
    if (plan.target == "windows-x64") {
      plan.files = {{"Corvelle.exe", "MZ rest of a Windows program", 493, true},
                    {"certifi/cacert.pem", "-----BEGIN CERTIFICATE-----", 420}};
    }
    const updates::testing::BuiltRelease release = updates::testing::build_release(plan);
    feed.add(corv::write_json(updates::manifest_json(release.manifest)));
    // The archive program's first byte picks the target.
    archive.add(std::string(1, static_cast<char>(t)) + release.payload);
  }
  {
    // Where a reader that goes through the local headers front to back
    // could see other entries than the directory lists, and honest
    // archives near them: data descriptors in both forms, a program before
    // the first entry, an entry the directory leaves out, and one behind a
    // deflate stream, with the data-descriptor flag in the local header
    // alone and in both, and one behind a descriptor inside stored data.
    using corv::testkit::ZipEntry;
    const std::vector<ZipEntry> entries = updates::testing::release_entries({});
    const std::string name = updates::testing::ReleasePlan{}.target;
    const auto target =
        static_cast<char>(std::find(updates::TARGETS.begin(), updates::TARGETS.end(), name) - updates::TARGETS.begin());
    auto add = [&](const std::string& payload) { archive.add(std::string(1, target) + payload); };
    for (const ZipEntry::Descriptor descriptor : {ZipEntry::Descriptor{}, ZipEntry::Descriptor{false, true, {}, {}}}) {
      std::vector<ZipEntry> described = entries;
      for (ZipEntry& e : described) e.descriptor = descriptor;
      add(corv::testkit::build_zip(described));
    }
    add(corv::testkit::build_zip_listing(entries, {}, "#!/bin/sh\n"));
    const ZipEntry evil = updates::testing::zip_entry("Corvelle/evil.py", "import os\n");
    std::vector<ZipEntry> before = entries;
    before.insert(before.begin(), evil);
    std::vector<bool> listed(before.size(), true);
    listed[0] = false;
    add(corv::testkit::build_zip_listing(before, listed));
    std::vector<ZipEntry> hidden = entries;
    hidden[1] = corv::testkit::hiding(hidden[1], evil);
    hidden[1].local.flags = 0x0008;
    add(corv::testkit::build_zip(hidden));
    hidden[1].local = {};
    hidden[1].descriptor = ZipEntry::Descriptor{};
    add(corv::testkit::build_zip(hidden));
    for (const bool wide : {false, true}) {
      hidden[1] = corv::testkit::stored_hiding(entries[1], evil, wide);
      add(corv::testkit::build_zip(hidden));
    }
  }
  {
    updates::testing::ReleasePlan plan;
    plan.version = "1.19.1";
    feed.add(corv::write_json(updates::manifest_json(updates::testing::build_release(plan).manifest)));
  }

  Corpus names(out / "archive_names");
  // First byte: bit 0 flags names as UTF-8, bit 1 picks the Windows target.
  names.add(std::string("\x01") + "Corvelle/Corvelle.app/Contents/Resources/guide.txt");
  names.add(std::string("\x03") + "Corvelle/docs/Read me.txt\nCorvelle/docs/R\xC3\xA9sum\xC3\xA9.txt");
  names.add(std::string("\x02") + "Corvelle/lib/tcl8.6/init.tcl\nCorvelle/lib/tk8.6/tk.tcl");
  names.add(std::string("\x00", 1) + "Corvelle/caf\x82.txt");

  Corpus pointer(out / "pointer");
  for (const char* target : {"macos-x64", "windows-x64"}) {
    Json p = Json::object();
    p["version"] = "1.20.0";
    p["target"] = target;
    p["directory"] = std::string(target) + "-1.20.0-0123456789abcdef";
    pointer.add(corv::write_json(p));
  }

  Corpus redirect(out / "redirect");
  const std::string base = updates::BASE;
  redirect.add(updates::feed("macos-x64") + "\n" + base + "macos-x64/Corvelle-macos-x64-1.20.0.zip");
  redirect.add(updates::feed("windows-x64") + "\n" + "https://mirror.corvelle.invalid:8443/Corvelle.zip");
  redirect.add(
      "https://127.0.0.1:4443/downloads/corvelle-native/macos-arm64/latest.json\n"
      "HTTPS://127.0.0.1:4443/next?x=1");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  write_settings(out);
  write_run_log(out);
  write_updates(out);
  return 0;
}
