// Starting another build on Linux and macOS: posix_spawn, without a shell.
#include <spawn.h>
#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "updates/native/files.h"
#include "updates/native/handoff.h"

extern char** environ;

namespace corv::updates {

void start_process(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::logic_error("start_process needs a program");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) files::raise_os(rc, argv[0]);
}

}  // namespace corv::updates
