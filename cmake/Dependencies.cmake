# Every dependency comes from a Debian package; scripts/setup installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)

if(HALVORN_BUILD_BENCH)
  find_package(GTest REQUIRED)
elseif(BUILD_TESTING)
  # Tests are on by default, but a machine set up only to build gets the programs and one line,
  # not a failed configure.
  find_package(GTest)
  if(NOT GTest_FOUND OR NOT TARGET GTest::gmock)
    message(NOTICE "Halvorn: GoogleTest not found (Debian packages libgtest-dev and libgmock-dev, "
                   "installed by scripts/setup test): building without the tests")
    set(BUILD_TESTING OFF)
  endif()
endif()
find_package(CLI11 CONFIG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
