# The build tools (tools/: crunch, font_tool, logo_tool, page_tables_tool)
# taken from a native build of this project, for a build whose own programs
# cannot run on the build machine as they are. NUX_HOST_TOOLS_DIR is that
# build's tools/ folder.

set(NUX_HOST_TOOLS_DIR "" CACHE PATH "tools/ of a native build of this project")
if(NOT NUX_HOST_TOOLS_DIR)
  message(FATAL_ERROR "This build needs NUX_HOST_TOOLS_DIR: the tools/ folder of a native build "
                      "(the Makefile's targets set it)")
endif()
foreach(tool crunch/crunch font/font_tool logo/logo_tool page_tables/page_tables_tool)
  get_filename_component(name ${tool} NAME)
  if(NOT EXISTS ${NUX_HOST_TOOLS_DIR}/${tool})
    message(FATAL_ERROR "No ${NUX_HOST_TOOLS_DIR}/${tool}: build the native tools first")
  endif()
  add_executable(${name} IMPORTED)
  # A build machine program: run as it is, not through the emulator (wine,
  # node).
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${NUX_HOST_TOOLS_DIR}/${tool}
                                           CROSSCOMPILING_EMULATOR "")
endforeach()
