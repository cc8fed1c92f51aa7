# The practice game as a Windows program of its own, and the whole program
# driven through it under Wine. Included from windows_build.cmake, after the
# program's own build (windows_program.cmake), whose libraries it uses.

# The practice game in a real top-level window: the game the simulated
# desktop shows elsewhere, fed by the window's own messages.
add_executable(corv_practice_game ${PROJECT_SOURCE_DIR}/testkit/wine/practice_game_main.cpp
               ${PROJECT_SOURCE_DIR}/testkit/wine/practice_game.cpp)
target_link_libraries(corv_practice_game PRIVATE corv_practice user32 gdi32 shell32)
target_link_options(corv_practice_game PRIVATE -s)

# The whole program and the game, each a process of its own, driven by real
# X input on a display wide enough for both side by side. One Wine prefix
# serves every flow: a prefix takes seconds to make.
add_executable(corv_practice_winetest ${PROJECT_SOURCE_DIR}/app/windows/practice_winetest.cpp
               ${PROJECT_SOURCE_DIR}/testkit/wine/practice_game.cpp ${PROJECT_SOURCE_DIR}/app/windows/corvelle.rc)
target_link_libraries(corv_practice_winetest PRIVATE corv_app corv_testkit_files GTest::gtest)
target_compile_definitions(corv_practice_winetest PRIVATE CORV_TEST_VERSION="${CORV_VERSION}")
add_dependencies(corv_practice_winetest corvelle corv_practice_game)
add_test(NAME windows_practice_on_wine
         COMMAND ${CMAKE_COMMAND} -E env CORV_WINE_SCREEN=2600x1100x24
                 bash ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:corv_practice_winetest> --gtest_color=no)
# Alone on the machine: a run stops rather than send a double-click's
# second click late, and a loaded machine under Wine can make it late.
set_tests_properties(windows_practice_on_wine PROPERTIES LABELS wine TIMEOUT 600 RUN_SERIAL TRUE)
