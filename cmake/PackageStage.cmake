# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staging folder, after the install rules and before
# the package is made; what it sets is seen by CPack's DEB generator.

# The package's files lie at one known place: the libraries are searched there directly, without
# $ORIGIN, which the loader can only resolve with /proc mounted (a build root, a container).
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(private_libraries ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_HALVORN_PLUGINDIR})
file(GLOB binaries ${stage}/bin/* ${stage}/${CPACK_HALVORN_PLUGINDIR}/*.so)
# The compiler's version notes go too, as Debian's strip step removes them.
foreach(binary IN LISTS binaries)
  file(RPATH_SET FILE ${binary} NEW_RPATH ${private_libraries})
  execute_process(COMMAND ${CPACK_HALVORN_STRIP} --remove-section=.comment --remove-section=.note ${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Depends: what dpkg-shlibdeps finds for the binaries; the private libraries are in the package.
set(scan ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(WRITE ${scan}/debian/control "")
execute_process(COMMAND dpkg-shlibdeps --ignore-missing-info -l${stage}/${CPACK_HALVORN_PLUGINDIR} -O ${binaries}
  WORKING_DIRECTORY ${scan} RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")

# Timestamps from the source, not from the clock: two runs give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_HALVORN_SOURCE_DATE_EPOCH})
endif()
