// What the Windows program passes on to another build it starts.
#include "app/windows/runtime.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"
#include "updates/native/files.h"
#include "updates/native/windows/launch_testing.h"

namespace corv::app::windows {
namespace {

namespace fs = std::filesystem;
using updates::files::utf8;

std::wstring library_variable() {
  const wchar_t* value = ::_wgetenv(L"TCL_LIBRARY");
  return value == nullptr ? std::wstring() : std::wstring(value);
}

// In this order, as one program meets them: the script library is chosen
// once, at its start.
TEST(StartBuild, PassesOnThePersonsScriptLibraryButNotItsOwn) {
  testkit::TempFolder tmp("corv-runtime");
  const fs::path program = updates::testing::echo_program();

  // One the person set is kept, and the started build gets it too.
  ::_wputenv_s(L"TCL_LIBRARY", L"C:\\Tcl \u00e9\\lib\\tcl8.6");
  use_script_library(tmp.path() / "unused");
  EXPECT_EQ(library_variable(), L"C:\\Tcl \u00e9\\lib\\tcl8.6");
  auto echo = updates::testing::echo_of([&] { start_build({utf8(program)}); }, tmp.path());
  EXPECT_EQ(echo.library, std::vector<std::string>{"C:\\Tcl \xC3\xA9\\lib\\tcl8.6"});

  // This program's own is not: the started build would take another
  // build's library for its own.
  ::_wputenv_s(L"TCL_LIBRARY", L"");
  const fs::path folder = tmp.path() / L"Corvelle \u00eb";
  use_script_library(folder);
  const std::wstring own = (folder / "lib" / "tcl8.6").make_preferred().wstring();
  EXPECT_EQ(library_variable(), own);
  echo = updates::testing::echo_of([&] { start_build({utf8(program)}); }, tmp.path());
  EXPECT_EQ(echo.argv, std::vector<std::string>{utf8(program)});
  EXPECT_TRUE(echo.library.empty());
  EXPECT_EQ(library_variable(), own);  // still this program's
}

}  // namespace
}  // namespace corv::app::windows
