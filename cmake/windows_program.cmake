# The whole program for the target "windows-x64", laid out as a release
# holds it: Corvelle/Corvelle.exe with the Tcl and Tk script libraries and
# the CA bundle beside it, and nothing else it needs outside Windows itself.
# Included from windows_build.cmake, after the layers that file builds.

# The libraries Debian has no mingw build of, cross-built from Debian's own
# sources into a prefix cached outside the build (scripts/windows-deps). The
# script answers at once when the prefix for these sources is already built.
set(CORV_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built Windows libraries; empty: build or reuse it")
if(CORV_WINDOWS_DEPS)
  set(corv_deps ${CORV_WINDOWS_DEPS})
else()
  message(STATUS "Windows libraries: scripts/windows-deps (minutes the first time on a machine)")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/windows-deps
                  OUTPUT_VARIABLE corv_deps_out RESULT_VARIABLE corv_deps_status)
  if(NOT corv_deps_status EQUAL 0)
    message(FATAL_ERROR "scripts/windows-deps failed; see its messages above")
  endif()
  string(STRIP "${corv_deps_out}" corv_deps_out)
  string(REGEX REPLACE ".*\n" "" corv_deps "${corv_deps_out}")
endif()
if(NOT EXISTS ${corv_deps}/.complete)
  message(FATAL_ERROR "'${corv_deps}' is not a complete prefix of the Windows libraries")
endif()
message(STATUS "Windows libraries: ${corv_deps}")

function(corv_prefix_library name)
  cmake_parse_arguments(P "" "" "FILES;DEFINES;LINK" ${ARGN})
  add_library(${name} INTERFACE)
  set(paths)
  foreach(file ${P_FILES})
    if(NOT EXISTS ${corv_deps}/lib/${file})
      message(FATAL_ERROR "${corv_deps}/lib/${file} is missing")
    endif()
    list(APPEND paths ${corv_deps}/lib/${file})
  endforeach()
  target_include_directories(${name} SYSTEM INTERFACE ${corv_deps}/include)
  target_compile_definitions(${name} INTERFACE ${P_DEFINES})
  target_link_libraries(${name} INTERFACE ${paths} ${P_LINK})
endfunction()

# Static Tk reaches Tcl through its stubs, so the stub library comes last.
corv_prefix_library(corv_tcltk FILES libtk86.a libtcl86.a libtclstub86.a DEFINES STATIC_BUILD
                    LINK ZLIB::ZLIB netapi32 userenv ws2_32 gdi32 comdlg32 imm32 comctl32 shell32 uuid ole32
                         oleaut32 advapi32 user32 kernel32)
corv_prefix_library(corv_curl FILES libcurl.a DEFINES CURL_STATICLIB
                    LINK ZLIB::ZLIB ws2_32 crypt32 secur32 bcrypt advapi32)
corv_prefix_library(corv_libzip FILES libzip.a LINK ZLIB::ZLIB bcrypt advapi32)
corv_prefix_library(corv_utf8proc FILES libutf8proc.a DEFINES UTF8PROC_STATIC)

# The build identity and the update settings, as on every other build.
include(${PROJECT_SOURCE_DIR}/cmake/identity.cmake)
set(corv_identity ${CMAKE_BINARY_DIR}/identity)
configure_file(${PROJECT_SOURCE_DIR}/updates/build/build_config.h.in ${corv_identity}/build_config.h @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/updates/native/native_config.h.in ${corv_identity}/native_config.h @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/updates/updates_config.h.in ${corv_identity}/updates_config.h @ONLY)

corv_windows_library(corv_macos desktop/macos DEPS corv_desktop)
corv_windows_library(corv_sim desktop/sim DEPS corv_desktop corv_macos corv_windows)
corv_windows_library(corv_settings settings DEPS corv_desktop corv_recognition)
corv_windows_library(corv_sessions sessions DEPS corv_recognition corv_settings)
corv_windows_library(corv_practice sessions/practice DEPS corv_sessions corv_sim corv_macos corv_scene
                                                          corv_recognition corv_settings)
corv_windows_library(corv_journal journal DEPS corv_desktop corv_core)
corv_windows_library(_corv_build updates/build)
target_include_directories(_corv_build PRIVATE ${corv_identity})
corv_windows_library(corv_fetch updates/fetch DEPS _corv_build corv_core corv_curl)
corv_windows_library(corv_native updates/native DEPS corv_fetch _corv_build corv_core corv_libzip
                                                     corv_utf8proc ZLIB::ZLIB bcrypt)
target_include_directories(corv_native PRIVATE ${corv_identity})
corv_windows_library(corv_updates updates DEPS corv_native corv_fetch corv_journal)
target_include_directories(corv_updates PRIVATE ${corv_identity})
corv_windows_library(corv_tk tk DEPS corv_core corv_tcltk)
file(GLOB corv_page_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/pages/*.cpp)
list(FILTER corv_page_sources EXCLUDE REGEX "_(test|guitest|e2etest|main)\\.cpp$")
corv_windows_library(corv_app app DEPS corv_tk corv_core corv_desktop corv_macos corv_windows corv_sim
                                       corv_recognition corv_settings corv_sessions corv_journal corv_updates
                                       corv_practice
                     EXTRA ${corv_page_sources})

# The program, without a console window, its Tk resources (cursors, icons)
# compiled in, as a static Tk needs them, and its manifest.
enable_language(RC)
add_executable(corvelle WIN32 ${PROJECT_SOURCE_DIR}/app/corvelle_main.cpp
               ${PROJECT_SOURCE_DIR}/app/windows/corvelle.rc)
set_source_files_properties(${PROJECT_SOURCE_DIR}/app/windows/corvelle.rc PROPERTIES
                            COMPILE_FLAGS "-I${PROJECT_SOURCE_DIR}/app/windows -I${corv_deps}/share/tk-rc -I${corv_deps}/include -DSTATIC_BUILD=1"
                            OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/app/windows/corvelle.manifest)
# corv_release_folder(<target> <folder>): the program laid out as a release
# holds it, <folder>/Corvelle.exe with the script libraries and the CA bundle
# where it looks for them.
function(corv_release_folder target folder)
  target_link_libraries(${target} PRIVATE corv_app)
  # Shipped without its debug information (a hundred megabytes of it).
  target_link_options(${target} PRIVATE -s)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME Corvelle RUNTIME_OUTPUT_DIRECTORY ${folder})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${corv_deps}/lib/tcl8.6 ${folder}/lib/tcl8.6
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${corv_deps}/lib/tk8.6 ${folder}/lib/tk8.6
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/certifi
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CORV_CA_BUNDLE_SOURCE} ${folder}/certifi/cacert.pem
    VERBATIM)
endfunction()
set(corv_release ${CMAKE_BINARY_DIR}/Corvelle)
corv_release_folder(corvelle ${corv_release})

# The program's own start-up modes under Wine, in a prefix of the test's
# own: the lines of the Linux build (a Windows console ends them with CR LF)
# and exit status 0.
foreach(mode check render-check)
  if(mode STREQUAL "check")
    set(expected "Corvelle import check passed. ${CORV_VERSION} windows-x64")
  else()
    set(expected "Corvelle hidden render check passed; no game input or network.")
  endif()
  add_test(NAME windows_program_${mode}_on_wine
           COMMAND bash -c [[out="$(bash "$0" "$1" "$2")" || { echo "exit status $?: $out"; exit 1; }
                             out="${out//$'\r'/}"
                             [ "$out" = "$3" ] || { echo "unexpected output: $out"; exit 1; }]]
                   ${PROJECT_SOURCE_DIR}/scripts/wine-run ${corv_release}/Corvelle.exe --${mode} "${expected}")
  set_tests_properties(windows_program_${mode}_on_wine PROPERTIES LABELS wine TIMEOUT 300)
endforeach()

# The main window walked page by page through the sidebar on Wine's real
# windowing, at 96 and at 144 DPI, a screenshot of each page left in
# page-walk/ for a person to look at; the page tests hold each page to the
# Linux build's dump.
add_library(corv_testkit_files STATIC ${PROJECT_SOURCE_DIR}/testkit/temp_folder.cpp)
target_include_directories(corv_testkit_files PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(corv_testkit_files PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/core/windows/posix.h")
target_link_libraries(corv_testkit_files PUBLIC corv_core)
# Beside them, the program itself as Windows starts it (program_winetest.cpp).
add_executable(corv_page_walk_winetest ${PROJECT_SOURCE_DIR}/app/windows/page_walk_winetest.cpp
               ${PROJECT_SOURCE_DIR}/app/windows/program_winetest.cpp
               ${PROJECT_SOURCE_DIR}/app/pages/pages_guitest.cpp ${PROJECT_SOURCE_DIR}/app/windows/corvelle.rc)
target_link_libraries(corv_page_walk_winetest PRIVATE corv_app corv_testkit_files GTest::gtest GTest::gmock)
target_compile_options(corv_page_walk_winetest PRIVATE -Wno-shadow -Wno-conversion)
# Wine reaches the build's files through its drive Z:, the host's root.
target_compile_definitions(corv_page_walk_winetest PRIVATE
  CORV_PAGE_GOLDENS="Z:${PROJECT_SOURCE_DIR}/app/pages/testdata" CORV_PAGE_WALK_SHOTS="Z:${CMAKE_BINARY_DIR}/page-walk")
add_dependencies(corv_page_walk_winetest corvelle)
# Wide enough for the texts drawn beside the window at 144 DPI.
add_test(NAME windows_page_walk_on_wine
         COMMAND ${CMAKE_COMMAND} -E env CORV_WINE_SCREEN=2400x1000x24
                 bash ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:corv_page_walk_winetest> --gtest_color=no)
set_tests_properties(windows_page_walk_on_wine PROPERTIES LABELS wine TIMEOUT 300)

# The dependency script: a source package that cannot be had is refused
# with nothing built, and a second run reuses the cached prefix. They share
# the machine's cache, one at a time.
foreach(mode refuses reuses)
  add_test(NAME windows_deps_${mode}
           COMMAND bash ${PROJECT_SOURCE_DIR}/testkit/wine/windows_deps_check.sh ${mode} ${corv_deps})
  set_tests_properties(windows_deps_${mode} PROPERTIES LABELS wine TIMEOUT 300 RESOURCE_LOCK windows_deps)
endforeach()
