// reasons.h: why an open failed, in words: the system's reason for a local file, the Internet
// library's for a URL, what is wrong with a file the driver refuses.
#ifndef ZANHOST_REASONS_H
#define ZANHOST_REASONS_H

#include <cstdint>
#include <string>

#include "driver.h"
#include "failure.h"
#include "locations.h"

namespace zanhost {

// Keeps the Internet library the driver loads for URLs loaded for the life of the process, so
// that its record of the last failure outlives the driver's URL stream.
void HoldInternetLibrary(const Driver &driver);

// Adds to a failed open of loc (by the driver) the reason in words, where one can be found.
void ExplainOpenFailure(Failure &f, const Location &loc, bool forWriting);

// What is wrong with the PCX header at offset of the local file disk (a page the driver
// refused), or an empty text.
std::string RefusedHeaderReason(const std::string &disk, int64_t offset);

}  // namespace zanhost

#endif  // ZANHOST_REASONS_H
