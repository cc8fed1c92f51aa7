# An update of the Windows program end to end under Wine: the program built
# once more as a later release, packed as a release archive with its feed,
# served over HTTPS from this machine, and found, installed and restarted
# into by Corvelle.exe. Included from windows_build.cmake, after the program.

# The later release: the same program with the next minor version, in a
# release folder of its own. Only the build identity differs; its object is
# linked ahead of the libraries, so the identity library's copy is never
# pulled in.
string(REPLACE "." ";" corv_version_parts "${CORV_VERSION}")
list(GET corv_version_parts 0 corv_version_major)
list(GET corv_version_parts 1 corv_version_minor)
math(EXPR corv_version_minor "${corv_version_minor} + 1")
set(corv_next_version "${corv_version_major}.${corv_version_minor}.0")
set(corv_next_identity ${CMAKE_BINARY_DIR}/update-e2e/identity)
function(corv_next_build_config)
  set(CORV_VERSION ${corv_next_version})
  configure_file(${PROJECT_SOURCE_DIR}/updates/build/build_config.h.in ${corv_next_identity}/build_config.h @ONLY)
endfunction()
corv_next_build_config()

set(corv_next_release ${CMAKE_BINARY_DIR}/update-e2e/next/Corvelle)
add_executable(corvelle_next WIN32 EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/app/corvelle_main.cpp
               ${PROJECT_SOURCE_DIR}/updates/build/build.cpp ${PROJECT_SOURCE_DIR}/app/windows/corvelle.rc)
target_include_directories(corvelle_next PRIVATE ${corv_next_identity})
corv_release_folder(corvelle_next ${corv_next_release})

# The server side runs on this machine, beside Wine: the test kit's HTTPS
# server over the test's own certificate, and a proxy that takes the
# program's requests for its configured update server to it. It is built
# with the machine's own compiler, which this tree does not otherwise use.
find_program(CORV_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(corv_update_host ${CMAKE_BINARY_DIR}/update-e2e/corv_update_host)
set(corv_update_host_sources ${PROJECT_SOURCE_DIR}/testkit/wine/update_host_main.cpp
                             ${PROJECT_SOURCE_DIR}/testkit/https_server.cpp)
add_custom_command(OUTPUT ${corv_update_host}
  COMMAND ${CORV_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -I${PROJECT_SOURCE_DIR} ${corv_update_host_sources}
          -o ${corv_update_host} -lssl -lcrypto -pthread
  DEPENDS ${corv_update_host_sources} ${PROJECT_SOURCE_DIR}/testkit/https_server.h
  COMMENT "Building the update test's server for this machine"
  VERBATIM)
add_custom_target(corv_update_host ALL DEPENDS ${corv_update_host})

# The test itself, a Windows program in the same Wine prefix as the
# program it drives: it packs the later release with the release builder,
# starts Corvelle.exe, finds its buttons on the screen as the program's own
# styles draw them, and clicks them.
add_executable(corv_update_winetest ${PROJECT_SOURCE_DIR}/app/windows/update_e2e_winetest.cpp
               ${PROJECT_SOURCE_DIR}/app/windows/corvelle.rc)
target_link_libraries(corv_update_winetest PRIVATE corv_app corv_updates_testkit GTest::gtest)
# Wine reaches the build's files through its drive Z:, the host's root.
target_compile_definitions(corv_update_winetest PRIVATE
  CORV_OLD_PROGRAM="Z:${corv_release}/Corvelle.exe" CORV_NEXT_RELEASE="Z:${corv_next_release}"
  CORV_NEXT_VERSION="${corv_next_version}" CORV_UPDATE_SHOTS="Z:${CMAKE_BINARY_DIR}/update-e2e/shots")
add_dependencies(corv_update_winetest corvelle corvelle_next corv_update_host)
string(REGEX REPLACE "^https://([^/:]+).*$" "\\1" corv_update_host_name "${CORV_UPDATE_BASE}")
add_test(NAME windows_update_on_wine
         COMMAND ${corv_update_host} ${corv_update_host_name} bash ${PROJECT_SOURCE_DIR}/scripts/wine-run
                 $<TARGET_FILE:corv_update_winetest> --gtest_color=no)
set_tests_properties(windows_update_on_wine PROPERTIES LABELS wine TIMEOUT 300)
