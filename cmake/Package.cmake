# The Debian package, `cpack -G DEB` in the build folder: the install rules under /usr, the
# package's version and revision from packaging/changelog, its dependencies from dpkg-shlibdeps
# (cmake/PackageStage.cmake, which also makes the library search paths absolute).
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog HALVORN_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT HALVORN_CHANGELOG_HEAD MATCHES "^halvorn \\(([^-)]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog does not begin with an entry 'halvorn (VERSION-REVISION)'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's last entry is version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_PACKAGE_NAME halvorn)
set(CPACK_PACKAGE_VENDOR Halvorn)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "AVI importer plug-in for a video-editing host, and a command-line host")
file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_CONTACT "Halvorn developers <halvorn@halvorn.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# CPack's own dependency scan would also add ldconfig calls for the private libraries, which
# lintian rightly refuses: the staging script runs dpkg-shlibdeps itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStage.cmake)
set(CPACK_HALVORN_PLUGINDIR ${HALVORN_INSTALL_PLUGINDIR})
set(CPACK_HALVORN_STRIP ${CMAKE_STRIP})
set(CPACK_HALVORN_SOURCE_DATE_EPOCH ${HALVORN_SOURCE_DATE_EPOCH})
include(CPack)
