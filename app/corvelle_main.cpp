// corvelle: the program. See app/startup.h for its modes, and app/platform.h
// for what each system does before them.
#include <exception>
#include <utility>

#include "app/platform.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  corv::app::platform::ProgramStart start;
  try {
    corv::app::platform::begin(start, argc, argv);
    return corv::app::run_program(std::move(start.startup));
  } catch (const std::exception& error) {
    if (start.show_failure) {
      start.show_failure(error.what());
    } else {
      *start.errors << "Corvelle: " << error.what() << '\n';
    }
    return 1;
  }
}
