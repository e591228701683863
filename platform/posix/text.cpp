// Code-page conversion. The ANSI code page (CP_ACP) of Linux is UTF-8.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "fault_injection.h"
#include "text_internal.h"
#include "win32.h"

namespace {

// The length of the plain-ASCII run at the start of text, looked at 8 bytes at a time: most
// names and paths are ASCII, and ASCII converts unit for byte in either direction.
template <typename Unit>
size_t AsciiPrefix(const Unit *text, size_t length) {
  constexpr size_t kPerBlock = sizeof(uint64_t) / sizeof(Unit);
  // The bits of a block that only a unit above 0x7F sets.
  constexpr uint64_t kHigh = sizeof(Unit) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
  size_t i = 0;
  for (; i + kPerBlock <= length; i += kPerBlock) {
    uint64_t block;
    memcpy(&block, text + i, sizeof block);
    if (block & kHigh) break;
  }
  while (i < length && text[i] < 0x80) ++i;
  return i;
}

// Decodes one UTF-8 sequence at text[i]; false when it is malformed.
bool DecodeUtf8(const unsigned char *text, size_t length, size_t &i, char32_t &cp) {
  // On failure i keeps its place, so the caller decides how far to skip, and cp may be unset or
  // half built.
  unsigned char c = text[i];
  size_t extra;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  } else if ((c & 0xE0) == 0xC0) {
    // Each lead byte yields its payload bits, the count of continuation bytes and the smallest
    // code point that needs this length.
    cp = c & 0x1F, extra = 1, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F, extra = 2, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    cp = c & 0x07, extra = 3, min = 0x10000;
  } else {
    return false;
  }
  // i + extra is the index of the last byte needed, so a sequence cut off by the end of the text
  // fails before anything past it is read.
  if (i + extra >= length) return false;
  for (size_t k = 1; k <= extra; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (text[i + k] & 0x3F);
  }
  // Rejects overlong forms, values beyond Unicode and encoded surrogates: C0 80 decodes to 0,
  // below its min of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += extra + 1;
  return true;
}

// Converts bytes to UTF-16, replacing malformed sequences with U+FFFD as Windows does
// without MB_ERR_INVALID_CHARS; strict reports them instead.
bool Utf8ToUnits(const unsigned char *text, size_t length, std::u16string &out, bool strict) {
  out.reserve(length);  // at most one unit a byte
  size_t i = AsciiPrefix(text, length);
  out.resize(i);  // in place: assign() from bytes would build a string of its own first
  std::copy(text, text + i, &out[0]);
  while (i < length) {
    char32_t cp;
    if (!DecodeUtf8(text, length, i, cp)) {
      if (strict) return false;
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

// Converts UTF-16 units to UTF-8; unpaired surrogates become U+FFFD unless strict.
bool UnitsToUtf8(const char16_t *text, size_t length, std::string &out, bool strict) {
  out.reserve(length);  // enough for text that is ASCII, as paths mostly are
  size_t i = AsciiPrefix(text, length);
  out.resize(i);  // in place: assign() from units would build a string of its own first
  std::copy(text, text + i, &out[0]);
  for (; i < length; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (strict) return false;
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

size_t UnitLength(LPCWSTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

namespace platform {

bool Utf16ToUtf8(LPCWSTR text, std::string &out) {
  // The text must not be null, since UnitLength reads it at once. On false, out holds whatever was
  // converted before the bad unit.
  return UnitsToUtf8(text, UnitLength(text), out, true);
}

std::string Utf16ToUtf8Lenient(const char16_t *text, size_t units) {
  std::string out;
  UnitsToUtf8(text, units, out, false);
  return out;
}

bool Utf8ToUtf16(const std::string &text, std::u16string &out) {
  // The length comes from the string's size, so a NUL inside the text is converted like any other
  // character.
  return Utf8ToUnits(reinterpret_cast<const unsigned char *>(text.data()), text.size(), out, true);
}

}  // namespace platform

namespace {

int ConvertToWide(UINT codePage, LPCSTR text, int bytes, LPWSTR out, int units) {
  if (PlatformFaultHit(PlatformCall::Text)) return 0;
  if (!text || (codePage != CP_ACP && codePage != CP_UTF8) || units < 0 || (units > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A length of -1 means the text runs to its NUL, which is converted with it.
  size_t length = bytes < 0 ? std::char_traits<char>::length(text) + 1 : static_cast<size_t>(bytes);
  const auto *narrow = reinterpret_cast<const unsigned char *>(text);
  if (AsciiPrefix(narrow, length) == length) {  // a unit a byte, no working copy
    if (units == 0) return static_cast<int>(length);
    if (length > static_cast<size_t>(units)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::copy(narrow, narrow + length, out);
    return static_cast<int>(length);
  }
  std::u16string wide;
  Utf8ToUnits(reinterpret_cast<const unsigned char *>(text), length, wide, false);
  if (units == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<size_t>(units)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  wide.copy(out, wide.size());
  return static_cast<int>(wide.size());
}

int ConvertToAnsi(UINT codePage, LPCWSTR text, int units, LPSTR out, int bytes, BOOL *usedDefault) {
  if (PlatformFaultHit(PlatformCall::Text)) return 0;
  if (!text || (codePage != CP_ACP && codePage != CP_UTF8) || bytes < 0 || (bytes > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = units < 0 ? UnitLength(text) + 1 : static_cast<size_t>(units);
  if (AsciiPrefix(text, length) == length) {  // a byte a unit, no working copy
    if (usedDefault) *usedDefault = FALSE;
    if (bytes == 0) return static_cast<int>(length);
    if (length > static_cast<size_t>(bytes)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::copy(text, text + length, out);
    return static_cast<int>(length);
  }
  std::string narrow;
  UnitsToUtf8(text, length, narrow, false);
  if (usedDefault) *usedDefault = FALSE;
  if (bytes == 0) return static_cast<int>(narrow.size());
  if (narrow.size() > static_cast<size_t>(bytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  narrow.copy(out, narrow.size());
  return static_cast<int>(narrow.size());
}

// Runs a conversion; running out of memory for its working copy fails the call, as
// Win32 does, instead of throwing out of a C function.
template <typename Conversion>
int Converting(Conversion conversion) {
  try {
    return conversion();
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

}  // namespace

extern "C" int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int bytes, LPWSTR out,
                                          int units) {
  // Capturing by reference is sound because Converting runs the lambda before it returns.
  return Converting([&] { return ConvertToWide(codePage, text, bytes, out, units); });
}

extern "C" int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int units, LPSTR out,
                                          int bytes, LPCSTR, BOOL *usedDefault) {
  return Converting([&] { return ConvertToAnsi(codePage, text, units, out, bytes, usedDefault); });
}
