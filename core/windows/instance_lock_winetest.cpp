// The instance lock on Windows (LockFileEx): held by another process until
// that process ends, however it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/errors.h"
#include "core/instance_lock.h"
#include "core/path_text.h"
#include "testkit/temp_folder.h"
#include "testkit/wine/files_helper.h"

namespace corv {
namespace {

using namespace std::chrono_literals;
using testkit::wine::files_helper::Helper;

TEST(WindowsInstanceLock, HeldByAnotherProcessUntilItIsKilled) {
  testkit::TempFolder folder{"corv-lock"};
  const auto file = folder.path() / utf8_path("Zoë ☕") / "Corvelle.lock";
  std::filesystem::create_directory(file.parent_path());
  Helper holder({L"lock", file.wstring()});
  ASSERT_TRUE(holder.ready());
  EXPECT_FALSE(InstanceLock::acquire(file, 0ms).has_value());
  EXPECT_FALSE(InstanceLock::acquire(file, 150ms).has_value());
  holder.kill();
  holder.wait();
  std::optional<InstanceLock> lock = InstanceLock::acquire(file, 5s);
  EXPECT_TRUE(lock.has_value());
  // Held here now: the next one waits in vain.
  EXPECT_FALSE(InstanceLock::acquire(file, 0ms).has_value());
}

TEST(WindowsInstanceLock, UnopenableFileIsOsError) {
  testkit::TempFolder folder{"corv-lock"};
  EXPECT_THROW(InstanceLock::acquire(folder.file("missing/Corvelle.lock"), 0ms), OsError);
}

}  // namespace
}  // namespace corv
