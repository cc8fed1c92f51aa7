// The last-stop line at start-up and the support copy read the run log's
// tail; their cost must not grow with the log, which may hold a megabyte
// plus whatever a user appended by hand.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "journal/run_journal.h"
#include "testkit/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A run log of about `bytes` bytes of heartbeat lines in `dir`.
fs::path make_log(const corv::testkit::TempFolder& dir, std::size_t bytes) {
  fs::path path = dir.file("Corvelle Run Log.jsonl");
  const std::string line = corv::write_json(corv::Json{{"time", "2024-03-05 13:07:09+0000"},
                                                       {"event", "heartbeat"},
                                                       {"version", "1.19.1"},
                                                       {"clicks", 1234},
                                                       {"elapsed", 60.0},
                                                       {"retries", 0},
                                                       {"rate", 8.0},
                                                       {"phase", "CLICKING"}}) +
                           "\n";
  std::ofstream out(path, std::ios::binary);
  for (std::size_t n = 0; n < bytes; n += line.size()) out << line;
  return path;
}

void BM_RecentOverLogSize(benchmark::State& state) {
  corv::testkit::TempFolder dir("corv-journal-bench");
  corv::journal::RunJournal journal(make_log(dir, static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(journal.recent());
}
BENCHMARK(BM_RecentOverLogSize)->Arg(16 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_RecordAppend(benchmark::State& state) {
  corv::testkit::TempFolder dir("corv-journal-bench");
  corv::journal::RunJournal journal(make_log(dir, 0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(journal.record("heartbeat", {{"phase", "CLICKING"}}));
  }
}
BENCHMARK(BM_RecordAppend);

}  // namespace
