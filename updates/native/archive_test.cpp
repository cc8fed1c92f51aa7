#include "updates/native/archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "core/errors.h"
#include "core/path_text.h"
#include "testkit/errors.h"
#include "testkit/heap_size.h"
#include "testkit/temp_folder.h"
#include "updates/native/archive_testing.h"
#include "updates/native/install.h"
#include "updates/native/release_testing.h"

// Heap use of this test program, counted at every operator new and delete,
// so a test can show the most a call held at once.
namespace {
std::atomic<std::size_t> heap_live{0};
std::atomic<std::size_t> heap_peak{0};

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  std::size_t live = heap_live += corv::testkit::usable_size(p);
  std::size_t peak = heap_peak.load();
  while (live > peak && !heap_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  heap_live -= corv::testkit::usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace corv::updates {
namespace {

using testing::build_release;
using testing::error_of_payload;
using testing::expect_installs;
using testing::FilePlan;
using testing::honest_files;
using testing::ReleasePlan;
using testing::zip_entry;
using testkit::ZipEntry;

// The most heap held at once, beyond what was held when it was made.
class HeapWatch {
 public:
  HeapWatch() : base_(heap_live.load()) { heap_peak = base_; }
  std::size_t peak() const { return heap_peak.load() - base_; }

 private:
  std::size_t base_;
};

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
ReleasePlan with_entry(const std::string& name, bool listed = true, std::uint32_t attributes = 0100644u << 16,
                       bool utf8 = false) {
  ReleasePlan plan;
  plan.edit_entries = [=](std::vector<ZipEntry>& entries) {
    entries.insert(entries.begin(), zip_entry(name, "data", utf8, attributes));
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
      {"manifest extra member", plan([](ReleasePlan& s) { s.edit_manifest = [](Json& m) { m["extra"] = 1; }; }),
       kInvalidManifest},
      {"length differs",
       plan([](ReleasePlan& s) { s.edit_manifest = [](Json& m) { m["size"] = m["size"].get<int>() + 1; }; }),
       kChecksumMismatch},
      {"digest differs",
       plan([](ReleasePlan& s) { s.edit_manifest = [](Json& m) { m["sha256"] = std::string(64, '0'); }; }),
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
           e.push_back(
               zip_entry("Corvelle/stra\xC3\x9F"
                         "e",
                         "a", true));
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
      {"a file beside a folder of its name", plan([](ReleasePlan& s) {
         s.files.push_back({"a/b", "x"});
         s.files.push_back({"a/b/c", "y"});
       }),
       kDuplicatePaths},
      {"a folder before a file of its name", plan([](ReleasePlan& s) {
         s.files.push_back({"a/b/c", "y"});
         s.files.push_back({"a/b", "x"});
       }),
       kDuplicatePaths},
      {"a file beside a folder that folds alike", plan([](ReleasePlan& s) {
         s.files.push_back({"Lib", "x"});
         s.files.push_back({"lib/x.dll", "y"});
       }),
       kDuplicatePaths},
      {"names that only begin alike", plan([](ReleasePlan& s) {
         s.files.push_back({"a/b", "x"});
         s.files.push_back({"a/bc/d", "y"});
         s.files.push_back({"a/b.d/e", "z"});
       }),
       "accepted"},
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
      {"index fourth member", plan([](ReleasePlan& s) { s.edit_index = [](Json& i) { i["extra"] = true; }; }),
       kVersionPlatformMismatch},
      {"index version short", plan([](ReleasePlan& s) { s.edit_index = [](Json& i) { i["version"] = "1.20"; }; }),
       kVersionPlatformMismatch},
      {"index target", plan([](ReleasePlan& s) { s.edit_index = [](Json& i) { i["target"] = "macos-arm64"; }; }),
       kVersionPlatformMismatch},
      {"files not an object", plan([](ReleasePlan& s) { s.edit_index = [](Json& i) { i["files"] = "x"; }; }),
       kIndexMismatch},
      {"unlisted file", with_entry("Corvelle/extra.txt", false), kIndexMismatch},
      {"listed file missing", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) { i["files"]["gone.txt"] = {{"sha256", std::string(64, '0')}, {"mode", 420}}; };
       }),
       kIndexMismatch},
      {"mode 511", plan([](ReleasePlan& s) { s.files[1].mode = 511; }), kInvalidMetadata},
      {"mode 420.0", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) { i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["mode"] = 420.0; };
       }),
       kInvalidMetadata},
      {"mode text", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) { i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["mode"] = "420"; };
       }),
       kInvalidMetadata},
      {"metadata third member", plan([](ReleasePlan& s) {
         s.edit_index = [](Json& i) { i["files"]["Corvelle.app/Contents/Resources/readme.txt"]["size"] = 1; };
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
      {"32-bit Mach-O", plan([](ReleasePlan& s) {
         s.files[0].data =
             "\xCE\xFA\xED\xFE"
             "code";
       }),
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
    bool utf8 = false;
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
      {"Corvelle/a\x01"
       "b",
       kUnsafePath},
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
      // Windows takes the superscript digits one to three for device numbers.
      {"Corvelle/COM\xC2\xB9", kReservedPath, 0100644u << 16, true},
      {"Corvelle/com\xC2\xB2.txt", kReservedPath, 0100644u << 16, true},
      {"Corvelle/COM\xC2\xB3/x", kReservedPath, 0100644u << 16, true},
      {"Corvelle/LPT\xC2\xB9", kReservedPath, 0100644u << 16, true},
      {"Corvelle/Lpt\xC2\xB2", kReservedPath, 0100644u << 16, true},
      {"Corvelle/sub/lpt\xC2\xB3.d", kReservedPath, 0100644u << 16, true},
      {"Corvelle/COM\xE2\x81\xB4", nullptr, 0100644u << 16, true},  // superscript four
      {"Corvelle/LPT\xC2\xB9\xC2\xB9", nullptr, 0100644u << 16, true},
      {"Corvelle/AUX\xC2\xB9", nullptr, 0100644u << 16, true},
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
    std::string got = error_of(with_entry(c.name, true, c.attributes, c.utf8));
    EXPECT_EQ(got, c.text ? c.text : "accepted") << c.name;
  }
  // A C1 control in a UTF-8 name.
  ReleasePlan c1 = with_entry("Corvelle/x");
  c1.edit_entries = [](std::vector<ZipEntry>& e) { e.insert(e.begin(), zip_entry("Corvelle/a\xC2\x85", "x", true)); };
  EXPECT_EQ(error_of(c1), kUnsafePath);
  // Code page 437 has the superscript two at 0xFD.
  EXPECT_EQ(error_of(with_entry("Corvelle/LPT\xFD", false)), kReservedPath);
}

// An Info-ZIP Unicode Path extra field (0x7075) naming `unicode` for an
// entry stored as `raw`.
std::string unicode_path_field(const std::string& raw, const std::string& unicode) {
  std::string f;
  auto put16 = [&](std::uint32_t v) {
    f += static_cast<char>(v & 0xFF);
    f += static_cast<char>((v >> 8) & 0xFF);
  };
  std::uint32_t crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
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
  hidden.edit_index = [](Json& i) { i["files"]["x"] = {{"sha256", sha256_hex("x")}, {"mode", 420}}; };
  EXPECT_EQ(error_of(hidden), kUnsafePath);
}

TEST(NativeFiles, DuplicatesAreJudgedOnStoredNames) {
  auto twice = [](std::size_t which) {
    ReleasePlan s;
    s.edit_entries = [which](std::vector<ZipEntry>& e) { e.push_back(e[which]); };
    return s;
  };
  EXPECT_EQ(error_of(twice(0)), kDuplicatePaths) << "the executable";
  EXPECT_EQ(error_of(twice(1)), kDuplicatePaths) << "a file";
  EXPECT_EQ(error_of(twice(3)), kDuplicatePaths) << "the index";

  // Two stored names that share a Unicode Path field are two names.
  ReleasePlan shared;
  shared.edit_entries = [](std::vector<ZipEntry>& e) {
    for (const char* name : {"Corvelle/a.txt", "Corvelle/b.txt"}) {
      ZipEntry entry = zip_entry(name, "data");
      entry.extra = unicode_path_field(name, "Corvelle/c.txt");
      e.insert(e.begin(), entry);
    }
  };
  shared.edit_index = [](Json& i) {
    i["files"]["a.txt"] = {{"sha256", sha256_hex("data")}, {"mode", 420}};
    i["files"]["b.txt"] = {{"sha256", sha256_hex("data")}, {"mode", 420}};
  };
  auto built = build_release(shared);
  ReleaseFiles files = native_files(built.payload, built.manifest);
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[3].first, "a.txt");
  EXPECT_EQ(files[4].first, "b.txt");
}

std::uint32_t read32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The local header offsets of an archive laid out by the test ZIP builder.
std::vector<std::uint32_t> local_offsets(const std::string& payload) {
  std::vector<std::uint32_t> out;
  for (std::size_t at = 0; read32(payload, at) == 0x04034b50;) {
    out.push_back(static_cast<std::uint32_t>(at));
    std::size_t name = read32(payload, at + 26) & 0xFFFF, extra = read32(payload, at + 28) & 0xFFFF;
    at += 30 + name + extra + read32(payload, at + 18);
  }
  return out;
}

// A second central directory, with an end record of its own, in the comment
// of a release's end record.
struct HiddenDirectory {
  std::vector<ZipEntry> extra;                         // entries whose data only it lists
  std::function<void(std::vector<ZipEntry>&)> rename;  // the names it gives
  std::uint16_t claimed_comment = 0;                   // the comment length its end record gives
  std::string comment;                                 // what follows its end record
};

std::string with_hidden_directory(const HiddenDirectory& hidden) {
  const std::vector<ZipEntry> entries = testing::release_entries(ReleasePlan{});
  std::vector<ZipEntry> all = entries;
  all.insert(all.end(), hidden.extra.begin(), hidden.extra.end());
  std::string data = testkit::build_zip(all);
  data.resize(read32(data, data.size() - 6));  // every entry's data, no directory
  std::vector<std::uint32_t> offsets = local_offsets(data);
  std::vector<ZipEntry> second = all;
  if (hidden.rename) hidden.rename(second);
  std::string d1 = testkit::central_directory(
      entries,
      std::vector<std::uint32_t>(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(entries.size())));
  std::string d2 = testkit::central_directory(second, offsets);
  auto d1_at = static_cast<std::uint32_t>(data.size());
  auto d2_at = static_cast<std::uint32_t>(d1_at + d1.size() + 22);
  std::string comment =
      d2 + testkit::end_record(second.size(), static_cast<std::uint32_t>(d2.size()), d2_at, hidden.claimed_comment) +
      hidden.comment;
  return data + d1 +
         testkit::end_record(entries.size(), static_cast<std::uint32_t>(d1.size()), d1_at,
                             static_cast<std::uint16_t>(comment.size())) +
         comment;
}

TEST(NativeFiles, EveryCheckSeesOneCentralDirectory) {
  // A comment that happens to hold the end record's signature is a comment.
  ReleasePlan commented;
  commented.edit_payload = [](std::string& p) {
    const std::string comment = std::string("release notes PK\x05\x06", 18) + std::string(30, '\x07');
    p[p.size() - 2] = static_cast<char>(comment.size());
    p += comment;
  };
  EXPECT_EQ(error_of(commented), "accepted");

  // A second directory hidden in the comment, under names of its own.
  HiddenDirectory renamed;
  renamed.rename = [](std::vector<ZipEntry>& e) { e[1].name = "Corvelle/Corvelle.app/Contents/Resources/readme.sh"; };
  // Its end record claims a comment the file does not hold: it is no end
  // record, and the release reads as its real directory says.
  renamed.claimed_comment = 9;
  {
    std::string payload = with_hidden_directory(renamed);
    ReleaseFiles files = native_files(payload, testing::manifest_of(payload));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].first, "Corvelle.app/Contents/Resources/readme.txt");
  }
  // Two end records that both reach the end of the file: which directory
  // is meant cannot be told.
  renamed.claimed_comment = 0;
  EXPECT_EQ(error_of_payload(with_hidden_directory(renamed)), kZipAmbiguous);

  // A directory that the ZIP reader prefers since it spans more data, with
  // an entry that ours does not list.
  HiddenDirectory wider;
  wider.extra = {zip_entry("Corvelle/hidden.txt", std::string(5000, 'h'))};
  wider.comment = "xyz";
  EXPECT_EQ(error_of_payload(with_hidden_directory(wider)), kZipAmbiguous);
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

// A deflated entry of `size` zero bytes, made without holding them.
ZipEntry zero_entry(const std::string& name, std::size_t size) {
  const std::string zeros(1 << 20, '\0');
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string raw;
  char out[1 << 16];
  uLong crc = crc32(0, nullptr, 0);
  for (std::size_t left = size;;) {
    std::size_t n = std::min(left, zeros.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(n));
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      rc = deflate(&z, flush);
      raw.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  ZipEntry e = zip_entry(name, "");
  e.raw = raw;
  e.method = 8;
  e.crc = static_cast<std::uint32_t>(crc);
  e.declared_size = static_cast<std::uint32_t>(size);
  return e;
}

TEST(NativeFiles, ReaderFailuresSayWhatIsWrong) {
  const std::string readme = std::string(3000, 'r');
  const std::string deflated = [&] {
    ZipEntry e = zip_entry("x", readme);
    e.deflate = true;
    std::string payload = testkit::build_zip({e});
    return payload.substr(30 + 1, payload.size() - (30 + 1) - (46 + 1) - 22);
  }();
  auto entry = [](auto edit) {
    ReleasePlan s;
    s.edit_entries = [edit](std::vector<ZipEntry>& e) { edit(e[1]); };  // the deflated readme
    return s;
  };
  struct Case {
    const char* what;
    ReleasePlan plan;
    std::string text;
  };
  ReleasePlan garbage;
  garbage.edit_payload = [](std::string& p) { p = "not a zip archive at all, just text"; };
  Case cases[] = {
      {"not an archive", garbage, kZipNoEndRecord},
      {"declared longer", entry([](ZipEntry& e) { e.declared_size = 5000; }), kEntrySizeMismatch},
      {"declared shorter", entry([](ZipEntry& e) { e.declared_size = 2999; }), kEntrySizeMismatch},
      {"stored, declared shorter", entry([](ZipEntry& e) {
         e.deflate = false;
         e.declared_size = 10;
       }),
       kEntrySizeMismatch},
      {"declared 0xFFFFFFFF without a 64-bit size", entry([](ZipEntry& e) { e.declared_size = 0xFFFFFFFFu; }),
       kEntrySizeMissing},
      {"deflate stream cut short", entry([&](ZipEntry& e) { e.raw = deflated.substr(0, deflated.size() / 2); }),
       kEntryTruncated},
      {"deflate stream damaged", entry([](ZipEntry& e) { e.raw = std::string(40, '\xFF'); }), kEntryDamaged},
      {"CRC-32", entry([](ZipEntry& e) { e.crc = 12345; }), kEntryCrcMismatch},
      {"encrypted", entry([](ZipEntry& e) { e.flags = 1; }), kEntryEncrypted},
      {"local name", entry([](ZipEntry& e) { e.local.name = "Corvelle/Corvelle.app/Contents/Resources/readme.sh"; }),
       kEntryLocalMismatch},
      {"local name longer", entry([](ZipEntry& e) { e.local.name = e.name + "x"; }), kEntryLocalMismatch},
      {"local method", entry([](ZipEntry& e) { e.local.method = 0; }), kEntryLocalMismatch},
      {"local CRC-32", entry([](ZipEntry& e) { e.local.crc = 12345; }), kEntryLocalMismatch},
      {"local compressed size", entry([](ZipEntry& e) { e.local.compressed = 7; }), kEntryLocalMismatch},
      {"local size", entry([](ZipEntry& e) { e.local.size = 2999; }), kEntryLocalMismatch},
      {"local 64-bit size", entry([](ZipEntry& e) {
         e.declared_size = 0xFFFFFFFFu;
         e.extra = std::string("\x01\x00\x08\x00\xB8\x0B\x00\x00\x00\x00\x00\x00", 12);
         e.local.extra = std::string("\x01\x00\x08\x00\xB9\x0B\x00\x00\x00\x00\x00\x00", 12);
       }),
       kEntryLocalMismatch},
      {"local 64-bit size missing", entry([](ZipEntry& e) { e.local.size = 0xFFFFFFFFu; }), kEntrySizeMissing},
      // Extra fields may differ (a timestamp, padding); sizes that follow
      // the data are not in the local header; a local header may give
      // both 64-bit sizes where only one needs them.
      {"local extra field",
       entry([](ZipEntry& e) { e.local.extra = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9); }), "accepted"},
      {"data-descriptor flag in the local header alone", entry([](ZipEntry& e) {
         e.local.flags = 0x0008;
         e.local.crc = 0;
         e.local.compressed = 0;
         e.local.size = 0;
       }),
       kEntryLocalMismatch},
      {"data descriptor", entry([](ZipEntry& e) { e.descriptor = ZipEntry::Descriptor{}; }), "accepted"},
      {"local 64-bit sizes, both given", entry([](ZipEntry& e) {
         e.deflate = false;
         e.local.compressed = 0xFFFFFFFFu;
         e.local.extra =
             std::string("\x01\x00\x10\x00\xB8\x0B\x00\x00\x00\x00\x00\x00\xB8\x0B\x00\x00\x00\x00\x00\x00", 20);
       }),
       "accepted"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.plan), c.text) << c.what;

  // The same sizes, given in a 64-bit extra field as they should be, pass.
  ReleasePlan zip64 = entry([](ZipEntry& e) {
    e.declared_size = 0xFFFFFFFFu;
    e.extra = std::string("\x01\x00\x08\x00\xB8\x0B\x00\x00\x00\x00\x00\x00", 12);
  });
  EXPECT_EQ(error_of(zip64), "accepted");
}

const ZipEntry kEvil = zip_entry("Corvelle/evil.py", "import os\n");

// The default release's end records in their 64-bit form, with `gap`
// between the 64-bit record and its locator.
void to_zip64_end(std::string& p, std::uint64_t count, const std::string& gap = "") {
  auto le = [](std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  const std::size_t end = p.size() - 22;
  const std::uint64_t size = read32(p, end + 12);
  const std::uint64_t start = read32(p, end + 16);
  const std::string end64 = le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(count, 8) +
                            le(count, 8) + le(size, 8) + le(start, 8);
  const std::string locator = le(0x07064b50, 4) + le(0, 4) + le(end, 8) + le(1, 4);
  std::string record = p.substr(end);
  record.replace(8, 4, "\xFF\xFF\xFF\xFF");  // both counts: see the 64-bit record
  p = p.substr(0, end) + end64 + gap + locator + record;
}

// Refuses `payload` through the installer, which must leave `root` as it
// found it.
std::string install_error(const std::string& payload, const std::filesystem::path& root) {
  const ReleaseManifest manifest = testing::manifest_of(payload);
  std::string text = testkit::error_text<ValueError>([&] { install_native(payload, manifest, root); }, "installed");
  EXPECT_TRUE(std::filesystem::is_empty(root)) << "something was written";
  return text;
}

// A streaming reader goes through the local headers front to back; each of
// these archives would show it `Corvelle/evil.py`, an entry the central
// directory does not list, or bytes of no entry at all.
TEST(NativeFiles, EveryByteBelongsToOneListedEntry) {
  const std::vector<ZipEntry> release = testing::release_entries(ReleasePlan{});
  auto with = [&](std::size_t at, const ZipEntry& extra) {
    std::vector<ZipEntry> e = release;
    e.insert(e.begin() + static_cast<std::ptrdiff_t>(at), extra);
    std::vector<bool> listed(e.size(), true);
    listed[at] = false;
    return testkit::build_zip_listing(e, listed);
  };
  auto replaced = [&](std::size_t at, const ZipEntry& entry) {
    std::vector<ZipEntry> e = release;
    e[at] = entry;
    return testkit::build_zip(e);
  };
  // A file whose stored data are the local entry of another, which the
  // directory and the index list as well, at its place inside.
  const std::string nested = [&] {
    const ZipEntry inner = zip_entry("Corvelle/inner.txt", "inner");
    ReleasePlan plan;
    plan.files.push_back({"outer.bin", testkit::local_entry(inner)});
    plan.edit_index = [&](Json& index) {
      index["files"]["inner.txt"] = {{"sha256", sha256_hex(inner.data)}, {"mode", 420}};
    };
    std::vector<ZipEntry> e = testing::release_entries(plan);
    std::string data;
    std::vector<std::uint32_t> offsets;
    for (const ZipEntry& entry : e) {
      offsets.push_back(static_cast<std::uint32_t>(data.size()));
      data += testkit::local_entry(entry);
    }
    const std::size_t outer = e.size() - 2;
    e.insert(e.begin() + static_cast<std::ptrdiff_t>(outer) + 1, inner);
    offsets.insert(offsets.begin() + static_cast<std::ptrdiff_t>(outer) + 1,
                   static_cast<std::uint32_t>(offsets[outer] + 30 + e[outer].name.size()));
    const std::string directory = testkit::central_directory(e, offsets);
    return data + directory +
           testkit::end_record(e.size(), static_cast<std::uint32_t>(directory.size()),
                               static_cast<std::uint32_t>(data.size()), 0);
  }();
  const ZipEntry readme_hiding = testkit::hiding(release[1], kEvil);
  ZipEntry flag_both = readme_hiding;
  flag_both.descriptor = ZipEntry::Descriptor{};
  ZipEntry flag_local = readme_hiding;
  flag_local.local.flags = 0x0008;
  flag_local.local.crc = flag_local.local.compressed = flag_local.local.size = 0;
  ZipEntry wrong_descriptor = release[1];
  wrong_descriptor.descriptor = ZipEntry::Descriptor{};
  wrong_descriptor.descriptor->size = 2999;
  ZipEntry wrong_local_crc = release[1];
  wrong_local_crc.descriptor = ZipEntry::Descriptor{};
  wrong_local_crc.local.crc = 12345;
  std::string directory_gap = testkit::build_zip(release);
  directory_gap.insert(directory_gap.size() - 22, "gap!");
  std::string zip64_gap = testkit::build_zip(release);
  to_zip64_end(zip64_gap, release.size(), "gap!");

  struct Case {
    const char* what;
    std::string payload;
    const char* text;
  };
  const Case cases[] = {
      {"an unlisted entry before the first", with(0, kEvil), kZipUnaccounted},
      {"an unlisted entry between two", with(2, kEvil), kZipUnaccounted},
      {"an unlisted entry after the last", with(release.size(), kEvil), kZipUnaccounted},
      {"a program before the first entry", testkit::build_zip_listing(release, {}, "#!/bin/sh\nexec python3 \"$0\"\n"),
       kZipUnaccounted},
      {"an entry inside another's data", nested, kZipUnaccounted},
      {"bytes between the directory and its end record", directory_gap, kZipUnaccounted},
      {"bytes inside the 64-bit end records", zip64_gap, kZipUnaccounted},
      {"a descriptor flag the directory lacks, a hidden entry behind the stream", replaced(1, flag_local),
       kEntryLocalMismatch},
      {"a descriptor flag in both, a hidden entry behind the stream", replaced(1, flag_both), kEntryEndsEarly},
      {"no flag, a hidden entry behind the stream", replaced(1, readme_hiding), kEntryEndsEarly},
      {"stored data holding a descriptor of their first bytes, a hidden entry behind it",
       replaced(1, testkit::stored_hiding(release[1], kEvil, false)), kEntryHoldsDescriptor},
      {"stored data holding a 64-bit descriptor of their first bytes, a hidden entry behind it",
       replaced(1, testkit::stored_hiding(release[1], kEvil, true)), kEntryHoldsDescriptor},
      {"a descriptor that differs from the directory", replaced(1, wrong_descriptor), kEntryDescriptorMismatch},
      {"a local CRC-32 beside a descriptor that differs", replaced(1, wrong_local_crc), kEntryLocalMismatch},
  };
  for (const Case& c : cases) {
    testkit::TempFolder root("corv-hostile");
    EXPECT_EQ(install_error(c.payload, root.path()), c.text) << c.what;
  }
}

// Each entry of the release as `edit` makes it, every name flagged UTF-8.
std::string honest_release(const std::function<void(ZipEntry&)>& edit) {
  ReleasePlan plan;
  plan.files = honest_files();
  plan.edit_entries = [&](std::vector<ZipEntry>& entries) {
    for (ZipEntry& e : entries) {
      e.utf8 = true;
      edit(e);
    }
  };
  return build_release(plan).payload;
}

std::string zip64_size_field(std::uint64_t size) {
  std::string f("\x01\x00\x08\x00", 4);
  for (int i = 0; i < 8; ++i) f += static_cast<char>((size >> (8 * i)) & 0xFF);
  return f;
}

TEST(NativeFiles, HonestArchivesOfEveryShapeInstallByteForByte) {
  struct Case {
    const char* what;
    std::function<void(ZipEntry&)> edit;
  };
  const Case cases[] = {
      {"stored and deflated", [](ZipEntry&) {}},
      {"data descriptors", [](ZipEntry& e) { e.descriptor = ZipEntry::Descriptor{}; }},
      {"data descriptors without their signature",
       [](ZipEntry& e) {
         e.descriptor = ZipEntry::Descriptor{false, false, {}, {}};
       }},
      {"64-bit data descriptors, as written to a pipe",
       [](ZipEntry& e) {
         e.descriptor = ZipEntry::Descriptor{true, true, {}, {}};
       }},
      {"64-bit sizes in the directory",
       [](ZipEntry& e) {
         e.declared_size = 0xFFFFFFFFu;
         e.extra = zip64_size_field(e.data.size());
       }},
  };
  for (const Case& c : cases) expect_installs(honest_release(c.edit), honest_files(), c.what);
  std::string zip64_end = honest_release([](ZipEntry&) {});
  to_zip64_end(zip64_end, honest_files().size() + 1);
  expect_installs(zip64_end, honest_files(), "64-bit end records");
}

// A stored file may hold the descriptor signature (every program built with
// the verifier does): followed by anything but the sizes of the bytes
// before it, it is data to every reader, streamed or not.
TEST(NativeFiles, StoredDataHoldingTheDescriptorSignatureInstallByteForByte) {
  const std::string signature("PK\x07\x08", 4);
  const std::string sizes_of_other_bytes = signature + "crc!" + std::string("\x05\0\0\0\x05\0\0\0", 8);
  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"text after it", "-----BEGIN " + signature + " CERTIFICATE-----"},
      {"sizes of other bytes after it", "before" + sizes_of_other_bytes + "after"},
      {"at the very end", "the end " + signature},
      {"several", signature + signature + "x" + signature},
  };
  for (const Case& c : cases) {
    for (bool wide : {false, true}) {
      ReleasePlan plan;
      plan.files[2].data = c.data;
      plan.edit_entries = [&](std::vector<ZipEntry>& entries) {
        for (ZipEntry& e : entries) e.descriptor = ZipEntry::Descriptor{true, wide, {}, {}};
      };
      expect_installs(build_release(plan).payload, plan.files, std::string(c.what) + (wide ? ", 64-bit" : ""));
    }
  }
}

// Extra fields as the other ZIP readers read them: each field must lie
// inside its record, and one to three bytes after the last field are
// alignment padding, whatever they hold.
TEST(NativeFiles, ExtraFieldsAreReadAsOtherReadersReadThem) {
  const std::string timestamp("\x55\x54\x05\x00\x01\x10\x20\x30\x40", 9);
  struct Case {
    const char* what;
    std::string extra;
    const char* text;
  };
  const Case cases[] = {
      {"a timestamp field", timestamp, "accepted"},
      {"zero padding after it", timestamp + std::string(3, '\0'), "accepted"},
      {"odd padding after it", timestamp + "\xAA", "accepted"},
      {"three odd bytes after it", timestamp + "\x01\x02\x03", "accepted"},
      {"odd padding alone", "\xFF\x7F", "accepted"},
      {"a field longer than its record", std::string("\x55\x54\x09\x00\x01", 5), kZipBadExtraField},
      {"a field after it longer than the record", timestamp + std::string("\x99\x99\x02\x00\x01", 5),
       kZipBadExtraField},
  };
  for (const Case& c : cases) {
    for (std::size_t which : {0u, 1u}) {  // a stored and a deflated entry
      ReleasePlan plan;
      plan.edit_entries = [&](std::vector<ZipEntry>& e) { e[which].extra = c.extra; };
      EXPECT_EQ(error_of(plan), c.text) << c.what << " on entry " << which;
    }
  }
}

// A 64-bit end record whose count its directory cannot hold is a damaged
// directory; a directory that does hold more entries than the limit is too
// many entries (EntryCountLimit).
TEST(NativeFiles, ACountTheDirectoryCannotHoldIsADamagedDirectory) {
  for (const std::uint64_t count : {std::uint64_t{20000}, std::uint64_t{1} << 40}) {
    ReleasePlan plan;
    plan.edit_payload = [&](std::string& p) { to_zip64_end(p, count); };
    EXPECT_EQ(error_of(plan), kZipBadDirectory) << count;
  }
}

TEST(NativeFiles, OnlyStoredAndDeflatedEntriesAreRead) {
  // Whatever the bytes, no decoder is asked to read them.
  for (std::uint16_t method : {1, 6, 9, 12, 14, 19, 93, 95, 97, 98, 99}) {
    ReleasePlan plan;
    plan.edit_entries = [method](std::vector<ZipEntry>& e) {
      e[1].method = method;
      e[1].raw = "BZh91AY&SY" + std::string(30, '\x01');
    };
    EXPECT_EQ(error_of(plan), kEntryMethod) << method;
  }
}

TEST(NativeFiles, LargeReleasesReachTheSameVerdicts) {
  // Large enough that its files are read several at a time.
  auto large = [](auto edit) {
    ReleasePlan s;
    for (char c : {'a', 'b', 'c', 'd'}) {
      s.files.push_back({std::string("Corvelle.app/Contents/Resources/") + c + ".bin", std::string(3 << 19, c), 420});
    }
    edit(s);
    return s;
  };
  const ReleasePlan plain = large([](ReleasePlan&) {});
  auto built = build_release(plain);
  ASSERT_GE(built.payload.size(), 4u << 20);
  ReleaseFiles files = native_files(built.payload, built.manifest);
  ASSERT_EQ(files.size(), 7u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].first, plain.files[i].path);
    EXPECT_EQ(files[i].second.contents, plain.files[i].data);
  }

  auto bad_digest = [](std::size_t file) {
    return [file](ReleasePlan& s) {
      s.edit_index = [path = s.files[file].path](Json& i) { i["files"][path]["sha256"] = std::string(64, 'b'); };
    };
  };
  auto bad_crc = [](std::size_t entry) {
    return [entry](ReleasePlan& s) { s.edit_entries = [entry](std::vector<ZipEntry>& e) { e[entry].crc = 7; }; };
  };
  struct Case {
    const char* what;
    ReleasePlan plan;
    const char* text;
  };
  Case cases[] = {
      {"archive digest",
       large([](ReleasePlan& s) { s.edit_manifest = [](Json& m) { m["sha256"] = std::string(64, '0'); }; }),
       kChecksumMismatch},
      {"a digest before a reader failure", large([&](ReleasePlan& s) {
         bad_digest(3)(s);
         bad_crc(5)(s);
       }),
       kFileChecksumMismatch},
      {"a reader failure before a digest", large([&](ReleasePlan& s) {
         bad_crc(3)(s);
         bad_digest(5)(s);
       }),
       kEntryCrcMismatch},
      {"metadata after good files", large([](ReleasePlan& s) { s.files[5].mode = 511; }), kInvalidMetadata},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.plan), c.text) << c.what;
}

TEST(NativeFiles, MismatchedDigestExpandsNothing) {
  // A small archive that expands to far more than it weighs: its digest is
  // known long before its entries could be, and decides alone.
  constexpr std::size_t kZeros = 32u << 20;
  ReleasePlan plan;
  plan.edit_entries = [](std::vector<ZipEntry>& e) {
    for (int i = 0; i < 3; ++i) e.insert(e.begin(), zero_entry("Corvelle/zero" + std::to_string(i), kZeros));
  };
  plan.edit_index = [](Json& index) {
    for (int i = 0; i < 3; ++i)
      index["files"]["zero" + std::to_string(i)] = {{"sha256", std::string(64, 'a')}, {"mode", 420}};
  };
  plan.edit_manifest = [](Json& m) { m["sha256"] = std::string(64, '0'); };
  auto built = build_release(plan);
  HeapWatch watch;
  EXPECT_EQ(testkit::error_text<ValueError>([&] { native_files(built.payload, built.manifest); }, "accepted"),
            kChecksumMismatch);
  EXPECT_LT(watch.peak(), kZeros / 4);
}

}  // namespace
}  // namespace corv::updates
