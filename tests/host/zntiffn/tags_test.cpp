// The core tag-list library: values, conversions, counts, flags, text and ownership.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "zntiffn.h"

namespace {

// A tag in no list, freed at the end of the test.
struct LooseTag {
  // Null when TagCreate refuses the type. The destructor frees it, so a test must not put it in a
  // list, which would own it and free it as well.
  ZantTag *tag;
  LooseTag(int32_t number, int32_t type) : tag(TagCreate(number, type, 0)) {}
  ~LooseTag() { TagFree(tag); }
};

// Starts from -1, which no tag can have as its count, so a failed call that stores nothing cannot
// pass for an empty tag.
int32_t CountOf(ZantTag *tag) {
  int32_t count = -1;
  EXPECT_EQ(TagGetCount(tag, &count), 0);
  return count;
}

}  // namespace

TEST(CoreTags, FreshTagHoldsOneZero) {
  LooseTag t(256, ZANT_TYPE_LONG);
  ASSERT_NE(t.tag, nullptr);
  // Not zero beforehand, so the zero checked below has to come from the tag.
  int32_t value = -1;
  EXPECT_EQ(CountOf(t.tag), 1);
  EXPECT_EQ(TagGetValue(t.tag, &value), 0);
  EXPECT_EQ(value, 0);
}

TEST(CoreTags, UnknownTypeMakesNoTag) { EXPECT_EQ(TagCreate(256, 6, 0), nullptr); }

// Values written in one form and read in another.
TEST(CoreTags, ConvertsBetweenValueTypes) {
  // Both byte vectors hold the raw memory of exactly one value. The length of expected also sizes
  // the read buffer, so it must match readType: 4 bytes for LONG, 2 for SHORT and UNICODE, 1 for
  // ASCII, 8 for RATIONAL.
  struct Case {
    int32_t tagType;
    int32_t writeType;
    std::vector<uint8_t> written;
    int32_t readType;
    std::vector<uint8_t> expected;
  };
  auto longBytes = [](int32_t v) {
    std::vector<uint8_t> b(4);
    memcpy(b.data(), &v, 4);
    return b;
  };
  // Low byte first, which is how a uint16_t lies in memory on a little-endian host.
  auto shortBytes = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
  // A RATIONAL is two 32-bit integers, numerator first.
  auto rationalBytes = [](int32_t n, int32_t d) {
    std::vector<uint8_t> b(8);
    memcpy(b.data(), &n, 4);
    memcpy(b.data() + 4, &d, 4);
    return b;
  };
  // SHORT widens unsigned, so 0xFFFF reads as 65535, and narrowing keeps the low bits: 0x12345
  // gives 0x2345, and 300 (0x12C) gives 0x2C, or 44. A RATIONAL read as an integer is its
  // truncated quotient, 9/2 giving 4, and a zero denominator gives 0 instead of dividing. An
  // integer stored in a RATIONAL tag gets the denominator 1. The last row shows that an ASCII tag
  // keeps a whole 16-bit unit.
  const Case cases[] = {
      {ZANT_TYPE_LONG, ZANT_TYPE_LONG, longBytes(-5), ZANT_TYPE_LONG, longBytes(-5)},
      {ZANT_TYPE_SHORT, ZANT_TYPE_SHORT, shortBytes(0xFFFF), ZANT_TYPE_LONG, longBytes(65535)},
      {ZANT_TYPE_LONG, ZANT_TYPE_LONG, longBytes(0x12345), ZANT_TYPE_SHORT, shortBytes(0x2345)},
      {ZANT_TYPE_LONG, ZANT_TYPE_LONG, longBytes(300), ZANT_TYPE_ASCII, {44}},
      {ZANT_TYPE_RATIONAL, ZANT_TYPE_RATIONAL, rationalBytes(300, 1), ZANT_TYPE_RATIONAL, rationalBytes(300, 1)},
      {ZANT_TYPE_RATIONAL, ZANT_TYPE_RATIONAL, rationalBytes(600, 2), ZANT_TYPE_LONG, longBytes(300)},
      {ZANT_TYPE_RATIONAL, ZANT_TYPE_RATIONAL, rationalBytes(5, 0), ZANT_TYPE_LONG, longBytes(0)},
      {ZANT_TYPE_RATIONAL, ZANT_TYPE_LONG, longBytes(72), ZANT_TYPE_RATIONAL, rationalBytes(72, 1)},
      {ZANT_TYPE_LONG, ZANT_TYPE_RATIONAL, rationalBytes(9, 2), ZANT_TYPE_LONG, longBytes(4)},
      {ZANT_TYPE_ASCII, ZANT_TYPE_UNICODE, shortBytes(0x263A), ZANT_TYPE_UNICODE, shortBytes(0x263A)},
  };
  for (const Case &c : cases) {
    LooseTag t(300, c.tagType);
    ASSERT_EQ(TagSetValues(t.tag, 0, c.writeType, 1, c.written.data()), 0);
    // The filler differs from the expected bytes, so a byte the read leaves out shows up as a
    // mismatch.
    std::vector<uint8_t> read(c.expected.size(), 0xEE);
    ASSERT_EQ(TagGetValues(t.tag, 0, c.readType, 1, read.data()), 0);
    EXPECT_EQ(read, c.expected) << "tag type " << c.tagType << " written as " << c.writeType
                                << " read as " << c.readType;
  }
}

TEST(CoreTags, WritingPastTheEndExtendsAndCountsGrowAndShrink) {
  LooseTag t(2306, ZANT_TYPE_LONG);
  int32_t v[3] = {10, 20, 30};
  // The fresh tag already holds one zero at index 0, so index 1 is just past the end and the count
  // becomes 1 + 3 = 4.
  EXPECT_EQ(TagSetValues(t.tag, 1, ZANT_TYPE_LONG, 3, v), 0);
  EXPECT_EQ(CountOf(t.tag), 4);
  EXPECT_EQ(TagSetCount(t.tag, 6), 0);
  int32_t all[6];
  ASSERT_EQ(TagGetValues(t.tag, 0, ZANT_TYPE_LONG, 6, all), 0);
  EXPECT_EQ(std::vector<int32_t>(all, all + 6), (std::vector<int32_t>{0, 10, 20, 30, 0, 0}));
  EXPECT_EQ(TagSetCount(t.tag, 2), 0);
  ASSERT_EQ(TagGetValues(t.tag, 0, ZANT_TYPE_LONG, 2, all), 0);
  EXPECT_EQ(all[1], 10);
  EXPECT_EQ(TagSetCount(t.tag, 0), 0);
  EXPECT_EQ(CountOf(t.tag), 0);
  int32_t value;
  // With a count of 0 there is no value to read, unlike in a fresh tag.
  EXPECT_LT(TagGetValue(t.tag, &value), 0);
  // Index 0 is now the end of the tag, so setting the single value extends it from 0 to 1.
  EXPECT_EQ(TagSetValue(t.tag, 7), 0);
  EXPECT_EQ(CountOf(t.tag), 1);
}

// Out-of-range requests fail and change nothing.
TEST(CoreTags, RangeErrorsChangeNothing) {
  LooseTag t(320, ZANT_TYPE_SHORT);
  ASSERT_EQ(TagSetCount(t.tag, 3), 0);
  uint16_t buffer[4] = {1, 2, 3, 4};
  // Index 2 exists but index 3 does not: the request is refused whole, not cut to the one value
  // available.
  EXPECT_EQ(TagGetValues(t.tag, 2, ZANT_TYPE_SHORT, 2, buffer), ZANT_E_RANGE);
  EXPECT_EQ(TagGetValues(t.tag, -1, ZANT_TYPE_SHORT, 1, buffer), ZANT_E_RANGE);
  // A write may start at the count, here 3, but not beyond it, since index 3 would be left as a
  // gap.
  EXPECT_EQ(TagSetValues(t.tag, 4, ZANT_TYPE_SHORT, 1, buffer), ZANT_E_RANGE);
  EXPECT_EQ(TagSetValues(t.tag, 0, ZANT_TYPE_SHORT, -1, buffer), ZANT_E_RANGE);
  EXPECT_EQ(TagSetCount(t.tag, -2), ZANT_E_RANGE);
  // The range is valid here, so only the unknown type 9 can be the cause.
  EXPECT_EQ(TagGetValues(t.tag, 0, 9, 1, buffer), ZANT_E_TYPE);
  EXPECT_EQ(CountOf(t.tag), 3);
  EXPECT_EQ(buffer[0], 1);
}

TEST(CoreTags, NullHandlesFailWithoutCrashing) {
  int32_t out = 0;
  EXPECT_LT(TagListCreate(nullptr), 0);
  EXPECT_LT(TagListFree(nullptr), 0);
  EXPECT_LT(TagFree(nullptr), 0);
  EXPECT_LT(TagListAdd(nullptr, nullptr), 0);
  EXPECT_EQ(TagListFind(nullptr, 1), nullptr);
  EXPECT_LT(TagListCount(nullptr), 0);
  EXPECT_EQ(TagListAt(nullptr, 0), nullptr);
  EXPECT_LT(TagGetFlags(nullptr, &out), 0);
  EXPECT_LT(TagSetFlags(nullptr, 1), 0);
  EXPECT_LT(TagGetCount(nullptr, &out), 0);
  EXPECT_LT(TagSetCount(nullptr, 1), 0);
  EXPECT_LT(TagGetValues(nullptr, 0, ZANT_TYPE_LONG, 1, &out), 0);
  EXPECT_LT(TagSetValues(nullptr, 0, ZANT_TYPE_LONG, 1, &out), 0);
  EXPECT_LT(TagGetValue(nullptr, &out), 0);
  EXPECT_LT(TagSetValue(nullptr, 1), 0);
  EXPECT_LT(ZantTagUnicodeGetCount(nullptr, &out), 0);
  LooseTag t(1, ZANT_TYPE_LONG);
  // The tag and the range are good, which leaves the null buffer as the only reason to fail.
  EXPECT_LT(TagGetValues(t.tag, 0, ZANT_TYPE_LONG, 1, nullptr), 0);
}

TEST(CoreTags, FlagsAndUnicodeText) {
  LooseTag t(4104, ZANT_TYPE_ASCII);
  const WCHAR name[] = WIDE("caf\u00e9.dcx");
  // The eight characters without the terminating zero.
  const int32_t units = 8;
  ASSERT_EQ(TagSetValues(t.tag, 0, ZANT_TYPE_UNICODE, units, name), 0);
  // Set after the text, because a write adds ZANT_FLAG_CHANGED. Setting flags replaces them all,
  // so the check below finds ZANT_FLAG_UNICODE alone.
  ASSERT_EQ(TagSetFlags(t.tag, ZANT_FLAG_UNICODE), 0);
  int32_t flags = 0, count = 0;
  EXPECT_EQ(TagGetFlags(t.tag, &flags), 0);
  EXPECT_EQ(flags, ZANT_FLAG_UNICODE);
  EXPECT_EQ(ZantTagUnicodeGetCount(t.tag, &count), 0);
  EXPECT_EQ(count, units);
  WCHAR back[8];
  ASSERT_EQ(TagGetValues(t.tag, 0, ZANT_TYPE_UNICODE, units, back), 0);
  // No terminator was stored, so both strings are built with an explicit length.
  EXPECT_EQ(WideString(back, units), WideString(name, units));
  // Writes mark the tag changed, so drivers can clear the mark on tags they read.
  ASSERT_EQ(TagSetValue(t.tag, 1), 0);
  EXPECT_EQ(TagGetFlags(t.tag, &flags), 0);
  EXPECT_EQ(flags, ZANT_FLAG_UNICODE | ZANT_FLAG_CHANGED);
}

// A text read as ASCII gives each value's low byte, from any index; a RATIONAL tag's values
// are read as their quotients.
TEST(CoreTags, TextReadAsAsciiTakesEachValuesLowByte) {
  LooseTag text(269, ZANT_TYPE_ASCII);
  const char bytes[] = "page.pcx";
  // Nine values: eight characters and the terminator, which EXPECT_STREQ relies on.
  ASSERT_EQ(TagSetValues(text.tag, 0, ZANT_TYPE_ASCII, 9, bytes), 0);
  char back[9];
  memset(back, 'x', sizeof back);
  ASSERT_EQ(TagGetValues(text.tag, 0, ZANT_TYPE_ASCII, 9, back), 0);
  EXPECT_STREQ(back, "page.pcx");
  memset(back, 'x', sizeof back);
  ASSERT_EQ(TagGetValues(text.tag, 5, ZANT_TYPE_ASCII, 3, back), 0);
  // Indexes 5 to 7 hold "pcx". The fourth byte is still the filler, so the read adds no
  // terminator.
  EXPECT_EQ(std::string(back, 4), "pcxx");
  // 7 + 3 = 10 passes the count of 9.
  EXPECT_EQ(TagGetValues(text.tag, 7, ZANT_TYPE_ASCII, 3, back), ZANT_E_RANGE);

  const WCHAR wide[] = WIDE("é☺z");
  ASSERT_EQ(TagSetValues(text.tag, 0, ZANT_TYPE_UNICODE, 3, wide), 0);
  ASSERT_EQ(TagGetValues(text.tag, 0, ZANT_TYPE_ASCII, 3, back), 0);
  // The units 0x00E9, 0x263A and 0x007A lose their high bytes.
  EXPECT_EQ(std::string(back, 3), "\xE9\x3Az");

  LooseTag ratio(282, ZANT_TYPE_RATIONAL);
  const int32_t pairs[4] = {600, 2, 7, 0};
  ASSERT_EQ(TagSetValues(ratio.tag, 0, ZANT_TYPE_RATIONAL, 2, pairs), 0);
  ASSERT_EQ(TagGetValues(ratio.tag, 0, ZANT_TYPE_ASCII, 2, back), 0);
  // 600/2 is 300, or 0x12C, whose low byte is 0x2C; 7/0 reads as 0. The length is given because
  // the second byte would otherwise end the string.
  EXPECT_EQ(std::string(back, 2), std::string("\x2C\x00", 2));
}

TEST(CoreTags, ListOwnsItsTags) {
  ZantTagList *list = nullptr;
  ASSERT_EQ(TagListCreate(&list), 0);
  ZantTag *a = TagCreate(256, ZANT_TYPE_LONG, 0);
  ZantTag *b = TagCreate(257, ZANT_TYPE_LONG, 0);
  ASSERT_EQ(TagListAdd(list, a), 0);
  ASSERT_EQ(TagListAdd(list, b), 0);
  EXPECT_EQ(TagListCount(list), 2);
  EXPECT_EQ(TagListAt(list, 1), b);
  EXPECT_EQ(TagListAt(list, 2), nullptr);
  EXPECT_EQ(TagListFind(list, 257), b);
  EXPECT_EQ(TagListFind(list, 258), nullptr);
  // A tag of a list can be neither freed alone nor added to a second list.
  EXPECT_EQ(TagFree(a), ZANT_E_IN_LIST);
  ZantTagList *other = nullptr;
  ASSERT_EQ(TagListCreate(&other), 0);
  // This refusal must leave the tag alive, as the first list still owns it and frees it below.
  EXPECT_EQ(TagListAdd(other, a), ZANT_E_IN_LIST);
  EXPECT_EQ(TagListCount(other), 0);
  EXPECT_EQ(TagListFree(other), 0);
  EXPECT_EQ(TagListFree(list), 0);  // frees a and b (ASan reports a leak or double free)
}

// A list keeps its first tags in itself and the rest elsewhere: order, lookups and ownership
// hold across the change, at every size up to it and past it.
TEST(CoreTags, ListsGrowPastTheTagsTheyHoldInThemselves) {
  ZantTagList *list = nullptr;
  ASSERT_EQ(TagListCreate(&list), 0);
  std::vector<ZantTag *> added;
  for (int32_t i = 0; i < 40; ++i) {
    added.push_back(TagCreate(1000 + i % 30, ZANT_TYPE_LONG, 0));  // 1000 to 1029, then the first ten again
    ASSERT_EQ(TagListAdd(list, added.back()), 0);
    ASSERT_EQ(TagListCount(list), i + 1);
    // Compares every position after each add, so a tag lost or moved when the storage changes is
    // caught at the size where it happens.
    for (int32_t k = 0; k <= i; ++k) ASSERT_EQ(TagListAt(list, k), added[size_t(k)]) << k << " of " << i + 1;
    // From the 31st tag on, numbers repeat: 1005 is at positions 5 and 35, and the lookup must
    // return the earlier one.
    for (int32_t k = 0; k <= i && k < 30; ++k) ASSERT_EQ(TagListFind(list, 1000 + k), added[size_t(k)]);
  }
  EXPECT_EQ(TagListFree(list), 0);  // frees all 40 (ASan reports a leak or double free)
}

// An add takes over a loose tag even when it fails, so a caller must not use or free the tag
// afterwards.
TEST(CoreTags, RefusedTagIsFreedByTheAdd) {
  // Under ASan a leak of the refused tag would be reported at exit.
  EXPECT_EQ(TagListAdd(nullptr, TagCreate(256, ZANT_TYPE_LONG, 0)), ZANT_E_NULL);
}

TEST(CoreTags, DirectoryBuiltOneValueAtATime) {
  LooseTag t(2306, ZANT_TYPE_LONG);
  // Each write starts exactly at the current count, so it appends one value and the storage must
  // grow through 16000 separate calls. The fresh tag's zero stays at index 0, hence 16001 values
  // in the end.
  for (int32_t i = 1; i <= 16000; ++i) ASSERT_EQ(TagSetValues(t.tag, i, ZANT_TYPE_LONG, 1, &i), 0);
  EXPECT_EQ(CountOf(t.tag), 16001);
  int32_t last = 0;
  ASSERT_EQ(TagGetValues(t.tag, 16000, ZANT_TYPE_LONG, 1, &last), 0);
  EXPECT_EQ(last, 16000);
}
