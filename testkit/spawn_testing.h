// The argument and environment vectors that posix_spawn takes, built from
// strings and kept alive with them, so a test starts a program without a
// shell and with the extra environment entries before the inherited ones.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace corv::testkit {

class SpawnVectors {
 public:
  SpawnVectors(std::vector<std::string> argv, const std::vector<std::string>& extra_env)
      : args_(std::move(argv)), env_(extra_env) {
    for (char** e = environ; *e != nullptr; ++e) env_.emplace_back(*e);
    for (std::string& a : args_) raw_argv_.push_back(a.data());
    raw_argv_.push_back(nullptr);
    for (std::string& e : env_) raw_env_.push_back(e.data());
    raw_env_.push_back(nullptr);
  }
  SpawnVectors(const SpawnVectors&) = delete;
  SpawnVectors& operator=(const SpawnVectors&) = delete;

  const char* program() const { return raw_argv_[0]; }
  char* const* argv() const { return raw_argv_.data(); }
  char* const* envp() const { return raw_env_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<std::string> env_;
  std::vector<char*> raw_argv_;
  std::vector<char*> raw_env_;
};

}  // namespace corv::testkit
