# Warnings are errors everywhere in the project.
add_compile_options(-Wall -Wextra -Werror)

set(HALVORN_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address,undefined' or 'thread'")
if(HALVORN_SANITIZE)
  add_compile_options(-fsanitize=${HALVORN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${HALVORN_SANITIZE})
endif()
