// Page data transfer: reading, rewinding, writing, refusals, retries and tag data in the file.
#include "driver/pcx/page_support.h"
#include "support/memory_io.h"

using namespace pagetest;
using zantest::MemoryIo;
using zantest::PcxImage;

namespace {

// A PCX file of the in-memory table with 1000 data bytes, opened as a document.
DocumentPtr MemoryImage(std::vector<uint8_t> *bytes) {
  *bytes = PcxImage(1, 1, 64, 40, 1000);
  MemoryIo::Get().files["page.pcx"] = *bytes;
  return OpenMemory("page.pcx");
}

}  // namespace

TEST(PageData, ReadsInPiecesUpToTheEnd) {
  std::vector<uint8_t> bytes;
  DocumentPtr doc = MemoryImage(&bytes);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  std::vector<uint8_t> buffer(600);
  ASSERT_EQ(ZanPcxPageRead(page, buffer.data(), 600), 600);
  EXPECT_EQ(buffer, Slice(bytes, 128, 728));
  ASSERT_EQ(ZanPcxPageRead(page, buffer.data(), 600), 400);
  EXPECT_EQ(Slice(buffer, 0, 400), Slice(bytes, 728, 1128));
  EXPECT_EQ(ZanPcxPageRead(page, buffer.data(), 600), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_READ_PAST_END);

  // Rewound, the page reads from its first byte again.
  EXPECT_EQ(ZanPcxPageReset(page), 0);
  ASSERT_EQ(ZanPcxPageRead(page, buffer.data(), 10), 10);
  EXPECT_EQ(Slice(buffer, 0, 10), Slice(bytes, 128, 138));
}

TEST(PageData, ReadOfNothing) {
  std::vector<uint8_t> bytes;
  DocumentPtr doc = MemoryImage(&bytes);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  uint8_t byte = 0;
  size_t reads = MemoryIo::Get().CallCount(zantest::kSlotRead);
  EXPECT_EQ(ZanPcxPageRead(page, &byte, 0), 0);
  EXPECT_EQ(MemoryIo::Get().CallCount(zantest::kSlotRead), reads + 1);
  page->cursor = page->dataEnd;
  EXPECT_EQ(ZanPcxPageRead(page, &byte, 0), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_READ_PAST_END);
}

// A read that meets the file's end fails and leaves the cursor; the next read goes back
// to it. A slot that brings fewer bytes than asked, short of the end, is asked again.
TEST(PageData, ShortReadKeepsTheCursor) {
  std::vector<uint8_t> bytes;
  DocumentPtr doc = MemoryImage(&bytes);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  std::vector<uint8_t> buffer(300);
  MemoryIo::Get().files["page.pcx"].resize(128 + 100);  // cut short since the open
  EXPECT_EQ(ZanPcxPageRead(page, buffer.data(), 300), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_SHORT_READ);
  EXPECT_EQ(page->cursor, 128);
  MemoryIo::Get().files["page.pcx"] = bytes;
  MemoryIo::Get().readLimit = 100;
  ASSERT_EQ(ZanPcxPageRead(page, buffer.data(), 300), 300);
  EXPECT_EQ(buffer, Slice(bytes, 128, 428));
}

// Negative counts, and transfers against the page's mode, are refused and touch nothing.
TEST(PageData, RefusedTransfers) {
  std::vector<uint8_t> bytes;
  DocumentPtr doc = MemoryImage(&bytes);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  uint8_t buffer[16] = {};
  size_t calls = MemoryIo::Get().calls.size();
  EXPECT_EQ(ZanPcxPageRead(page, buffer, -1), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_BAD_PARAMETER);
  EXPECT_EQ(ZanPcxPageWrite(page, buffer, sizeof buffer), -1);  // would put a header over the file
  EXPECT_EQ(ZanPcxError(doc.get()), RC_BAD_PARAMETER);
  EXPECT_EQ(MemoryIo::Get().calls.size(), calls);
  EXPECT_EQ(page->cursor, 128);
  ZanPcxPageClose(page);

  page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  calls = MemoryIo::Get().calls.size();
  doc->lastError = 0;
  EXPECT_EQ(ZanPcxPageWrite(page, buffer, -5), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_BAD_PARAMETER);
  EXPECT_EQ(ZanPcxPageRead(page, buffer, sizeof buffer), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_BAD_PARAMETER);
  EXPECT_EQ(MemoryIo::Get().calls.size(), calls);
  EXPECT_EQ(doc->headerWritten, 0);
  ZanPcxPageClose(page);
  EXPECT_EQ(MemoryIo::Get().files["page.pcx"], bytes);
}

// The first write puts the header at the page's place and the data after it.
TEST(PageData, WritesAppendAfterTheHeader) {
  std::string path = zantest::TempPath("written.pcx");
  DocumentPtr doc = OpenLocal(path);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 64, 10, 1, 1, 1);
  EXPECT_EQ(ZanPcxPageWrite(page, nullptr, 0), 0);  // still writes the header
  EXPECT_EQ(zantest::ReadBytes(path).size(), 128u);
  EXPECT_EQ(page->dataStart, 128);
  std::vector<uint8_t> a = Bytes(100, 1), b = Bytes(100, 2);
  EXPECT_EQ(ZanPcxPageWrite(page, a.data(), 100), 100);
  EXPECT_EQ(ZanPcxPageWrite(page, b.data(), 100), 100);
  EXPECT_EQ(page->cursor, 328);
  EXPECT_EQ(doc->position, 328);
  EXPECT_GE(doc->end, 328);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  std::vector<uint8_t> file = zantest::ReadBytes(path);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(Slice(file, 128, file.size()), a);
}

// A new DCX page goes at the end of the file, and its entry takes the header's offset.
TEST(PageData, FirstDcxWriteAppendsThePage) {
  std::vector<uint8_t> first = PcxImage(1, 1, 32, 8, 77);
  std::string path = zantest::TempPath("append.dcx");
  ASSERT_TRUE(zantest::WriteBytes(path, zantest::DcxFile({first})));
  DocumentPtr doc = OpenLocal(path, FORMAT_DCX);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);  // before the existing page
  ASSERT_TRUE(page);
  DescribePage(page, 32, 8, 1, 1, 1);
  WriteData(page, Bytes(40, 9));
  int32_t end = 4100 + static_cast<int32_t>(first.size());
  EXPECT_EQ(Directory(doc.get()), std::vector<int32_t>({0, end, 4100}));
  EXPECT_EQ(page->dataStart, end + 128);
}

// After a failed write the next one goes on where the written data ends.
TEST(PageData, WriteAfterAFailedWrite) {
  DocumentPtr doc = OpenMemory("retry.pcx");
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 64, 10, 1, 1, 1);
  std::vector<uint8_t> a = Bytes(100, 1), b = Bytes(50, 2);
  WriteData(page, a);
  MemoryIo::Get().FailCall(1, zantest::kSlotWrite, RC_DISK_FULL);
  EXPECT_EQ(ZanPcxPageWrite(page, b.data(), 50), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_DISK_FULL);
  EXPECT_EQ(doc->position, -1);
  WriteData(page, b);
  EXPECT_EQ(page->cursor, 278);
  EXPECT_EQ(doc->position, 278);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(Slice(MemoryIo::Get().files["retry.pcx"], 128, 10000), a);
}

// A Reset between writes changes nothing for a page being written: both pieces stay, in
// order, and a Reset just before the close loses nothing.
TEST(PageData, ResetNeverMakesWritesOverwrite) {
  for (int32_t format : {FORMAT_PCX, FORMAT_DCX}) {
    for (bool writeAfter : {true, false}) {
      SCOPED_TRACE(testing::Message() << (format == FORMAT_DCX ? "DCX" : "PCX") << (writeAfter ? ", write after" : ""));
      std::string path = zantest::TempPath(format == FORMAT_DCX ? "reset.dcx" : "reset.pcx");
      std::vector<uint8_t> a = Bytes(300, 1), b = Bytes(200, 2);
      {
        DocumentPtr doc;
        PcxPage *page = OpenNewPage(path, format, &doc);
        ASSERT_TRUE(page);
        DescribePage(page, 64, 10, 1, 1, 1);
        WriteData(page, a);
        EXPECT_EQ(ZanPcxPageReset(page), 0);
        if (writeAfter) WriteData(page, b);
        EXPECT_EQ(ZanPcxPageClose(page), 0);
        EXPECT_EQ(ZanPcxDocClose(doc.get()), 0);
        EXPECT_EQ(ZanPcxError(doc.get()), 0);
      }
      if (writeAfter) a.insert(a.end(), b.begin(), b.end());
      DocumentPtr again = OpenLocal(path, format);
      ASSERT_TRUE(again);
      PcxPage *page = OpenPage(again.get(), 1, PAGE_READ);
      ASSERT_TRUE(page);
      EXPECT_EQ(ReadData(page), a);
    }
  }
}

// Tag values come from the tag, or for a tag marked as lying in the file, from the file.
TEST(PageData, TagDataFromTheFile) {
  std::vector<uint8_t> bytes = PcxImage(1, 1, 64, 40, 6000);
  std::string path = zantest::TempPath("tagdata.pcx");
  ASSERT_TRUE(zantest::WriteBytes(path, bytes));
  DocumentPtr doc = OpenLocal(path);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  ZantTag *tag = TagListFind(ZanPcxPageTags(page), TAG_IMAGE_WIDTH);
  int32_t width = 0;
  EXPECT_EQ(ZanPcxPageGetData(page, tag, 0, ZANT_TYPE_LONG, 1, &width), 0);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(ZanPcxPageGetData(page, tag, 1, ZANT_TYPE_LONG, 1, &width), ZANT_E_RANGE);
  EXPECT_EQ(ZanPcxError(doc.get()), 0);

  ZantTag *inFile = TagCreate(40000, ZANT_TYPE_LONG, ZANT_FLAG_IN_FILE);
  ASSERT_EQ(TagListAdd(ZanPcxPageTags(page), inFile), 0);
  TagSetValue(inFile, 5000);
  uint8_t four[4] = {};
  EXPECT_EQ(ZanPcxPageGetData(page, inFile, 10, ZANT_TYPE_SHORT, 4, four), 0);
  EXPECT_EQ(std::vector<uint8_t>(four, four + 4), Slice(bytes, 5010, 5014));
  // Past the end of the file: a short read.
  EXPECT_EQ(ZanPcxPageGetData(page, inFile, 1200, ZANT_TYPE_SHORT, 4, four), RC_SHORT_READ);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_SHORT_READ);
  // Data reads go on from the page's cursor.
  uint8_t first[4] = {};
  ASSERT_EQ(ZanPcxPageRead(page, first, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(first, first + 4), Slice(bytes, 128, 132));
}
