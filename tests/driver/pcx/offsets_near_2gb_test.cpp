// Pages at the far end of the 32-bit offsets: a host table whose file ends at 2^31 - 1.
// A header that would end past the last offset is refused, read or written, before any
// position is counted past it.
#include "driver/pcx/page_support.h"

#include "platform/win32.h"
#include "support/memory_io.h"

using namespace pagetest;
using zantest::MemoryIo;

namespace {

constexpr int32_t kFarEnd = 0x7FFFFFFF;  // where the host's file ends
ZanIoSeekFn gInnerSeek = nullptr;

// The in-memory seek, except that the end of every file is kFarEnd.
int32_t ZAN_CALL FarSeek(int32_t handle, int32_t offset, int32_t origin) {
  if (origin != FILE_END) return gInnerSeek(handle, offset, origin);
  int64_t target = int64_t{kFarEnd} + offset;
  if (target < 0 || target > kFarEnd) return RC_SEEK_FAILED;
  return gInnerSeek(handle, static_cast<int32_t>(target), FILE_BEGIN);
}

// A DCX document on the in-memory file path through the far-ended table: the open's result.
int32_t OpenFar(DocumentPtr &doc, const std::string &path) {
  doc = zantest::MakeDocument(path, FORMAT_DCX);
  IOFns table = MemoryIo::Get().Table();
  gInnerSeek = table.seek;
  table.seek = &FarSeek;
  ZanPcxSetIOFns(doc.get(), &table);
  return ZanPcxDocOpen(doc.get());
}

}  // namespace

// Pages listed just below 2^31: the header of one that ends past 2^31 - 1 is not read.
TEST(FarOffsets, HeaderEndingPastTheLastOffsetIsNotRead) {
  for (int32_t offset : {kFarEnd - 127, kFarEnd - 1}) {
    SCOPED_TRACE(offset);
    MemoryIo::Get().Reset();
    std::vector<uint8_t> file;
    zantest::PutLE32(file, 0x3ADE68B1);
    zantest::PutLE32(file, static_cast<uint32_t>(offset));
    zantest::PutLE32(file, 0);
    MemoryIo::Get().files["far.dcx"] = file;
    DocumentPtr doc;
    ASSERT_EQ(OpenFar(doc, "far.dcx"), 0);
    ASSERT_EQ(Directory(doc.get()), std::vector<int32_t>({0, offset}));
    size_t reads = MemoryIo::Get().CallCount(zantest::kSlotRead);
    PcxPage *page = nullptr;
    EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, 1, PAGE_READ), RC_BAD_FORMAT);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(MemoryIo::Get().CallCount(zantest::kSlotRead), reads);
  }
}

// A new DCX page would go at the file's end, 2^31 - 1: its first write fails with
// RC_SEEK_FAILED, writes no header and lists no page there.
TEST(FarOffsets, HeaderThatWouldEndPastTheLastOffsetIsNotWritten) {
  DocumentPtr doc;
  ASSERT_EQ(OpenFar(doc, "new.dcx"), 0);  // created, with its empty table
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 16, 4, 1, 1, 1);
  const std::vector<uint8_t> data = Bytes(8, 3);
  EXPECT_EQ(ZanPcxPageWrite(page, data.data(), static_cast<int32_t>(data.size())), -1);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_SEEK_FAILED);
  EXPECT_EQ(Directory(doc.get()), std::vector<int32_t>({0, 0}));
  EXPECT_EQ(MemoryIo::Get().files["new.dcx"].size(), 4u + 4 * 1024);
  ZanPcxPageClose(page);
}
