# -DNUX_SANITIZE=ON builds everything (libraries, build-time tools, programs,
# tests) with AddressSanitizer and UndefinedBehaviorSanitizer; on Linux ASan
# brings LeakSanitizer along. The first error stops the program, so a test
# fails on it instead of printing a warning nobody reads.
option(NUX_SANITIZE "Build with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer" OFF)
# -DNUX_BUILD_FUZZERS=ON with clang (and NUX_SANITIZE) adds the libFuzzer
# targets in fuzz/.
option(NUX_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)

if(NUX_SANITIZE)
  set(NUX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer)
  add_compile_options(${NUX_SANITIZE_FLAGS})
  add_link_options(${NUX_SANITIZE_FLAGS})
  if(NUX_BUILD_FUZZERS)
    # Every library also records the coverage libFuzzer steers by.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  # The sanitizers' own advice, and it compiles in half the time of -O2 -g:
  # this tree is built on every test run. Stack traces keep their lines.
  add_compile_options(-O1 -g1)
endif()
