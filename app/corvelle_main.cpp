// corvelle: the program. See app/startup.h for its modes.
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>

#include "app/startup.h"

#ifdef _WIN32
#include "app/windows/runtime.h"
#include "updates/fetch/fetch.h"
#endif

int main(int argc, char** argv) {
  corv::app::Startup startup;
  // Where a failure is told: standard error, or the console a self-test was
  // started from.
  std::ostream* errors = &std::cerr;
#ifdef _WIN32
  // The self-tests answer whoever started them; a normal start has only
  // its windows to speak through.
  bool console = false;
  std::unique_ptr<std::ostream> parent_console;
#endif
  try {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    // Before the first window, which takes the awareness it is made with.
    corv::app::windows::declare_dpi_awareness();
    startup.arguments = corv::app::windows::utf8_arguments();
    const auto& words = startup.arguments;
    console = std::any_of(words.begin(), words.end(), [](const std::string& word) {
      return word == corv::app::kCheckSwitch || word == corv::app::kRenderCheckSwitch;
    });
    if (console) parent_console = corv::app::windows::parent_console();
    if (parent_console) errors = startup.out = parent_console.get();
    corv::app::windows::use_script_library(corv::updates::running_executable().parent_path());
    startup.make_root = [] {
      corv::app::windows::require_script_library();
      return corv::tk::Interp::tk();
    };
    startup.launch = corv::app::windows::start_build;
#else
    startup.arguments.assign(argv + 1, argv + argc);
#endif
    return corv::app::run_program(std::move(startup));
  } catch (const std::exception& error) {
#ifdef _WIN32
    // Without a console, standard error leads nowhere.
    if (!console) {
      corv::app::windows::show_start_failure(error.what());
      return 1;
    }
#endif
    *errors << "Corvelle: " << error.what() << '\n';
    return 1;
  }
}
