// The local run log: one JSON object a line, appended at every run start,
// every minute of a run and every stop, and read back for the last-stop line
// and the support copy. It knows nothing of runs; the run records decide
// what goes in.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Whole, not forward-declared: `Details` takes braced lists and is a default
// argument below, which needs the complete value type.
#include <nlohmann/json.hpp>

#include "core/json.h"

namespace corv::journal {

inline constexpr std::string_view RUN_LOG_NAME = "Corvelle Run Log.jsonl";
// Replaces the log's ".jsonl" suffix for the one older generation.
inline constexpr std::string_view PREVIOUS_SUFFIX = ".previous.jsonl";
// The OS error for something other than a plain file in the log's place.
inline constexpr std::string_view NOT_REGULAR_FILE = "Not a regular file";

// One line of the log: "time", "event", then the details in the order given.
using RunRecord = Json;
// Named values in the order they are to appear.
using Details = std::vector<std::pair<std::string, Json>>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

class RunJournal {
 public:
  // The size past which the next line starts a new file.
  static constexpr std::uintmax_t MAX_BYTES = 1048576;
  // How much of the end of the file a read looks at.
  static constexpr std::uintmax_t TAIL_BYTES = 131072;

  // Stores the path only; no file is touched until the first record.
  explicit RunJournal(std::filesystem::path path, WallClock wall_clock = {});

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path previous_path() const;

  // Builds {"time", "event", details...}, appends it as one line (moving a
  // full file to the previous generation first) and returns it. Text that
  // is not valid UTF-8 is kept with U+FFFD for each malformed sequence. A
  // detail named "time" or "event", or named twice, is std::logic_error; a
  // value the codec cannot write raises its error; both before any file is
  // touched. When the file's last line lacks its line feed (a crash), one
  // is written first. A record that cannot be written whole (a full disk)
  // is taken out again. File failures, something other than a regular file
  // in the log's place included, are corv::OsError.
  RunRecord record(std::string_view event, const Details& details = {});

  // The objects found in the last TAIL_BYTES of the file, oldest first.
  // Lines that do not parse or hold no object are skipped; a file that
  // cannot be read gives an empty list.
  std::vector<RunRecord> recent() const;

  // The newest record of recent() whose "event" is exactly "stop".
  std::optional<RunRecord> last_stop() const;
  // The same, among records already read.
  static std::optional<RunRecord> last_stop(std::vector<RunRecord> records);

 private:
  std::filesystem::path path_;
  WallClock wall_clock_;
};

// "YYYY-MM-DD HH:MM:SS+hhmm" in the local time zone.
std::string local_time_text(std::chrono::system_clock::time_point when);

// The local clock's lead over UTC at `t`, whose local time is `local`, as
// "+hhmm" or "-hhmm".
std::string utc_offset_text(const std::tm& local, std::time_t t);

}  // namespace corv::journal
