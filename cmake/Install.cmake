# Installation. halvorn-host goes to bin; the plug-in and the two libraries it shares with the host
# (the platform stand-in and the host runtime) go to a folder of their own, lib/halvorn, since
# nothing outside Halvorn links them; the README, the copyright and the changelog to doc; the
# manual page to man1. The Debian package is made from the same rules (cmake/Package.cmake).
install(TARGETS halvorn-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS halvorn-avi halvorn-platform halvorn-host-runtime LIBRARY DESTINATION ${HALVORN_INSTALL_PLUGINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/contact-sheet.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The installed files find each other relative to where they are, wherever the tree is unpacked.
# The package makes these absolute (cmake/PackageStage.cmake): $ORIGIN needs /proc.
set_target_properties(halvorn-avi halvorn-platform halvorn-host-runtime PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(halvorn-host PROPERTIES INSTALL_RPATH "$ORIGIN/${HALVORN_PLUGINDIR_FROM_BINDIR}")

# The time of the changelog's last entry stands for "now" in generated files (the manual page's
# date, the package's timestamps), so that two builds of one source give the same bytes; a
# SOURCE_DATE_EPOCH from the environment wins, as everywhere in Debian.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/packaging/description.txt)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog HALVORN_CHANGELOG_TRAILER REGEX "^ -- ")
list(GET HALVORN_CHANGELOG_TRAILER 0 HALVORN_CHANGELOG_TRAILER)
string(REGEX REPLACE "^.*>  " "" HALVORN_CHANGELOG_DATE "${HALVORN_CHANGELOG_TRAILER}")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(HALVORN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND date -d "${HALVORN_CHANGELOG_DATE}" +%s OUTPUT_VARIABLE HALVORN_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)

# The changelog as Debian installs it: gzip -9n keeps neither the file's name nor its time.
set(HALVORN_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${HALVORN_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
set(HALVORN_DOC_OUTPUTS ${HALVORN_CHANGELOG_GZ})
install(FILES ${HALVORN_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page, made by help2man from `halvorn-host --help` and `--version`, so that it says what
# the program says.
find_program(HALVORN_HELP2MAN help2man)
if(HALVORN_HELP2MAN)
  set(HALVORN_MANPAGE ${CMAKE_BINARY_DIR}/packaging/halvorn-host.1)
  add_custom_command(OUTPUT ${HALVORN_MANPAGE}.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${HALVORN_SOURCE_DATE_EPOCH} LC_ALL=C.UTF-8
            ${HALVORN_HELP2MAN} --no-info --section=1 --name "a command-line host for the Halvorn AVI importer"
            --include ${PROJECT_SOURCE_DIR}/packaging/halvorn-host.h2m --output ${HALVORN_MANPAGE} $<TARGET_FILE:halvorn-host>
    COMMAND gzip -9nf ${HALVORN_MANPAGE}
    DEPENDS halvorn-host ${PROJECT_SOURCE_DIR}/packaging/halvorn-host.h2m VERBATIM)
  list(APPEND HALVORN_DOC_OUTPUTS ${HALVORN_MANPAGE}.gz)
  install(FILES ${HALVORN_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(NOTICE "Halvorn: help2man not found (Debian package help2man, installed by scripts/setup test): "
                 "installing without the manual page")
endif()
# Made with the rest of the build; `cmake --build build --target halvorn-doc` makes them alone.
add_custom_target(halvorn-doc ALL DEPENDS ${HALVORN_DOC_OUTPUTS})

# lintian's view of the package: packaging/lintian-overrides says why a tag does not apply.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME halvorn)

include(cmake/Package.cmake)
