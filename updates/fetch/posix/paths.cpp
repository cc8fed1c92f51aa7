#include "updates/fetch/fetch.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace corv::updates {

std::filesystem::path running_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

std::string certificate_bundle() {
  const char* env = std::getenv("SSL_CERT_FILE");
  if (env != nullptr && env[0] != '\0') return env;
  return shipped_ca_bundle().string();
}

}  // namespace corv::updates
