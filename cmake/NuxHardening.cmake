# NUX_HARDENING: everything this tree builds takes the flags a Debian
# package is built with, as dpkg-buildflags gives them with every hardening
# feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all): on Debian 12
# -D_FORTIFY_SOURCE=2, -fstack-protector-strong, -Wformat
# -Werror=format-security, -Wl,-z,relro and -Wl,-z,now (PIE is the
# compiler's default), with -O2 -g and a file prefix map that keeps the
# checkout's folder out of the binaries. The package tree (`make package`)
# turns it on; the development trees leave it off and build as they always
# have.
#
# The flags are read when the tree is configured; DEB_CFLAGS_APPEND and the
# other variables dpkg-buildflags reads from the environment apply as they
# do to any Debian build.
option(NUX_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" OFF)
if(NOT NUX_HARDENING)
  return()
endif()
if(WIN32 OR EMSCRIPTEN OR NUX_SANITIZE)
  message(FATAL_ERROR "NUX_HARDENING is for a Linux build without the sanitizers")
endif()

find_program(NUX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${NUX_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(nux_hardening_${kind} UNIX_COMMAND "${flags}")
endforeach()
add_compile_options(${nux_hardening_CPPFLAGS} ${nux_hardening_CXXFLAGS})
add_link_options(${nux_hardening_LDFLAGS})
message(STATUS "Hardening: ${nux_hardening_CPPFLAGS} ${nux_hardening_CXXFLAGS} "
               "${nux_hardening_LDFLAGS}")
