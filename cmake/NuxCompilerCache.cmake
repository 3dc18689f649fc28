# NUX_COMPILER_CACHE: a folder where ccache keeps what this tree's compiler
# makes, and gives it back to any tree that compiles the same source with the
# same flags: the Makefile's trees, in every checkout, share one under the
# per-user cache folder, so a fresh clone compiles only what differs from one
# built before. Empty (a plain configure, as a packager's) compiles as usual.
#
# Paths under the checkout are made relative to it, in what ccache hashes
# (its base folder) and in the objects themselves (a file prefix map, so
# __FILE__ and the debug information say ./), so that a clone in another
# folder finds the same entries. The tests' precompiled GoogleTest headers
# are included by -include, which ccache can follow once it is told to trust
# them (pch_defines, time_macros: nothing of ours reads the compile time).
set(NUX_COMPILER_CACHE "" CACHE PATH "ccache's folder for this tree's compiler (empty: no cache)")
if(NOT NUX_COMPILER_CACHE)
  return()
endif()
find_program(NUX_CCACHE ccache REQUIRED)
set(CMAKE_CXX_COMPILER_LAUNCHER
    ${CMAKE_COMMAND} -E env CCACHE_DIR=${NUX_COMPILER_CACHE} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_MAXSIZE=6G ${NUX_CCACHE})
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
