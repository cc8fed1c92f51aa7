// What the Windows program passes on to another build it starts.
#include "app/windows/runtime.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/path_text.h"
#include "testkit/temp_folder.h"
#include "updates/native/files.h"
#include "updates/native/windows/launch_testing.h"

namespace corv::app::windows {
namespace {

namespace fs = std::filesystem;
using ::corv::path_utf8;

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
  auto echo = updates::testing::echo_of([&] { start_build({path_utf8(program)}); }, tmp.path());
  EXPECT_EQ(echo.library, std::vector<std::string>{"C:\\Tcl \xC3\xA9\\lib\\tcl8.6"});

  // This program's own is not: the started build would take another
  // build's library for its own.
  ::_wputenv_s(L"TCL_LIBRARY", L"");
  const fs::path folder = tmp.path() / L"Corvelle \u00eb";
  use_script_library(folder);
  const std::wstring own = (folder / "lib" / "tcl8.6").make_preferred().wstring();
  EXPECT_EQ(library_variable(), own);
  echo = updates::testing::echo_of([&] { start_build({path_utf8(program)}); }, tmp.path());
  EXPECT_EQ(echo.argv, std::vector<std::string>{path_utf8(program)});
  EXPECT_TRUE(echo.library.empty());
  EXPECT_EQ(library_variable(), own);  // still this program's
}

// The program taken out of its folder alone, as a zip viewer extracts a
// double-clicked program: Tcl would only say that it finds no init.tcl.
TEST(ScriptLibrary, AProgramWithoutItsFolderSaysToExtractTheWholeFolder) {
  testkit::TempFolder tmp("corv-runtime");
  const fs::path folder = tmp.path() / L"Corvelle-1.19.1 \u00eb";
  ::_wputenv_s(L"TCL_LIBRARY", L"");
  use_script_library(folder);
  const fs::path tcl = folder / "lib" / "tcl8.6";
  try {
    require_script_library();
    ADD_FAILURE() << "no error";
  } catch (const OsError& e) {
    EXPECT_EQ(std::string(e.what()), std::string(kLibraryMissing) + path_utf8(fs::path(tcl).make_preferred()) +
                                         "'.\n\n" + std::string(kExtractWholeFolder));
  }
  fs::create_directories(tcl);
  testkit::put(tcl / "init.tcl", "");
  EXPECT_THROW(require_script_library(), OsError);  // Tk's is missing still
  fs::create_directories(folder / "lib" / "tk8.6");
  testkit::put(folder / "lib" / "tk8.6" / "tk.tcl", "");
  EXPECT_NO_THROW(require_script_library());

  // One the person named is theirs: Tcl says what is wrong with it.
  ::_wputenv_s(L"TCL_LIBRARY", (tmp.path() / "elsewhere").wstring().c_str());
  use_script_library(tmp.path() / "unused");
  EXPECT_NO_THROW(require_script_library());
  ::_wputenv_s(L"TCL_LIBRARY", L"");
}

}  // namespace
}  // namespace corv::app::windows
