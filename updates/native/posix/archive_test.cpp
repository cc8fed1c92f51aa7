// Archives made by other writers: the host's zip tool and Python's
// zipfile, which a Windows machine does not have, started with posix_spawnp.
#include "updates/native/archive.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "testkit/temp_folder.h"
#include "updates/fetch/fetch.h"
#include "updates/native/archive_testing.h"
#include "updates/native/release.h"
#include "updates/native/release_testing.h"

extern char** environ;

namespace corv::updates {
namespace {

using testing::error_of_payload;
using testing::expect_installs;
using testing::FilePlan;
using testing::honest_files;
using testing::ReleasePlan;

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

// `files` and their index in a folder "Corvelle" of a folder of their own,
// packed there by the command `argv` into the archives `outputs`, whose
// bytes it returns in that order.
std::vector<std::string> packed_releases(const std::vector<FilePlan>& files, const std::vector<std::string>& argv,
                                         const std::vector<std::string>& outputs) {
  testkit::TempFolder tmp("corv-zip");
  const std::filesystem::path& dir = tmp.path();
  ReleasePlan plan;
  Json index = {{"version", plan.version}, {"target", plan.target}, {"files", Json::object()}};
  for (const auto& f : files) {
    auto path = dir / "Corvelle" / utf8_path(f.path);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << f.data;
    index["files"][f.path] = {{"sha256", sha256_hex(f.data)}, {"mode", f.mode}};
  }
  std::ofstream(dir / "Corvelle" / "release.json") << index.dump();
  EXPECT_EQ(run(argv, dir), 0) << argv[0] << " is needed for this test";
  std::vector<std::string> out;
  for (const std::string& name : outputs) out.push_back(testkit::slurp(dir / name));
  return out;
}

std::string packed_release(const std::vector<FilePlan>& files, const std::vector<std::string>& argv) {
  return packed_releases(files, argv, {"release.zip"}).front();
}

// The default release, packed by the zip tool with `options`.
std::string zip_tool_release(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"zip", "-q", "-r", "-D", "-X"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"release.zip", "Corvelle"});
  return packed_release(ReleasePlan{}.files, argv);
}

// Python's zipfile packing the folder "Corvelle" into one archive for each
// method ("stored" or "deflated", or those its arguments name), with and
// without the 64-bit form for every entry, and written to a file and to a
// stream that cannot seek, as a pipe, which makes it write data descriptors.
constexpr const char* kPythonPacker = R"(
import itertools, os, sys, zipfile

class Pipe:
    def __init__(self, f):
        self.f = f
    def write(self, b):
        return self.f.write(b)
    def flush(self):
        self.f.flush()

for method, zip64, pipe in itertools.product(sys.argv[1:] or ["stored", "deflated"], [0, 1], [0, 1]):
    compression = zipfile.ZIP_DEFLATED if method == "deflated" else zipfile.ZIP_STORED
    with open(f"release-{method}-{zip64}-{pipe}.zip", "wb") as out:
        with zipfile.ZipFile(Pipe(out) if pipe else out, "w", compression) as z:
            for folder, folders, names in os.walk("Corvelle"):
                folders.sort()
                for name in sorted(names):
                    path = os.path.join(folder, name)
                    info = zipfile.ZipInfo.from_file(path)
                    info.compress_type = compression
                    with open(path, "rb") as f, z.open(info, "w", force_zip64=bool(zip64)) as w:
                        w.write(f.read())
)";

TEST(NativeFiles, ArchivesOfTheZipToolAndOfPythonInstallByteForByte) {
  // The zip tool flags no name as UTF-8, so a name beyond ASCII reads as
  // code page 437 and the index would not list it. (Its 64-bit form
  // written to a pipe is no archive: the end record points at a 64-bit
  // record the tool does not write.)
  const std::vector<FilePlan> ascii = honest_files(true);
  for (const char* command :
       {"zip -q -r -D -X release.zip Corvelle", "zip -q -r -D -X -fz release.zip Corvelle",
        "zip -q -r -D -X - Corvelle | cat > release.zip", "zip -q -r -D -X -0 - Corvelle | cat > release.zip"}) {
    expect_installs(packed_release(ascii, {"sh", "-c", command}), ascii, command);
  }
  std::vector<std::string> outputs;
  for (const char* method : {"stored", "deflated"}) {
    for (const char* form : {"0-0", "0-1", "1-0", "1-1"}) {
      outputs.push_back(std::string("release-") + method + "-" + form + ".zip");
    }
  }
  const std::vector<std::string> archives = packed_releases(honest_files(), {"python3", "-c", kPythonPacker}, outputs);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    expect_installs(archives[i], honest_files(), "Python's zipfile, " + outputs[i]);
  }
}

// Streamed, a stored file has no size before its data: a reader going
// front to back ends it at a descriptor of the bytes before it. The
// signature alone, which every program built with the verifier holds, ends
// nothing.
TEST(NativeFiles, StoredAndStreamedFilesHoldingTheDescriptorSignatureInstallByteForByte) {
  std::vector<FilePlan> files = honest_files(true);
  files.push_back({"Corvelle.app/Contents/Resources/signature.txt", "-----BEGIN PK\x07\x08 CERTIFICATE-----", 420});
  files.push_back({"Corvelle.app/Contents/MacOS/built", testkit::slurp(running_executable()), 493});
  ASSERT_NE(files.back().data.find(std::string_view("PK\x07\x08", 4)), std::string::npos);

  expect_installs(packed_release(files, {"sh", "-c", "zip -q -r -D -X -0 - Corvelle | cat > release.zip"}), files,
                  "the zip tool, stored, to a pipe");
  const std::vector<std::string> outputs = {"release-stored-0-1.zip", "release-stored-1-1.zip"};
  const std::vector<std::string> archives = packed_releases(files, {"python3", "-c", kPythonPacker, "stored"}, outputs);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    expect_installs(archives[i], files, "Python's zipfile to an unseekable stream, " + outputs[i]);
  }
}

TEST(NativeFiles, AcceptsAnArchiveMadeByTheZipTool) {
  std::string payload = zip_tool_release({});
  auto files = native_files(payload, testing::manifest_of(payload));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].second.contents, testing::kMachO64);

  // With the 64-bit records, which the tool writes on request.
  payload = zip_tool_release({"-fz"});
  EXPECT_EQ(error_of_payload(payload), "accepted");

  // The same files compressed with bzip2 are not read at all.
  EXPECT_EQ(error_of_payload(zip_tool_release({"-Z", "bzip2"})), kEntryMethod);
}

}  // namespace
}  // namespace corv::updates
