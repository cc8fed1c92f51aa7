// The child program that reports how it was started (corv_echo_args.exe,
// beside the test program), and the reading of its report, for tests that
// start processes on Windows.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/temp_folder.h"
#include "updates/fetch/fetch.h"

namespace corv::updates::testing {

namespace fs = std::filesystem;

// The child that reports its command line lies beside this test program.
inline fs::path echo_program() { return running_executable().parent_path() / "corv_echo_args.exe"; }

inline std::string utf8_of_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

struct Echo {
  std::vector<std::string> argv;     // as the C runtime split the command line
  std::vector<std::string> split;    // as CommandLineToArgvW split it
  std::vector<std::string> library;  // its TCL_LIBRARY, when it has one
};

// Runs `start` with this process's standard output pointed at a file, and
// reads what the child it starts reports there. The child's output reaching
// the file also shows that the new process inherits the standard streams.
inline Echo echo_of(const std::function<void()>& start, const fs::path& folder) {
  const fs::path out = folder / "echo.txt";
  HANDLE file = ::CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE old = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  try {
    start();
  } catch (...) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, old);
    ::CloseHandle(file);
    throw;
  }
  ::SetStdHandle(STD_OUTPUT_HANDLE, old);
  ::CloseHandle(file);

  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    text = testkit::slurp(out);
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Echo echo;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("argv ", 0) == 0) echo.argv.push_back(utf8_of_hex(line.substr(5)));
    if (line.rfind("split ", 0) == 0) echo.split.push_back(utf8_of_hex(line.substr(6)));
    if (line.rfind("library ", 0) == 0) echo.library.push_back(utf8_of_hex(line.substr(8)));
  }
  EXPECT_EQ(text.substr(text.size() < 4 ? 0 : text.size() - 4), "end\n") << "the child did not report";
  return echo;
}

}  // namespace corv::updates::testing

#endif  // _WIN32
