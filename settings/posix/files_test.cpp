// FIFOs live in the file system on POSIX only; Windows' devices in a
// file's place are tested in windows/files_winetest.cpp.
#include "settings/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using namespace std::chrono_literals;

TEST(SettingsFiles, AFifoInAFilesPlaceGivesTheDefaultWithoutWaiting) {
  testkit::TempFolder dir{"corv-files"};
  const auto path = dir.file(kPreferencesFileName);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

  std::packaged_task<Preferences()> task([&] { return read_preferences(path); });
  std::future<Preferences> read = task.get_future();
  std::thread reader(std::move(task));
  const bool in_time = read.wait_for(1s) == std::future_status::ready;
  if (!in_time) {
    // Release an open() blocked on the FIFO; with no writer left, the read
    // that follows ends at once. A failing test ends instead of hanging.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    read.wait();
  }
  reader.join();
  EXPECT_TRUE(in_time);
  EXPECT_EQ(read.get(), Preferences{});
  EXPECT_FALSE(read_json_file(path, 4096));
}

}  // namespace
}  // namespace corv::settings
