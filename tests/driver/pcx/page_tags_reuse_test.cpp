// A page opened after another page of the same document was closed: its tags (numbers, types,
// flags, counts and values, in order) are those a document opening that page first gives,
// whatever the host did to the closed page's tags.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "page_support.h"

namespace {

using namespace pagetest;
using zantest::DcxFile;
using zantest::ReadBytes;
using zantest::TempPath;
using zantest::WriteBytes;

// Every tag of a list as text: number, type, flags, and each value (a RATIONAL as a pair).
std::string Dump(ZantTagList *list) {
  std::ostringstream out;
  const int32_t n = TagListCount(list);
  for (int32_t i = 0; i < n; ++i) {
    ZantTag *tag = TagListAt(list, i);
    int32_t number = 0, type = 0, flags = 0, count = 0;
    TagGetNumber(tag, &number);
    TagGetType(tag, &type);
    TagGetFlags(tag, &flags);
    TagGetCount(tag, &count);
    out << number << '/' << type << '/' << flags << ':';
    const bool rational = type == ZANT_TYPE_RATIONAL;
    std::vector<int32_t> values(size_t(count) * (rational ? 2 : 1) + 1);
    EXPECT_EQ(0, TagGetValues(tag, 0, rational ? ZANT_TYPE_RATIONAL : ZANT_TYPE_LONG, count, values.data()));
    for (size_t k = 0; k + 1 < values.size(); ++k) out << ' ' << values[k];
    out << '\n';
  }
  return out.str();
}

// What a host may do to a page's tags before it closes the page: every value, count and flag
// changed, the colour map made long, and (own) a tag of its own added to the list.
void Scribble(PcxPage *page, bool own) {
  ZantTagList *list = ZanPcxPageTags(page);
  for (int32_t i = 0; i < TagListCount(list); ++i) {
    ZantTag *tag = TagListAt(list, i);
    TagSetValue(tag, 777);
    TagSetCount(tag, 3);
    TagSetFlags(tag, 0x7F);
  }
  TagSetCount(TagListFind(list, TAG_COLOR_MAP), 3000);
  if (own) {
    ASSERT_EQ(0, TagListAdd(list, TagCreate(60000, ZANT_TYPE_LONG, 0)));
  }
}

// The tags of page n of path as a document opening that page first gives them.
std::string FirstOpen(const std::string &path, int32_t n, int32_t mode) {
  const std::string copy = TempPath("reuse_first.dcx");
  EXPECT_TRUE(WriteBytes(copy, ReadBytes(path)));
  DocumentPtr doc = OpenLocal(copy, FORMAT_DCX);
  if (!doc) return "no document";
  PcxPage *page = OpenPage(doc.get(), n, mode);
  return page ? Dump(ZanPcxPageTags(page)) : "no page";
}

TEST(PageTagsReuse, EachPageHasTheTagsOfAFirstOpen) {
  // Pages with and without a colour map, in both orders, and an 8-bit page with a palette block.
  std::vector<std::vector<uint8_t>> pages;
  for (const char *name : {"peer_1bit.pcx", "peer_24bit.pcx", "peer_8bit.pcx", "peer_24bit.pcx", "peer_4bit.pcx",
                           "peer_2bit.pcx", "pages_8bit_magick.pcx", "peer_1bit.pcx"})
    pages.push_back(ReadBytes(Fixture(name)));
  const std::string source = TempPath("reuse_source.dcx");
  ASSERT_TRUE(WriteBytes(source, DcxFile(pages)));
  const std::string edited = TempPath("reuse_edited.dcx");
  ASSERT_TRUE(WriteBytes(edited, ReadBytes(source)));

  // One document for every step: reads, each mode of read, and pages opened for writing
  // (a default page has a colour map; the 24-bit pages have none).
  struct Step {
    int32_t number, mode;
    bool own;  // the host adds a tag of its own before the close
  };
  const Step steps[] = {{1, PAGE_READ, false},
                        {2, PAGE_READ, false},
                        {3, PAGE_READ, true},
                        {4, PAGE_READ | PAGE_KEEP_RESOLUTION, true},
                        {9, PAGE_INSERT, false},
                        {2, PAGE_READ, false},
                        {5, PAGE_READ, false},
                        {9, PAGE_INSERT, false},
                        {6, PAGE_READ, false},
                        {7, PAGE_READ, false},
                        {8, PAGE_READ, false},
                        {1, PAGE_READ | PAGE_KEEP_RESOLUTION, false}};
  DocumentPtr doc = OpenLocal(edited, FORMAT_DCX);
  ASSERT_TRUE(doc);
  for (const Step &step : steps) {
    PcxPage *page = OpenPage(doc.get(), step.number, step.mode);
    ASSERT_TRUE(page) << step.number;
    EXPECT_EQ(FirstOpen(source, step.number, step.mode), Dump(ZanPcxPageTags(page)))
        << "page " << step.number << " mode " << step.mode;
    EXPECT_EQ(page->colorMapTag, TagListFind(ZanPcxPageTags(page), TAG_COLOR_MAP)) << step.number;
    if (step.mode == PAGE_INSERT) {
      // What a host may rely on: a page opened for writing has 768 colour-map values, all 0.
      uint16_t map[768] = {};
      EXPECT_EQ(768, zantest::TagValues(page->colorMapTag).size());
      ASSERT_EQ(0, TagGetValues(page->colorMapTag, 0, ZANT_TYPE_SHORT, 768, map));
      EXPECT_EQ(std::vector<uint16_t>(768, 0), std::vector<uint16_t>(map, map + 768));
    }
    Scribble(page, step.own);
    ZanPcxPageClose(page);  // a written page with these tags is refused, and nothing is written
  }
  // The reads wrote nothing and the refused pages left no trace.
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(ReadBytes(source), ReadBytes(edited));
}

// A list that a host's core library let change otherwise (tags out of their rows' order, or one
// row's number twice) is not made again in place: the page gets the tags of a first open.
TEST(PageTagsReuse, AKeptListOutOfTheRowsOrderIsNotTaken) {
  const std::string source = TempPath("reuse_order_source.dcx");
  ASSERT_TRUE(WriteBytes(source, DcxFile({ReadBytes(Fixture("peer_1bit.pcx")), ReadBytes(Fixture("peer_1bit.pcx"))})));
  const std::string expected = FirstOpen(source, 2, PAGE_READ);
  const struct {
    const char *what;
    int32_t swapped;  // the kept list's place i holds the tag of row i + 1, and place i + 1 row i's
    bool twice;       // place swapped + 1 holds row swapped's number again
  } cases[] = {{"first two swapped", 0, false}, {"last two swapped", 13, false}, {"a number twice", 4, true}};
  for (const auto &c : cases) {
    DocumentPtr doc = OpenLocal(source, FORMAT_DCX);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    ZantTagList *held = ZanPcxPageTags(page);
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < TagListCount(held); ++i) {
      int32_t number = 0;
      TagGetNumber(TagListAt(held, i), &number);
      numbers.push_back(number);
    }
    ASSERT_LT(c.swapped + 1, static_cast<int32_t>(numbers.size()));
    if (c.twice) {
      numbers[c.swapped + 1] = numbers[c.swapped];
    } else {
      std::swap(numbers[c.swapped], numbers[c.swapped + 1]);
    }
    ZanPcxPageClose(page);
    ASSERT_TRUE(doc->spareTags) << c.what;
    TagListFree(doc->spareTags);
    ZantTagList *changed = nullptr;
    ASSERT_EQ(0, TagListCreate(&changed));
    for (int32_t number : numbers) ASSERT_EQ(0, TagListAdd(changed, TagCreate(number, ZANT_TYPE_LONG, 0)));
    doc->spareTags = changed;
    page = OpenPage(doc.get(), 2, PAGE_READ);
    ASSERT_TRUE(page) << c.what;
    EXPECT_EQ(expected, Dump(ZanPcxPageTags(page))) << c.what;
    ZanPcxPageClose(page);
  }
}

}  // namespace
