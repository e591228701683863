// I/O failures at every step of writing and reading pages: the Nth slot call fails, for
// N = 1, 2, ... until a run meets no fault. Each run ends in a clean error, or, when
// every step reports success, in a file that reads back whole.
#include "driver/pcx/page_support.h"
#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "support/memory_io.h"

using namespace pagetest;
using zantest::MemoryIo;

namespace {

constexpr uint32_t kTransferSlots = zantest::kSlotWrite | zantest::kSlotRead | zantest::kSlotSeek;

std::vector<uint16_t> Colours() {
  std::vector<uint16_t> map(768);
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 85);
  return map;
}

// Writes two 8-bit pages into a new document of the in-memory table: true when every
// step reported success.
bool WriteTwoPages(int32_t format, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  DocumentPtr doc = zantest::MakeDocument("faults", format);
  zantest::UseMemoryIo(doc.get());
  bool ok = ZanPcxDocOpen(doc.get()) == 0;
  int32_t pages = format == FORMAT_DCX ? 2 : 1;
  for (int32_t n = 1; ok && n <= pages; ++n) {
    PcxPage *page = nullptr;
    ok = ZanPcxPageOpen(doc.get(), &page, n, PAGE_INSERT) == 0;
    if (!ok) break;
    DescribePage(page, 40, 30, 8, 1, 3);
    SetColorMap(page, Colours());
    const std::vector<uint8_t> &data = n == 1 ? a : b;
    int32_t half = static_cast<int32_t>(data.size() / 2);
    ok = ZanPcxPageWrite(page, data.data(), half) == half &&
         ZanPcxPageWrite(page, data.data() + half, static_cast<int32_t>(data.size()) - half) ==
             static_cast<int32_t>(data.size()) - half;
    ok = ZanPcxPageClose(page) == 0 && ok;
    if (!ok) {
      EXPECT_LT(ZanPcxError(doc.get()), 0);
    }
  }
  // A page read last: the document close leaves the file's table as the pages wrote it.
  PcxPage *page = nullptr;
  if (ok && ZanPcxPageOpen(doc.get(), &page, 1, PAGE_READ) == 0) ZanPcxPageClose(page);
  return ok;
}

}  // namespace

TEST(PageIoFaults, WritingPages) {
  const std::vector<uint8_t> a = Bytes(3000, 1), b = Bytes(1500, 2);
  for (int32_t format : {FORMAT_PCX, FORMAT_DCX}) {
    for (uint32_t n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << (format == FORMAT_DCX ? "DCX" : "PCX") << ", slot call " << n);
      MemoryIo::Get().Reset();
      MemoryIo::Get().FailCall(n, kTransferSlots, RC_DISK_FULL);
      bool ok = WriteTwoPages(format, a, b);
      bool fired = MemoryIo::Get().FaultFired();
      MemoryIo::Get().FailCall(0, 0, 0);
      if (!ok) {
        ASSERT_TRUE(fired) << "a run without a fault failed";
        continue;
      }
      // Every step said it worked: the file holds the pages as written.
      DocumentPtr doc = OpenMemory("faults", format);
      ASSERT_TRUE(doc);
      ASSERT_EQ(ZanPcxDocPageCount(doc.get()), format == FORMAT_DCX ? 2 : 1);
      for (int32_t page = 1; page <= ZanPcxDocPageCount(doc.get()); ++page) {
        PcxPage *p = OpenPage(doc.get(), page, PAGE_READ);
        ASSERT_TRUE(p);
        EXPECT_EQ(ReadData(p), page == 1 ? a : b);
        EXPECT_EQ(ColorMap(p)[300] >> 8, Colours()[300] >> 8);
        ZanPcxPageClose(p);
      }
      if (!fired) break;
    }
  }
}

TEST(PageIoFaults, ReadingPages) {
  std::vector<uint8_t> file = zantest::ReadBytes(Fixture("pages_mixed_magick.dcx"));
  ASSERT_FALSE(file.empty());
  MemoryIo::Get().files["mixed.dcx"] = file;
  std::vector<std::vector<uint8_t>> expected;
  {
    DocumentPtr doc = OpenMemory("mixed.dcx", FORMAT_DCX);
    ASSERT_TRUE(doc);
    for (int32_t page = 1; page <= 3; ++page) {
      PcxPage *p = OpenPage(doc.get(), page, PAGE_READ);
      ASSERT_TRUE(p);
      expected.push_back(ReadData(p, 500));
      ZanPcxPageClose(p);
    }
  }
  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "slot call " << n);
    MemoryIo::Get().calls.clear();
    MemoryIo::Get().FailCall(n, kTransferSlots, RC_READ_FAILED);
    DocumentPtr doc = zantest::MakeDocument("mixed.dcx", FORMAT_DCX);
    zantest::UseMemoryIo(doc.get());
    if (ZanPcxDocOpen(doc.get()) == 0) {
      for (int32_t page = 1; page <= 3; ++page) {
        PcxPage *p = nullptr;
        if (ZanPcxPageOpen(doc.get(), &p, page, PAGE_READ) != 0) {
          EXPECT_LT(ZanPcxError(doc.get()), 0);
          continue;
        }
        std::vector<uint8_t> data, buffer(500);
        int32_t got;
        while ((got = ZanPcxPageRead(p, buffer.data(), 500)) > 0) data.insert(data.end(), buffer.begin(), buffer.begin() + got);
        // A read either fails with its code, or what came is the page's data.
        if (ZanPcxError(doc.get()) == RC_READ_PAST_END) {
          EXPECT_EQ(data, expected[page - 1]) << "page " << page;
        }
        ZanPcxPageClose(p);
        doc->lastError = 0;
      }
    }
    bool fired = MemoryIo::Get().FaultFired();
    doc.reset();
    EXPECT_EQ(MemoryIo::Get().files["mixed.dcx"], file);
    if (!fired) break;
  }
}

// No memory for the page record or for the 256 colours: the open fails cleanly.
TEST(PageIoFaults, NoMemoryAtPageOpen) {
  std::vector<uint8_t> file = zantest::ReadBytes(Fixture("peer_8bit.pcx"));
  MemoryIo::Get().files["p8.pcx"] = file;
  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    DocumentPtr doc = OpenMemory("p8.pcx");
    ASSERT_TRUE(doc);
    PlatformFaultArm(PlatformCall::Memory, n, ERROR_NOT_ENOUGH_MEMORY);
    PcxPage *page = nullptr;
    int32_t rc = ZanPcxPageOpen(doc.get(), &page, 1, PAGE_READ);
    bool fired = PlatformFaultFired();
    PlatformFaultDisarm();
    if (!fired) {
      EXPECT_EQ(rc, 0);
      break;
    }
    EXPECT_EQ(rc, RC_NO_MEMORY);
    EXPECT_EQ(ZanPcxError(doc.get()), RC_NO_MEMORY);
    EXPECT_EQ(page, nullptr);
  }
}
