// The run log's Windows-only branches: devices and pipes in the log's place,
// and a log in a folder whose name lies outside the system's code page.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "core/path_text.h"
#include "journal/run_journal.h"
#include "testkit/temp_folder.h"

namespace corv::journal {
namespace {

namespace fs = std::filesystem;
using testkit::slurp;

WallClock fixed_clock() {
  return [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1709644029)); };
}

// Whatever a device makes of the open, nothing is written to it and the
// reader finds no records.
void expect_refused(const fs::path& place) {
  SCOPED_TRACE(path_utf8(place));
  RunJournal journal(place, fixed_clock());
  EXPECT_THROW(journal.record("stop", {{"reason", "x"}}), OsError);
  EXPECT_TRUE(journal.recent().empty());
  EXPECT_FALSE(journal.last_stop());
}

TEST(WindowsRunJournal, ADeviceNameIsRefusedWithAnOsError) {
  testkit::TempFolder dir{"corv-journal"};
  // (A device name with an extension, "nul.jsonl", names the device on
  // Wine and older Windows but a plain file on Windows 11: not asserted.)
  for (const fs::path& place :
       {fs::path(L"NUL"), fs::path(L"CON"), fs::path(L"COM1"), dir.file(L"NUL"), fs::path(L"\\\\.\\NUL")}) {
    expect_refused(place);
  }
  // Where the open succeeds, the text names what was found.
  RunJournal nul(L"NUL", fixed_clock());
  try {
    nul.record("stop");
    ADD_FAILURE() << "no error";
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()), std::string(NOT_REGULAR_FILE) + ": 'NUL'");
  }
}

TEST(WindowsRunJournal, APipeInTheLogsPlaceGetsNoBytes) {
  const std::wstring name = L"\\\\.\\pipe\\corv-journal-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE server =
      ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 4, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  expect_refused(name);
  DWORD waiting = 0;
  ::PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr);
  EXPECT_EQ(waiting, 0u);
  ::CloseHandle(server);
  // And with no pipe of that name at all.
  expect_refused(name);
}

TEST(WindowsRunJournal, AFolderOutsideTheCodePageKeepsTheLogAndItsPreviousGeneration) {
  testkit::TempFolder dir{"corv-journal"};
  const fs::path folder = dir.path() / utf8_path("Läden ☕ 商店");
  fs::create_directory(folder);
  RunJournal journal(folder / RUN_LOG_NAME, fixed_clock());
  journal.record("stop", {{"reason", "first"}});
  // A line that would pass the limit moves the file aside first.
  journal.record("heartbeat", {{"pad", std::string(RunJournal::MAX_BYTES - 60, 'p')}});
  EXPECT_NE(slurp(journal.previous_path()).find("\"first\""), std::string::npos);
  journal.record("stop", {{"reason", "third"}});
  EXPECT_EQ(journal.last_stop()->at("reason"), "third");
  EXPECT_NE(slurp(journal.previous_path()).find("\"heartbeat\""), std::string::npos);
  EXPECT_EQ(journal.previous_path().filename(), fs::path(L"Corvelle Run Log.previous.jsonl"));
}

}  // namespace
}  // namespace corv::journal
