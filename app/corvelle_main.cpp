// corvelle: the program. See app/startup.h for its modes.
#include <exception>
#include <iostream>

#include "app/startup.h"

int main(int argc, char** argv) {
  corv::app::Startup startup;
  startup.arguments.assign(argv + 1, argv + argc);
  try {
    return corv::app::run_program(std::move(startup));
  } catch (const std::exception& error) {
    std::cerr << "Corvelle: " << error.what() << '\n';
    return 1;
  }
}
