// The installer's promises that rest on what only POSIX has, or what only
// the Linux and macOS builds link: file modes and the umask, links, a
// process of another user, and the loopback HTTPS server of the test kit,
// which is built on OpenSSL.
#include "updates/native/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "testkit/https_server.h"
#include "testkit/temp_folder.h"
#include "updates/native/install_testing.h"
#include "updates/native/release_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testing::build_release;
using testing::ReleasePlan;

int mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return static_cast<int>(st.st_mode & 07777);
}

// Under a strict umask, which the installed modes must not follow.
class PosixInstallTest : public testing::InstallTest {
 protected:
  void SetUp() override { old_umask_ = ::umask(077); }
  void TearDown() override { ::umask(old_umask_); }
  mode_t old_umask_ = 0;
};

TEST_F(PosixInstallTest, InstallsWithTheReleasesModes) {
  auto built = build_release(ReleasePlan{});
  const fs::path entry = install_native(built.payload, built.manifest, root_);
  EXPECT_EQ(mode_of(entry), 0755);
  EXPECT_EQ(mode_of(root_ / "versions" / install_key(built.manifest) / testing::kReadme), 0644);
  EXPECT_EQ(mode_of(root_ / "current.json"), 0600);
}

// (Wine cannot make links: Windows needs a right for them.)
TEST_F(PosixInstallTest, RefusesALinkedFileOrDestination) {
  const fs::path readme = testing::kReadme;
  testing::expect_damage_refused(root_, {
                                            {"file is a link",
                                             [&](const fs::path& d) {
                                               fs::rename(d / readme, d / "moved.txt");
                                               fs::create_symlink(d / "moved.txt", d / readme);
                                             },
                                             kInstalledDiffers},
                                            {"destination is a link",
                                             [&](const fs::path& d) {
                                               fs::rename(d, d.string() + ".real");
                                               fs::create_directory_symlink(d.string() + ".real", d);
                                             },
                                             kReleasePathIsLink},
                                        });
}

// init never dies, and belongs to another user unless the test runs as
// root: a process this one may not signal is still alive.
TEST_F(PosixInstallTest, StagingOfAnotherUsersLiveProcessIsKept) {
  const fs::path alive = root_ / "versions" / ".incoming-1-alive0";
  fs::create_directories(alive);
  auto built = build_release(ReleasePlan{});
  install_native(built.payload, built.manifest, root_);
  EXPECT_TRUE(fs::exists(alive));
}

class DownloadTest : public PosixInstallTest {
 protected:
  void SetUp() override {
    PosixInstallTest::SetUp();
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    tls_ = testkit::make_tls_files(root_ / "tls", {"127.0.0.1"});
    setenv("SSL_CERT_FILE", tls_.ca_cert.c_str(), 1);
    data_ = root_ / "data";
  }
  testkit::TlsFiles tls_;
  fs::path data_;
};

TEST_F(DownloadTest, NotNewerFailsBeforeAnyDownload) {
  testkit::HttpsServer server(tls_, [](const testkit::HttpRequest&) { return testkit::HttpResponse{}; });
  const std::string base = server.url("/downloads/corvelle-native/");
  ReleasePlan plan;
  plan.version = "1.19.1";
  plan.base = base;
  auto built = build_release(plan);
  try {
    download_native(built.manifest, "macos-x64", "1.19.1", data_, base);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), kNotNewer);
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_FALSE(fs::exists(data_));
}

TEST_F(DownloadTest, AStalledArchiveEndsTheInstall) {
  ReleasePlan plan;
  std::string payload;
  testkit::HttpsServer server(tls_, [&](const testkit::HttpRequest&) {
    testkit::HttpResponse r;
    r.body = payload;
    r.stall_after = 10;
    return r;
  });
  plan.base = server.url("/downloads/corvelle-native/");
  auto built = build_release(plan);
  payload = built.payload;
  TransferLimits limits = ARCHIVE_LIMITS;
  limits.low_speed_seconds = 1;
  limits.deadline_ms = 3000;
  EXPECT_THROW(download_native(built.manifest, "macos-x64", "1.19.1", data_, plan.base, limits), OsError);
  EXPECT_FALSE(fs::exists(data_));
}

}  // namespace
}  // namespace corv::updates
