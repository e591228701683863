// A local file of the built-in table is read and moved in large pieces: the table in one
// read, the compaction in runs. The results are those of a host's table, which still
// sees 4-byte table reads and page-by-page moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"
#include "support/documents.h"
#include "support/memory_io.h"

namespace {

using zantest::DcxFile;
using zantest::GetLong;
using zantest::MemoryIo;
using zantest::PcxImage;
using Bytes = std::vector<uint8_t>;
using Deletions = std::vector<std::pair<int32_t, int32_t>>;

// Opens path for editing with the built-in table or MemoryIo, deletes, closes: the
// close's last error, and the calls the edit made of the write slot or WriteFile.
std::pair<int32_t, uint64_t> Edit(const std::string &path, bool hostTable, const Deletions &deletions) {
  auto doc = zantest::MakeDocument(path, FORMAT_DCX);
  if (hostTable) zantest::UseMemoryIo(doc.get());
  zantest::SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 2);
  uint64_t writesBefore = PlatformCallCount(PlatformCall::Write);
  size_t hostWritesBefore = MemoryIo::Get().CallCount(zantest::kSlotWrite);
  if (ZanPcxDocOpen(doc.get()) != 0) return {-1, 0};
  for (auto [first, last] : deletions) ZanPcxDocPageDelete(doc.get(), first, last);
  ZanPcxDocClose(doc.get());
  uint64_t writes = hostTable ? MemoryIo::Get().CallCount(zantest::kSlotWrite) - hostWritesBefore
                              : PlatformCallCount(PlatformCall::Write) - writesBefore;
  return {ZanPcxError(doc.get()), writes};
}

TEST(LocalCompaction, LeavesTheBytesOfTheCompactionThroughAHostTable) {
  struct Case {
    const char *name;
    std::vector<size_t> sizes;  // data bytes of each page
    Deletions deletions;
  } cases[] = {
      {"page 1 of six", {3000, 3000, 3000, 3000, 3000, 3000}, {{1, 1}}},
      {"pages 1 to 3 of six: one run", {3000, 3000, 3000, 3000, 3000, 3000}, {{1, 3}}},
      {"every second page", {900, 2500, 400, 3100, 1200, 800, 5000, 300, 2200}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {"a small page before large ones", {200, 4000, 6000, 3000}, {{1, 1}}},
      {"the last page", {1000, 2000, 3000}, {{3, 3}}},
      {"a middle run and a later page", {700, 1800, 2600, 900, 3300, 1200, 400, 2900, 1500, 600}, {{3, 5}, {5, 5}}},
      {"every page", {1000, 2000}, {{1, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> pages;
    for (size_t i = 0; i < c.sizes.size(); ++i) pages.push_back(PcxImage(1, 1, 64, 8, c.sizes[i], uint8_t(i * 37)));
    const Bytes original = DcxFile(pages, 64);

    MemoryIo::Get().Reset();
    MemoryIo::Get().files["host.dcx"] = original;
    MemoryIo::Get().endOnEmptyWrite = true;  // ends its file where the local file is cut
    auto [hostRc, hostWrites] = Edit("host.dcx", true, c.deletions);
    const std::string local = zantest::TempPath("local.dcx");
    ASSERT_TRUE(zantest::WriteBytes(local, original));
    auto [localRc, localWrites] = Edit(local, false, c.deletions);

    EXPECT_EQ(hostRc, 0);
    EXPECT_EQ(localRc, 0);
    const Bytes &host = MemoryIo::Get().files["host.dcx"], localBytes = zantest::ReadBytes(local);
    EXPECT_EQ(host.size(), localBytes.size());
    EXPECT_TRUE(host == localBytes);
    EXPECT_LE(localWrites, hostWrites + 1);  // the cut of the local file is a call of its own
  }
}

// Writes count new pages (inserted at 1, then appended) into a new DCX at path: the last
// error, and the calls of the write slot or WriteFile.
std::pair<int32_t, uint64_t> WritePages(const std::string &path, bool hostTable, int count) {
  auto doc = zantest::MakeDocument(path, FORMAT_DCX);
  if (hostTable) zantest::UseMemoryIo(doc.get());
  zantest::SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 0x10002);  // create when missing
  uint64_t writesBefore = PlatformCallCount(PlatformCall::Write);
  size_t hostWritesBefore = MemoryIo::Get().CallCount(zantest::kSlotWrite);
  if (ZanPcxDocOpen(doc.get()) != 0) return {-1, 0};
  for (int i = 0; i < count; ++i) {
    PcxPage *page = nullptr;
    if (ZanPcxPageOpen(doc.get(), &page, i == 1 ? 1 : 99, PAGE_INSERT) != 0) return {-2, 0};
    zantest::SetLong(ZanPcxPageTags(page), 256, 40 + i);  // ImageWidth
    zantest::SetLong(ZanPcxPageTags(page), 257, 3);       // ImageLength
    Bytes data(100 + 37 * static_cast<size_t>(i), static_cast<uint8_t>(i));
    ZanPcxPageWrite(page, data.data(), static_cast<int32_t>(data.size()));
    ZanPcxPageClose(page);
  }
  ZanPcxDocClose(doc.get());
  uint64_t writes = hostTable ? MemoryIo::Get().CallCount(zantest::kSlotWrite) - hostWritesBefore
                              : PlatformCallCount(PlatformCall::Write) - writesBefore;
  return {ZanPcxError(doc.get()), writes};
}

TEST(LocalTableWrite, PagesWrittenLeaveTheBytesOfAHostTable) {
  MemoryIo::Get().Reset();
  auto [hostRc, hostWrites] = WritePages("new.dcx", true, 12);
  const std::string path = zantest::TempPath("new.dcx");
  std::remove(path.c_str());
  auto [localRc, localWrites] = WritePages(path, false, 12);
  EXPECT_EQ(hostRc, 0);
  EXPECT_EQ(localRc, 0);
  const Bytes &host = MemoryIo::Get().files["new.dcx"], local = zantest::ReadBytes(path);
  EXPECT_EQ(host.size(), local.size());
  EXPECT_TRUE(host == local);
  EXPECT_GT(host.size(), 12u * 100u);
  EXPECT_LE(localWrites, hostWrites);
}

TEST(LocalTableRead, OneReadGivesTheDirectoryThatWordReadsGive) {
  std::vector<Bytes> pages;
  for (int i = 0; i < 300; ++i) pages.push_back(PcxImage(1, 1, 16, 2, 10 + i % 7, uint8_t(i)));
  const Bytes file = DcxFile(pages, 1000);
  MemoryIo::Get().Reset();
  MemoryIo::Get().files["host.dcx"] = file;
  auto host = zantest::MakeDocument("host.dcx", FORMAT_DCX);
  zantest::UseMemoryIo(host.get());
  ASSERT_EQ(ZanPcxDocOpen(host.get()), 0);
  EXPECT_EQ(MemoryIo::Get().CallCount(zantest::kSlotRead), 2u + 300u);  // magic, then word by word to the 0

  const std::string path = zantest::TempPath("table.dcx");
  ASSERT_TRUE(zantest::WriteBytes(path, file));
  auto local = zantest::MakeDocument(path, FORMAT_DCX);
  uint64_t before = PlatformCallCount(PlatformCall::Read);
  ASSERT_EQ(ZanPcxDocOpen(local.get()), 0);
  // At most the magic, the first entry and the rest; fewer when the reads come in blocks.
  EXPECT_LE(PlatformCallCount(PlatformCall::Read) - before, 3u);
  EXPECT_EQ(zantest::Directory(local.get()), zantest::Directory(host.get()));
  EXPECT_EQ(GetLong(ZanPcxDocTags(local.get()), TAG_MAX_PAGES), GetLong(ZanPcxDocTags(host.get()), TAG_MAX_PAGES));
}

// Reads the pages of order (rc and bytes each) from the DCX at path, with the built-in table
// or MemoryIo; seeks and reads made after the open.
struct PageReads {
  std::vector<std::pair<int32_t, Bytes>> pages;
  uint64_t seeks = 0, reads = 0;
};
PageReads ReadPages(const std::string &path, bool hostTable, const std::vector<int32_t> &order) {
  PageReads out;
  auto doc = zantest::MakeDocument(path, FORMAT_DCX);
  if (hostTable) zantest::UseMemoryIo(doc.get());
  if (ZanPcxDocOpen(doc.get()) != 0) return out;
  const uint64_t seeks = PlatformCallCount(PlatformCall::Seek), reads = PlatformCallCount(PlatformCall::Read);
  const size_t hostSeeks = MemoryIo::Get().CallCount(zantest::kSlotSeek);
  const size_t hostReads = MemoryIo::Get().CallCount(zantest::kSlotRead);
  for (int32_t n : order) {
    PcxPage *page = nullptr;
    int32_t rc = ZanPcxPageOpen(doc.get(), &page, n, PAGE_READ);
    Bytes data(8192);
    if (rc == 0) {
      int32_t got = ZanPcxPageRead(page, data.data(), static_cast<int32_t>(data.size()));
      data.resize(got < 0 ? 0 : static_cast<size_t>(got));
      ZanPcxPageClose(page);
    } else {
      data.clear();
    }
    out.pages.emplace_back(rc, data);
  }
  out.seeks = hostTable ? MemoryIo::Get().CallCount(zantest::kSlotSeek) - hostSeeks
                        : PlatformCallCount(PlatformCall::Seek) - seeks;
  out.reads = hostTable ? MemoryIo::Get().CallCount(zantest::kSlotRead) - hostReads
                        : PlatformCallCount(PlatformCall::Read) - reads;
  ZanPcxDocClose(doc.get());
  return out;
}

TEST(LocalPageRead, PagesReadInAnyOrderAreThoseOfAHostTable) {
  std::vector<Bytes> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(PcxImage(1, 1, 64, 8, 300 + 50 * static_cast<size_t>(i), uint8_t(i * 11)));
  const Bytes whole = DcxFile(pages, 16);
  // The last page's header cut by the file's end: its open fails on a short read, and the
  // pages read after it must come from where they lie.
  Bytes cut = whole;
  cut.resize(cut.size() - pages.back().size() + 60);
  // Pages across many blocks of the built-in table's reading ahead, of sizes that do not
  // divide them.
  std::vector<Bytes> many;
  for (int i = 0; i < 40; ++i) many.push_back(PcxImage(1, 1, 64, 8, 2500 + 97 * static_cast<size_t>(i % 11), uint8_t(i)));
  const Bytes large = DcxFile(many, 64);
  struct Case {
    const char *name;
    const Bytes *file;
    std::vector<int32_t> order;
  } cases[] = {
      {"in turn", &whole, {1, 2, 3, 4, 5, 6}},
      {"backwards", &whole, {6, 5, 4, 3, 2, 1}},
      {"again and skipping", &whole, {2, 2, 5, 1, 6, 3}},
      {"after a header cut short", &cut, {5, 6, 6, 1, 5, 6, 2}},
      {"across blocks in turn", &large, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
      {"across blocks, back and skipping", &large, {40, 12, 13, 13, 11, 25, 24, 26, 39, 1, 2, 20, 21, 33}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo::Get().Reset();
    MemoryIo::Get().files["host.dcx"] = *c.file;
    const std::string local = zantest::TempPath("pages.dcx");
    ASSERT_TRUE(zantest::WriteBytes(local, *c.file));
    PageReads host = ReadPages("host.dcx", true, c.order), mine = ReadPages(local, false, c.order);
    ASSERT_EQ(host.pages.size(), c.order.size());
    EXPECT_EQ(mine.pages, host.pages);
    EXPECT_LE(mine.seeks, host.seeks);
  }
  // Read in turn, a page costs one read at most (its header and data come together) and no
  // seek; the host's table still sees two reads a page, the seeks to each header and data
  // and the look at the position.
  MemoryIo::Get().Reset();
  MemoryIo::Get().files["host.dcx"] = whole;
  const std::string local = zantest::TempPath("pages.dcx");
  ASSERT_TRUE(zantest::WriteBytes(local, whole));
  PageReads host = ReadPages("host.dcx", true, {1, 2, 3, 4, 5}), mine = ReadPages(local, false, {1, 2, 3, 4, 5});
  EXPECT_LE(mine.reads, 5u);
  EXPECT_LE(mine.seeks, 1u);  // at most the first page's, from where the open left the file
  EXPECT_EQ(host.reads, 10u);
  EXPECT_GE(host.seeks, 10u);
  // The same across blocks.
  std::vector<int32_t> inTurn;
  for (int32_t n = 1; n <= 40; ++n) inTurn.push_back(n);
  ASSERT_TRUE(zantest::WriteBytes(local, large));
  mine = ReadPages(local, false, inTurn);
  EXPECT_LE(mine.reads, 40u);
  EXPECT_LE(mine.seeks, 3u);  // and the last page's look at the file's end, and back
}

}  // namespace
