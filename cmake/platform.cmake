# The one place that picks the platform a build is for, and with it the
# desktop the program drives. Everything else that differs between systems
# follows from this choice.
#
#   windows  Windows' own desktop, over user32 and gdi32 (desktop/windows).
#   macos    the Mac desktop, over Quartz, AppKit and the accessibility
#            interfaces (desktop/macos).
#   linux    any other host. It has neither of those desktops, and the game
#            does not run there, so the program drives the Mac desktop
#            adapter over the simulated desktop (desktop/sim), with the
#            practice game in it; the practice screen shows that desktop to
#            the person. The adapter is then exercised by the same code a
#            Mac runs, only its system calls are stood in for.
#
# Code that differs between the systems lives in folders beside the shared
# code of its module, and a build takes the folders of its platform:
#
#   windows/  Windows only
#   posix/    what Linux and macOS share
#   macos/    macOS only
#   linux/    Linux only (the simulated desktop's host)
#
# A shared file has no platform #if: it declares what it needs, and each
# platform's folder defines it. A folder of these names with a CMakeLists.txt
# of its own (desktop/macos, desktop/windows) is a module, not a part of the
# module around it.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(CORV_PLATFORM windows)
  set(CORV_PLATFORM_FOLDERS windows)
elseif(APPLE)
  set(CORV_PLATFORM macos)
  set(CORV_PLATFORM_FOLDERS posix macos)
else()
  set(CORV_PLATFORM linux)
  set(CORV_PLATFORM_FOLDERS posix linux)
endif()
message(STATUS "Platform: ${CORV_PLATFORM}")

# corv_platform_sources(<out> <folder>): every .cpp file in the platform
# folders of `folder` (absolute) that this build takes, tests and programs
# among them; the caller sorts those out as it does for the folder itself.
function(corv_platform_sources out folder)
  set(found)
  foreach(sub ${CORV_PLATFORM_FOLDERS})
    if(NOT EXISTS ${folder}/${sub}/CMakeLists.txt)
      file(GLOB files CONFIGURE_DEPENDS ${folder}/${sub}/*.cpp)
      list(APPEND found ${files})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
