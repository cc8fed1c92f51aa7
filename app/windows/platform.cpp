// The Windows program: its own desktop over user32 and gdi32, and a start
// that Windows hands over without a console.
#include "app/platform.h"

#include <algorithm>
#include <ostream>

#include "app/windows/runtime.h"
#include "desktop/windows/desktop.h"
#include "updates/fetch/fetch.h"

namespace corv::app::platform {

std::shared_ptr<desktop::DesktopAdapter> make_desktop() { return std::make_shared<desktop::windows::Desktop>(); }

void load_desktop() { desktop::windows::Desktop probe; }

void prepare_desktop() {}

std::shared_ptr<void> show_desktop(const tk::Interp&) { return nullptr; }

void begin(ProgramStart& start, int, char**) {
  // Until a self-test says otherwise, the program has only its windows to
  // speak through.
  start.show_failure = windows::show_start_failure;
  // Before the first window, which takes the awareness it is made with.
  windows::declare_dpi_awareness();
  Startup& startup = start.startup;
  startup.arguments = windows::utf8_arguments();
  const auto& words = startup.arguments;
  // The self-tests answer whoever started them.
  if (std::any_of(words.begin(), words.end(),
                  [](const std::string& word) { return word == kCheckSwitch || word == kRenderCheckSwitch; })) {
    start.show_failure = nullptr;
    std::shared_ptr<std::ostream> console = windows::parent_console();
    if (console) {
      start.errors = startup.out = console.get();
      start.keep = std::move(console);
    }
  }
  windows::use_script_library(updates::running_executable().parent_path());
  startup.make_root = [] {
    windows::require_script_library();
    return tk::Interp::tk();
  };
  startup.launch = windows::start_build;
}

}  // namespace corv::app::platform
