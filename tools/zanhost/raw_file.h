// raw_file.h: a file's bytes as stored, read through the driver's own I/O table.
#ifndef ZANHOST_RAW_FILE_H
#define ZANHOST_RAW_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"

namespace zanhost {

// Every byte of the file a command-line name gives (local, "mem:" or URL), read only, through
// the I/O table of a new driver document, so it reaches the same file the driver opens.
// Throws a Failure when the file cannot be opened or read.
std::vector<uint8_t> ReadRawFile(const Driver &driver, const std::string &arg);

}  // namespace zanhost

#endif  // ZANHOST_RAW_FILE_H
