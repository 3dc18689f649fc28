include(GoogleTest)

# nux_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [WAITING pattern...]
#              [LONG pattern...] [OPTIMIZED])
# One GoogleTest executable; every test case becomes a CTest test. Listing the
# cases runs the executable when ctest starts; a sanitizer build on a busy
# machine can take far longer than CMake's default of five seconds for it.
#
# A test's own code is compiled for debugging (-Og, with line tables: a failure
# or a sanitizer's report still names its lines), not for speed: GoogleTest's
# templates at -O2 -g take three times as long to compile, and the code under
# test comes from the libraries, optimized as the programs are. OPTIMIZED
# keeps the build type's level, for tests that compute over whole pictures
# themselves. (The sanitizer tree sets its own level for everything.)
#
# WAITING names (as --gtest_filter patterns) the cases that run a program on
# the real clock from start to end: they spend their seconds waiting for the
# program's own time to pass, not computing. They get the label "waits" and
# start first; every other case takes one of the "cpus" slots of the
# resource file ctest is given (the Makefile makes one with as many slots as
# jobs), so the waiting cases run beside the computing ones instead of taking
# their slots.
#
# Every case has a timeout that only a fault reaches, so that a bare `ctest`
# is bounded too: a case that hangs fails instead of holding the run. The
# longest case of each kind takes under 30 s (the sanitizer tree's too);
# the bounds a case sets on its own waits (two minutes for a program on a
# pseudo-terminal or the real clock, five for a command of the package's
# tests) come first, so that a fault is reported by the case itself.
set(NUX_TEST_TIMEOUT 300)
set(NUX_WAITING_TEST_TIMEOUT 600)
set(NUX_TEST_OPTIMIZATION "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og;-g1>")

# GoogleTest's headers, parsed once for all the tests of a tree and reused by
# each (built with the tests' own options): they are most of what a test file
# costs to compile. Not with clang and the compiler cache: clang's
# precompiled headers carry the checkout's folder, so every test source would
# miss the cache in another checkout; each source parses the headers then,
# and the cache keeps what it makes.
set(NUX_TEST_PCH ON)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NUX_COMPILER_CACHE)
  set(NUX_TEST_PCH OFF)
endif()
if(NUX_TEST_PCH)
  set(pch_source ${CMAKE_BINARY_DIR}/nux_test_pch.cpp)
  if(NOT EXISTS ${pch_source})
    file(WRITE ${pch_source} "// The precompiled GoogleTest headers' own object.\n")
  endif()
  add_library(nux_test_pch OBJECT ${pch_source})
  target_link_libraries(nux_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(nux_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  if(NOT NUX_SANITIZE)
    target_compile_options(nux_test_pch PRIVATE ${NUX_TEST_OPTIMIZATION})
  endif()
endif()

function(nux_add_test name)
  cmake_parse_arguments(ARG "OPTIMIZED" "" "SOURCES;LIBS;WAITING;LONG" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT ARG_OPTIMIZED)
    if(NOT NUX_SANITIZE)
      target_compile_options(${name} PRIVATE ${NUX_TEST_OPTIMIZATION})
    endif()
    if(NUX_TEST_PCH)
      target_precompile_headers(${name} REUSE_FROM nux_test_pch)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Files a test leaves under ::testing::TempDir() go to this build tree's own
  # directory: another tree's run of the same test at the same time (a second
  # checkout, the sanitizer build) never shares or deletes them.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
  set(environment "TEST_TMPDIR=${CMAKE_BINARY_DIR}/test-tmp/")
  set(others "")
  if(ARG_WAITING)
    list(JOIN ARG_WAITING ":" waiting)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      TEST_FILTER "${waiting}"
      PROPERTIES ENVIRONMENT "${environment}" LABELS waits COST 1000
                 TIMEOUT ${NUX_WAITING_TEST_TIMEOUT})
    list(APPEND others ${ARG_WAITING})
  endif()
  # LONG: cases that compute for seconds; they start before the quick ones,
  # so that none of them is left to run alone at the end.
  if(ARG_LONG)
    list(JOIN ARG_LONG ":" long)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      TEST_FILTER "${long}"
      PROPERTIES ENVIRONMENT "${environment}" RESOURCE_GROUPS "cpus:1" COST 100
                 TIMEOUT ${NUX_TEST_TIMEOUT})
    list(APPEND others ${ARG_LONG})
  endif()
  set(rest "*")
  if(others)
    list(JOIN others ":" rest)
    set(rest "-${rest}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    TEST_FILTER "${rest}"
    PROPERTIES ENVIRONMENT "${environment}" RESOURCE_GROUPS "cpus:1" TIMEOUT ${NUX_TEST_TIMEOUT})
endfunction()
