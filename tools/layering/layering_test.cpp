#include "tools/layering/layering.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit/temp_folder.h"

namespace corv::layering {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(Layering, TheSourceTreeKeepsTheOrder) { EXPECT_EQ(joined(check_tree(CORV_SOURCE_DIR)), ""); }

// A small tree that keeps every rule: core, the Tcl/Tk layer, desktop with a
// test and a test-support header and a window of its own over the Tcl/Tk
// layer, journal, the test kit, a tool and the application.
std::map<std::string, std::string> clean_tree() {
  return {
      {"CMakeLists.txt", "add_subdirectory(core)\n"},
      {"core/CMakeLists.txt", "corv_module(NAME corv_core)\n"},
      {"core/errors.h", "#pragma once\n"},
      {"desktop/CMakeLists.txt", "corv_module(NAME corv_desktop DEPS corv_core TEST_DEPS corv_testkit)\n"},
      {"desktop/adapter.h", "#pragma once\n#include \"core/errors.h\"\n"},
      {"desktop/adapter_test.cpp",
       "#include \"desktop/adapter.h\"\n#include \"desktop/fake_testing.h\"\n#include \"testkit/scene.h\"\n"},
      {"desktop/fake_testing.h", "#pragma once\n#include \"testkit/scene.h\"\n"},
      {"journal/CMakeLists.txt", "corv_module(NAME corv_journal DEPS corv_desktop)\n"},
      {"journal/run_journal.h", "#pragma once\n"},
      {"journal/run_journal.cpp",
       "#include \"journal/run_journal.h\"\n#include \"core/errors.h\"\n#include \"desktop/adapter.h\"\n"
       "#include \"journal_config.h\"\n"},
      {"testkit/CMakeLists.txt", "corv_module(NAME corv_testkit DEPS corv_journal)\n"},
      {"testkit/scene.h", "#pragma once\n#include \"journal/run_journal.h\"\n"},
      {"tools/CMakeLists.txt", "# Each tool in its own folder.\nfile(GLOB dirs *)\n"},
      {"tools/probe/CMakeLists.txt",
       "add_executable(probe probe_main.cpp)\ntarget_link_libraries(probe PRIVATE corv_journal)\n"},
      {"tools/probe/probe_main.cpp", "#include \"journal/run_journal.h\"\n"},
      {"tk/CMakeLists.txt", "corv_module(NAME corv_tk DEPS corv_core)\n"},
      {"tk/interp.h", "#pragma once\n#include \"core/errors.h\"\n"},
      {"desktop/sim/screen/CMakeLists.txt", "corv_module(NAME corv_screen DEPS corv_desktop corv_tk)\n"},
      {"desktop/sim/screen/screen.cpp", "#include \"tk/interp.h\"\n#include \"desktop/adapter.h\"\n"},
      {"app/CMakeLists.txt", "corv_module(NAME corv_app DEPS corv_journal corv_desktop corv_tk)\n"},
      {"app/window.cpp",
       "#include \"journal/run_journal.h\"\n#include \"desktop/adapter.h\"\n#include \"tk/interp.h\"\n"},
  };
}

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> edits;  // file, new content
  std::vector<std::string> expected;
};

TEST(Layering, FindsEachPlantedBreach) {
  const std::vector<Case> cases = {
      {"clean", {}, {}},
      {"include back-edge",
       {{"core/errors.h", "#pragma once\n  #  include \"desktop/adapter.h\"\n"}},
       {"core/errors.h:2: includes desktop/adapter.h, but core comes before desktop"}},
      {"declared back-edge",
       {{"core/CMakeLists.txt", "corv_module(NAME corv_core  # the base\n  DEPS \"corv_journal\"\n  )\n"}},
       {"core/CMakeLists.txt: depends on corv_journal, but core comes before journal"}},
      {"tool links the application",
       {{"tools/probe/CMakeLists.txt",
         "add_executable(probe probe_main.cpp)\ntarget_link_libraries(probe PRIVATE corv_journal corv_app)\n"}},
       {"tools/probe/CMakeLists.txt: depends on corv_app, but tools may not use app"}},
      {"the Tcl/Tk layer uses a later module",
       {{"tk/interp.h", "#pragma once\n#include \"desktop/adapter.h\"\n"},
        {"tk/CMakeLists.txt", "corv_module(NAME corv_tk DEPS corv_core corv_desktop)\n"}},
       {"tk/CMakeLists.txt: depends on corv_desktop, but tk comes before desktop",
        "tk/interp.h:2: includes desktop/adapter.h, but tk comes before desktop"}},
      {"core uses the Tcl/Tk layer",
       {{"core/errors.h", "#pragma once\n#include \"tk/interp.h\"\n"}},
       {"core/errors.h:2: includes tk/interp.h, but core comes before tk"}},
      {"include without a declared dependency",
       {{"journal/CMakeLists.txt", "corv_module(NAME corv_journal DEPS corv_core)\n"}},
       {"journal/run_journal.cpp:3: includes desktop/adapter.h, but journal/CMakeLists.txt declares no "
        "dependency that reaches corv_desktop"}},
      {"test kit used without declaring it",
       {{"desktop/CMakeLists.txt", "corv_module(NAME corv_desktop DEPS corv_core)\n"}},
       {"desktop/adapter_test.cpp:3: includes testkit/scene.h, but desktop/CMakeLists.txt declares no "
        "dependency that reaches corv_testkit",
        "desktop/fake_testing.h:2: includes testkit/scene.h, but desktop/CMakeLists.txt declares no "
        "dependency that reaches corv_testkit"}},
      {"production code includes a test-support header",
       {{"desktop/adapter.h", "#pragma once\n#include \"desktop/fake_testing.h\"\n"}},
       {"desktop/adapter.h:2: includes desktop/fake_testing.h, but production code never includes a "
        "test-support header"}},
      {"production code includes the test kit",
       {{"app/window.cpp", "#include \"testkit/scene.h\"\n"}},
       {"app/window.cpp:1: includes testkit/scene.h, but only tests use testkit"}},
      {"a test follows its module's order",
       {{"desktop/adapter_test.cpp", "#include \"journal/run_journal.h\"\n"}},
       {"desktop/adapter_test.cpp:1: includes journal/run_journal.h, but desktop comes before journal"}},
      {"the test kit may not use the application",
       {{"testkit/scene.h", "#pragma once\n#include \"app/window.h\"\n"}},
       {"testkit/scene.h:2: includes app/window.h, but testkit may not use app"}},
      {"a fuzz program uses the test kit but not the application",
       {{"fuzz/probe_fuzz.cpp", "#include \"testkit/scene.h\"\n#include \"app/window.h\"\n"}},
       {"fuzz/probe_fuzz.cpp:2: includes app/window.h, but fuzz may not use app"}},
  };
  for (const Case& c : cases) {
    testkit::TempFolder root("corv-layering");
    auto files = clean_tree();
    for (const auto& [file, content] : c.edits) files[file] = content;
    for (const auto& [file, content] : files) {
      std::filesystem::create_directories(root.file(file).parent_path());
      testkit::put(root.file(file), content);
    }
    EXPECT_EQ(joined(check_tree(root.path())), joined(c.expected)) << c.name;
  }
}

TEST(Layering, ATreeWithoutSourcesFails) {
  testkit::TempFolder root("corv-layering");
  EXPECT_EQ(check_tree(root.path()).size(), 1u);
  EXPECT_EQ(check_tree(root.file("missing")).size(), 1u);
}

}  // namespace
}  // namespace corv::layering
