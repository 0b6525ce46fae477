# Installation and the Debian package (cpack -G DEB). halvorn-host goes to bin; the plug-in and the
# two libraries it shares with the host (the platform stand-in and the host runtime) go to a folder
# of their own, lib/halvorn, since nothing outside Halvorn links them; the README to doc.
install(TARGETS halvorn-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS halvorn-avi halvorn-platform halvorn-host-runtime LIBRARY DESTINATION ${HALVORN_INSTALL_PLUGINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/contact-sheet.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The installed files find each other relative to where they are, wherever the tree is unpacked.
set_target_properties(halvorn-avi halvorn-platform halvorn-host-runtime PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(halvorn-host PROPERTIES INSTALL_RPATH "$ORIGIN/${HALVORN_PLUGINDIR_FROM_BINDIR}")

set(CPACK_PACKAGE_NAME halvorn)
set(CPACK_PACKAGE_VENDOR Halvorn)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "AVI importer plug-in for a video-editing host, and a command-line host")
set(CPACK_PACKAGE_CONTACT "Halvorn developers <halvorn@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The dependencies are those dpkg-shlibdeps finds for the installed binaries (FFmpeg, libspng,
# libsndfile, fmt, the C++ runtime); the private libraries are found in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
