// utf.h: UTF-16 text of the Win32 interface to and from libcurl's UTF-8.
#ifndef ZAN_WININET_UTF_H
#define ZAN_WININET_UTF_H

#include <string>

namespace inet {

// Converts NUL-terminated UTF-16 to UTF-8: false on a lone surrogate.
bool ToUtf8(const char16_t *text, std::string &out);
// Converts UTF-8 to UTF-16: false on a malformed sequence.
bool ToUtf16(const std::string &text, std::u16string &out);

}  // namespace inet

#endif  // ZAN_WININET_UTF_H
