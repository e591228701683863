// The filter list and the three format entry points, through the real core
// library's format services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "message_boxes.h"
#include "znloc.h"
#include "znpcx.h"

namespace {

// The entry points take the record's address as a 32-bit integer. The cast keeps the whole address
// only where pointers are 32 bits wide.
int32_t Address(const void *record) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(record)); }

// The text must end in a zero unit. A unit outside ASCII turns into '?', so it shows up as a
// mismatch instead of being silently shortened to a byte.
std::string Narrow(const uint16_t *text) {
  std::string out;
  for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

}  // namespace

TEST(ZanPcxGetName, CopiesTheLocalisedListAndNothingMore) {
  struct Case {
    const char *what;
    LocTranslation translation;
    std::string list;  // what the caller's buffer receives
  };
  const Case cases[] = {
      {"untranslated", {"no such text", "x"},
       std::string("Paintbrush (*.PCX)\0*.pcx\0FAX (*.DCX)\0*.dcx\0\0", 44)},
      {"one pair translated", {"FAX (*.DCX)", "Telefax (*.DCX)"},
       std::string("Paintbrush (*.PCX)\0*.pcx\0Telefax (*.DCX)\0*.dcx\0\0", 48)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The translation table is shared by the whole process, so each case replaces the one before
    // it. The call after the loop clears it again, as a leftover translation would change the
    // names other tests expect.
    ASSERT_EQ(LocSetTranslations(&c.translation, 1), 0);
    char buffer[80];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ZanPcxGetName(buffer), RC_OK);
    EXPECT_EQ(std::string(buffer, c.list.size()), c.list);
    EXPECT_EQ(buffer[c.list.size()], '#');  // exactly n + 1 bytes
  }
  LocSetTranslations(nullptr, 0);
}

namespace {

// The strings of a filter list up to its closing empty string, or an empty vector
// when the list does not close within size bytes.
std::vector<std::string> ListStrings(const char *list, size_t size) {
  std::vector<std::string> strings;
  for (size_t at = 0; at < size;) {
    size_t length = strnlen(list + at, size - at);
    if (at + length >= size) return {};
    if (length == 0) return strings;
    strings.emplace_back(list + at, length);
    at += length + 1;
  }
  return {};
}

}  // namespace

// The host's buffer has no size in the interface: a long translation is cut within
// PCX_NAME_MAX_BYTES, and only between whole pairs, so a file dialog always gets a
// list of text and pattern pairs.
TEST(ZanPcxGetName, ALongTranslationKeepsWholePairsWithinTheDocumentedRoom) {
  const std::string longText(300, 'q');
  const std::string pcxPair = std::string("Paintbrush (*.PCX)\0*.pcx\0", 25);
  // "Paintbrush (*.PCX)" translated to t makes a first pair of t + 7 bytes.
  const std::string fitsExactly(252, 'p');  // a first pair of 259 bytes: with the closing NUL, 260
  struct Case {
    const char *what;
    std::string pcxText, dcxText;  // translations; empty: untranslated
    std::string list;              // what the caller's buffer receives
  };
  const Case cases[] = {
      {"overflow inside the first pair: its text cut, its pattern kept", longText, "",
       longText.substr(0, 252) + std::string("\0*.pcx\0\0", 8)},
      {"overflow inside the second pair: the first pair alone", "", longText,
       pcxPair + std::string(1, '\0')},
      {"the first pair ends exactly at the room's end", fitsExactly, "",
       fitsExactly + std::string("\0*.pcx\0\0", 8)},
      {"the whole list exactly fills the room: copied as it is", std::string(234, 'p'), "",
       std::string(234, 'p') + std::string("\0*.pcx\0FAX (*.DCX)\0*.dcx\0\0", 26)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LocTranslation> rows;
    if (!c.pcxText.empty()) rows.push_back({"Paintbrush (*.PCX)", c.pcxText.c_str()});
    if (!c.dcxText.empty()) rows.push_back({"FAX (*.DCX)", c.dcxText.c_str()});
    ASSERT_EQ(LocSetTranslations(rows.data(), static_cast<int32_t>(rows.size())), 0);
    char buffer[PCX_NAME_MAX_BYTES + 40];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ZanPcxGetName(buffer), RC_OK);
    LocSetTranslations(nullptr, 0);
    ASSERT_LE(c.list.size(), size_t{PCX_NAME_MAX_BYTES});
    EXPECT_EQ(std::string(buffer, c.list.size()), c.list);
    EXPECT_EQ(buffer[c.list.size()], '#');
    std::vector<std::string> strings = ListStrings(buffer, PCX_NAME_MAX_BYTES);
    ASSERT_FALSE(strings.empty());
    ASSERT_EQ(strings.size() % 2, 0u);
    for (size_t i = 1; i < strings.size(); i += 2) EXPECT_EQ(strings[i].rfind("*.", 0), 0u) << strings[i];
  }
}

// A first text cut to fit keeps whole characters of the ANSI code page (UTF-8 here).
TEST(ZanPcxGetName, ACutFirstTextKeepsWholeCharacters) {
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\u00e9";  // 300 bytes, two per character
  for (const std::string &text : {accents, "x" + accents}) {
    SCOPED_TRACE(text.size());
    const LocTranslation translation = {"Paintbrush (*.PCX)", text.c_str()};
    ASSERT_EQ(LocSetTranslations(&translation, 1), 0);
    char buffer[PCX_NAME_MAX_BYTES + 40];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ZanPcxGetName(buffer), RC_OK);
    LocSetTranslations(nullptr, 0);
    // 252 bytes of room for the text: 126 characters, or "x" and 125 (251 bytes).
    const std::string kept = text.substr(0, text.size() % 2 ? 251 : 252);
    const std::string list = kept + std::string("\0*.pcx\0\0", 8);
    EXPECT_EQ(std::string(buffer, list.size()), list);
    EXPECT_EQ(buffer[list.size()], '#');
  }
}

// A successful count comes back twice, as the result and through the pointer. A refusal is told by
// the result alone, which is why the table lists both.
TEST(ZanPcxGetFormatCount, CountsThroughTheCoreLibrary) {
  CapturedBoxes boxes;
  struct Case {
    int32_t what, index;
    int32_t result;
    int16_t count;  // what the 16-bit count holds afterwards
  };
  const Case cases[] = {
      {ZANT_COUNT_FORMATS, 0, 2, 2},
      {ZANT_COUNT_SUBFORMATS, 0, 4, 4},
      {ZANT_COUNT_SUBFORMATS, 1, 1, 1},
      // The core refuses, storing nothing: the count keeps the driver's 0.
      {ZANT_COUNT_SUBFORMATS, 2, ZANT_E_RANGE, 0},
      {9, 0, ZANT_E_RANGE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << "/" << c.index);
    // 99 is none of the expected counts, so a 0 after a refusal shows that the driver stored it
    // before asking the core library.
    int16_t count = 99;
    EXPECT_EQ(ZanPcxGetFormatCount(c.what, c.index, &count), c.result);
    EXPECT_EQ(count, c.count);
  }
  // The pointer may be null; the count is then delivered by the result only.
  EXPECT_EQ(ZanPcxGetFormatCount(ZANT_COUNT_FORMATS, 0, nullptr), 2);
  // A failed check of the core library's version would have shown a warning box, so none may
  // appear with the real library.
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST(ZanPcxGetFormatName, DescribesEveryChoiceWithItsTags) {
  // The first two fields are positions in the descriptor table and the next two are the ids found
  // there. Position 2 of format 0, for instance, is SUBFORMAT_PALETTE8.
  struct Case {
    int32_t format, subformat;
    int32_t formatId, subformatId;
    const char *formatName, *pattern, *subformatName;
    int32_t tagCount, samples, bits, photometric;
  };
  const Case cases[] = {
      {0, 0, FORMAT_PCX, SUBFORMAT_BINARY, "Paintbrush (*.PCX)", "*.pcx", "Binary", 7, 1, 1, 1},
      {0, 1, FORMAT_PCX, SUBFORMAT_GRAY8, "Paintbrush (*.PCX)", "*.pcx", "8 bit Gray", 7, 1, 8, 1},
      {0, 2, FORMAT_PCX, SUBFORMAT_PALETTE8, "Paintbrush (*.PCX)", "*.pcx", "8 bit Palette", 7, 1, 8, 3},
      {0, 3, FORMAT_PCX, SUBFORMAT_RGB24, "Paintbrush (*.PCX)", "*.pcx", "24 bit Color", 8, 3, 8, 2},
      {1, 0, FORMAT_DCX, SUBFORMAT_BINARY, "FAX (*.DCX)", "*.dcx", "Binary", 7, 1, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << "/" << c.subformat);
    // A fresh zeroed record for each case keeps texts left by the previous one from passing as
    // this one's answer.
    ZantFormatName info{};
    ASSERT_EQ(ZanPcxGetFormatName(c.format, c.subformat, 0, Address(&info), sizeof info), 0);
    EXPECT_EQ(info.formatId, c.formatId);
    EXPECT_EQ(info.subformatId, c.subformatId);
    EXPECT_EQ(info.compression, COMPRESSION_PCX_RLE);
    EXPECT_STREQ(info.formatName, c.formatName);
    EXPECT_STREQ(info.pattern, c.pattern);
    EXPECT_STREQ(info.subformatName, c.subformatName);
    EXPECT_STREQ(info.compressionName, "RLE");
    EXPECT_EQ(info.tags.count, c.tagCount);
    // The tags are checked by position, so these lines depend on the order in which
    // FillSubformatTags writes its pairs: compression at 0, then samples, bits and photometric at
    // 4 to 6.
    EXPECT_EQ(info.tags.pairs[0][1], COMPRESSION_PCX_RLE);
    EXPECT_EQ(info.tags.pairs[4][1], c.samples);
    EXPECT_EQ(info.tags.pairs[5][1], c.bits);
    EXPECT_EQ(info.tags.pairs[6][1], c.photometric);
  }
  // The core library's refusals reach the host unchanged.
  ZantFormatName info{};
  // Each call breaks one condition: sub-format 4 is one past the four of PCX, the third argument
  // is 1 instead of 0, and the size is one byte short. A null address has an error code of its
  // own.
  EXPECT_EQ(ZanPcxGetFormatName(0, 4, 0, Address(&info), sizeof info), ZANT_E_RANGE);
  EXPECT_EQ(ZanPcxGetFormatName(1, 0, 1, Address(&info), sizeof info), ZANT_E_RANGE);
  EXPECT_EQ(ZanPcxGetFormatName(0, 0, 0, Address(&info), sizeof info - 1), ZANT_E_RANGE);
  EXPECT_EQ(ZanPcxGetFormatName(0, 0, 0, 0, sizeof info), ZANT_E_NULL);
}

TEST(ZanPcxGetFormatNameW, DescribesAChoiceInUtf16) {
  ZantFormatNameW info{};
  ASSERT_EQ(ZanPcxGetFormatNameW(0, 2, 0, Address(&info), sizeof info), 0);
  EXPECT_EQ(info.subformatId, SUBFORMAT_PALETTE8);
  EXPECT_EQ(Narrow(info.formatName), "Paintbrush (*.PCX)");
  EXPECT_EQ(Narrow(info.subformatName), "8 bit Palette");
  EXPECT_EQ(Narrow(info.compressionName), "RLE");
  EXPECT_EQ(info.tags.count, 7);
  EXPECT_EQ(info.tags.pairs[6][1], 3);
}

// While the lookup fails every call repeats it; once found, the entry point is kept.
TEST(ZanPcxGetFormatNameW, LooksTheServiceUpUntilFoundThenKeepsIt) {
  // The test needs a process in which no earlier call has found the service. After a success the
  // entry point is kept, and the lookups counted in the loop would not take place.
  ZantFormatNameW info{};
  // The fault has to outlast the first lookup, because both rounds of the loop must fail.
  PlatformFaultArm(PlatformCall::Module, 1, ERROR_PROC_NOT_FOUND, true);
  for (int call = 0; call < 2; ++call) {
    // Taking the count anew in each round shows that the second call looks the service up again
    // instead of remembering the failure.
    uint64_t lookups = PlatformCallCount(PlatformCall::Module);
    EXPECT_EQ(ZanPcxGetFormatNameW(1, 0, 0, Address(&info), sizeof info), RC_NOT_AVAILABLE);
    EXPECT_EQ(PlatformCallCount(PlatformCall::Module), lookups + 1);
  }
  PlatformFaultDisarm();
  EXPECT_EQ(ZanPcxGetFormatNameW(1, 0, 0, Address(&info), sizeof info), 0);
  EXPECT_EQ(info.formatId, FORMAT_DCX);

  // With the fault armed again a new lookup would fail. Success with an unchanged count therefore
  // proves that the kept entry point was used.
  PlatformFaultArm(PlatformCall::Module, 1, ERROR_PROC_NOT_FOUND, true);
  uint64_t lookups = PlatformCallCount(PlatformCall::Module);
  EXPECT_EQ(ZanPcxGetFormatNameW(1, 0, 0, Address(&info), sizeof info), 0);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), lookups);
  PlatformFaultDisarm();
}
