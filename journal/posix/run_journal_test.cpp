// The run log's promises that rest on what only POSIX has: FIFOs in the
// file system (Windows pipes have a name space of their own), and a small
// memory file system to fill, which a Windows program cannot mount. The
// devices and pipes of Windows are tested in windows/run_journal_winetest.cpp.
#include "journal/run_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "testkit/small_disk.h"
#include "testkit/temp_folder.h"

namespace corv::journal {
namespace {

using namespace std::chrono_literals;
using testkit::slurp;
using testkit::TempFolder;

WallClock fixed_clock() {
  return [] { return std::chrono::system_clock::time_point{} + 24h; };
}

// Runs `call` on a thread of its own; true when it returns within `limit`.
// A call still blocked in open() on the FIFO then is released by opening the
// FIFO at both ends, so a failing test ends instead of hanging.
template <class Call>
bool returns_within(std::chrono::milliseconds limit, const std::filesystem::path& fifo, Call call) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  const bool in_time = done.wait_for(limit) == std::future_status::ready;
  if (!in_time) {
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    done.wait();
    if (fd >= 0) ::close(fd);
  }
  thread.join();
  return in_time;
}

TEST(RunJournal, AFullDiskLeavesOnlyWholeLines) {
  testkit::SmallDisk disk(16384);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  RunJournal journal(disk.path() / "Corvelle Run Log.jsonl", fixed_clock());
  const Details details = {{"reason", std::string(700, 'r')}};
  journal.record("start", details);
  ASSERT_TRUE(disk.fill(0));
  // The log's last block has room for a few records; the one that does not
  // fit is refused whole.
  int written = 1;
  for (;; ++written) {
    try {
      journal.record("start", details);
    } catch (const OsError&) {
      break;
    }
    ASSERT_LT(written, 100) << "the disk never filled";
  }
  const std::string log = slurp(journal.path());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), written);
  EXPECT_EQ(journal.recent().size(), static_cast<std::size_t>(written));
}

TEST(RunJournal, SomethingOtherThanAFileInTheLogsPlaceIsAnOsErrorAtOnce) {
  TempFolder dir{"corv-journal"};
  RunJournal journal(dir.file("Corvelle Run Log.jsonl"), fixed_clock());
  ASSERT_EQ(::mkfifo(journal.path().c_str(), 0600), 0);

  std::string error;
  EXPECT_TRUE(returns_within(1s, journal.path(), [&] {
    try {
      journal.record("stop", {{"reason", "x"}});
    } catch (const OsError& e) {
      error = e.what();
    }
  }));
  EXPECT_EQ(error, "Not a regular file: '" + journal.path().string() + "'");

  std::optional<RunRecord> stop = Json::object();
  EXPECT_TRUE(returns_within(1s, journal.path(), [&] { stop = journal.last_stop(); }));
  EXPECT_FALSE(stop);

  // Held open at the other end, a FIFO would accept the line: still refused.
  const int reader = ::open(journal.path().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_THROW(journal.record("stop"), OsError);
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
}

}  // namespace
}  // namespace corv::journal
