#include "journal/run_journal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "journal/zone_testing.h"
#include "testkit/temp_folder.h"

// The largest single block this test program asked for since the last
// reset, so a test can see what a call takes at once.
namespace {
std::atomic<std::size_t> largest_block{0};
}  // namespace

// All three are kept out of line: once one is inlined into a caller the
// compiler sees malloc and free paired with the other's replaceable
// operator and, not knowing they are replaced in this file, warns.
[[gnu::noinline]] void* operator new(std::size_t n) {
  std::size_t seen = largest_block.load();
  while (n > seen && !largest_block.compare_exchange_weak(seen, n)) {
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace corv::journal {
namespace {

using namespace std::chrono;
using testing::ScopedZone;
using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

const system_clock::time_point FIXED = sys_days{2024y / March / 5} + 13h + 7min + 9s;

WallClock fixed_clock() {
  return [] { return FIXED; };
}

std::vector<std::string> events_of(const std::vector<RunRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.value("event", std::string("?")));
  return out;
}

TEST(RunJournal, FirstRecordCreatesTheFileWithOneLineInTheLogForm) {
  ScopedZone zone("CET-1");
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
  EXPECT_TRUE(journal.recent().empty());
  EXPECT_FALSE(journal.last_stop());
  EXPECT_FALSE(std::filesystem::exists(journal.path()));  // construction touches nothing

  const std::string reason = "Arr\xc3\xaat \xe2\x80\x93 \xf0\x9f\x98\x80 \"q\"\\\t";
  RunRecord record = journal.record("stop", {{"version", "1.19.1"},
                                             {"clicks", 12},
                                             {"elapsed", 12.0},
                                             {"rate", 2.5},
                                             {"reason", reason},
                                             {"restock_ms", Json::object({{"b", 1}, {"a", 2}})}});

  EXPECT_EQ(slurp(journal.path()),
            "{\"time\": \"2024-03-05 14:07:09+0100\", \"event\": \"stop\", \"version\": "
            "\"1.19.1\", \"clicks\": 12, \"elapsed\": 12.0, \"rate\": 2.5, \"reason\": "
            "\"Arr\\u00eat \\u2013 \\ud83d\\ude00 \\\"q\\\"\\\\\\t\", \"restock_ms\": {\"b\": 1, "
            "\"a\": 2}}\n");
  ASSERT_EQ(journal.recent().size(), 1u);
  EXPECT_EQ(journal.recent()[0], record);
  EXPECT_EQ(journal.last_stop()->at("reason"), reason);
}

TEST(RunJournal, TimeCarriesTheLocalOffsetWithoutAColon) {
  struct Case {
    const char* zone;
    const char* text;
  };
  for (const Case& c : {Case{"UTC0", "2024-03-05 13:07:09+0000"}, Case{"EST5", "2024-03-05 08:07:09-0500"},
                        Case{"IST-5:30", "2024-03-05 18:37:09+0530"}}) {
    ScopedZone zone(c.zone);
    EXPECT_EQ(local_time_text(FIXED), c.text) << c.zone;
  }
}

TEST(RunJournal, ReservedOrRepeatedDetailNamesAreRefusedBeforeAnyFileIsTouched) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("log.jsonl"), fixed_clock());
  const std::vector<Details> bad = {{{"time", "x"}}, {{"event", "x"}}, {{"reason", "a"}, {"reason", "b"}}};
  for (const auto& details : bad) {
    EXPECT_THROW(journal.record("stop", details), std::logic_error) << details[0].first;
  }
  EXPECT_FALSE(std::filesystem::exists(journal.path()));
}

TEST(RunJournal, TextThatIsNotUtf8IsKeptWithReplacementCharacters) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("log.jsonl"), fixed_clock());
  RunRecord record = journal.record("stop", {{"reason", "Bad \xff\xfe key \xe2\x80"},
                                             {"restock_ms", Json::object({{"cl\xc3", 1}})},
                                             {"list", Json::array({"ok", "\xed\xa0\x80"})}});
  const std::string R = "\xef\xbf\xbd";
  EXPECT_EQ(record.at("reason"), "Bad " + R + R + " key " + R);
  const std::string text = slurp(journal.path());
  EXPECT_EQ(text.substr(text.find("\"reason\"")),
            "\"reason\": \"Bad \\ufffd\\ufffd key \\ufffd\", \"restock_ms\": {\"cl\\ufffd\": "
            "1}, \"list\": [\"ok\", \"\\ufffd\\ufffd\\ufffd\"]}\n");
  EXPECT_EQ(journal.last_stop(), record);
}

// A record whose line is exactly `length` bytes, line feed included.
Details padded_to(std::size_t length, const std::string& event = "heartbeat") {
  Json shape = Json::object({{"time", local_time_text(FIXED)}, {"event", event}, {"pad", ""}});
  std::size_t base = write_json(shape).size() + 1;
  if (length < base) throw std::logic_error("line too short");
  return {{"pad", std::string(length - base, 'x')}};
}

TEST(RunJournal, RotatesOnlyWhenTheNewLineWouldPassTheLimit) {
  struct Case {
    std::uintmax_t existing;
    bool rotates;
  };
  // A 76-byte line onto a file 76 bytes short fills it exactly; one byte
  // more and the file moves aside first.
  for (const Case& c : {Case{RunJournal::MAX_BYTES - 76, false}, Case{RunJournal::MAX_BYTES - 75, true}}) {
    SCOPED_TRACE(c.existing);
    TempFolder dir{"corv-journal"};
    RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
    const std::string old(c.existing, '\n');
    put(journal.path(), old);
    journal.record("heartbeat", padded_to(76));
    if (c.rotates) {
      EXPECT_EQ(slurp(dir.file("Corvelle Run Log.previous.jsonl")), old);
      EXPECT_EQ(std::filesystem::file_size(journal.path()), 76u);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.file("Corvelle Run Log.previous.jsonl")));
      EXPECT_EQ(std::filesystem::file_size(journal.path()), RunJournal::MAX_BYTES);
    }
  }
}

TEST(RunJournal, FullFileRotatesAndTheNewerGenerationReplacesTheOlder) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
  const auto previous = dir.file("Corvelle Run Log.previous.jsonl");
  put(journal.path(), std::string(RunJournal::MAX_BYTES - 76, '\n'));
  journal.record("start", padded_to(76, "start"));
  journal.record("stop");  // the file is full: any line rotates it
  EXPECT_EQ(std::filesystem::file_size(previous), RunJournal::MAX_BYTES);
  EXPECT_EQ(events_of(journal.recent()), std::vector<std::string>{"stop"});

  put(journal.path(), std::string(RunJournal::MAX_BYTES, '\n'));
  journal.record("heartbeat");
  EXPECT_EQ(slurp(previous), std::string(RunJournal::MAX_BYTES, '\n'));
  EXPECT_EQ(events_of(journal.recent()), std::vector<std::string>{"heartbeat"});
}

TEST(RunJournal, OversizeLineRotatesEvenAnEmptyFileAndStandsAlone) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
  put(journal.path(), "");
  journal.record("heartbeat", padded_to(RunJournal::MAX_BYTES + 1));
  EXPECT_EQ(std::filesystem::file_size(dir.file("Corvelle Run Log.previous.jsonl")), 0u);
  EXPECT_EQ(std::filesystem::file_size(journal.path()), RunJournal::MAX_BYTES + 1);
}

std::string line(const std::string& event, const std::string& reason, const char* end = "\n") {
  return write_json(Json::object({{"event", event}, {"reason", reason}})) + end;
}

TEST(RunJournal, ARecordAfterALastLineCutByACrashStandsOnALineOfItsOwn) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
  const std::string cut = "{\"event\": \"heartbeat\", \"pha";
  put(journal.path(), line("stop", "older") + cut);
  journal.record("stop", {{"reason", "newest"}});
  EXPECT_EQ(journal.last_stop()->at("reason"), "newest");
  EXPECT_EQ(events_of(journal.recent()), (std::vector<std::string>{"stop", "stop"}));
  EXPECT_TRUE(slurp(journal.path()).starts_with(line("stop", "older") + cut + "\n{\"time\": "));

  // A whole last line gets no blank line after it.
  const auto size = std::filesystem::file_size(journal.path());
  journal.record("heartbeat", padded_to(76));
  EXPECT_EQ(std::filesystem::file_size(journal.path()), size + 76);
}

TEST(RunJournal, TheAddedLineFeedCountsTowardRotation) {
  struct Case {
    std::uintmax_t existing;
    bool rotates;
  };
  for (const Case& c : {Case{RunJournal::MAX_BYTES - 77, false}, Case{RunJournal::MAX_BYTES - 76, true}}) {
    SCOPED_TRACE(c.existing);
    TempFolder dir{"corv-journal"};
    RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
    const std::string old = std::string(c.existing - 1, '\n') + "{";
    put(journal.path(), old);
    journal.record("heartbeat", padded_to(76));
    if (c.rotates) {
      EXPECT_EQ(slurp(dir.file("Corvelle Run Log.previous.jsonl")), old);
      EXPECT_EQ(std::filesystem::file_size(journal.path()), 76u);
    } else {
      EXPECT_EQ(std::filesystem::file_size(journal.path()), RunJournal::MAX_BYTES);
    }
    EXPECT_EQ(events_of(journal.recent()), std::vector<std::string>{"heartbeat"});
  }
}


TEST(RunJournal, TailReadSkipsEveryKindOfDamagedLine) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("log.jsonl"));
  std::string tail;
  tail += line("stop", "first");
  tail += "\n";          // blank
  tail += "[1, 2]\n";    // a list
  tail += "42\n";        // a bare number
  tail += "\"stop\"\n";  // a bare text
  tail += "null\n";
  tail += "{\"event\": \"stop\"} trailing\n";      // text after the value
  tail += "{\"event\": \"st\xff\xfe\"}\n";         // not UTF-8
  tail += std::string("\xff\xfe{\x00}\x00\n", 7);  // {} in UTF-16 is not UTF-8
  tail += line("heartbeat", "crlf", "\r\n");
  tail += line("stop", "second", "\r");
  tail += line("Stop", "letter case");
  tail += line("heartbeat", "a");
  tail += "{\"event\": \"stop\", \"reason\": \"half";  // cut by a crash
  // The window starts inside one long stop line; an older stop lies wholly
  // before the window.
  const std::string cut = line("stop", std::string(200000, 'c'));
  put(journal.path(), line("stop", "too old") + cut + tail);

  const auto records = journal.recent();
  std::vector<std::string> reasons;
  for (const auto& r : records) reasons.push_back(r.at("reason").get<std::string>());
  EXPECT_EQ(reasons, (std::vector<std::string>{"first", "crlf", "second", "letter case", "a"}));
  EXPECT_EQ(journal.last_stop()->at("reason"), "second");

  // Only lines that lie wholly inside the window count: the cut stop and the
  // old one are out of reach.
  put(journal.path(), line("stop", "too old") + cut + line("heartbeat", "x"));
  EXPECT_EQ(events_of(journal.recent()), std::vector<std::string>{"heartbeat"});
  EXPECT_FALSE(journal.last_stop());
}

TEST(RunJournal, TailReadTakesMemoryOnlyForWhatTheFileHolds) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
  put(journal.path(), "{\"event\": \"stop\"}\n");
  largest_block = 0;
  EXPECT_EQ(journal.recent().size(), 1u);
  EXPECT_LT(largest_block.load(), 1024u);

  // A log past the window still gives the window's records alone.
  const std::string line = "{\"event\": \"start\", \"pad\": \"" + std::string(1000, 'p') + "\"}\n";
  std::string log;
  while (log.size() < 2 * RunJournal::TAIL_BYTES) log += line;
  const std::string stop = "{\"event\": \"stop\"}\n";
  put(journal.path(), log + stop);
  const std::vector<RunRecord> records = journal.recent();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().at("event"), "stop");
  // The line the window starts in is cut and skipped.
  EXPECT_EQ(records.size(), (RunJournal::TAIL_BYTES - stop.size()) / line.size() + 1);
}

TEST(RunJournal, LastStopFollowsFileOrderNotTime) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("log.jsonl"));
  put(journal.path(),
      "{\"time\": \"2030-01-01 00:00:00+0000\", \"event\": \"stop\", \"reason\": \"later time\"}\n"
      "{\"time\": \"2020-01-01 00:00:00+0000\", \"event\": \"stop\", \"reason\": \"later line\"}\n"
      "{\"event\": 5}\n{\"reason\": \"no event\"}\n");
  EXPECT_EQ(journal.last_stop()->at("reason"), "later line");
}

TEST(RunJournal, FileErrorsReachTheWriterButNotTheReader) {
  TempFolder dir{"corv-journal"};
  RunJournal missing_folder(dir.file("absent") / "log.jsonl", fixed_clock());
  EXPECT_THROW(missing_folder.record("stop"), OsError);
  EXPECT_TRUE(missing_folder.recent().empty());

  std::filesystem::create_directory(dir.file("folder.jsonl"));
  RunJournal folder(dir.file("folder.jsonl"), fixed_clock());
  EXPECT_THROW(folder.record("stop"), OsError);
  EXPECT_TRUE(folder.recent().empty());
  EXPECT_FALSE(folder.last_stop());
}

}  // namespace
}  // namespace corv::journal
