// Corvelle.exe as Windows starts it: the display awareness its manifest
// declares, and what a person sees when it cannot start.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/windows/runtime.h"
#include "app/windows/wine_program_testing.h"
#include "core/path_text.h"
#include "testkit/temp_folder.h"
#include "testkit/wine/quoting.h"
#include "updates/fetch/identity.h"

namespace corv::app {
namespace {

namespace fs = std::filesystem;
using testing::find_window;
using testing::title_of;

fs::path release_program() { return updates::running_executable().parent_path() / "Corvelle" / "Corvelle.exe"; }

// One setting of the manifest in `program`, as Windows' loader reads it
// (empty when the setting is not there).
std::wstring manifest_setting(const fs::path& program, const wchar_t* space, const wchar_t* name) {
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = program.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);  // the manifest a program starts with
  HANDLE handle = ::CreateActCtxW(&context);
  if (handle == INVALID_HANDLE_VALUE) return L"no manifest: error " + std::to_wstring(::GetLastError());
  wchar_t value[256] = {};
  SIZE_T written = 0;
  const bool found = ::QueryActCtxSettingsW(0, handle, space, name, value, 256, &written) != 0;
  ::ReleaseActCtx(handle);
  return found ? std::wstring(value) : std::wstring();
}

TEST(WindowsProgram, ItsManifestMakesItAwareOfEachMonitorsScale) {
  const fs::path program = release_program();
  EXPECT_EQ(manifest_setting(program, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  // What Windows 8.1 reads, and before it (as "true") the system-wide kind.
  EXPECT_EQ(manifest_setting(program, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
            L"true/pm");
  // This test program carries the same resources, and the start-up call
  // leaves the awareness they give as it is.
  windows::declare_dpi_awareness();
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// cmd.exe starts a program without a console of its own with no standard
// output: what it writes goes nowhere unless it finds the console itself.
TEST(WindowsProgram, TheSelfTestAnswersInTheConsoleItWasStartedFrom) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole());
  std::wstring command = testkit::wine::quoted(release_program().wstring()) + L" --check";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and none of them
  PROCESS_INFORMATION info{};
  const bool started =
      ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info) != 0;
  DWORD status = 1;
  if (started) {
    ::CloseHandle(info.hThread);
    if (::WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) ::TerminateProcess(info.hProcess, 9);
    ::GetExitCodeProcess(info.hProcess, &status);
    ::CloseHandle(info.hProcess);
  }
  // The console's first line, as the person reads it.
  wchar_t line[160] = {};
  DWORD read = 0;
  HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ::ReadConsoleOutputCharacterW(screen, line, 159, COORD{0, 0}, &read);
  ::CloseHandle(screen);
  ::FreeConsole();
  ::SetStdHandle(STD_OUTPUT_HANDLE, out);
  ::SetStdHandle(STD_ERROR_HANDLE, err);
  ASSERT_TRUE(started);
  EXPECT_EQ(status, 0u);
  std::string shown = path_utf8(fs::path(std::wstring(line, read)));
  shown.erase(shown.find_last_not_of(' ') + 1);
  EXPECT_EQ(shown, std::string(kCheckPassed) + updates::VERSION + " windows-x64");
}

// The texts of a window's controls.
std::vector<std::string> control_texts(HWND window) {
  std::vector<std::string> texts;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<std::string>*>(param)->push_back(title_of(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The program double-clicked inside a downloaded zip: the zip viewer
// extracts it alone, without the folder of scripts beside it.
TEST(WindowsProgram, StartedWithoutItsFolderItSaysWhyInABoxAndFailsOnceDismissed) {
  testkit::TempFolder tmp{"corv-alone"};
  const fs::path folder = tmp.path() / utf8_path("Temp1_Corvelle-windows-x64 ë.zip");
  fs::create_directories(folder);
  const fs::path program = folder / "Corvelle.exe";
  fs::copy_file(release_program(), program);

  // Started as Explorer starts it: without this test's script library.
  const wchar_t* library = ::_wgetenv(L"TCL_LIBRARY");
  const std::wstring kept = library == nullptr ? std::wstring() : std::wstring(library);
  ::_wputenv_s(L"TCL_LIBRARY", L"");
  std::wstring command = testkit::wine::quoted(program.wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const bool started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        folder.c_str(), &startup, &info) != 0;
  ::_wputenv_s(L"TCL_LIBRARY", kept.c_str());
  ASSERT_TRUE(started) << ::GetLastError();
  ::CloseHandle(info.hThread);
  struct Ends {
    HANDLE process;
    ~Ends() {
      if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) ::TerminateProcess(process, 9);
      ::WaitForSingleObject(process, INFINITE);
      ::CloseHandle(process);
    }
  } ends{info.hProcess};

  const testing::WindowQuery query{std::string(windows::kCannotStartTitle), false, info.dwProcessId};
  ASSERT_TRUE(testing::wait_until([&] { return find_window(query) != nullptr; }, 60)) << testing::windows_shown();
  HWND box = find_window(query);
  const std::string reason = std::string(windows::kLibraryMissing) +
                             path_utf8(fs::path(folder / "lib" / "tcl8.6").make_preferred()) + "'.\n\n" +
                             std::string(windows::kExtractWholeFolder);
  // A message box ends its lines with CR LF.
  std::string shown;
  for (std::string text : control_texts(box)) {
    std::erase(text, '\r');
    if (text == reason) shown = text;
  }
  EXPECT_EQ(shown, reason);
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(box)),
            DPI_AWARENESS_PER_MONITOR_AWARE);

  // It waits for the person.
  EXPECT_EQ(::WaitForSingleObject(info.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(::WaitForSingleObject(info.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD status = 0;
  ::GetExitCodeProcess(info.hProcess, &status);
  EXPECT_EQ(status, 1u);
}

}  // namespace
}  // namespace corv::app
