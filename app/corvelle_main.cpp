// corvelle: the program. See app/startup.h for its modes.
#include <exception>
#include <iostream>

#include "app/startup.h"

#ifdef _WIN32
#include "app/windows/runtime.h"
#include "updates/fetch/fetch.h"
#endif

int main(int argc, char** argv) {
  corv::app::Startup startup;
  try {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    startup.arguments = corv::app::windows::utf8_arguments();
    corv::app::windows::use_script_library(corv::updates::running_executable().parent_path());
    startup.launch = corv::app::windows::start_build;
#else
    startup.arguments.assign(argv + 1, argv + argc);
#endif
    return corv::app::run_program(std::move(startup));
  } catch (const std::exception& error) {
    std::cerr << "Corvelle: " << error.what() << '\n';
    return 1;
  }
}
