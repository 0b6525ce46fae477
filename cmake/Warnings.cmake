# Every warning the project cares about is on; the presets make them errors through
# CMAKE_COMPILE_WARNING_AS_ERROR, so a plain configure (a packager's, a newer compiler's) still builds.
add_compile_options(-Wall -Wextra)

set(HALVORN_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address,undefined' or 'thread'")
if(HALVORN_SANITIZE)
  add_compile_options(-fsanitize=${HALVORN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${HALVORN_SANITIZE})
endif()
