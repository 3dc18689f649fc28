# Cross-compiling for Windows x64 with Debian's mingw-w64 (posix threads, so
# that std::thread and std::mutex work), for this project and for the
# libraries the Windows build brings with it (windows/build-libraries.sh).
# NUX_WINDOWS_PREFIX is where those libraries are installed; programs built
# for Windows run under wine (tests, the build's own checks).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(NUX_WINDOWS_PREFIX "" CACHE PATH "Where the libraries built for Windows are installed")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUX_WINDOWS_PREFIX)

# Headers and libraries come from the mingw-w64 tree and that prefix only,
# never from the build machine's /usr; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${NUX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(NUX_WINE NAMES wine wine64)
if(NUX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NUX_WINE})
endif()
