#include "settings/files.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "testkit/temp_folder.h"

namespace corv::settings {
namespace {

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
  EXPECT_FALSE(read_capped(dir.file("missing"), kCap));
  EXPECT_FALSE(read_capped(dir.path(), kCap));
}

}  // namespace
}  // namespace corv::settings
