# Cross build for 64-bit Windows with Debian's mingw-w64 compilers. The posix
# thread model is the one whose C++ library has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORV_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross tree only; programs (the build
# tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CORV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe each: the C and C++ runtimes are linked in, so a
# program runs without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
