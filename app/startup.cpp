#include "app/startup.h"

#include <stdlib.h>
#include <tk.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <system_error>

#include "app/platform.h"
#include "core/atomic.h"
#include "core/errors.h"
#include "core/instance_lock.h"
#include "core/path_text.h"
#include "desktop/null_desktop.h"
#include "recognition/tables.h"
#include "sessions/click_session.h"
#include "settings/files.h"
#include "updates/fetch/identity.h"
#include "updates/native/data.h"
#include "updates/native/handoff.h"

namespace corv::app {

namespace fs = std::filesystem;

namespace {

bool has_switch(const std::vector<std::string>& arguments, std::string_view name) {
  return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

// A folder of our own in the system's temporary location, removed with all
// it holds when this goes, also when the check fails.
class ScratchFolder {
 public:
  ScratchFolder() {
    // UTF-8, which mkdtemp takes on every system: the narrow form of a
    // Windows path is the code page's, which a user name may not fit.
    std::string pattern = path_utf8(fs::temp_directory_path() / (std::string(kRenderFolderPrefix) + "XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw OsError(std::system_category().message(errno) + ": '" + pattern + "'");
    }
    path_ = utf8_path(pattern);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void tk_main_loop(const tk::Interp&) { Tk_MainLoop(); }

void message_box(const tk::Interp& root, const std::string& text) {
  root.call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", kSetupTitle, "-message", text});
}

}  // namespace

std::string already_running_text(const fs::path& folder) {
  return std::string(kAlreadyRunning) + "\n" + std::string(kSettingsFolderLine) + path_utf8(folder);
}

void complete(Startup& s) {
  if (s.out == nullptr) s.out = &std::cout;
  if (!s.native_target) s.native_target = updates::NATIVE_TARGET;
  if (!s.installed_entry) {
    s.installed_entry = [](const std::string& target) { return updates::installed_entry(target, updates::VERSION); };
  }
  if (!s.launch) s.launch = updates::start_process;
  if (!s.setup_certificates) s.setup_certificates = updates::setup_certificates;
  if (!s.load_platform) s.load_platform = platform::load_desktop;
  if (!s.prepare_desktop) s.prepare_desktop = platform::prepare_desktop;
  if (!s.make_root) s.make_root = tk::Interp::tk;
  if (!s.show_desktop) s.show_desktop = platform::show_desktop;
  if (!s.show_setup_error) s.show_setup_error = message_box;
  if (!s.main_loop) s.main_loop = tk_main_loop;
  if (!s.app_deps) {
    s.app_deps = [arguments = s.arguments, target = *s.native_target, launch = s.launch] {
      AppDeps deps;
      deps.arguments = arguments;
      deps.native_target = target;
      // The restart starts the new build as the hand-off does.
      deps.launch = launch;
      return deps;
    };
  }
}

int run_program(Startup startup) {
  complete(startup);
  // The recognition tables are decoded before any mode, so the self-test
  // also shows that they load.
  recognition::load_tables();
  if (has_switch(startup.arguments, kCheckSwitch)) return self_test(startup);
  if (has_switch(startup.arguments, kRenderCheckSwitch)) return render_check(startup);
  return normal_start(startup);
}

int self_test(Startup& s) {
  const std::string& target = *s.native_target;
  if (!target.empty()) {
    s.setup_certificates();
    // Where the platform's frameworks are stood in for (the simulated
    // desktop off macOS and Windows), they exist only once prepared.
    s.prepare_desktop();
    s.load_platform();
  }
  *s.out << kCheckPassed << updates::VERSION << ' ' << target << '\n';
  return 0;
}

int render_check(Startup& s) {
  {
    ScratchFolder folder;
    tk::Interp root = s.make_root();
    root.call({"wm", "withdraw", "."});
    auto desk = std::make_shared<desktop::NullDesktop>();
    AppDeps deps;
    deps.settings_path = folder.path() / settings::kShortcutsFileName;
    deps.desktop = desk;
    deps.threads = std::make_shared<NoThreads>();
    deps.native_target = s.native_target;
    {
      CorvApp app(root, std::move(deps));
      if (s.on_built) s.on_built(app);
      root.call({"update", "idletasks"});
      if (app.session().active()) throw std::logic_error(std::string(kRenderCheckActive));
      app.close();
    }
  }
  *s.out << kRenderCheckPassed << '\n';
  return 0;
}

int normal_start(Startup& s) {
  const std::string& target = *s.native_target;
  if (!target.empty()) {
    if (std::optional<fs::path> entry = s.installed_entry(target)) {
      // Nothing of this process is passed on: the newer build starts as
      // if it had been opened itself.
      s.launch(updates::launch_command(*entry, target));
      return 0;
    }
    s.setup_certificates();
  }
  s.prepare_desktop();
  tk::Interp root = s.make_root();
  const auto fail = [&](const std::string& text) {
    root.call({"wm", "withdraw", "."});
    s.show_setup_error(root, text);
    root.call({"destroy", "."});
    return kSetupFailedStatus;
  };
  std::unique_ptr<CorvApp> app;
  try {
    AppDeps deps = s.app_deps();
    deps.settings_path = resolve_settings_path(deps);
    const fs::path folder = deps.settings_path->parent_path();
    // Two copies over one folder would each save their own settings over
    // the other's.
    std::optional<InstanceLock> instance = InstanceLock::acquire(folder / kInstanceLockName, s.instance_wait);
    if (!instance) return fail(already_running_text(folder));
    // Holding the lock, no other copy can be half-way through a save here:
    // any temporary file left is a killed save's. Without it the folder
    // cannot be written to, so there is nothing to clear.
    if (instance->held()) remove_temporaries(folder);
    // The application lets go of it once it has saved and closed.
    deps.instance_lock = std::make_shared<InstanceLock>(std::move(*instance));
    app = std::make_unique<CorvApp>(root, std::move(deps));
  } catch (const OsError& error) {
    return fail(error.what());
  }
  if (s.on_built) s.on_built(*app);
  // Opened after the window, so the program's own window is the first.
  std::shared_ptr<void> desktop_view = s.show_desktop(root);
  s.main_loop(root);
  return 0;
}

}  // namespace corv::app
