// A folder on a memory file system of a few KiB, so that a test can fill it
// and watch a writer meet a full disk. Mounting needs a privilege that a
// test may not have; then nothing is mounted and the test skips, saying why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "testkit/temp_folder.h"

namespace corv::testkit {

class SmallDisk {
 public:
  // A file system of `bytes` (whole pages) mounted on a fresh folder.
  explicit SmallDisk(std::size_t bytes);
  // Unmounts, whatever the test left on it.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why nothing could be mounted.
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return folder_.path(); }

  // Fills the disk with a file of its own until at most `left` bytes are
  // free; false when it is fuller than that already.
  bool fill(std::size_t left) const;

 private:
  TempFolder folder_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace corv::testkit
