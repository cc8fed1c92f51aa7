// What the program costs while nothing runs: the share of one core that the
// whole program uses with its window and the practice screen open, measured
// over 20 s of wall time once start-up is over, beside the same figure for a
// bare Tk window in a process of its own. Needs an X display (run under
// xvfb-run). The counter "cpu_percent" is the figure; the target for the
// program is at most 1 % of one core.
//
// The program measured is the one this build made, copied into a folder of
// its own so that its settings are throw-away; CORV_IDLE_PROGRAM names
// another (say, a release build).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kBareSwitch = "--bare-tk-window";
constexpr double kSettleSeconds = 5.0;
constexpr double kMeasureSeconds = 20.0;

std::string self_path;

// A Tk window and its event loop, nothing else.
int bare_tk_window() {
  Tcl_FindExecutable(self_path.c_str());
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) return 1;
  Tcl_Eval(interp, "wm title . {bare Tk window}; wm geometry . 760x600");
  Tk_MainLoop();
  return 0;
}

// User plus system time of a process so far, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name may hold spaces; the fields after it do not.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& folder) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (folder / "output.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Starts the process, lets it settle, then measures its share of one core.
void measure(benchmark::State& state, const std::vector<std::string>& argv, const fs::path& folder) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  for (auto _ : state) {
    const pid_t pid = spawn(argv, folder);
    if (pid < 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    const auto start = std::chrono::steady_clock::now();
    const double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
    const double after = cpu_seconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
    }
    if (ended) {
      state.SkipWithError("the program ended before the measurement did");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * (after - before) / wall;
  }
}

fs::path own_folder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  fs::create_directories(folder);
  return folder;
}

void BM_ProgramIdle(benchmark::State& state) {
  const char* chosen = std::getenv("CORV_IDLE_PROGRAM");
  const fs::path original = chosen != nullptr ? fs::path(chosen) : fs::path(CORVELLE_PATH);
  const fs::path folder = own_folder("corv-idle-program");
  const fs::path copy = folder / "corvelle";
  fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
  measure(state, {copy.string()}, folder);
  fs::remove_all(folder);
}

void BM_BareTkWindowIdle(benchmark::State& state) {
  const fs::path folder = own_folder("corv-idle-bare");
  measure(state, {self_path, kBareSwitch}, folder);
  fs::remove_all(folder);
}

BENCHMARK(BM_ProgramIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BareTkWindowIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  self_path = fs::canonical("/proc/self/exe").string();
  if (argc > 1 && std::strcmp(argv[1], kBareSwitch) == 0) return bare_tk_window();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
