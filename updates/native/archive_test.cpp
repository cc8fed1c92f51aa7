#include "updates/native/archive.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "core/errors.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"
#include "updates/native/release_testing.h"

extern char** environ;

namespace corv::updates {
namespace {

using testing::build_release;
using testing::FilePlan;
using testing::ReleasePlan;
using testing::zip_entry;
using testkit::ZipEntry;

// Building the release reads its manifest, so a broken manifest fails there
// with the same rule's text that native_files would give it.
std::string error_of(const ReleasePlan& plan) {
  return testkit::error_text<ValueError>(
      [&] {
        auto built = build_release(plan);
        native_files(built.payload, built.manifest);
      },
      "accepted");
}

// Adds an entry (and, when `listed`, its index line) to an otherwise valid
// release.
ReleasePlan with_entry(const std::string& name, bool listed = true, std::uint32_t attributes = 0100644u << 16) {
  ReleasePlan plan;
  plan.edit_entries = [=](std::vector<ZipEntry>& entries) {
    entries.insert(entries.begin(), zip_entry(name, "data", false, attributes));
  };
  if (listed && name.rfind("Corvelle/", 0) == 0) {
    plan.edit_index = [=](Json& index) {
      index["files"][name.substr(9)] = {{"sha256", sha256_hex("data")}, {"mode", 420}};
    };
  }
  return plan;
}

TEST(NativeFiles, AcceptsAValidReleaseAndReturnsItsFiles) {
  auto built = build_release(ReleasePlan{});
  ReleaseFiles files = native_files(built.payload, built.manifest);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].first, "Corvelle.app/Contents/MacOS/Corvelle");
  EXPECT_EQ(files[0].second.mode, 493);
  EXPECT_EQ(files[0].second.contents, testing::kMachO64);
  EXPECT_EQ(files[1].second.contents, std::string(3000, 'r'));
  EXPECT_EQ(files[1].second.mode, 420);

  ReleasePlan windows;
  windows.target = "windows-x64";
  windows.files = {{"Corvelle.exe", "MZ\x90", 493}, {"lib/certifi/cacert.pem", "pem", 420}};
  built = build_release(windows);
  EXPECT_EQ(native_files(built.payload, built.manifest).front().first, "Corvelle.exe");

  // The manifest need not name a newer release here.
  ReleasePlan old;
  old.version = "0.0.0";
  built = build_release(old);
  EXPECT_NO_THROW(native_files(built.payload, built.manifest));

  // A manifest kept since it was read still meets the feed rules first.
  built = build_release(ReleasePlan{});
  ReleaseManifest other_server = built.manifest;
  other_server.url = "https://elsewhere.invalid/Corvelle-macos-x64-1.20.0.zip";
  EXPECT_EQ(testkit::error_text<ValueError>([&] { native_files(built.payload, other_server); }, "accepted"),
            kUnexpectedUrl);
}

TEST(NativeFiles, EveryRuleInOrderWithItsText) {
  struct Case {
    const char* what;
    ReleasePlan plan;
    std::string text;
  };
  auto plan = [](auto edit) {
    ReleasePlan s;
    edit(s);
    return s;
  };
  std::vector<Case> cases = {
      {"manifest app", plan([](ReleasePlan& s) { s.edit_manifest = [](Json& m) { m["app"] = "Other"; }; }),
       kWrongPlatformOrFormat},
      {"manifest extra member",
       plan([](ReleasePlan& s) { s.edit_manifest = [](Json& m) { m["extra"] = 1; }; }),
       kInvalidManifest},
      {"length differs", plan([](ReleasePlan& s) {
         s.edit_manifest = [](Json& m) { m["size"] = m["size"].get<int>() + 1; };
       }),
       kChecksumMismatch},
      {"digest differs", plan([](ReleasePlan& s) {
         s.edit_manifest = [](Json& m) { m["sha256"] = std::string(64, '0'); };
       }),
       kChecksumMismatch},
      {"case-fold duplicate", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) {
           e.push_back(zip_entry("Corvelle/Readme.txt", "a"));
           e.push_back(zip_entry("Corvelle/README.TXT", "b"));
         };
       }),
       kDuplicatePaths},
      {"sharp s folds to ss", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) {
           e.push_back(zip_entry("Corvelle/stra\xC3\x9F" "e", "a", true));
           e.push_back(zip_entry("Corvelle/STRASSE", "b"));
         };
       }),
       kDuplicatePaths},
      {"directory duplicate of itself", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) {
           e.push_back(zip_entry("Corvelle/sub/", ""));
           e.push_back(zip_entry("Corvelle/SUB/", ""));
         };
       }),
       kDuplicatePaths},
      {"one entry too large", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) {
           e[1].declared_size = static_cast<std::uint32_t>(MAX_ARCHIVE + 1);
         };
       }),
       kPackageTooLarge},
      {"sum too large", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) {
           e.push_back(zip_entry("Corvelle/more", "x"));
           e.back().declared_size = 1;
           e[0].declared_size = MAX_ARCHIVE;
           e[1].declared_size = MAX_ARCHIVE;
           e[2].declared_size = MAX_ARCHIVE;
           e[3].declared_size = MAX_ARCHIVE;
         };
       }),
       kPackageTooLarge},
      {"link before unsafe path", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) {
           e.insert(e.begin(), zip_entry("Corvelle/../x", "x"));
           e.insert(e.begin(), zip_entry("Corvelle/link", "target", false, 0120777u << 16));
         };
       }),
       kLinksRejected},
      {"missing index", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) { e.back().name = "Corvelle/Release.json"; };
       }),
       kMissingIndex},
      {"index not JSON", plan([](ReleasePlan& s) {
         s.edit_entries = [](std::vector<ZipEntry>& e) { e.back().data = "{\"version\": "; };
       }),
       kNotJson},
      {"index is a list", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) { i = Json::array({"version", "target", "files"}); };
       }),
       kVersionPlatformMismatch},
      {"index fourth member",
       plan([](ReleasePlan& s) { s.edit_index = [](Json& i) { i["extra"] = true; }; }),
       kVersionPlatformMismatch},
      {"index version short", plan([](ReleasePlan& s) { s.edit_index = [](Json& i) { i["version"] = "1.20"; }; }),
       kVersionPlatformMismatch},
      {"index target", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) { i["target"] = "macos-arm64"; };
       }),
       kVersionPlatformMismatch},
      {"files not an object", plan([](ReleasePlan& s) { s.edit_index = [](Json& i) { i["files"] = "x"; }; }),
       kIndexMismatch},
      {"unlisted file", with_entry("Corvelle/extra.txt", false), kIndexMismatch},
      {"listed file missing", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) {
           i["files"]["gone.txt"] = {{"sha256", std::string(64, '0')}, {"mode", 420}};
         };
       }),
       kIndexMismatch},
      {"mode 511", plan([](ReleasePlan& s) { s.files[1].mode = 511; }), kInvalidMetadata},
      {"mode 420.0", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) {
           i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["mode"] = 420.0;
         };
       }),
       kInvalidMetadata},
      {"mode text", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) {
           i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["mode"] = "420";
         };
       }),
       kInvalidMetadata},
      {"metadata third member", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) {
           i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["size"] = 1;
         };
       }),
       kInvalidMetadata},
      {"digest in capitals", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) {
           auto& f = i["files"]["Corvelle.app/Contents/MacOS/Corvelle"];
           std::string d = f["sha256"];
           for (auto& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
           f["sha256"] = d;
         };
       }),
       kFileChecksumMismatch},
      {"checksum of the first beats metadata of the second", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) {
           i["files"]["Corvelle.app/Contents/MacOS/Corvelle"]["sha256"] = std::string(64, 'a');
           i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["mode"] = 511;
         };
       }),
       kFileChecksumMismatch},
      {"a large file's checksum beats a later reader failure", plan([](ReleasePlan& s) {
         s.files[1].data = std::string(3 << 20, 'L');
         s.edit_index = [](Json& i) {
           i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["sha256"] = std::string(64, 'b');
         };
         s.edit_entries = [](std::vector<ZipEntry>& e) { e[2].crc = 1; };
       }),
       kFileChecksumMismatch},
      {"only the index", plan([](ReleasePlan& s) { s.files.clear(); }), kMissingExecutable},
      {"executable mode 420", plan([](ReleasePlan& s) { s.files[0].mode = 420; }), kMissingExecutable},
      {"32-bit Mach-O", plan([](ReleasePlan& s) { s.files[0].data = "\xCE\xFA\xED\xFE" "code"; }),
       kNotMacExecutable},
      {"short executable", plan([](ReleasePlan& s) { s.files[0].data = "\xCF\xFA\xED"; }), kNotMacExecutable},
      {"not MZ", plan([](ReleasePlan& s) {
         s.target = "windows-x64";
         s.files = {{"Corvelle.exe", "ZM\x90", 493}};
       }),
       kNotWindowsExecutable},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.plan), c.text) << c.what;
}

TEST(NativeFiles, PathRules) {
  struct Case {
    std::string name;
    const char* text;  // nullptr: passes every entry rule
    std::uint32_t attributes = 0100644u << 16;
  };
  Case cases[] = {
      {"Corvelle/", kUnsafePath},
      {"Corvelle/sub/", kUnsafePath},
      {"corvelle/x", kUnsafePath},
      {"Corvelle", kUnsafePath},
      {"Corvelle//x", kUnsafePath},
      {"Corvelle/x /y", kUnsafePath},
      {"Corvelle/x./y", kUnsafePath},
      {"Corvelle/a\\b", kUnsafePath},
      {"Corvelle/c:x", kUnsafePath},
      {"/Corvelle/x", kUnsafePath},
      {"Corvelle/../../etc/x", kUnsafePath},
      {"Corvelle/./x", kUnsafePath},
      {std::string("Corvelle/a\0b", 12), kUnsafePath},
      {"Corvelle/a\x01" "b", kUnsafePath},
      {"Corvelle/tab\there", kUnsafePath},
      {"Corvelle/del\x7F", kUnsafePath},
      {"Corvelle/aux.json", kReservedPath},
      {"Corvelle/sub/Lpt9", kReservedPath},
      {"Corvelle/nul.tar.gz", kReservedPath},
      {"Corvelle/con.d/x", kReservedPath},
      {"Corvelle/COM10", nullptr},
      {"Corvelle/LPT0", nullptr},
      {"Corvelle/console", nullptr},
      {"Corvelle/.con", nullptr},
      {"Corvelle/link", kLinksRejected, 0120777u << 16},
      {"Corvelle/dir", kLinksRejected, 040755u << 16},
      {"Corvelle/fifo", kLinksRejected, 010644u << 16},
      {"Corvelle/untyped", nullptr, 0},
      {"Corvelle/certifi/cacert.pem", nullptr},
      {"Corvelle/lib/certifi/cacert.pem", nullptr},
      {"Corvelle/cacert.pem", kPrivateData},
      {"Corvelle/certifi/CACERT.PEM", kPrivateData},
      {"Corvelle/certifi/other.pem", kPrivateData},
      {"Corvelle/key.PEM", kPrivateData},
      {"Corvelle/.pem", nullptr},
      {"Corvelle/sub/Corvelle Settings.json", kPrivateData},
      {"Corvelle/log.JSONL", kPrivateData},
      {"Corvelle/id.ppk", kPrivateData},
      {"Corvelle/tool.py", kPrivateData},
      {"Corvelle/tool.PYC", kPrivateData},
  };
  for (const auto& c : cases) {
    std::string got = error_of(with_entry(c.name, true, c.attributes));
    EXPECT_EQ(got, c.text ? c.text : "accepted") << c.name;
  }
  // A C1 control in a UTF-8 name.
  ReleasePlan c1 = with_entry("Corvelle/x");
  c1.edit_entries = [](std::vector<ZipEntry>& e) { e.insert(e.begin(), zip_entry("Corvelle/a\xC2\x85", "x", true)); };
  EXPECT_EQ(error_of(c1), kUnsafePath);
}

// An Info-ZIP Unicode Path extra field (0x7075) naming `unicode` for an
// entry stored as `raw`.
std::string unicode_path_field(const std::string& raw, const std::string& unicode) {
  std::string f;
  auto put16 = [&](std::uint32_t v) {
    f += static_cast<char>(v & 0xFF);
    f += static_cast<char>((v >> 8) & 0xFF);
  };
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
  put16(0x7075);
  put16(static_cast<std::uint32_t>(5 + unicode.size()));
  f += '\x01';
  put16(crc & 0xFFFF);
  put16(crc >> 16);
  return f + unicode;
}

TEST(NativeFiles, NamesAreDecodedByTheirFlagAlone) {
  // Without the UTF-8 flag a name is code page 437: 0x81 is u-umlaut, which
  // folds alike with a flagged U-umlaut.
  ReleasePlan cp437;
  cp437.edit_entries = [](std::vector<ZipEntry>& e) {
    e.push_back(zip_entry("Corvelle/\x81", "a"));
    e.push_back(zip_entry("Corvelle/\xC3\x9C", "b", true));
  };
  EXPECT_EQ(error_of(cp437), kDuplicatePaths);

  // A Unicode Path extra field does not replace the stored name.
  const std::string raw = "Corvelle/../x";
  ReleasePlan hidden;
  hidden.edit_entries = [&](std::vector<ZipEntry>& e) {
    ZipEntry entry = zip_entry(raw, "x");
    entry.extra = unicode_path_field(raw, "Corvelle/x");
    e.insert(e.begin(), entry);
  };
  hidden.edit_index = [](Json& i) {
    i["files"]["x"] = {{"sha256", sha256_hex("x")}, {"mode", 420}};
  };
  EXPECT_EQ(error_of(hidden), kUnsafePath);
}

TEST(NativeFiles, EntryCountLimit) {
  auto many = [](std::size_t total) {
    ReleasePlan s;
    s.files.resize(1);
    for (std::size_t i = s.files.size(); i + 1 < total; ++i) {
      s.files.push_back({"f/" + std::to_string(i), "", 420});
    }
    return s;
  };
  EXPECT_EQ(error_of(many(MAX_ENTRIES)), "accepted");
  EXPECT_EQ(error_of(many(MAX_ENTRIES + 1)), kDuplicatePaths);
}

TEST(NativeFiles, SizeLimitsAreInclusive) {
  // Declared sizes that add up to exactly the limit pass the size test and
  // fail only when the entries are read.
  ReleasePlan sum;
  sum.edit_entries = [](std::vector<ZipEntry>& e) {
    e.push_back(zip_entry("Corvelle/big", "x"));
    e[0].declared_size = e[1].declared_size = e[2].declared_size = MAX_ARCHIVE;
    e[4].declared_size = static_cast<std::uint32_t>(MAX_EXPANDED - 3 * MAX_ARCHIVE - e[3].data.size());
  };
  EXPECT_EQ(error_of(sum), kIndexMismatch);  // the next rule that applies
  sum.edit_entries = [edit = sum.edit_entries](std::vector<ZipEntry>& e) {
    edit(e);
    *e[4].declared_size += 1;
  };
  EXPECT_EQ(error_of(sum), kPackageTooLarge);

  ReleasePlan index_at_limit;
  index_at_limit.edit_entries = [](std::vector<ZipEntry>& e) {
    e.back().data.resize(static_cast<std::size_t>(MAX_INDEX), ' ');
  };
  EXPECT_EQ(error_of(index_at_limit), "accepted");
  index_at_limit.edit_entries = [](std::vector<ZipEntry>& e) {
    e.back().data.resize(static_cast<std::size_t>(MAX_INDEX + 1), ' ');
  };
  EXPECT_EQ(error_of(index_at_limit), kIndexTooLarge);
}

TEST(NativeFiles, ReaderFailuresAreReported) {
  ReleasePlan garbage;
  garbage.edit_payload = [](std::string& p) { p = "not a zip archive at all, just text"; };
  EXPECT_EQ(error_of(garbage).rfind(kZipUnreadable, 0), 0u);
  ReleasePlan bad_crc;
  bad_crc.edit_entries = [](std::vector<ZipEntry>& e) { e[1].crc = 12345; };
  EXPECT_EQ(error_of(bad_crc).rfind(kZipUnreadable, 0), 0u);
  ReleasePlan short_data;
  short_data.edit_entries = [](std::vector<ZipEntry>& e) { e[1].declared_size = 5000; };
  EXPECT_EQ(error_of(short_data).rfind(kZipUnreadable, 0), 0u);
}

int run(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  std::filesystem::current_path(old);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NativeFiles, AcceptsAnArchiveMadeByTheZipTool) {
  testkit::TempFolder tmp("corv-zip");
  const std::filesystem::path& dir = tmp.path();
  ReleasePlan plan;
  Json index = {{"version", plan.version}, {"target", plan.target}, {"files", Json::object()}};
  for (const auto& f : plan.files) {
    auto path = dir / "Corvelle" / f.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << f.data;
    index["files"][f.path] = {{"sha256", sha256_hex(f.data)}, {"mode", f.mode}};
  }
  std::ofstream(dir / "Corvelle" / "release.json") << index.dump();
  ASSERT_EQ(run({"zip", "-q", "-r", "-D", "-X", "release.zip", "Corvelle"}, dir), 0)
      << "the zip tool is needed for this test";
  std::ifstream in(dir / "release.zip", std::ios::binary);
  std::string payload((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto files =
      native_files(payload, read_native_manifest(testing::manifest_for(payload, plan.target, plan.version), plan.target));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].second.contents, testing::kMachO64);
}

}  // namespace
}  // namespace corv::updates
