# The three parties, the platform stand-in, the plug-in and the host, must stay apart: the plug-in
# may use the platform's public headers and its own, the host the plug-in's host contract
# (importer/host/) and its own, and the platform neither. The sources name headers from the
# repository root ("importer/host/host.h"), so the root itself is never an include folder. Each
# party gets a folder in the build tree instead, holding links to just the parts of the tree it
# may include: the same include line resolves where it is allowed and fails to compile elsewhere.
# Tests, benchmarks and fuzz targets see the whole tree (they look inside what they test).
set(HALVORN_INCLUDE_VIEWS ${CMAKE_BINARY_DIR}/include-views)

# halvorn_include_view(<name> [BASE <folder>] PATHS <path>... [LINKS <target>...]): the INTERFACE
# target halvorn-view-<name>, whose include folder holds <path> (relative to BASE, by default the
# root) for each <path>. The platform's rooms name their headers from platform/src.
function(halvorn_include_view name)
  cmake_parse_arguments(V "" "BASE" "PATHS;LINKS" ${ARGN})
  set(base ${PROJECT_SOURCE_DIR})
  if(V_BASE)
    set(base ${PROJECT_SOURCE_DIR}/${V_BASE})
  endif()
  set(folder ${HALVORN_INCLUDE_VIEWS}/${name})
  file(REMOVE_RECURSE ${folder})
  foreach(path IN LISTS V_PATHS)
    if(NOT EXISTS ${base}/${path})
      message(FATAL_ERROR "include view ${name}: no ${base}/${path}")
    endif()
    # A path inside one already linked is seen already; one around paths linked before replaces them.
    set(covered FALSE)
    set(prefix ${path})
    while(prefix MATCHES "/")
      get_filename_component(prefix ${prefix} DIRECTORY)
      if(IS_SYMLINK ${folder}/${prefix})
        set(covered TRUE)
      endif()
    endwhile()
    if(covered)
      continue()
    endif()
    if(IS_DIRECTORY ${folder}/${path} AND NOT IS_SYMLINK ${folder}/${path})
      file(REMOVE_RECURSE ${folder}/${path})
    endif()
    get_filename_component(parent ${folder}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${base}/${path} ${folder}/${path} SYMBOLIC)
  endforeach()
  add_library(halvorn-view-${name} INTERFACE)
  target_include_directories(halvorn-view-${name} INTERFACE ${folder})
  target_link_libraries(halvorn-view-${name} INTERFACE ${V_LINKS})
endfunction()

# The platform's public headers stand for the system's; their own folder, platform/include, is
# their view (halvorn-platform-headers, platform/CMakeLists.txt).
# The records, results and services of the host contract are written in the system's types.
halvorn_include_view(host-contract PATHS importer/host LINKS halvorn-platform-headers)
halvorn_include_view(importer PATHS importer LINKS halvorn-platform-headers)
halvorn_include_view(hostapp PATHS hostapp LINKS halvorn-view-host-contract)
