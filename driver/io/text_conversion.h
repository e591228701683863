// text_conversion.h: UTF-16 <-> ANSI conversions in global-memory blocks.
#ifndef ZAN_IO_TEXT_CONVERSION_H
#define ZAN_IO_TEXT_CONVERSION_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/wide_text.h"
#include "platform/win32.h"

// Converts NUL-terminated UTF-16 text to the ANSI code page, NUL included, in a
// locked movable global block; null for null text or when no block was obtained.
LPSTR WideToAnsi(LPCWSTR text);
// Converts NUL-terminated ANSI text to UTF-16, NUL included, in a locked movable
// global block; null for null text or when no block was obtained.
LPWSTR AnsiToWide(LPCSTR text);
// Unlocks and frees a block from WideToAnsi or AnsiToWide (null is nothing): 0.
int32_t FreeConverted(const void *block);

// Runs FreeConverted when the holder lets its block go.
struct ConvertedDeleter {
  void operator()(const void *block) const { FreeConverted(block); }
};
// A converted text owned by its holder.
using AnsiHolder = std::unique_ptr<char, ConvertedDeleter>;
// A converted UTF-16 text owned by its holder.
using WideHolder = std::unique_ptr<WCHAR, ConvertedDeleter>;

// Copies text, converted to ANSI, into out (the block is freed at once); false
// when the conversion or the copy found no memory. Null text gives an empty string.
bool CopyAsAnsi(LPCWSTR text, std::string &out);
// Converts text to UTF-16 into out (no global block); false, out empty, when the
// conversion failed or found no memory. Null text gives an empty string.
bool CopyAsWide(LPCSTR text, WideString &out);

#endif  // ZAN_IO_TEXT_CONVERSION_H
