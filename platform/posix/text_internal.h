// text_internal.h: strict UTF-16/UTF-8 conversions shared inside the platform layer.
#ifndef ZAN_PLATFORM_TEXT_INTERNAL_H
#define ZAN_PLATFORM_TEXT_INTERNAL_H

#include <string>

#include "win32.h"

namespace platform {

// Converts a NUL-terminated UTF-16 string to UTF-8; false for unpaired surrogates.
bool Utf16ToUtf8(LPCWSTR text, std::string &out);
// Converts units UTF-16 units to UTF-8, an unpaired surrogate becoming U+FFFD.
std::string Utf16ToUtf8Lenient(const char16_t *text, size_t units);
// Converts UTF-8 to UTF-16; false for malformed input.
bool Utf8ToUtf16(const std::string &text, std::u16string &out);

}  // namespace platform

#endif  // ZAN_PLATFORM_TEXT_INTERNAL_H
