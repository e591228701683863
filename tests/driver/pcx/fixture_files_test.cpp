// Opening the committed fixtures: PCX and DCX files written by peer tools, DCX
// tables of other sizes written by our generator, and hostile DCX tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/document.h"
#include "pcx/header.h"
#include "support/documents.h"

namespace {

using namespace zantest;
using Bytes = std::vector<uint8_t>;
using Entries = std::vector<int32_t>;

std::string Fixture(const std::string &name) { return std::string(ZAN_TEST_FIXTURES) + "/" + name; }

// A scratch copy of a fixture, so that a test may change it.
std::string CopyOf(const std::string &name) {
  std::string path = TempPath(name);
  EXPECT_TRUE(WriteBytes(path, ReadBytes(Fixture(name)))) << name;
  return path;
}

TEST(PeerFiles, PcxOfEveryDepthOpensAsOnePage) {
  struct Case {
    const char *name;
    int bits, planes, width, height;
  };
  const Case cases[] = {
      {"peer_1bit.pcx", 1, 1, 40, 20}, {"peer_2bit.pcx", 2, 1, 24, 8},  {"peer_4bit.pcx", 4, 1, 30, 12},
      {"peer_8bit.pcx", 8, 1, 33, 17}, {"peer_24bit.pcx", 8, 3, 21, 9},
  };
  for (const Case &c : cases) {
    const std::string path = Fixture(c.name);
    auto doc = MakeDocument(path, FORMAT_DCX);
    SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 0);  // read only; never create
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get())) << c.name;
    EXPECT_EQ(FORMAT_PCX, GetLong(ZanPcxDocTags(doc.get()), TAG_FILE_FORMAT)) << c.name;
    EXPECT_EQ(1, ZanPcxDocPageCount(doc.get())) << c.name;
    EXPECT_EQ(static_cast<int32_t>(ReadBytes(path).size()), doc->end) << c.name;
    const PcxHeader *h = AsHeader(doc->header);
    EXPECT_EQ(c.bits, h->BitsPerPixel) << c.name;
    EXPECT_EQ(c.planes, h->NPlanes) << c.name;
    EXPECT_EQ(c.width, h->Xmax - h->Xmin + 1) << c.name;
    EXPECT_EQ(c.height, h->Ymax - h->Ymin + 1) << c.name;
  }
}

TEST(PeerFiles, DcxWithTheUsualTableOpensWithItsPages) {
  auto doc = MakeDocument(Fixture("peer_pages.dcx"), FORMAT_DCX);
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 0);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  const Bytes file = ReadBytes(Fixture("peer_pages.dcx"));
  EXPECT_EQ(3, ZanPcxDocPageCount(doc.get()));
  EXPECT_EQ((Entries{0, int32_t(GetLE32(file, 4)), int32_t(GetLE32(file, 8)), int32_t(GetLE32(file, 12))}),
            Directory(doc.get()));
  EXPECT_EQ(4100, Directory(doc.get())[1]);
  EXPECT_EQ(1024, doc->tableCapacity);
}

// The end-to-end check: the peer's file loses its second page and nothing else.
TEST(PeerFiles, DeletingThePeersSecondPageKeepsTheOthersByteForByte) {
  const std::string path = CopyOf("peer_pages.dcx");
  const Bytes before = ReadBytes(path);
  const size_t p1 = GetLE32(before, 4), p2 = GetLE32(before, 8), p3 = GetLE32(before, 12);
  {
    auto doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    ZanPcxDocPageDelete(doc.get(), 2, 2);
    ZanPcxDocClose(doc.get());
  }
  const Bytes after = ReadBytes(path);
  EXPECT_EQ(before.size() - (p3 - p2), after.size());
  auto doc = MakeDocument(path, FORMAT_DCX);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  ASSERT_EQ(2, ZanPcxDocPageCount(doc.get()));
  Entries dir = Directory(doc.get());
  EXPECT_EQ(Bytes(before.begin() + p1, before.begin() + p2), Bytes(after.begin() + dir[1], after.begin() + dir[2]));
  EXPECT_EQ(Bytes(before.begin() + p3, before.end()), Bytes(after.begin() + dir[2], after.end()));
  EXPECT_EQ(Bytes(before.begin(), before.begin() + 4), Bytes(after.begin(), after.begin() + 4));
  for (size_t word = 3; word <= 1024; ++word) ASSERT_EQ(0u, GetLE32(after, 4 * word)) << word;
}

// Tables of other sizes keep their size: a rewrite never reaches into the first page.
TEST(GeneratedDcx, TablesOfOtherSizesKeepTheirRoom) {
  struct Case {
    const char *name;
    int32_t capacity, pages;
  };
  const Case cases[] = {
      {"table_first_page_at_12.dcx", 2, 1},
      {"table_first_page_at_16.dcx", 3, 2},
      {"table_full.dcx", 3, 3},
  };
  for (const Case &c : cases) {
    const std::string path = CopyOf(c.name);
    const Bytes before = ReadBytes(path);
    int32_t first = 4 + 4 * c.capacity;
    {
      auto doc = MakeDocument(path, FORMAT_DCX);
      ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get())) << c.name;
      EXPECT_EQ(c.capacity, doc->tableCapacity) << c.name;
      EXPECT_EQ(c.capacity, GetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES)) << c.name;
      Entries dir = Directory(doc.get());
      ASSERT_EQ(static_cast<size_t>(c.pages + 1), dir.size()) << c.name;
      EXPECT_EQ(first, dir[1]) << c.name;
      doc->lastMode = PAGE_INSERT;  // as after a written page: the close rewrites the table
    }
    EXPECT_EQ(before, ReadBytes(path)) << c.name << ": the rewritten table is the same table";
    if (c.pages > 1) {  // dropping the last page shortens the file and keeps the first page
      {
        auto doc = MakeDocument(path, FORMAT_DCX);
        ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
        ZanPcxDocPageDelete(doc.get(), c.pages, c.pages);
      }
      const Bytes after = ReadBytes(path);
      int32_t last = static_cast<int32_t>(GetLE32(before, 4 * c.pages));
      EXPECT_EQ(static_cast<size_t>(last), after.size()) << c.name;
      EXPECT_EQ(Bytes(before.begin() + first, before.begin() + last), Bytes(after.begin() + first, after.end()));
      EXPECT_EQ(0u, GetLE32(after, 4 * c.pages)) << c.name;
    }
  }
}

// The bytes of each listed page: from its offset to the next greater one of offsets or the end.
std::vector<Bytes> PageBytes(const Bytes &file, const Entries &listed, const Entries &offsets) {
  std::vector<Bytes> out;
  for (int32_t at : listed) {
    int32_t next = static_cast<int32_t>(file.size());
    for (int32_t v : offsets) {
      if (v > at && v < next) next = v;
    }
    out.emplace_back(file.begin() + at, file.begin() + next);
  }
  return out;
}

// Every hostile table opens with a clear result or fails with a clear code. The directory
// keeps only entries that can be pages (between the table's end and the file's end), so
// after page 1 is deleted and the file closed it reopens with the other pages, unchanged.
TEST(GeneratedDcx, HostileTablesOpenOrFailClearly) {
  struct Case {
    const char *name;
    int32_t result;
    Entries entries;   // from entry 1 on, when it opens
    Entries reopened;  // from entry 1 on, after page 1 is deleted and the file closed
  };
  const Case cases[] = {
      {"hostile_negative_entry.dcx", RC_OK, {24, 192}, {24}},
      {"hostile_entry_past_end.dcx", RC_OK, {24, 192}, {24}},
      {"hostile_duplicate_entries.dcx", RC_OK, {24, 24, 192}, {24, 192}},
      {"hostile_entry_inside_table.dcx", RC_OK, {44, 16}, {16}},
      {"hostile_no_end.dcx", RC_SHORT_READ, {}, {}},
  };
  for (const Case &c : cases) {
    const std::string path = CopyOf(c.name);
    const Bytes before = ReadBytes(path);
    auto doc = MakeDocument(path, FORMAT_DCX);
    EXPECT_EQ(c.result, ZanPcxDocOpen(doc.get())) << c.name;
    Entries dir = Directory(doc.get());
    EXPECT_LE(dir.size(), before.size() / 4) << c.name;
    if (c.result != RC_OK) {
      EXPECT_EQ(c.result, ZanPcxError(doc.get())) << c.name;
      EXPECT_LT(doc->file, 0) << c.name;
      EXPECT_EQ(before, ReadBytes(path)) << c.name;
      continue;
    }
    EXPECT_EQ(c.entries, Entries(dir.begin() + 1, dir.end())) << c.name;
    EXPECT_GE(doc->tableCapacity, static_cast<int32_t>(c.entries.size())) << c.name;
    ZanPcxDocPageDelete(doc.get(), 1, 1);
    EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get())) << c.name;
    EXPECT_EQ(RC_OK, ZanPcxError(doc.get())) << c.name;
    doc.reset();
    const Bytes after = ReadBytes(path);
    EXPECT_LE(after.size(), before.size()) << c.name;

    auto again = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(again.get())) << c.name;
    Entries reopened = Directory(again.get());
    reopened.erase(reopened.begin());
    EXPECT_EQ(c.reopened, reopened) << c.name;
    const Entries kept(c.entries.begin() + 1, c.entries.end());
    EXPECT_EQ(PageBytes(before, kept, c.entries), PageBytes(after, reopened, reopened)) << c.name;
  }
}

// Deleting one of two entries that share a page keeps the page's bytes for the other.
TEST(GeneratedDcx, DeletingOneOfTwoEntriesOfAPageKeepsThePage) {
  const std::string path = CopyOf("hostile_duplicate_entries.dcx");
  const Bytes before = ReadBytes(path);
  {
    auto doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    ZanPcxDocPageDelete(doc.get(), 1, 1);
  }
  const Bytes after = ReadBytes(path);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(24u, GetLE32(after, 4));
  EXPECT_EQ(192u, GetLE32(after, 8));
  EXPECT_EQ(0u, GetLE32(after, 12));
  EXPECT_EQ(Bytes(before.begin() + 24, before.end()), Bytes(after.begin() + 24, after.end()));
}

}  // namespace
