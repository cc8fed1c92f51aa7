// Two builds over one settings folder, for the restart's whole-process test.
// Each starts as the program does (the lock, the application, the main
// loop), without a window or a desktop:
//   "old"  has a restart pending; it presses Restart once with a value the
//          save refuses and once with it mended, and then takes its time to
//          end, as a process may after its window has gone;
//   "new"  is the build the restart starts: it closes as soon as it is built.
// Each appends what it did to the report file, a line at a time.
//   corv_restart_probe old|new <settings folder> <data folder> <report>
#include <fcntl.h>
#include <spawn.h>
#include <tcl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_probe.h"
#include "app/corv_app.h"
#include "app/startup.h"
#include "core/errors.h"
#include "desktop/null_desktop.h"
#include "tk/interp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using corv::app::AppDeps;
using corv::app::CorvApp;

// Longer than the new build waits for the folder.
constexpr auto kSlowEnd = std::chrono::seconds(7);

void report(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) {
    // Nothing to tell: the test finds the line missing.
  }
  ::close(fd);
}

void start(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) throw corv::OsError(std::strerror(rc));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string self = argv[0], role = argv[1], folder = argv[2], data = argv[3], out = argv[4];
  CorvApp* app = nullptr;

  corv::app::Startup s;
  s.native_target = "macos-x64";
  s.installed_entry = [](const std::string&) { return std::optional<fs::path>(); };
  s.setup_certificates = [] {};
  s.prepare_desktop = [] {};
  s.make_root = [] {
    // Without a window, the start-up box's window steps have nothing to do.
    corv::tk::Interp root = corv::tk::Interp::tcl();
    for (const char* command : {"wm", "destroy"}) root.call({"proc", command, "args", ""});
    return root;
  };
  s.show_desktop = [](const corv::tk::Interp&) { return std::shared_ptr<void>(); };
  s.show_setup_error = [&](const corv::tk::Interp&, const std::string& text) { report(out, role + " box " + text); };
  s.app_deps = [&] {
    AppDeps deps;
    deps.settings_path = fs::path(folder) / "Corvelle Settings.json";
    deps.desktop = std::make_shared<corv::desktop::NullDesktop>();
    deps.native_target = "macos-x64";
    deps.update_root = data;
    deps.update_base = "https://127.0.0.1:9/";
    deps.launch = [&](const std::vector<std::string>& command) {
      std::string line = role + " launch";
      for (const std::string& word : command) line += " " + word;
      report(out, line);
      start({self, "new", folder, data, out});
    };
    return deps;
  };
  s.on_built = [&](CorvApp& built) {
    app = &built;
    report(out, role + " built");
    if (role == "new") {
      built.close();
      return;
    }
    corv::app::AppProbe::restart_required(built) = true;
    built.after(100, [&out, &role, &built] {
      const auto state = [&] { return std::string(built.closed() ? "closed" : "open"); };
      corv::app::AppProbe::clicker_page(built).rate.set("25");
      built.update_control().restart();
      report(out, role + " " + state() + " after a refused save");
      corv::app::AppProbe::clicker_page(built).rate.set("5");
      built.update_control().restart();
      report(out, role + " " + state() + " after a clean save");
    });
  };
  s.main_loop = [&](const corv::tk::Interp&) {
    while (app != nullptr && !app->closed()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
    if (role == "old") std::this_thread::sleep_for(kSlowEnd);
  };
  const int status = corv::app::run_program(std::move(s));
  report(out, role + " exit " + std::to_string(status));
  return status;
}
