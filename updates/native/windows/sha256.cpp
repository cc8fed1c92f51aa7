// SHA-256 from Windows' own cryptography (CNG), so the Windows build needs
// no OpenSSL: the digest is its only use of one, and TLS is Schannel's.
#include "updates/native/sha256.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <stdexcept>

namespace corv::updates {

namespace {

[[noreturn]] void failed() { throw std::runtime_error("SHA-256 failed"); }

bool ok(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // The hash object's memory is left to CNG (null buffer), which frees it
  // with the handle.
  if (!ok(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !ok(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    failed();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const char* data, std::size_t size) {
  // BCryptHashData takes at most a ULONG of bytes at a time.
  constexpr std::size_t kMost = 1u << 30;
  while (size > 0) {
    const std::size_t n = size < kMost ? size : kMost;
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data));
    if (!ok(BCryptHashData(state_->hash, bytes, static_cast<ULONG>(n), 0))) failed();
    data += n;
    size -= n;
  }
}

std::string Sha256::hex() {
  unsigned char digest[32];
  if (!ok(BCryptFinishHash(state_->hash, digest, sizeof digest, 0))) failed();
  return to_hex(digest, sizeof digest);
}

}  // namespace corv::updates
