include(GoogleTest)

# nux_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable; every test case becomes a CTest test. Listing the
# cases runs the executable when ctest starts; a sanitizer build on a busy
# machine can take far longer than CMake's default of five seconds for it.
function(nux_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Files a test leaves under ::testing::TempDir() go to this build tree's own
  # directory: another tree's run of the same test at the same time (a second
  # checkout, the sanitizer build) never shares or deletes them.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-tmp)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "TEST_TMPDIR=${CMAKE_BINARY_DIR}/test-tmp/")
endfunction()
