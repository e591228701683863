// The file's page table lists every page written, and no page refused, after every
// close: a page placed at its close, a read after it, a refused first write, a window
// the header cannot hold; a new page joins the table whole at its close, and pages taken
// out leave it at its next write.
#include <gtest/gtest.h>

#include "support/page_files.h"

namespace {

using namespace zantest;

// Two pages of 64 x 4 at 1 bit, 32 data bytes each.
std::vector<std::vector<uint8_t>> TwoPages() { return {PcxImage(1, 1, 64, 4, 32, 1), PcxImage(1, 1, 64, 4, 32, 2)}; }
std::vector<std::vector<uint8_t>> ThreePages() {
  std::vector<std::vector<uint8_t>> pages = TwoPages();
  pages.push_back(PcxImage(1, 1, 64, 4, 32, 3));
  return pages;
}

std::vector<ListedPage> Listed(const std::vector<std::vector<uint8_t>> &images) {
  std::vector<ListedPage> pages;
  for (const auto &image : images) pages.push_back(ListedPage::FromImage(image, 64, 4, 1));
  return pages;
}

// A page the driver writes from tags alone: its size and depth, no data.
ListedPage TagsOnly(int32_t width, int32_t length) {
  ListedPage page;
  page.width = width, page.length = length, page.bits = 1;
  return page;
}

// Writes a 64 x 4 page of data as page n in mode, whole: the close's result.
int32_t WritePage64x4(PcxDocument *doc, int32_t n, int32_t mode, const std::vector<uint8_t> &data) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, n, mode);
  if (rc != 0) return rc;
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, 64);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, 4);
  int32_t count = static_cast<int32_t>(data.size());
  EXPECT_EQ(ZanPcxPageWrite(page, data.data(), count), count);
  return ZanPcxPageClose(page);
}

void ReadPageAndClose(PcxDocument *doc, int32_t n) {
  PcxPage *page = nullptr;
  ASSERT_EQ(ZanPcxPageOpen(doc, &page, n, PAGE_READ), 0);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
}

class ListedPages : public testing::TestWithParam<Place> {
 protected:
  FileSpot Spot() const { return FileSpot{GetParam(), "listed.dcx"}; }
};

// A page inserted with tags and no data, closed, then another page read: after each
// close the file lists the three pages, and the document close says nothing failed.
TEST_P(ListedPages, PagePlacedAtItsCloseStaysListedAfterARead) {
  FileSpot spot = Spot();
  spot.Put(DcxFile(TwoPages()));
  std::vector<ListedPage> expected = Listed(TwoPages());
  expected.insert(expected.begin(), TagsOnly(40, 8));

  DocumentPtr doc = spot.Document(FORMAT_DCX, 2);
  ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
  PcxPage *page = nullptr;
  ASSERT_EQ(ZanPcxPageOpen(doc.get(), &page, 1, PAGE_INSERT), 0);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, 40);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, 8);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ExpectPages(spot, FORMAT_DCX, expected);
  ReadPageAndClose(doc.get(), 2);
  ExpectPages(spot, FORMAT_DCX, expected);
  EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
  EXPECT_EQ(ZanPcxError(doc.get()), 0);
  ExpectPages(spot, FORMAT_DCX, expected);
}

// A page whose tags give a window the header cannot hold is never listed: a first write
// refused, or a close without a write, fails with the refusal's code; the file keeps its
// pages as they were, also after a read and the document close.
TEST_P(ListedPages, PageWithAWindowOutOfRangeIsNotListed) {
  struct Case {
    const char *name;
    int32_t tag, value;
    bool write;
    int32_t code;
  };
  const Case cases[] = {
      {"width 40000, written", TAG_IMAGE_WIDTH, 40000, true, RC_X_RANGE},
      {"width 65536, closed", TAG_IMAGE_WIDTH, 65536, false, RC_X_RANGE},
      {"height 70000, closed", TAG_IMAGE_LENGTH, 70000, false, RC_Y_RANGE},
      {"x position 32767, closed", TAG_X_POSITION, 32767, false, RC_X_RANGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FileSpot spot = Spot();
    const std::vector<uint8_t> original = DcxFile(TwoPages());
    spot.Put(original);
    DocumentPtr doc = spot.Document(FORMAT_DCX, 2);
    ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
    PcxPage *page = nullptr;
    ASSERT_EQ(ZanPcxPageOpen(doc.get(), &page, 1, PAGE_INSERT), 0);
    SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, 40);
    SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, 8);
    SetLong(ZanPcxPageTags(page), c.tag, c.value);
    if (c.write) {
      uint8_t byte = 0;
      EXPECT_EQ(ZanPcxPageWrite(page, &byte, 1), -1);
      EXPECT_EQ(ZanPcxError(doc.get()), c.code);
    }
    EXPECT_EQ(ZanPcxPageClose(page), c.code);
    EXPECT_EQ(ZanPcxError(doc.get()), c.code);
    EXPECT_EQ(ZanPcxDocPageCount(doc.get()), 2);
    ExpectPages(spot, FORMAT_DCX, Listed(TwoPages()));
    ReadPageAndClose(doc.get(), 2);
    EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
    ExpectPages(spot, FORMAT_DCX, Listed(TwoPages()));
    EXPECT_EQ(spot.Bytes(), original);
  }
}

// The refused page left open to the document close, after a read of another page.
TEST_P(ListedPages, RefusedPageLeftToTheDocumentCloseIsNotListed) {
  FileSpot spot = Spot();
  const std::vector<uint8_t> original = DcxFile(TwoPages());
  spot.Put(original);
  DocumentPtr doc = spot.Document(FORMAT_DCX, 2);
  ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
  PcxPage *page = nullptr;
  ASSERT_EQ(ZanPcxPageOpen(doc.get(), &page, 1, PAGE_INSERT), 0);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, 40000);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, 8);
  uint8_t byte = 0;
  EXPECT_EQ(ZanPcxPageWrite(page, &byte, 1), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_X_RANGE);
  ReadPageAndClose(doc.get(), 2);
  EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_X_RANGE);
  ExpectPages(spot, FORMAT_DCX, Listed(TwoPages()));
  EXPECT_EQ(spot.Bytes(), original);
}

// A new page joins the file's table at its close, whole: after its first write the file
// still lists the two pages it had (the new bytes after them belong to no page), after the
// close three pages.
TEST_P(ListedPages, InsertedPageIsListedAtItsClose) {
  FileSpot spot = Spot();
  spot.Put(DcxFile(TwoPages()));
  DocumentPtr doc = spot.Document(FORMAT_DCX, 2);
  ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
  PcxPage *page = nullptr;
  ASSERT_EQ(ZanPcxPageOpen(doc.get(), &page, 2, PAGE_INSERT), 0);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, 64);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, 4);
  const std::vector<uint8_t> data(32, 0x77);
  ASSERT_EQ(ZanPcxPageWrite(page, data.data(), 32), 32);
  std::vector<ListedPage> expected = Listed(TwoPages());
  std::vector<ListedPage> listed = zantest::ListedPages(spot, FORMAT_DCX);
  ASSERT_EQ(listed.size(), 2u) << "a page not yet whole is listed";
  EXPECT_EQ(listed[0].data, expected[0].data);
  EXPECT_EQ(listed[1].header, expected[1].header);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ListedPage written = TagsOnly(64, 4);
  written.data = data;
  expected.insert(expected.begin() + 1, written);
  ExpectPages(spot, FORMAT_DCX, expected);
  EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
  ExpectPages(spot, FORMAT_DCX, expected);
}

// A page written over the middle one of three (a mode from 3 to 7) leaves nothing of the
// old page: three pages, each its own bytes, and a file as long as the three.
TEST_P(ListedPages, PageWrittenOverLeavesNothingBehind) {
  FileSpot spot = Spot();
  const std::vector<std::vector<uint8_t>> three = ThreePages();
  spot.Put(DcxFile(three));
  DocumentPtr doc = spot.Document(FORMAT_DCX, 2);
  ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
  const std::vector<uint8_t> data(300, 0x5A);
  EXPECT_EQ(WritePage64x4(doc.get(), 2, 3, data), 0);
  EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
  EXPECT_EQ(ZanPcxError(doc.get()), 0);

  std::vector<ListedPage> expected = Listed(three);
  expected[1] = TagsOnly(64, 4);
  expected[1].data = data;
  ExpectPages(spot, FORMAT_DCX, expected);
  EXPECT_EQ(spot.Bytes().size(), 4100u + 2 * three[0].size() + 128 + data.size());
}

// Pages taken out in a session (a delete, a page replaced) leave the file's table at its
// next write: the table a page's close writes lists the live pages only (the bytes taken
// out belong to no page until the close's compaction takes them out).
TEST_P(ListedPages, PagesTakenOutLeaveTheTableAtItsNextWrite) {
  FileSpot spot = Spot();
  const std::vector<std::vector<uint8_t>> three = ThreePages();
  spot.Put(DcxFile(three));
  DocumentPtr doc = spot.Document(FORMAT_DCX, 2);
  ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
  ASSERT_EQ(ZanPcxDocPageDelete(doc.get(), 2, 2), 0);
  const std::vector<uint8_t> data(32, 0x77);
  EXPECT_EQ(WritePage64x4(doc.get(), 1, PAGE_REPLACE, data), 0);
  ListedPage written = TagsOnly(64, 4);
  written.data = data;
  const std::vector<ListedPage> old = Listed(three);
  ExpectPages(spot, FORMAT_DCX, {written, old[2]});
  EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
  EXPECT_EQ(ZanPcxError(doc.get()), 0);
  ExpectPages(spot, FORMAT_DCX, {written, old[2]});
  EXPECT_EQ(spot.Bytes().size(), 4100u + three[2].size() + 128 + data.size());
}

// A slot left open without a write while a later page is written does not end the
// file's list of pages: every page stays listed at every close.
TEST_P(ListedPages, OpenSlotNeverHidesLaterPages) {
  FileSpot spot = Spot();
  spot.Put(DcxFile(TwoPages()));
  DocumentPtr doc = spot.Document(FORMAT_DCX, 2);
  ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
  PcxPage *slot = nullptr, *page = nullptr;
  ASSERT_EQ(ZanPcxPageOpen(doc.get(), &slot, 1, PAGE_INSERT), 0);
  ASSERT_EQ(ZanPcxPageOpen(doc.get(), &page, 99, PAGE_INSERT), 0);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, 64);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, 4);
  const std::vector<uint8_t> data(32, 0x77);
  ASSERT_EQ(ZanPcxPageWrite(page, data.data(), 32), 32);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ListedPage written = TagsOnly(64, 4);
  written.data = data;
  std::vector<ListedPage> expected = Listed(TwoPages());
  expected.push_back(written);
  ExpectPages(spot, FORMAT_DCX, expected);
  EXPECT_EQ(ZanPcxPageClose(slot), 0);
  EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
  ExpectPages(spot, FORMAT_DCX, expected);
}

INSTANTIATE_TEST_SUITE_P(Places, ListedPages, testing::Values(Place::Local, Place::Mem, Place::HostTable),
                         [](const testing::TestParamInfo<Place> &info) { return PlaceName(info.param); });

}  // namespace
