// What the file tests under Wine share with their helper program
// (files_helper_main.cpp): the two value sets the saver alternates
// between, and the helper started as another process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/break_config.h"
#include "settings/pickup.h"
#include "settings/preferences.h"

namespace corv::testkit::wine::files_helper {

// Value set 0 or 1 of each file the saver writes; the store names carry
// letters that no single code page holds.
inline Json preferences(int set) {
  Json values = settings::preference_defaults();
  values["store_name"] = set == 0 ? "Käsestand ☕" : "Ωmega · 商店 am Markt";
  values["rate"] = set == 0 ? "4" : "7";
  return values;
}

inline settings::BreakConfig breaks(int set) {
  settings::BreakConfig config;
  config.enabled = set == 1;
  config.click_min = set == 0 ? 1000 : 2000;
  config.click_max = set == 0 ? 1500 : 2500;
  return config;
}

inline settings::PickupSettings pickup(int set) {
  settings::PickupSettings value;
  value.rate = set == 0 ? 5.0 : 9.0;
  return value;
}

// One running copy of the helper program (corv_files_helper.exe beside the
// test program) with `arguments`. Construction waits for its "ready" line
// (or its end); destruction ends it if it still runs.
class Helper {
 public:
  explicit Helper(const std::vector<std::wstring>& arguments);
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Whether it said "ready" before ending.
  bool ready() const { return ready_; }
  // Ends it now, as a crash or the task manager would (TerminateProcess).
  void kill();
  // Its exit status once it has ended (waits for that).
  unsigned long wait();

 private:
  void* process_ = nullptr;
  bool ready_ = false;
};

}  // namespace corv::testkit::wine::files_helper
