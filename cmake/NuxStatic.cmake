# NUX_STATIC: both programs linked fully static (glibc, libstdc++ and every
# library inside), so that one file runs on any Linux of its processor, an
# old one or one without these libraries. Such a build has the terminal, the
# headless runs, screenshots and GIF recordings; it has no window (SDL2 needs
# the desktop's own libraries) and records no video, and it builds no tests
# or benchmarks (they are the full build's). The static release tree
# (`make static`) turns it on.
option(NUX_STATIC "Link both programs fully static (no window, no video)" OFF)
if(NOT NUX_STATIC)
  return()
endif()
if(WIN32 OR EMSCRIPTEN OR NUX_SANITIZE)
  message(FATAL_ERROR "NUX_STATIC is for a Linux build without the sanitizers")
endif()
if(NUX_WITH_SDL OR NUX_WITH_VIDEO OR NUX_BUILD_TESTS OR NUX_BUILD_BENCHMARKS)
  message(FATAL_ERROR "NUX_STATIC builds the programs alone, without a window or videos: "
                      "configure it with NUX_WITH_SDL, NUX_WITH_VIDEO, NUX_BUILD_TESTS and "
                      "NUX_BUILD_BENCHMARKS off")
endif()
# Libraries are found as archives; the link takes no shared library at all.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
add_link_options(-static)

# A library found through pkg-config links its own dependencies too, as its
# Libs.private lines name them (glib under chafa, and what glib needs).
function(nux_static_pkg_config prefix)
  set_property(TARGET PkgConfig::${prefix} PROPERTY INTERFACE_LINK_LIBRARIES
               ${${prefix}_STATIC_LDFLAGS})
endfunction()

# The same bytes from any checkout: the folder it is in is written as ./
# (in __FILE__ and the debug information), and the programs are stripped.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
add_link_options(-s)
