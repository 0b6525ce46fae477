# The hardening Debian builds its packages with (dpkg-buildflags): checked string and memory
# functions where the code is optimised, stack canaries, and relocations resolved at load time and
# then made read-only. The sanitizer and fuzz builds bring their own instrumentation and leave these out.
if(NOT WIN32 AND NOT HALVORN_SANITIZE AND NOT HALVORN_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
