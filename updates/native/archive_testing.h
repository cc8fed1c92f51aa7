// Archive checks that the archive tests of every platform share: a payload
// judged alone, and an honest release installed and compared file by file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/path_text.h"
#include "testkit/errors.h"
#include "testkit/temp_folder.h"
#include "updates/native/archive.h"
#include "updates/native/install.h"
#include "updates/native/release.h"
#include "updates/native/release_testing.h"

namespace corv::updates::testing {

// What native_files says of `payload` under a manifest made for it:
// "accepted", or the ValueError's text.
inline std::string error_of_payload(const std::string& payload, const ReleasePlan& plan = ReleasePlan{}) {
  const ReleaseManifest manifest = manifest_of(payload, plan);
  return testkit::error_text<ValueError>([&] { native_files(payload, manifest); }, "accepted");
}

// The default release's files and two more that writers treat apart: an
// empty file and a name beyond ASCII.
inline std::vector<FilePlan> honest_files(bool ascii_only = false) {
  std::vector<FilePlan> files = ReleasePlan{}.files;
  files.push_back({"Corvelle.app/Contents/Resources/empty", "", 420});
  files.push_back({"Corvelle.app/Contents/Resources/empty.z", "", 420, true});
  if (!ascii_only) {
    files.push_back({"Corvelle.app/Contents/Resources/R\xC3\xA9sum\xC3\xA9 \xE5\x95\x86\xE5\xBA\x97.txt",
                     std::string(700, 'u'), 420, true});
  }
  return files;
}

// Installs `payload` into a folder of its own and expects each of `files`
// there byte for byte, and nothing else.
inline void expect_installs(const std::string& payload, const std::vector<FilePlan>& files, const std::string& what) {
  SCOPED_TRACE(what);
  testkit::TempFolder root("corv-honest");
  const ReleaseManifest manifest = manifest_of(payload);
  try {
    install_native(payload, manifest, root.path());
  } catch (const ValueError& e) {
    ADD_FAILURE() << e.what();
    return;
  }
  const std::filesystem::path folder = root.path() / "versions" / install_key(manifest);
  std::size_t found = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) found += item.is_regular_file();
  EXPECT_EQ(found, files.size());
  for (const FilePlan& f : files) EXPECT_EQ(testkit::slurp(folder / utf8_path(f.path)), f.data) << f.path;
}

}  // namespace corv::updates::testing
