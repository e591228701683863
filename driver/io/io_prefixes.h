// io_prefixes.h: the one list of the names the built-in I/O functions do not take for local
// files: the alternate I/O modules and the URL schemes. The driver's module table and its URL
// step are built from it, and so is a host's routing of names (zanhost includes it too), so
// that a name the driver serves through a module or a URL is never taken for a local file.
//
// Adding a module: its folder host/LIBRARY (a shared library exporting "RIOGetIOFuncsW" or
// "RIOGetIOFuncs", installed by its own CMakeLists.txt) and one row below. The build adds the
// folder of every row, and the install test fails for a row whose library is not installed.
// A build adds rows of its own with -DZAN_IO_EXTRA_MODULES="prefix=library;...".
#ifndef ZAN_IO_PREFIXES_H
#define ZAN_IO_PREFIXES_H

#include "io_build_modules.h"  // generated: ZAN_IO_BUILD_MODULES, the rows the build adds

// ZAN_IO_MODULE_ROW(prefix, library): a path that begins with prefix (compared exactly, letter
// case included) goes whole to the module library loaded under that name on first use.
#define ZAN_IO_MODULES(ZAN_IO_MODULE_ROW) \
  ZAN_IO_MODULE_ROW("mem:", "znramn")     \
  ZAN_IO_BUILD_MODULES(ZAN_IO_MODULE_ROW)

// ZAN_IO_URL_SCHEME(scheme): a path that begins with scheme, letter case aside, is opened as a
// URL through the Internet library (when it cannot be, it fails as a local file would).
#define ZAN_IO_URL_SCHEMES(ZAN_IO_URL_SCHEME) \
  ZAN_IO_URL_SCHEME("http:")                  \
  ZAN_IO_URL_SCHEME("https:")                 \
  ZAN_IO_URL_SCHEME("ftp:")

#endif  // ZAN_IO_PREFIXES_H
