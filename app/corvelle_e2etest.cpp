// The program itself, started as a process: its two test modes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testkit/spawn_testing.h"
#include "testkit/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
};

// Runs corvelle with `arguments` (no shell) and the extra environment
// entries, and collects its standard output.
Result run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> argv{CORVELLE_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const corv::testkit::SpawnVectors spawn(std::move(argv), extra_env);

  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, spawn.program(), &actions, nullptr, spawn.argv(), spawn.envp());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  Result result;
  if (rc != 0) {
    ::close(fds[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const std::string kCheckLine = std::string("Corvelle import check passed. 1.19.1 ") + CORV_CONFIGURED_TARGET + "\n";

TEST(CorvelleProgram, CheckPrintsVersionAndTarget) {
  Result r = run({"--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCheckLine);
}

TEST(CorvelleProgram, CheckWinsOverRenderCheck) {
  Result r = run({"--render-check", "--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCheckLine);
}

TEST(CorvelleProgram, RenderCheckLeavesNoFolderBehind) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  corv::testkit::TempFolder tmp("corv-e2e");
  Result r = run({"--render-check"}, {"TMPDIR=" + tmp.path().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Corvelle hidden render check passed; no game input or network.\n");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
