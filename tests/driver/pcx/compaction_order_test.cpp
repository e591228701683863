// The close's moves and a page's close under faults, at the places where a wrong order
// loses a page: a move over a deleted page exactly one piece long, runs of a local file
// that go over old bytes the file's table still lists, and the tail a failed write left.
// After every run the file's table lists whole pages only: those before the edit or after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcx/compaction.h"
#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "support/documents.h"
#include "support/memory_io.h"

namespace {

using namespace zantest;
using Bytes = std::vector<uint8_t>;

// The offsets the file's table lists, up to its first 0.
std::vector<int32_t> TableOf(const Bytes &file) {
  std::vector<int32_t> listed;
  for (size_t at = 4; at + 4 <= file.size(); at += 4) {
    int32_t v = static_cast<int32_t>(GetLE32(file, at));
    if (v == 0) break;
    listed.push_back(v);
  }
  return listed;
}

// True when the file's table lists exactly pages, each whole where its entry points.
bool ListsWhole(const Bytes &file, const std::vector<Bytes> &pages) {
  std::vector<int32_t> listed = TableOf(file);
  if (listed.size() != pages.size()) return false;
  for (size_t i = 0; i < pages.size(); ++i) {
    size_t at = static_cast<size_t>(listed[i]);
    if (at + pages[i].size() > file.size() || !std::equal(pages[i].begin(), pages[i].end(), file.begin() + at)) {
      return false;
    }
  }
  return true;
}

// Deletes page `deleted` of pages in a document of doc's file, with fail(n) arming the
// nth call of the close to fail; for every n until the close no longer reaches it, the
// file lists the pages before the delete or after it, each whole, and a file that is not
// the edit comes with a failure in ZanPcxError.
template <class Make, class Arm, class File>
void CloseLoop(const std::vector<Bytes> &pages, int32_t deleted, Make make, Arm arm, File file) {
  std::vector<Bytes> after = pages;
  after.erase(after.begin() + (deleted - 1));
  for (uint32_t n = 1; n < 2000; ++n) {
    DocumentPtr doc = make();
    ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
    ZanPcxDocPageDelete(doc.get(), deleted, deleted);
    bool fired = arm(n);
    ZanPcxDocClose(doc.get());
    fired = arm(0) || fired;
    Bytes bytes = file();
    bool edited = ListsWhole(bytes, after);
    EXPECT_TRUE(edited || ListsWhole(bytes, pages)) << "call " << n;
    EXPECT_TRUE(edited || ZanPcxError(doc.get()) != 0) << "call " << n << ": not the edit, and nothing said so";
    if (!fired) {
      EXPECT_TRUE(edited);
      EXPECT_GT(n, 4u) << "the faults reached the moves";
      return;
    }
  }
  ADD_FAILURE() << "the close never ran without a fault";
}

// CloseLoop on a local file of the built-in table whose disk fills at write n.
void LocalFileLoop(const std::vector<Bytes> &pages, int32_t deleted, const Bytes &file, const std::string &path) {
  CloseLoop(
      pages, deleted,
      [&] {
        EXPECT_TRUE(WriteBytes(path, file));
        return MakeDocument(path, FORMAT_DCX);
      },
      [&](uint32_t n) {
        bool fired = PlatformFaultFired();
        PlatformFaultDisarm();
        if (n != 0) PlatformFaultArm(PlatformCall::Write, n, ERROR_DISK_FULL, true);
        return fired;
      },
      [&] { return ReadBytes(path); });
}

// A host's table: the moved page is longer than the deleted one before it, which is
// exactly one piece (1024 bytes) long, so the first piece of its copy fills the gap.
TEST(CompactionOrder, MoveOverADeletedPageOnePieceLong) {
  const std::vector<Bytes> pages = {PcxImage(1, 1, 64, 8, 500, 1), PcxImage(1, 1, 64, 8, kMoveBufferSize - 128, 2),
                                    PcxImage(1, 1, 64, 8, 1500, 3)};
  ASSERT_EQ(pages[1].size(), static_cast<size_t>(kMoveBufferSize));
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat ? "every call from n on fails" : "call n fails");
    CloseLoop(
        pages, 2,
        [&] {
          MemoryIo::Get().Reset();
          MemoryIo::Get().endOnEmptyWrite = true;
          MemoryIo::Get().files["one_piece.dcx"] = DcxFile(pages, 8);
          DocumentPtr doc = MakeDocument("one_piece.dcx", FORMAT_DCX);
          UseMemoryIo(doc.get());
          return doc;
        },
        [&](uint32_t n) {
          bool fired = MemoryIo::Get().FaultFired();
          MemoryIo::Get().FailCall(n, kSlotRead | kSlotWrite | kSlotSeek, RC_DISK_FULL, repeat);
          return fired;
        },
        [] { return MemoryIo::Get().files["one_piece.dcx"]; });
  }
}

// A local file of the built-in table moves contiguous pages as runs: the second run goes
// over the old bytes of the first, which the file's table lists until it is written
// again. The disk filling at any write from n on must leave every page whole.
TEST(CompactionOrder, LocalRunsNeverGoOverListedBytes) {
  const std::vector<Bytes> pages = {PcxImage(1, 1, 64, 8, 900, 1), PcxImage(1, 1, 64, 8, 500, 2),
                                    PcxImage(1, 1, 64, 8, 500, 3), PcxImage(1, 1, 64, 8, 500, 4)};
  LocalFileLoop(pages, 1, DcxFile(pages, 8), TempPath("runs.dcx"));
}

// Behind a deleted page smaller than the table, the contiguous pages after it move
// together through one copy past the end: whatever call fails, on a host's table or a
// local file, every page stays whole where the file's table points.
TEST(CompactionOrder, PagesBehindAGapSmallerThanTheTableMoveTogether) {
  const std::vector<Bytes> pages = {PcxImage(1, 1, 64, 8, 300, 1), PcxImage(1, 1, 64, 8, 700, 2),
                                    PcxImage(1, 1, 64, 8, 900, 3), PcxImage(1, 1, 64, 8, 600, 4),
                                    PcxImage(1, 1, 64, 8, 1100, 5)};
  ASSERT_LT(pages[1].size(), 4u * 1025u);  // the table of 1024 entries
  SCOPED_TRACE("host table, call n fails");
  CloseLoop(
      pages, 2,
      [&] {
        MemoryIo::Get().Reset();
        MemoryIo::Get().endOnEmptyWrite = true;
        MemoryIo::Get().files["batch.dcx"] = DcxFile(pages);
        DocumentPtr doc = MakeDocument("batch.dcx", FORMAT_DCX);
        UseMemoryIo(doc.get());
        return doc;
      },
      [&](uint32_t n) {
        bool fired = MemoryIo::Get().FaultFired();
        MemoryIo::Get().FailCall(n, kSlotRead | kSlotWrite | kSlotSeek, RC_DISK_FULL);
        return fired;
      },
      [] { return MemoryIo::Get().files["batch.dcx"]; });
  SCOPED_TRACE("local file, writes fail from n on");
  LocalFileLoop(pages, 2, DcxFile(pages), TempPath("batch.dcx"));
}

// A write that failed part way leaves bytes after the page's data; when the host writes
// on and closes the page, the file ends after the data it wrote, and the page reads that.
TEST(CompactionOrder, TornTailOfADcxPageIsCutAtItsClose) {
  MemoryIo::Get().Reset();
  MemoryIo::Get().endOnEmptyWrite = true;
  const Bytes first = PcxImage(1, 1, 64, 8, 300, 1);
  MemoryIo::Get().files["torn.dcx"] = DcxFile({first}, 8);
  DocumentPtr doc = MakeDocument("torn.dcx", FORMAT_DCX);
  UseMemoryIo(doc.get());
  ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
  PcxPage *page = nullptr;
  ASSERT_EQ(ZanPcxPageOpen(doc.get(), &page, 2, PAGE_INSERT), 0);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_WIDTH, 64);
  SetLong(ZanPcxPageTags(page), TAG_IMAGE_LENGTH, 8);
  const Bytes head(100, 0x11), torn(400, 0x22), rest(60, 0x33);
  ASSERT_EQ(ZanPcxPageWrite(page, head.data(), 100), 100);
  MemoryIo::Get().ShortCall(1, RC_DISK_FULL);  // the next write moves 200 bytes, then fails
  EXPECT_EQ(ZanPcxPageWrite(page, torn.data(), 400), -1);
  MemoryIo::Get().FailCall(0, 0, 0);
  ASSERT_EQ(ZanPcxPageWrite(page, rest.data(), 60), 60);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ZanPcxDocClose(doc.get());
  const Bytes &file = MemoryIo::Get().files["torn.dcx"];
  EXPECT_EQ(file.size(), 4 + 4 * 8 + first.size() + 128 + 160) << "the torn bytes stayed";
  Bytes data(file.end() - 160, file.end());
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 100), head);
  EXPECT_EQ(Bytes(data.begin() + 100, data.end()), rest);
}

}  // namespace
