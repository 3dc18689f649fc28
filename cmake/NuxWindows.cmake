# The Windows x64 build (cmake/mingw-w64-x86_64.cmake, `make windows`): both
# programs on SDL2, libpng and giflib built for Windows, with the build tools
# from a native build. The terminal picture (libchafa) has no Windows build:
# it needs glib, which mingw-w64 lacks here.

include(${PROJECT_SOURCE_DIR}/cmake/NuxHostTools.cmake)

if(NUX_WITH_CHAFA)
  message(FATAL_ERROR "NUX_WITH_CHAFA has no Windows build (libchafa needs glib): turn it off")
endif()

# The C++ and C runtimes and winpthreads inside the programs, so that the only
# DLLs they bring are the libraries' own (SDL2.dll); Windows' own DLLs stay
# imported. UNICODE: the wide forms of the Win32 calls.
# No link time in the programs' headers, so that the same build gives the
# same bytes (and the same zip).
add_link_options(-static -Wl,--no-insert-timestamp)
# The checkout's folder is written as ./ (in __FILE__ and the debug
# information), so that clones in other folders give the same programs.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s")
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# GCC 12 at -O3 warns of overlapping copies inside libstdc++'s own string
# code (a false alarm of the optimizer, not of ours); the native build meets
# it rarely, this toolchain in every file that joins strings.
add_compile_options(-Wno-restrict)

# libpng is static, so zlib is linked as the static libz.a too (Debian's
# libz-mingw-w64-dev), not through zlib1.dll.
find_library(ZLIB_LIBRARY NAMES libz.a)
