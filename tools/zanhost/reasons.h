// reasons.h: why an open failed, in words: the system's reason for a local file, the Internet
// library's for a URL, what is wrong with a file the driver refuses.
#ifndef ZANHOST_REASONS_H
#define ZANHOST_REASONS_H

#include <cstdint>
#include <string>
#include <vector>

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

// For a file the driver cannot read as a DCX (its magic or its table damaged) in which a scan
// finds whole pages after the first 4 bytes: "N page headers follow: ..." for the message, with
// what recover does about it; an empty text when no page is found.
std::string PagesThatFollow(const std::vector<uint8_t> &file);
// "not a DCX: its first 4 bytes are not the DCX magic; ...", for a file whose first bytes are
// neither a PCX header the driver reads nor the DCX magic while pages follow them; else "".
std::string LostMagicReason(const std::vector<uint8_t> &file);

}  // namespace zanhost

#endif  // ZANHOST_REASONS_H
