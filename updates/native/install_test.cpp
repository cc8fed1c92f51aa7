#include "updates/native/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/errors.h"
#ifndef _WIN32
#include "testkit/https_server.h"
#endif
#include "testkit/temp_folder.h"
#include "updates/native/archive.h"
#include "updates/native/release_testing.h"

namespace corv::updates {
namespace {

namespace fs = std::filesystem;
using testing::build_release;
using testing::ReleasePlan;
using testing::zip_entry;
using testkit::ZipEntry;

using testkit::slurp;

#ifndef _WIN32
int mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return static_cast<int>(st.st_mode & 07777);
}
#endif

bool has_staging(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().rfind(kStagingPrefix, 0) == 0) return true;
  }
  return false;
}

class InstallTest : public ::testing::Test {
 protected:
#ifndef _WIN32
  void SetUp() override { old_umask_ = ::umask(077); }
  void TearDown() override { ::umask(old_umask_); }
  mode_t old_umask_ = 0;
#endif
  testkit::TempFolder tmp_{"corv-install"};
  const fs::path root_ = tmp_.path();
};

TEST_F(InstallTest, InstallsBesideWithExactModesAndPointer) {
  auto built = build_release(ReleasePlan{});
  fs::path entry = install_native(built.payload, built.manifest, root_);
  const std::string key = "macos-x64-1.20.0-" + built.manifest.sha256.substr(0, 16);
  EXPECT_EQ(install_key(built.manifest), key);
  EXPECT_EQ(entry, root_ / "versions" / key / "Corvelle.app/Contents/MacOS/Corvelle");
  EXPECT_EQ(slurp(entry), testing::kMachO64);
  EXPECT_EQ(slurp(root_ / "current.json"),
            "{\"version\": \"1.20.0\", \"target\": \"macos-x64\", \"directory\": \"" + key + "\"}");
#ifndef _WIN32  // Windows has no file modes.
  EXPECT_EQ(mode_of(entry), 0755);
  EXPECT_EQ(mode_of(root_ / "versions" / key / "Corvelle.app/Contents/Resources/readme.txt"), 0644);
  EXPECT_EQ(mode_of(root_ / "current.json"), 0600);
#endif
  EXPECT_FALSE(fs::exists(root_ / "versions" / key / "release.json"));
  EXPECT_FALSE(has_staging(root_));

  // Reinstalling the same archive reuses the identical folder, even with
  // other permission bits and extra files in it.
  fs::permissions(entry, fs::perms::owner_all);
  std::ofstream(root_ / "versions" / key / "extra.txt") << "x";
  std::string pointer = slurp(root_ / "current.json");
  fs::remove(root_ / "current.json");
  EXPECT_EQ(install_native(built.payload, built.manifest, root_), entry);
  EXPECT_EQ(slurp(root_ / "current.json"), pointer);
  EXPECT_FALSE(has_staging(root_));
}

TEST_F(InstallTest, RefusesADifferingOrLinkedDestination) {
  auto built = build_release(ReleasePlan{});
  const std::string key = install_key(built.manifest);
  const fs::path readme = "Corvelle.app/Contents/Resources/readme.txt";
  struct Case {
    const char* what;
    std::function<void(const fs::path& dest)> damage;
    const char* text;
  } cases[] = {
      {"bytes differ", [&](const fs::path& d) { std::ofstream(d / readme) << "other"; }, kInstalledDiffers},
      {"file missing", [&](const fs::path& d) { fs::remove(d / readme); }, kInstalledDiffers},
#ifndef _WIN32  // Wine cannot make links (Windows needs a right for them).
      {"file is a link",
       [&](const fs::path& d) {
         fs::rename(d / readme, d / "moved.txt");
         fs::create_symlink(d / "moved.txt", d / readme);
       },
       kInstalledDiffers},
#endif
      {"folder where a file belongs",
       [&](const fs::path& d) {
         fs::remove(d / readme);
         fs::create_directory(d / readme);
       },
       kInstalledDiffers},
#ifndef _WIN32
      {"destination is a link",
       [&](const fs::path& d) {
         fs::rename(d, d.string() + ".real");
         fs::create_directory_symlink(d.string() + ".real", d);
       },
       kReleasePathIsLink},
#endif
  };
  for (const auto& c : cases) {
    fs::path root = root_ / c.what;
    install_native(built.payload, built.manifest, root);
    std::string pointer = "previous pointer";
    std::ofstream(root / "current.json") << pointer;
    c.damage(root / "versions" / key);
    try {
      install_native(built.payload, built.manifest, root);
      ADD_FAILURE() << c.what;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.what;
    }
    EXPECT_EQ(slurp(root / "current.json"), pointer) << c.what;
    EXPECT_FALSE(has_staging(root)) << c.what;
  }
}

TEST_F(InstallTest, RefusedArchivesWriteNothing) {
  auto adding = [](ZipEntry e) {
    ReleasePlan s;
    s.edit_entries = [e](std::vector<ZipEntry>& entries) { entries.insert(entries.begin(), e); };
    return s;
  };
  ReleasePlan cases[] = {
      adding(zip_entry("Corvelle/../../escaped", "x")),
      adding(zip_entry("/etc/escaped", "x")),
      adding(zip_entry("Corvelle/CON", "x")),
      adding(zip_entry("Corvelle/CORVELLE.APP/Contents/MacOS/Corvelle", "x")),
      adding(zip_entry("Corvelle/link", "/etc/passwd", false, 0120777u << 16)),
      adding(zip_entry(std::string("Corvelle/a\0/../../x", 19), "x")),
      adding(zip_entry("Corvelle/a\nb", "x")),
  };
  for (const auto& plan : cases) {
    auto built = build_release(plan);
    EXPECT_THROW(install_native(built.payload, built.manifest, root_), ValueError);
    EXPECT_TRUE(fs::is_empty(root_));
  }
  EXPECT_FALSE(fs::exists(root_.parent_path() / "escaped"));
}

TEST_F(InstallTest, EveryReleaseKeepsItsFolder) {
  ReleasePlan first;
  ReleasePlan second;
  second.files[1].data = "another build of the same version";
  ReleasePlan later;
  later.version = "1.21.0";
  std::vector<fs::path> entries;
  for (const auto& plan : {first, second, later}) {
    auto built = build_release(plan);
    entries.push_back(install_native(built.payload, built.manifest, root_));
    auto pointer = read_json(slurp(root_ / "current.json"));
    EXPECT_EQ(entries.back(),
              root_ / "versions" / (*pointer)["directory"].get<std::string>() / "Corvelle.app/Contents/MacOS/Corvelle");
  }
  for (const auto& e : entries) EXPECT_TRUE(fs::exists(e));
  EXPECT_NE(entries[0], entries[1]);
}

TEST_F(InstallTest, AbandonedStagingIsRemovedAndLiveOnesKept) {
  fs::create_directories(root_ / "versions" / ".incoming-4194000-dead00" / "app");
#ifdef _WIN32
  // No process of a fixed number outlives everything on Windows; this one
  // is alive while the test runs.
  const fs::path alive = root_ / "versions" / (".incoming-" + std::to_string(::getpid()) + "-alive0");
#else
  const fs::path alive = root_ / "versions" / ".incoming-1-alive0";  // init never dies
#endif
  fs::create_directories(alive);
  auto built = build_release(ReleasePlan{});
  install_native(built.payload, built.manifest, root_);
  EXPECT_FALSE(fs::exists(root_ / "versions" / ".incoming-4194000-dead00"));
  EXPECT_TRUE(fs::exists(alive));
}

TEST_F(InstallTest, AFailedPointerWriteCompletesOnTheNextInstall) {
  auto built = build_release(ReleasePlan{});
  fs::create_directories(root_ / "current.json" / "blocker");
  EXPECT_THROW(install_native(built.payload, built.manifest, root_), OsError);
  EXPECT_TRUE(fs::exists(root_ / "versions" / install_key(built.manifest)));
  fs::remove_all(root_ / "current.json");
  fs::path entry = install_native(built.payload, built.manifest, root_);
  EXPECT_TRUE(fs::is_regular_file(root_ / "current.json"));
  EXPECT_TRUE(fs::exists(entry));
}

#ifndef _WIN32
// Left out of the Windows build: its loopback HTTPS server is built on
// OpenSSL, which that build does not have.
class DownloadTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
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

#endif

}  // namespace
}  // namespace corv::updates
