// A scratch folder for tests and benchmarks, and the small file helpers
// that go with it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corv::testkit {

// A fresh folder of its own under the system temp directory, named
// "<prefix>-XXXXXX" by mkdtemp (so parallel tests and runs never share one),
// removed with everything in it when the object goes, even where a test left
// parts of it read-only. Move-only: a moved-from folder owns nothing.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "corv-test");
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` inside the folder (a relative path; nothing is created).
  std::filesystem::path file(const std::filesystem::path& name) const;

 private:
  void remove() noexcept;

  std::filesystem::path path_;
};

// The whole content of a file, byte for byte ("" when it cannot be read).
std::string slurp(const std::filesystem::path& path);

// Replaces (or creates) the file with exactly `bytes`.
void put(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corv::testkit
