// SHA-256, fed in pieces: the one digest of the updater (release archives
// and their files). Each platform gives it from its own cryptography.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace corv::updates {

class Sha256 {
 public:
  // std::runtime_error when the system's hashing is unavailable.
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(const char* data, std::size_t size);
  // 64 lower-case hexadecimal digits; the digest is finished after this.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lower-case hexadecimal of a digest's bytes.
std::string to_hex(const unsigned char* bytes, std::size_t size);

}  // namespace corv::updates
