# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread and
# std::mutex exist). Used by the `windows` preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALVORN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALVORN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVORN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HALVORN_MINGW_PREFIX}-windres)
set(CMAKE_AR ${HALVORN_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${HALVORN_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${HALVORN_MINGW_PREFIX}-objdump CACHE FILEPATH "")

# Only the mingw sysroot: no Linux header or library may leak into the Windows build.
set(CMAKE_FIND_ROOT_PATH /usr/${HALVORN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLLs need no libstdc++-6.dll or libgcc_s_seh-1.dll beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
