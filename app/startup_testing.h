// The start-up's test double: a Startup whose every outside effect is
// recorded, shared by the start-up tests of every platform.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_testing.h"
#include "app/startup.h"
#include "tk/interp.h"

namespace corv::app::testing {

// A start-up whose every outside effect is recorded; anything a test does
// not expect to happen fails it.
struct Recorded {
  std::ostringstream out;
  std::vector<std::string> calls;
  std::vector<std::string> launched;
  std::optional<std::filesystem::path> newer;
  Harness h;

  Startup startup(std::vector<std::string> arguments, std::string target) {
    Startup s;
    s.arguments = std::move(arguments);
    s.out = &out;
    s.native_target = std::move(target);
    s.installed_entry = [this](const std::string& t) {
      calls.push_back("installed_entry " + t);
      return newer;
    };
    s.launch = [this](const std::vector<std::string>& argv) {
      calls.push_back("launch");
      launched = argv;
    };
    s.setup_certificates = [this] { calls.push_back("setup_certificates"); };
    s.load_platform = [this] { calls.push_back("load_platform"); };
    s.prepare_desktop = [this] { calls.push_back("prepare_desktop"); };
    s.make_root = [this] {
      calls.push_back("make_root");
      return tk::Interp::tcl();
    };
    s.show_desktop = [this](const tk::Interp&) {
      calls.push_back("show_desktop");
      return std::shared_ptr<void>();
    };
    s.show_setup_error = [this](const tk::Interp&, const std::string& text) { calls.push_back("box " + text); };
    s.app_deps = [this] { return h.deps(); };
    s.main_loop = [this](const tk::Interp&) { calls.push_back("main_loop"); };
    return s;
  }
};

}  // namespace corv::app::testing
