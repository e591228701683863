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
