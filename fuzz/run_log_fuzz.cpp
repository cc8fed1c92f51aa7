// The run log's tail read, and the next record appended to whatever the
// file holds: the read gives only objects, the last-stop line and the
// support copy come from any of them, and an appended record joins the
// records already there without costing one.
#include <chrono>
#include <vector>

#include "core/json.h"
#include "fuzz/fuzz_support.h"
#include "journal/run_journal.h"
#include "journal/run_records.h"

namespace {

std::vector<std::string> written(const std::vector<corv::journal::RunRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(corv::write_json(r));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corv::journal;
  const auto file = corv::fuzz::scratch() / std::string(RUN_LOG_NAME);
  corv::fuzz::put_file(file, corv::fuzz::input(data, size));
  const RunJournal journal(file,
                           [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });

  const std::vector<RunRecord> before = journal.recent();
  for (const RunRecord& r : before) CORV_FUZZ_CHECK(r.is_object(), corv::write_json(r));
  // last_stop() is this search over recent(): one read serves both.
  const std::optional<RunRecord> stop = RunJournal::last_stop(before);
  if (stop) CORV_FUZZ_CHECK(stop->is_object() && stop->contains("event") && stop->at("event") == "stop", "");
  last_stop_text(stop);
  run_diagnostics_text("1.19.1", before);

  // Only while the whole file stays inside the tail window and below the
  // size that starts a new file is every older record still in view.
  if (size + 4096 > RunJournal::TAIL_BYTES) return 0;
  RunJournal writer(file, [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
  const RunRecord added = writer.record("stop", {{"reason", "Stopped by the user."}, {"clicks", 12}});
  std::vector<std::string> expected = written(before);
  expected.push_back(corv::write_json(added));
  CORV_FUZZ_CHECK(written(writer.recent()) == expected, "appending a record must keep every record before it");
  return 0;
}
