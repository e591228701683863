# `cpack -G DEB` in the build folder: one i386 package of everything installed, under /usr.
set(CPACK_PACKAGE_NAME znpcx)
set(CPACK_PACKAGE_VENDOR "znpcx developers")
set(CPACK_PACKAGE_CONTACT "znpcx developers <znpcx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PCX/DCX file-format driver, its host-side libraries and the zanhost tool")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)

# Declared by hand, from what the programs link: the Internet library needs libcurl and
# OpenSSL, zanhost libpng (and libtiff when it reads and writes TIFF files).
set(ZAN_DEB_DEPENDS "libc6 (>= 2.36)" "libstdc++6 (>= 12)" "libgcc-s1" "libcurl4 (>= 7.88)"
  "libssl3 (>= 3.0)" "libpng16-16 (>= 1.6)" "zlib1g")
get_target_property(ZAN_ZANHOST_LIBRARIES zanhost LINK_LIBRARIES)
if(ZAN_ZANHOST_LIBRARIES MATCHES "TIFF")
  list(APPEND ZAN_DEB_DEPENDS "libtiff6 (>= 4.5)")
endif()
if(ZAN_SANITIZE)
  list(APPEND ZAN_DEB_DEPENDS "libasan8" "libubsan1")
endif()
list(JOIN ZAN_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
