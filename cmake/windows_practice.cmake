# The practice game as a Windows program of its own, and the whole program
# driven through it under Wine. Included from windows_build.cmake, after the
# program's own build (windows_program.cmake), whose libraries it uses.

# The practice game in a real top-level window: the game the simulated
# desktop shows elsewhere, fed by the window's own messages.
add_executable(corv_practice_game ${PROJECT_SOURCE_DIR}/testkit/wine/practice_game_main.cpp
               ${PROJECT_SOURCE_DIR}/testkit/wine/practice_game.cpp)
target_link_libraries(corv_practice_game PRIVATE corv_practice user32 gdi32 shell32)
target_link_options(corv_practice_game PRIVATE -s)
