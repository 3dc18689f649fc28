# The web build (emcmake cmake): both programs for a web page, on the
# platform core and the page backends in platform/web/, with nothing else:
# no tests, no window, no terminal, no PNG or recordings. The build tools
# that turn the art, font and logo sources into arrays run on the build
# machine, so they come from a native build: NUX_HOST_TOOLS_DIR is its
# tools/ folder (the Makefile's `make web` builds it first).

include(${PROJECT_SOURCE_DIR}/cmake/NuxHostTools.cmake)

# Optimized as one whole program (link-time), which leaves out more than
# the per-file build does: the pages' weight is mostly the WebAssembly.
# -O2 rather than -Oz: -Oz is a little smaller but slower to the first frame.
add_compile_options(-O2 -flto)

# What each program's page takes from the program's tables (the keys'
# codes, the options it passes from its address): a script that the
# program's module carries outside its own code, so that the page's script
# has them as soon as the module's script has run.
foreach(program intro appform)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${program}-page-tables.js
    COMMAND page_tables_tool ${program} ${CMAKE_BINARY_DIR}/${program}-page-tables.js
    DEPENDS page_tables_tool VERBATIM)
  add_custom_target(${program}_page_tables DEPENDS ${CMAKE_BINARY_DIR}/${program}-page-tables.js)
endforeach()

# One JavaScript module a program, `name`.js, whose waits give the thread
# back to the browser (Asyncify). A `name` ending in -file has its
# WebAssembly inside (base64, for a page opened straight from disk, where
# nothing can be fetched); else it loads `name`.wasm beside it, which a
# server sends a quarter smaller. MALLOC=emmalloc: the programs allocate
# little, and the small allocator is the lighter.
#
# The module takes no global name: its factory, with the page's tables as
# its pcKeys and pageOptions, is handed to the script tag that loaded it
# (the tag's nuxProgram), so that a page can hold both programs and a host
# page gets no names of ours beside the player's elements; under node it
# is the module's export.
function(nux_web_program target name export_name)
  string(REGEX REPLACE "-file$" "" program ${name})
  set(tables ${CMAKE_BINARY_DIR}/${program}-page-tables.js)
  set(wrap ${CMAKE_BINARY_DIR}/${export_name})
  file(WRITE ${wrap}-pre.js "(() => {
")
  file(WRITE ${wrap}-post.js
    "${export_name}.pcKeys = NuxPcKeys;
"
    "${export_name}.pageOptions = NuxPageOptions;
"
    "if (typeof document === 'object' && document.currentScript)
"
    "  document.currentScript.nuxProgram = ${export_name};
})();
")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".js")
  if(name MATCHES "-file$")
    target_link_options(${target} PRIVATE -sSINGLE_FILE=1)
  endif()
  target_link_options(${target} PRIVATE
    -O2 -flto -sMALLOC=emmalloc -sASYNCIFY -sEXIT_RUNTIME=1 -sMODULARIZE=1 -sEXPORT_NAME=${export_name}
    -sENVIRONMENT=web,node -sINCOMING_MODULE_JS_API=[arguments,print,printErr,onExit,onAbort,quit,nuxShow,nuxPageTime,nuxNextFrame,nuxKeysReady,nuxFileWritten,nuxFileFailed,nuxRefused,nuxAnswers,nuxAsking,nuxScreenSaid]
    -sEXPORTED_FUNCTIONS=[_main,${ARGN}] --closure=0
    --extern-pre-js=${wrap}-pre.js --extern-pre-js=${tables} --extern-post-js=${wrap}-post.js)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${wrap}-pre.js ${tables} ${wrap}-post.js)
  add_dependencies(${target} ${program}_page_tables)
endfunction()
