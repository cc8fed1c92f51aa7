#include "settings/files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

using namespace std::chrono_literals;

TEST(SettingsFiles, CappedReadTakesWholeFilesUpToTheCap) {
  testkit::TempFolder dir{"corv-files"};
  const auto path = dir.file(kPreferencesFileName);
  constexpr std::size_t kCap = 4096;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1000},
                                 kCap - 1, kCap, kCap + 1, 3 * kCap}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    const auto read = read_capped(path, kCap);
    if (size <= kCap) {
      ASSERT_TRUE(read) << size;
      EXPECT_EQ(*read, bytes) << size;
    } else {
      EXPECT_FALSE(read) << size;
    }
  }
#ifdef __linux__
  // A file whose size the system does not tell ahead is read whole too.
  EXPECT_NE(read_capped("/proc/self/status", 65536).value_or("").find("Name:"), std::string::npos);
#endif
  EXPECT_FALSE(read_capped(dir.file("missing"), kCap));
  EXPECT_FALSE(read_capped(dir.path(), kCap));
}

#ifndef _WIN32
// FIFOs live in the file system on POSIX only; Windows' devices in a
// file's place are tested in settings/windows.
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
#endif

}  // namespace
}  // namespace corv::settings
