// wide_text.h: the driver's own UTF-16 text, typed so that it goes to Win32 calls uncast.
//
// WCHAR is char16_t on Linux and wchar_t on Windows, 16 bits in both. Literals are
// written WIDE("mem:"), strings are WideString.
#ifndef ZAN_PLATFORM_WIDE_TEXT_H
#define ZAN_PLATFORM_WIDE_TEXT_H

#include <string>

#include "win32.h"

static_assert(sizeof(WCHAR) == 2, "UTF-16 units are 16 bits");

#if defined(_WIN32)
#define WIDE(text) L##text
#else
#define WIDE(text) u##text
#endif

typedef std::basic_string<WCHAR> WideString;

#endif  // ZAN_PLATFORM_WIDE_TEXT_H
