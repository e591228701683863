# The small host of the install test, built against an installed znpcx through its CMake
# package; the test copies this file in as CMakeLists.txt beside pcx_pages.c.
cmake_minimum_required(VERSION 3.20)
project(pcx_pages LANGUAGES C)
find_package(znpcx 1.0 CONFIG REQUIRED)
add_executable(pcx_pages pcx_pages.c)
set_property(TARGET pcx_pages PROPERTY C_STANDARD 11)
target_link_libraries(pcx_pages PRIVATE znpcx::znramn znpcx::zntiffn ${CMAKE_DL_LIBS})
target_compile_definitions(pcx_pages PRIVATE ZNPCX_DRIVER="${znpcx_DRIVER}")
