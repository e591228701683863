// driver.h: the driver as a host sees it, loaded by path and reached only through DriverFns.
#ifndef ZANHOST_DRIVER_H
#define ZANHOST_DRIVER_H

#include <string>
#include <vector>

#include "znpcx.h"

namespace zanhost {

// The entry points a host uses, taken from the table that ZanIFSetupEx fills.
struct Driver {
  decltype(&ZanPcxNew) pcxNew = nullptr;
  decltype(&ZanPcxFree) pcxFree = nullptr;
  decltype(&ZanPcxError) error = nullptr;
  decltype(&ZanPcxDocOpen) docOpen = nullptr;
  decltype(&ZanPcxDocClose) docClose = nullptr;
  decltype(&ZanPcxDocTags) docTags = nullptr;
  decltype(&ZanPcxDocPageCount) docPageCount = nullptr;
  decltype(&ZanPcxDocPageDelete) docPageDelete = nullptr;
  decltype(&ZanPcxPageOpen) pageOpen = nullptr;
  decltype(&ZanPcxPageClose) pageClose = nullptr;
  decltype(&ZanPcxPageTags) pageTags = nullptr;
  decltype(&ZanPcxPageRead) pageRead = nullptr;
  decltype(&ZanPcxPageWrite) pageWrite = nullptr;
  decltype(&ZanPcxGetIOFns) getIOFns = nullptr;
  std::string path;      // the library file loaded
  void *library = nullptr;
  // Failures met where no caller could be told: a document that its destructor closed (and
  // whose close failed), an output never finished. The command runner, which owns the Driver
  // for the command's run, tells each and fails the command, so no command can forget a close.
  mutable std::vector<std::string> untold;
};

// The driver library beside this program (libznpcx.so), given argv[0].
std::string DefaultDriverPath(const char *argv0);

// Loads the driver with dlopen and fills a Driver from its DriverFns table; throws a Failure.
// The library stays loaded for the life of the process, as a host keeps its drivers.
Driver LoadDriver(const std::string &path);

}  // namespace zanhost

#endif  // ZANHOST_DRIVER_H
