# Windows build settings (the mingw-w64 cross build of cmake/mingw-i686.cmake).
# DLLs are named as the driver and hosts load them, without a "lib" prefix, and carry
# their C and C++ runtimes (and the posix thread library) inside: a DLL needs nothing
# beside it but the system's own libraries.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")
add_link_options(-static)
# Win32 calls take wchar_t text, which is 16 bits here: no conversion is needed.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
enable_language(RC)

# Programs built here run under Wine, through this wrapper, wherever CMake runs them
# (tests, test discovery).
find_program(ZAN_WINE wine)
if(ZAN_WINE)
  set(ZAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine_run.sh.in ${CMAKE_BINARY_DIR}/wine_run.sh @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine_run.sh)
endif()
