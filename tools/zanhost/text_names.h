// text_names.h: file names as the driver takes them. The driver reads an 8-bit name as UTF-8 and
// turns bytes that are not into U+FFFD, so such a name reaches the driver by another road.
#ifndef ZANHOST_TEXT_NAMES_H
#define ZANHOST_TEXT_NAMES_H

#include <string>

namespace zanhost {

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(const std::string &s);

// UTF-8 to UTF-16, as the driver turns an 8-bit file name into the name the module sees; the
// name must be well-formed UTF-8.
std::u16string ToUtf16(const std::string &s);

// The local path handed to the driver: the path itself when it is UTF-8; otherwise a
// /proc/self/fd/ name through its folder (when only the folder's name is not UTF-8) or of the
// existing file itself, which reaches the same file. The descriptor stays open for the life of
// the process.
std::string DriverPathOf(const std::string &path);

// The memory-module name for the local file disk: "mem:" and the name, with the bytes that are
// not UTF-8 written as %XX (and '%' as %25) so that every name stays apart.
std::string MemoryName(const std::string &disk);

// The text with bytes that are not UTF-8 replaced by U+FFFD, for JSON and other UTF-8 output.
std::string ValidUtf8(const std::string &s);

}  // namespace zanhost

#endif  // ZANHOST_TEXT_NAMES_H
