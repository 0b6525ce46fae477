# The project's version as a header, build/generated/halvorn_version.h, for `halvorn-host --version`
# (and through it the manual page). The host's sources see it beside their include view.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/halvorn_version.h @ONLY)
target_include_directories(halvorn-view-hostapp INTERFACE ${CMAKE_BINARY_DIR}/generated)
