# What `make install` puts under the prefix, and the Debian package `make
# package` builds from the same rules with CPack:
#
#   bin/appform, bin/intro
#   share/man/man6/appform.6.gz
#   share/man/man6/intro.6nux.gz     (Debian's manpages already owns intro.6,
#                                     so the intro's page is in section 6nux:
#                                     "man 6nux intro", or "man -a intro")
#   share/applications/nux-intro.desktop, nux-appform.desktop
#   libexec/nux-release/appform-from-menu (the form's desktop entry runs it)
#   share/doc/nux-release/README.md    (for those who installed it:
#                                       docs/package/README.md)
#   share/doc/nux-release/copyright, changelog.gz
#   share/lintian/overrides/nux-release

include(GNUInstallDirs)

# Installing and packaging take the build as it is: the Makefile's install and
# package targets build first, and the package test that ctest runs packages
# the very build under test instead of rebuilding the tree beneath the other
# tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS appform intro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages are installed compressed, as man-db and Debian expect; -n keeps
# the name and time out of the archive, so the package is reproducible.
find_program(NUX_GZIP gzip REQUIRED)
set(nux_man_pages appform.6 intro.6)
set(nux_man_sections 6 6nux)
set(nux_man_outputs)
foreach(page section IN ZIP_LISTS nux_man_pages nux_man_sections)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  string(REGEX REPLACE "[^.]+$" "${section}" installed ${page})
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/man/${installed})
  set(output ${copy}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${copy} -DSECTION=${section}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMAND ${NUX_GZIP} -9 -n -f ${copy}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  list(APPEND nux_man_outputs ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${nux_man_outputs})
install(FILES ${nux_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The form's desktop entry starts it in the user's home folder, through a
# small script: a desktop entry's working directory (Path=) must be written
# out in full, which no entry for every user can be. Both name full paths
# under the prefix they are installed to (the package's /usr, or make
# install's), so they are made when installed.
install(FILES ${PROJECT_SOURCE_DIR}/docs/nux-intro.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(CODE "
  set(nux_appform \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/appform\")
  set(nux_launcher_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/nux-release\")
  set(nux_appform_from_menu \"\${nux_launcher_dir}/appform-from-menu\")
  # A folder per staging folder and prefix: packages built at once (the
  # tests do) never write the same file.
  string(SHA1 key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(made \"${CMAKE_CURRENT_BINARY_DIR}/desktop/\${key}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/docs/appform-from-menu.in\"
                 \"\${made}/appform-from-menu\" @ONLY)
  configure_file(\"${PROJECT_SOURCE_DIR}/docs/nux-appform.desktop.in\"
                 \"\${made}/nux-appform.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${nux_launcher_dir}\" TYPE PROGRAM
       FILES \"\${made}/appform-from-menu\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
       TYPE FILE FILES \"\${made}/nux-appform.desktop\")")

# A stripped program keeps the compilers' version strings in .comment, which
# nothing reads; a stripped install drops them too, as Debian's own packages
# do.
foreach(program appform intro)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# The package's documents: a README for those who installed it, the
# copyright, and the Debian changelog, compressed as the man pages are. The
# changelog's newest entry must be this version.
set(nux_package_docs ${PROJECT_SOURCE_DIR}/docs/package)
file(STRINGS ${nux_package_docs}/changelog nux_changelog_head LIMIT_COUNT 1)
if(NOT nux_changelog_head MATCHES "^nux-release \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/package/changelog starts with \"${nux_changelog_head}\": "
                      "its newest entry must be version ${PROJECT_VERSION}")
endif()
set(nux_changelog ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz)
add_custom_command(
  OUTPUT ${nux_changelog}
  COMMAND ${CMAKE_COMMAND} -E copy ${nux_package_docs}/changelog
          ${CMAKE_CURRENT_BINARY_DIR}/package/changelog
  COMMAND ${NUX_GZIP} -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/package/changelog
  DEPENDS ${nux_package_docs}/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${nux_changelog})
install(FILES ${nux_package_docs}/README.md ${nux_package_docs}/copyright ${nux_changelog}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/nux-release)
# "furthur" is the form's own text; lintian's spelling check is told so.
install(FILES ${nux_package_docs}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME nux-release)

# The Debian package. Its dependencies are read from the binaries' shared
# libraries by dpkg-shlibdeps, so they follow whatever the build links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nux-release)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR NuX)
set(CPACK_PACKAGE_CONTACT "NuX release maintainers <nux-release@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "NuX's application form (appform) and VGA intro (intro) on an emulated PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "appform is the demo group's membership application form in 80x25 colour
text mode, in a terminal or, as its desktop entry starts it, in a window of
its own: text-art screens slide and bounce while two bars ask up to twelve
questions, and the answers are written to NuX.App.

intro is a VGA mode 13h intro (320x200, 256 colours) in a window, or drawn
in a terminal: a palette-animated checkerboard plane, a wobbling logo and a
scrolling message; it records itself as a GIF or, with ffmpeg, a video.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package (the arm64 tree: NUX_DEBIAN_ARCH) is for its own
# processor; the Makefile's arm64-package runs cpack with the sysroot's
# dpkg database and libraries, so that its dependencies are theirs.
if(NUX_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${NUX_DEBIAN_ARCH})
endif()
# intro --record FILE.mp4 (.mkv, .webm) runs the user's ffmpeg.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
