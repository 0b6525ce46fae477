# The dependencies of the Windows cross build. Only header-only libraries cross over from the
# Debian system: each reaches the build through a folder of its own that links to that one library's
# headers, never the whole system include folder (whose C library headers are Linux's).
# There is no FFmpeg for mingw and hence no platform stand-in: the importer links the system's
# own COM, DirectDraw and DirectShow libraries.
find_package(Threads REQUIRED)

set(HALVORN_SYSTEM_HEADERS ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${HALVORN_SYSTEM_HEADERS})

function(halvorn_header_library target folder)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${HALVORN_SYSTEM_HEADERS}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${HALVORN_SYSTEM_HEADERS}
                                             INTERFACE_INCLUDE_DIRECTORIES ${HALVORN_SYSTEM_HEADERS})
endfunction()

halvorn_header_library(Boost::headers boost)
halvorn_header_library(CLI11::CLI11 CLI)
halvorn_header_library(nlohmann_json::nlohmann_json nlohmann)
halvorn_header_library(fmt::fmt fmt)
set_property(TARGET fmt::fmt APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)

# Everything static but the system's DLLs (kernel32, ole32, ddraw, ...), whose import libraries
# mingw ships as archives: no libstdc++, libgcc or winpthread DLL has to travel with the build.
add_link_options(-static)
