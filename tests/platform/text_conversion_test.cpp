// The platform's code-page conversions (CP_ACP is UTF-8 here): every length of ASCII text, with
// a non-ASCII or malformed sequence at every place in it, converts as UTF-8 decodes.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/text_internal.h"
#include "platform/win32.h"

namespace {

// ASCII text of n bytes, from 0x7F down, so that the highest ASCII byte is in every block.
std::string Ascii(size_t n) {
  std::string text;
  // The values run from 0x7F down to 0x20 and then wrap (i = 95 gives 0x20, i = 96 gives 0x7F
  // again), so the text never holds a NUL that would end a conversion with length -1 early.
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(0x7F - i % 0x60));
  return text;
}

// Copies each byte to one unit, which equals decoding only below 0x80; inserted bytes must
// therefore come with their units spelled out.
std::u16string Widened(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// What is put in the ASCII text, as bytes and as the units it decodes to.
struct Insert {
  const char *name;
  // Goes into the ASCII text unchanged, so a malformed sequence meets ASCII or the end of the text
  // right after it.
  std::string bytes;
  std::u16string units;
  bool valid;  // well-formed UTF-8, which converts back to the same bytes
};

// In the malformed rows each byte yields its own U+FFFD: the three surrogate bytes give three, and
// the two bytes of the cut-short sequence give two, not one for the sequence.
const Insert kInserts[] = {
    {"nothing", "", u"", true},
    {"2-byte", "\xC3\xA9", u"\u00E9", true},
    {"3-byte", "\xE2\x82\xAC", u"\u20AC", true},
    {"4-byte", "\xF0\x9F\x98\x80", u"\U0001F600", true},
    {"lone continuation", "\x80", u"\uFFFD", false},
    {"0xFF", "\xFF", u"\uFFFD", false},
    {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD", false},
    {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"cut short", "\xE2\x82", u"\uFFFD\uFFFD", false},
};

// Asks for the size, tries a buffer one unit too small, then converts into an exact one. With
// length -1 the count includes the NUL, so the result ends in u'\0'.
std::u16string ToWide(UINT codePage, const std::string &bytes, int length) {
  const int units = MultiByteToWideChar(codePage, 0, bytes.c_str(), length, nullptr, 0);
  std::u16string out(static_cast<size_t>(units), u'?');
  if (units > 1) {  // one unit short of room (0 would be a question) fails and says so
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.c_str(), length, &out[0], units - 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
  // Empty text stops here, since a size of 0 would ask for the count again instead of converting.
  if (units > 0) {
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.c_str(), length, &out[0], units), units);
  }
  return out;
}

std::string ToNarrow(const std::u16string &units, int length) {
  // Starts as TRUE so that the check below proves the call cleared it.
  BOOL usedDefault = TRUE;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, units.c_str(), length, nullptr, 0, nullptr, &usedDefault);
  EXPECT_FALSE(usedDefault);
  std::string out(static_cast<size_t>(bytes), '?');
  if (bytes > 1) {
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, units.c_str(), length, &out[0], bytes - 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
  if (bytes > 0) {
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, units.c_str(), length, &out[0], bytes, nullptr, nullptr), bytes);
  }
  return out;
}

}  // namespace

TEST(TextConversion, EveryPlaceInAsciiTextOfEveryLengthAroundABlock) {
  for (const Insert &insert : kInserts) {
    for (size_t n = 0; n <= 19; ++n) {
      for (size_t at = 0; at <= n; ++at) {
        // With nothing to insert, every place gives the same text, so one pass is enough.
        if (insert.bytes.empty() && at > 0) break;
        const std::string ascii = Ascii(n);
        // For n = 3, at = 1 and the 2-byte insert, the bytes are 7F C3 A9 7E 7D and the units 007F
        // 00E9 007E 007D: five bytes, four units.
        const std::string bytes = ascii.substr(0, at) + insert.bytes + ascii.substr(at);
        const std::u16string units = Widened(ascii.substr(0, at)) + insert.units + Widened(ascii.substr(at));
        SCOPED_TRACE(std::string(insert.name) + " at " + std::to_string(at) + " of " + std::to_string(n));

        EXPECT_EQ(ToWide(CP_UTF8, bytes, int(bytes.size())), units);
        EXPECT_EQ(ToWide(CP_ACP, bytes, int(bytes.size())), units);
        EXPECT_EQ(ToWide(CP_ACP, bytes, -1), units + u'\0');  // to the NUL, with it

        // Starts non-empty so that a conversion that appended instead of replacing would show.
        std::u16string strict = u"old";
        EXPECT_EQ(platform::Utf8ToUtf16(bytes, strict), insert.valid);
        // Malformed input cannot make the round trip: its U+FFFD units would come back as EF BF
        // BD, not as the original bytes.
        if (insert.valid) {
          EXPECT_EQ(strict, units);
          EXPECT_EQ(ToNarrow(units, int(units.size())), bytes);
          EXPECT_EQ(ToNarrow(units, -1), bytes + '\0');
          std::string back = "old";
          EXPECT_TRUE(platform::Utf16ToUtf8(units.c_str(), back));
          EXPECT_EQ(back, bytes);
          EXPECT_EQ(platform::Utf16ToUtf8Lenient(units.data(), units.size()), bytes);
        }
      }
    }
  }
}

TEST(TextConversion, UnpairedSurrogatesAndEmbeddedNuls) {
  for (size_t n : {0u, 3u, 4u, 5u, 8u, 9u}) {
    const std::string ascii = Ascii(n);
    // The first and last high surrogates and the first low one. None has a partner, as ASCII or
    // the end of the text follows.
    for (char16_t lone : {u'\xD800', u'\xDC00', u'\xDBFF'}) {
      const std::u16string units = Widened(ascii) + lone + Widened(ascii);
      // EF BF BD is U+FFFD in UTF-8: the lenient conversions replace the lone unit and keep the
      // text on both sides, while the strict one below refuses the whole text.
      const std::string lenient = ascii + "\xEF\xBF\xBD" + ascii;
      EXPECT_EQ(ToNarrow(units, int(units.size())), lenient);
      EXPECT_EQ(platform::Utf16ToUtf8Lenient(units.data(), units.size()), lenient);
      std::string strict;
      EXPECT_FALSE(platform::Utf16ToUtf8(units.c_str(), strict));
    }
  }
  // A length that is given converts past a NUL, unit for byte.
  const std::string withNul("ab\0cdefghij", 11);
  // The 11 counts a, b, the NUL and the eight letters after it; stopping at the NUL would lose
  // those eight.
  EXPECT_EQ(ToWide(CP_UTF8, withNul, 11), Widened(withNul));
  EXPECT_EQ(ToNarrow(Widened(withNul), 11), withNul);
}

TEST(TextConversion, EmptyTextAndBadArguments) {
  WCHAR wide[4];
  char narrow[4];
  // A length of 0 converts nothing and returns 0, while -1 on the same empty text counts the
  // terminator and returns 1.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, wide, 4), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"", 0, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", -1, wide, 4), 1);
  EXPECT_EQ(wide[0], u'\0');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"", -1, narrow, 4, nullptr, nullptr), 1);
  EXPECT_EQ(narrow[0], '\0');

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Cleared before each call, or the same code left by the previous failure would satisfy the next
  // check.
  SetLastError(0);
  // A null buffer is a size question only when its size is 0; with a size of 4 it is a bad
  // argument.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, -1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
