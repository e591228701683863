# Cross build for 32-bit Windows with Debian's mingw-w64 compilers, posix-threads form
# (the default thread model has no std::mutex). Usage:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZAN_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAN_MINGW_PREFIX}-windres)
set(CMAKE_NM ${ZAN_MINGW_PREFIX}-nm)
set(CMAKE_DLLTOOL ${ZAN_MINGW_PREFIX}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${ZAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
