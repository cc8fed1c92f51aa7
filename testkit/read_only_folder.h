// A folder that the test process itself may not write to, as a read-only
// mount or a folder of another user's is for a program. Without privileges
// taking away the write permission is enough; a privileged process writes
// regardless, so the folder is bind-mounted onto itself read-only instead.
// Where neither holds, the test skips, saying why.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "testkit/temp_folder.h"

namespace corv::testkit {

class ReadOnlyFolder {
 public:
  // A fresh folder, writable until `seal`.
  explicit ReadOnlyFolder(std::string_view prefix = "corv-read-only");
  // Unmounts and gives the write permission back, so the folder can go.
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path file(const std::filesystem::path& name) const { return folder_.file(name); }

  // From now on no new file can be made in the folder, nor any file in it
  // changed; false, with why_not(), when that cannot be arranged here.
  bool seal();
  const std::string& why_not() const { return why_not_; }

 private:
  bool refuses_writes() const;

  TempFolder folder_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace corv::testkit
