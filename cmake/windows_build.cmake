# The Windows build: the whole program (windows_program.cmake), the desktop
# layer's Windows adapter over the process's own user32 and gdi32, and the
# tests that run them under Wine on a virtual X display (label "wine").
# Included from the top-level file when the toolchain targets Windows.

# Every file that includes <windows.h> wants it lean and without the min and
# max macros, which break std::min and std::max.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
# 64-bit file offsets and sizes in the C library's POSIX-style calls.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# Static zlib from the cross tree, so the programs need no DLL beside them.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# nlohmann/json is headers only, and the host's copy serves the cross build
# as well. Only its own folder is put on the include path: the host's other
# headers must never shadow the cross tree's.
find_path(CORV_HOST_NLOHMANN nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CORV_HOST_NLOHMANN)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
set(corv_json_include ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${corv_json_include})
file(CREATE_LINK ${CORV_HOST_NLOHMANN}/nlohmann ${corv_json_include}/nlohmann SYMBOLIC)
add_library(corv_json INTERFACE)
target_include_directories(corv_json SYSTEM INTERFACE ${corv_json_include})

# GoogleTest from the sources Debian ships with libgtest-dev.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()

# corv_windows_library(<target> <folder> [DEPS ...]): the folder's sources
# and those of its windows/ folder, without tests and programs, as on every
# other build.
function(corv_windows_library name folder)
  cmake_parse_arguments(L "" "" "DEPS;EXTRA" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  corv_platform_sources(platform_srcs ${PROJECT_SOURCE_DIR}/${folder})
  list(APPEND srcs ${platform_srcs})
  list(FILTER srcs EXCLUDE REGEX "_(test|guitest|e2etest|winetest|main)\\.cpp$")
  add_library(${name} STATIC ${srcs} ${L_EXTRA})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  # The few POSIX calls the file code makes, in their Windows form.
  target_compile_options(${name} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/core/windows/posix.h")
endfunction()

corv_windows_library(corv_core core DEPS corv_json)
corv_windows_library(corv_desktop desktop DEPS corv_core)
corv_windows_library(corv_windows desktop/windows DEPS corv_desktop
                     EXTRA ${PROJECT_SOURCE_DIR}/desktop/windows/native/system.cpp)
corv_windows_library(corv_recognition recognition DEPS corv_desktop ZLIB::ZLIB corv_json)

# The code written for this build is held to the stricter warnings too.
set(corv_strict -Wshadow -Wconversion)
file(GLOB corv_wine_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/testkit/wine/*.cpp)
set_source_files_properties(${PROJECT_SOURCE_DIR}/desktop/windows/native/system.cpp ${corv_wine_sources}
                            PROPERTIES COMPILE_OPTIONS "${corv_strict}")

# The scene kit's drawing, and the test window's picture made with it. Of
# the simulated desktop the kit uses only the window image, which is all
# header.
corv_windows_library(corv_scene recognition/scene DEPS corv_recognition)
add_library(corv_wine_scene STATIC ${PROJECT_SOURCE_DIR}/testkit/wine/game_scene.cpp)
target_link_libraries(corv_wine_scene PUBLIC corv_scene)

# The test window: a program of its own, so the game is another process.
add_executable(corv_game_window ${PROJECT_SOURCE_DIR}/testkit/wine/game_window_main.cpp)
target_link_libraries(corv_game_window PRIVATE corv_wine_scene user32 gdi32)

file(GLOB corv_wine_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/testkit/wine/*_winetest.cpp)
add_executable(corv_windows_winetest ${corv_wine_tests} ${PROJECT_SOURCE_DIR}/testkit/wine/wine_fixture.cpp)
target_link_libraries(corv_windows_winetest PRIVATE corv_windows corv_wine_scene GTest::gtest_main user32)
add_dependencies(corv_windows_winetest corv_game_window)

# One run of the whole program: a Wine prefix takes seconds to start, so the
# tests share one, on a display of their own.
add_test(NAME windows_adapter_on_wine
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:corv_windows_winetest>
                 --gtest_color=no)
set_tests_properties(windows_adapter_on_wine PROPERTIES LABELS wine TIMEOUT 300)

# The unit tests of the same layers, built for Windows and run under Wine
# too: recognition depends on exact double arithmetic, and this shows the
# Windows build's results are the ones the tests pin.
file(GLOB corv_layer_tests CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/core/*_test.cpp
     ${PROJECT_SOURCE_DIR}/desktop/*_test.cpp
     ${PROJECT_SOURCE_DIR}/recognition/*_test.cpp)
# The atomic writer's tests run with the other file tests
# (corv_files_winetest, below).
list(REMOVE_ITEM corv_layer_tests ${PROJECT_SOURCE_DIR}/core/atomic_test.cpp)
add_executable(corv_layers_winetest ${corv_layer_tests})
target_link_libraries(corv_layers_winetest PRIVATE corv_recognition corv_wine_scene GTest::gtest_main)
add_test(NAME windows_layers_on_wine
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:corv_layers_winetest>
                 --gtest_color=no --gtest_brief=1)
set_tests_properties(windows_layers_on_wine PROPERTIES LABELS wine TIMEOUT 300)

include(${PROJECT_SOURCE_DIR}/cmake/windows_program.cmake)

# ---------------------------------------------------------------------------
# The file layers under Wine: the unit tests of core's writers, settings,
# sessions, the run log and the application's tests that need no window,
# with the Windows-only cases beside the code they test (windows/ folders),
# in one program, so one Wine prefix serves them all.
file(GLOB corv_files_tests CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/settings/*_test.cpp
     ${PROJECT_SOURCE_DIR}/sessions/*_test.cpp
     ${PROJECT_SOURCE_DIR}/journal/*_test.cpp
     ${PROJECT_SOURCE_DIR}/app/*_test.cpp
     ${PROJECT_SOURCE_DIR}/core/windows/*_winetest.cpp
     ${PROJECT_SOURCE_DIR}/settings/windows/*_winetest.cpp
     ${PROJECT_SOURCE_DIR}/journal/windows/*_winetest.cpp
     # The data folder and the migration into it, with the settings files.
     ${PROJECT_SOURCE_DIR}/updates/native/windows/data_winetest.cpp
     # The install while another process holds its new files: the helper's
     # work.
     ${PROJECT_SOURCE_DIR}/updates/native/windows/install_winetest.cpp)
# The update window's test serves its feed over HTTPS with OpenSSL's test
# certificates, which the Windows build does not have; the updates' own
# Windows tests stand for it.
list(REMOVE_ITEM corv_files_tests ${PROJECT_SOURCE_DIR}/app/update_control_test.cpp)
list(APPEND corv_files_tests ${PROJECT_SOURCE_DIR}/core/atomic_test.cpp)
add_executable(corv_files_winetest ${corv_files_tests} ${PROJECT_SOURCE_DIR}/testkit/wine/files_helper.cpp)
target_link_libraries(corv_files_winetest PRIVATE corv_app corv_testkit_files corv_updates_testkit GTest::gtest_main
                      GTest::gmock)
target_compile_options(corv_files_winetest PRIVATE -Wno-shadow -Wno-conversion
                       "SHELL:-include ${PROJECT_SOURCE_DIR}/core/windows/posix.h")
# The other process the file tests need: one that holds a file open, and one
# that saves settings until it is killed.
add_executable(corv_files_helper ${PROJECT_SOURCE_DIR}/testkit/wine/files_helper_main.cpp)
target_link_libraries(corv_files_helper PRIVATE corv_settings corv_journal)
target_compile_options(corv_files_helper PRIVATE ${corv_strict})
target_link_options(corv_files_helper PRIVATE -municode)
add_dependencies(corv_files_winetest corv_files_helper)
add_test(NAME windows_files_on_wine
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:corv_files_winetest>
                 --gtest_color=no --gtest_brief=1)
# The application's tests make Tcl interpreters, which find their script
# library where the program's release puts it beside Corvelle.exe.
set_tests_properties(windows_files_on_wine PROPERTIES LABELS wine TIMEOUT 600
                     ENVIRONMENT "TCL_LIBRARY=Z:${corv_deps}/lib/tcl8.6")

# ---- updates/ under Wine ----------------------------------------------------
# The unit tests of updates/native built for Windows, and the Windows-only
# launch tests with the child program that reports its command line (and
# the program's own part in starting another build, app/windows). Left
# out, each for one reason:
#   data_test.cpp     sets HOME, forks and makes links; the data folder and
#                     the migration are tested with the settings files.
#   fetch_test.cpp, updates_test.cpp
#                     their loopback HTTPS server is built on OpenSSL, which
#                     the Windows build does not have.
# The POSIX-only cases of the files that are built (file modes, links, a
# spawned /bin/true, the host's zip tool, the loopback HTTPS server) are in
# posix/ folders, which this build does not take.
add_library(corv_updates_testkit STATIC ${PROJECT_SOURCE_DIR}/testkit/zip_builder.cpp
            ${PROJECT_SOURCE_DIR}/testkit/windows/heap_size.cpp)
target_include_directories(corv_updates_testkit PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(corv_updates_testkit PUBLIC corv_testkit_files ZLIB::ZLIB)
# Written for a 64-bit long, as the tests are.
target_compile_options(corv_updates_testkit PRIVATE -Wno-conversion)
add_executable(corv_echo_args ${PROJECT_SOURCE_DIR}/updates/native/windows/echo_args_main.cpp)
target_link_options(corv_echo_args PRIVATE -municode)
target_link_libraries(corv_echo_args PRIVATE shell32)
add_executable(corv_updates_winetest
               ${PROJECT_SOURCE_DIR}/updates/native/archive_test.cpp
               ${PROJECT_SOURCE_DIR}/updates/native/casefold_test.cpp
               ${PROJECT_SOURCE_DIR}/updates/native/handoff_test.cpp
               ${PROJECT_SOURCE_DIR}/updates/native/install_test.cpp
               ${PROJECT_SOURCE_DIR}/updates/native/release_test.cpp
               ${PROJECT_SOURCE_DIR}/updates/native/windows/handoff_winetest.cpp
               ${PROJECT_SOURCE_DIR}/updates/native/windows/launch_winetest.cpp
               # What the program passes on to the build it starts.
               ${PROJECT_SOURCE_DIR}/app/windows/runtime.cpp
               ${PROJECT_SOURCE_DIR}/app/windows/runtime_winetest.cpp)
target_link_libraries(corv_updates_winetest PRIVATE corv_native corv_updates_testkit GTest::gtest_main shell32 user32)
target_include_directories(corv_updates_winetest PRIVATE ${corv_identity})
target_compile_options(corv_updates_winetest PRIVATE -Wno-shadow -Wno-conversion
                       "SHELL:-include ${PROJECT_SOURCE_DIR}/core/windows/posix.h")
target_compile_definitions(corv_updates_winetest PRIVATE CORV_CONFIGURED_TARGET="${CORV_NATIVE_TARGET}")
add_dependencies(corv_updates_winetest corv_echo_args)
add_test(NAME windows_updates_on_wine
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:corv_updates_winetest>
                 --gtest_color=no --gtest_brief=1)
set_tests_properties(windows_updates_on_wine PROPERTIES LABELS wine TIMEOUT 300)

# An update end to end: the program packed as a later release, served over
# HTTPS beside Wine, installed and restarted into.
include(${PROJECT_SOURCE_DIR}/cmake/windows_update_e2e.cmake)

# ---- The practice game program and the whole-program flows under Wine ----
include(${PROJECT_SOURCE_DIR}/cmake/windows_practice.cmake)
