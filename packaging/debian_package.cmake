# The Debian packages, one per install component, made by CPack from the same install
# rules as `cmake --install` (so the packages and the install cannot differ):
#   cmake --build BUILD --target package     -> BUILD/packages/*.deb
# dpkg-shlibdeps finds what each package needs from the system; what our packages need of
# each other is declared here, at the exact version.
set(CPACK_PACKAGE_NAME znpcx)
set(CPACK_PACKAGE_VENDOR "znpcx developers")
set(CPACK_PACKAGE_CONTACT "${ZAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed under DESTDIR with the prefix /usr itself, so the pkg-config files say /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE znpcx)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries, which lie in other packages than their users, are found in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(ZAN_EXACT "(= ${ZAN_PACKAGE_VERSION})")
set(pairs ${ZAN_PACKAGES})
set(CPACK_COMPONENTS_ALL)
while(pairs)
  list(POP_FRONT pairs component package)
  string(TOUPPER ${component} C)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${C}_FILE_NAME DEB-DEFAULT)
endwhile()

# Each description: a synopsis line, then the extended description (CPack indents it).
set(CPACK_DEBIAN_CORE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_CORE_DESCRIPTION "core tag-list library of the znpcx PCX/DCX driver
The core library of the znpcx PCX and DCX file-format driver: tag lists that
carry every image and document property between a host and its file drivers,
the PCX run-length codec, and the format-listing services. 32-bit x86.")
set(CPACK_DEBIAN_MEMORY_PACKAGE_SECTION libs)
# The libraries in the loader's folder refresh its cache through dpkg's trigger.
set(CPACK_DEBIAN_CORE_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_MEMORY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_MEMORY_DESCRIPTION "in-memory file module of the znpcx PCX/DCX driver
The mem: module of the znpcx PCX and DCX file-format driver: files kept in
memory for the life of a process, which the driver reaches through an I/O
table and a host fills and empties through its own functions. 32-bit x86.")
set(CPACK_DEBIAN_DRIVER_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_DRIVER_PACKAGE_DEPENDS "libzntiffn1 ${ZAN_EXACT}, libznramn1 ${ZAN_EXACT}")
set(CPACK_DEBIAN_DRIVER_DESCRIPTION "PCX and DCX file-format driver for host imaging toolkits
znpcx reads PCX images and DCX multi-page fax files, writes them page by page
and deletes pages of DCX files, for a host that loads it and drives it through
its table of entry points. It moves coded scan lines unchanged; the core
library owns the codec. Files are reached as local paths, http, https and ftp
URLs, mem: memory files or through an I/O table of the host's own.
32-bit x86.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libzntiffn1 ${ZAN_EXACT}, libznramn1 ${ZAN_EXACT}, znpcx ${ZAN_EXACT}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "development files for hosts of the znpcx PCX/DCX driver
Headers, pkg-config files, the CMake package and the manual pages of section 3
for writing a host of the znpcx PCX and DCX file-format driver: loading the
driver, documents, pages and tags, the core library's tag lists and codec,
and host I/O tables and modules. 32-bit x86.")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "znpcx ${ZAN_EXACT}, libzntiffn1 ${ZAN_EXACT}, libznramn1 ${ZAN_EXACT}")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "inspect, convert and edit PCX and DCX files
zanhost drives the znpcx driver as a host toolkit does: it lists, checks and
recovers PCX and DCX files, extracts, inserts, replaces and deletes pages,
and converts pages to and from PNG, PNM and multi-page TIFF. 32-bit x86.")

include(CPack)
