# nux_built_files(TARGET NAME path [NAME path]...): the files a test starts or
# reads (programs of this tree, fixtures of the checkout), each as the macro
# NAME, a C string, in the sources that include "built_files.h". The
# paths are compiled into one small source of the target's own rather than
# into every source that uses them, so that those sources compile alike in
# every checkout and the compiler cache keeps them.
function(nux_built_files target)
  set(files ${ARGN})
  set(declarations "")
  set(macros "")
  set(definitions "")
  string(MAKE_C_IDENTIFIER "${target}" space)
  while(files)
    list(POP_FRONT files name path)
    string(TOLOWER "${name}" symbol)
    string(APPEND declarations "extern const char ${symbol}[];\n")
    string(APPEND macros "#define ${name} ::nux_built_files::${space}::${symbol}\n")
    string(APPEND definitions "extern const char ${symbol}[] = \"${path}\";\n")
  endwhile()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_built_files)
  file(GENERATE OUTPUT ${folder}/built_files.h CONTENT
    "#pragma once\n// Made by the build: the files ${target} starts or reads.\nnamespace nux_built_files::${space} {\n${declarations}}\n${macros}")
  file(GENERATE OUTPUT ${folder}/built_files.cpp CONTENT
    "#include \"built_files.h\"\nnamespace nux_built_files::${space} {\n${definitions}}\n")
  target_sources(${target} PRIVATE ${folder}/built_files.cpp)
  target_include_directories(${target} PRIVATE ${folder})
endfunction()
