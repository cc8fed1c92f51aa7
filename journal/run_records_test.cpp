#include "journal/run_records.h"

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "journal/zone_testing.h"
#include "testkit/temp_folder.h"

namespace corv::journal {
namespace {

using namespace std::chrono;
using testing::ScopedZone;
using testkit::put;
using testkit::slurp;
using testkit::TempFolder;

const system_clock::time_point FIXED = sys_days{2024y / March / 5} + 13h + 7min + 9s;

TEST(RunRecords, ElapsedKeepsOneDecimalWithTiesToEvenOnTheBinaryValue) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{-3.0, "0"}, Case{0.0, "0"}, Case{0.04, "0.0"}, Case{0.35, "0.3"}, Case{2.25, "2.2"},
                        Case{2.75, "2.8"}, Case{59.96, "60.0"}, Case{12.0, "12.0"}}) {
    EXPECT_EQ(write_json(elapsed_value(c.seconds)), c.text) << c.seconds;
  }
}

struct Recorded {
  std::vector<std::tuple<std::string, std::string, std::string>> diagnostics;
  std::vector<std::string> lines;
};

class RunRecordsTest : public ::testing::Test {
 protected:
  RunRecordsTest()
      : zone_("UTC0"),
        journal_(dir_.file("Corvelle Run Log.jsonl"), [] { return FIXED; }),
        recorder_(
            journal_, "1.19.1",
            [this](DiagnosticKind kind, std::string_view action, std::string_view reason) {
              // The event goes out before the record is written.
              seen_.diagnostics.emplace_back(std::string(diagnostic_kind_name(kind)), std::string(action),
                                             std::string(reason));
              lines_at_diagnostic_.push_back(journal_.recent().size());
            },
            [this](const std::string& text) { seen_.lines.push_back(text); }) {}

  ScopedZone zone_;
  TempFolder dir_{"corv-journal"};
  RunJournal journal_;
  Recorded seen_;
  std::vector<std::size_t> lines_at_diagnostic_;
  RunRecorder recorder_;
  RunSnapshot run_{.clicks = 42, .now = 1002.25, .started = 1000.0, .retries = 3, .rate = 8.0};
};

TEST_F(RunRecordsTest, StartRecordCarriesTheCountersThenTheCallersDetailsInOrder) {
  auto record = recorder_.record_run(
      RunEvent::start, run_,
      {{"until_success", true}, {"seconds", 30.0}, {"breaks", Json::object({{"enabled", false}})}});
  ASSERT_TRUE(record);
  EXPECT_EQ(slurp(journal_.path()),
            "{\"time\": \"2024-03-05 13:07:09+0000\", \"event\": \"start\", \"version\": "
            "\"1.19.1\", \"clicks\": 42, \"elapsed\": 2.2, \"retries\": 3, \"rate\": 8.0, "
            "\"until_success\": true, \"seconds\": 30.0, \"breaks\": {\"enabled\": false}}\n");
  EXPECT_TRUE(seen_.lines.empty());
}

TEST_F(RunRecordsTest, OnlyStartsAndStopsSendAnEventAndTheyGoFirst) {
  recorder_.record_run(RunEvent::start, run_);
  recorder_.record_run(RunEvent::close_reopen_start, run_);
  recorder_.record_run(RunEvent::pickup_start, run_);
  recorder_.record_run(RunEvent::heartbeat, run_, {{"phase", "CLICKING"}});
  recorder_.record_session_stop("Time limit reached.", run_, Json::object({{"closed", 120}}));

  using T = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(seen_.diagnostics, (std::vector<T>{{"start", "start", ""},
                                               {"start", "reopen", ""},
                                               {"start", "pickup", ""},
                                               {"stop", "none", "Time limit reached."}}));
  EXPECT_EQ(lines_at_diagnostic_, (std::vector<std::size_t>{0, 1, 2, 4}));
  auto stop = journal_.last_stop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(write_json(*stop),
            "{\"time\": \"2024-03-05 13:07:09+0000\", \"event\": \"stop\", \"version\": "
            "\"1.19.1\", \"clicks\": 42, \"elapsed\": 2.2, \"retries\": 3, \"rate\": 8.0, "
            "\"reason\": \"Time limit reached.\", \"restock_ms\": {\"closed\": 120}}");
  EXPECT_EQ(seen_.lines, std::vector<std::string>{"Last stop (2024-03-05 13:07:09+0000): Time limit reached."});
}

TEST_F(RunRecordsTest, CallerMayNotSetTheRecordersOwnKeys) {
  for (const char* name : {"time", "event", "version", "clicks", "elapsed", "retries", "rate"}) {
    EXPECT_THROW(recorder_.record_run(RunEvent::heartbeat, run_, {{name, 1}}), std::logic_error) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(journal_.path()));
}

TEST_F(RunRecordsTest, FailedWriteShowsOnTheLastStopLineAndTheRunGoesOn) {
  std::filesystem::create_directory(journal_.path());  // the log cannot be opened
  EXPECT_FALSE(recorder_.record_run(RunEvent::heartbeat, run_, {{"phase", "CLICKING"}}));
  EXPECT_NO_THROW(recorder_.record_session_stop("Stopped by user.", run_, Json::object()));
  ASSERT_EQ(seen_.lines.size(), 2u);
  for (const auto& text : seen_.lines) {
    EXPECT_EQ(text.rfind("Diagnostics could not be saved: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Diagnostics could not be saved: ").size());
  }
  // The stop's event still went out.
  ASSERT_EQ(seen_.diagnostics.size(), 1u);

  std::filesystem::remove(journal_.path());
  recorder_.record_session_stop("App closed by user.", run_, Json::object());
  EXPECT_EQ(seen_.lines.back(), "Last stop (2024-03-05 13:07:09+0000): App closed by user.");
}

TEST_F(RunRecordsTest, AStopReasonThatIsNotUtf8IsRecordedWithReplacementCharacters) {
  recorder_.record_session_stop("Game window \xff\xfe lost.", run_, Json::object());
  const std::string reason = "Game window \xef\xbf\xbd\xef\xbf\xbd lost.";
  auto stop = journal_.last_stop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->at("reason"), reason);
  EXPECT_NE(slurp(journal_.path()).find("\"Game window \\ufffd\\ufffd lost.\""), std::string::npos);
  EXPECT_EQ(seen_.lines, std::vector<std::string>{"Last stop (2024-03-05 13:07:09+0000): " + reason});
}

TEST(LastStopText, WordsTheNewestStop) {
  EXPECT_EQ(last_stop_text(std::nullopt), "Last stop: no recorded stop yet.");
  EXPECT_EQ(last_stop_text(Json::object()), "Last stop: no recorded stop yet.");
  EXPECT_EQ(last_stop_text(Json{{"time", "T"}, {"event", "stop"}}), "Last stop (T): Unknown");
  EXPECT_EQ(last_stop_text(Json{{"event", "stop"}, {"reason", "R\xe2\x80\x93"}}), "Last stop (): R\xe2\x80\x93");
  EXPECT_EQ(last_stop_text(Json{{"time", 17}, {"reason", nullptr}}), "Last stop (17): null");
}

TEST(RunDiagnosticsText, HeadingThenTheNewestFiftyRecordsOldestFirst) {
  EXPECT_EQ(run_diagnostics_text("1.19.1", {}), "Corvelle 1.19.1 local run diagnostics\nNo run records yet.");

  std::vector<RunRecord> records;
  for (int i = 1; i <= 120; ++i) records.push_back(Json{{"event", "heartbeat"}, {"n", i}});
  std::string text = run_diagnostics_text("1.19.1", records);
  EXPECT_NE(text.back(), '\n');
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "Corvelle 1.19.1 local run diagnostics");
  EXPECT_EQ(lines[1], "{\"event\": \"heartbeat\", \"n\": 71}");
  EXPECT_EQ(lines[50], "{\"event\": \"heartbeat\", \"n\": 120}");
}

TEST(RunDiagnosticsText, CopiesRecordsInTheLogsOwnForm) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("log.jsonl"));
  put(journal.path(), "{\"event\":\"stop\",\n{\"event\" :  \"stop\",\"reason\":\"caf\xc3\xa9\"}\r\n");
  EXPECT_EQ(run_diagnostics_text("1.19.1", journal.recent()),
            "Corvelle 1.19.1 local run diagnostics\n"
            "{\"event\": \"stop\", \"reason\": \"caf\\u00e9\"}");
}

}  // namespace
}  // namespace corv::journal
