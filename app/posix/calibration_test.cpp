// A failed save of the relisting settings, made to fail by a file size
// limit of the process (RLIMIT_FSIZE), which POSIX has and Windows does not.
#include "app/calibration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/app_probe.h"
#include "app/app_testing.h"
#include "app/corv_app.h"
#include "core/errors.h"
#include "settings/loop_settings.h"
#include "testkit/temp_folder.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Files may grow to at most `bytes` while this lives; a larger write fails
// with EFBIG, for any user, root included.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*handler_)(int) = nullptr;
};

TEST(LoopSettings, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  testing::Harness h;
  CorvApp app(tk::Interp::tcl(), h.deps());
  app.calibration().save_loop_settings();
  const std::string old = testkit::slurp(app.calibration().loop_file());
  const settings::LoopSettings kept = app.calibration().loop_config();

  // A record of some 7 KB, which the limit cuts short.
  settings::LoopSettings large = settings::default_loop_settings();
  large.sale_reference =
      settings::SaleReference{std::string(3000, 'q'), "", std::string(2130, '0'), std::string(2130, '0')};
  AppProbe::loop_config(app) = large;
  std::string error = "(no error)";
  {
    FileSizeLimit limit(1024);
    try {
      app.calibration().save_loop_settings();
    } catch (const OsError& e) {
      error = std::string("OsError: ") + e.what();
    }
  }
  EXPECT_THAT(error, StartsWith("OsError: "));
  EXPECT_EQ(testkit::slurp(app.calibration().loop_file()), old);
  for (const auto& entry : fs::directory_iterator(h.folder.path())) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(StartsWith(".corv-"))) << "left behind";
  }
  EXPECT_EQ(settings::read_loop_settings(app.calibration().loop_file()), kept);
}

}  // namespace
}  // namespace corv::app
