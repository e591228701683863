// Document close: bringing a DCX file's table and length up to date, deleting a
// created file that got no page, and closing again harmlessly.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "entry/document.h"
#include "support/documents.h"
#include "support/memory_io.h"

namespace {

using namespace zantest;
using Bytes = std::vector<uint8_t>;
using Entries = std::vector<int32_t>;

std::vector<Bytes> ThreePages() {
  return {PcxImage(1, 1, 64, 8, 1500, 1), PcxImage(8, 1, 20, 20, 2500, 2), PcxImage(4, 1, 30, 6, 900, 3)};
}

Bytes Slice(const Bytes &file, size_t from, size_t to) { return Bytes(file.begin() + from, file.begin() + to); }

// A deletion alone reaches the file at close: the local file loses exactly the
// deleted page's bytes and its table lists the others, whose bytes are unchanged.
TEST(DocumentClose, DeletionAloneIsCompactedAndTheLocalFileCut) {
  const std::vector<Bytes> pages = ThreePages();
  const Bytes original = DcxFile(pages);
  const std::string path = TempPath("deleted.dcx");
  ASSERT_TRUE(WriteBytes(path, original));
  {
    auto doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    ZanPcxDocPageDelete(doc.get(), 2, 2);
    EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
  }
  const Bytes after = ReadBytes(path);
  EXPECT_EQ(original.size() - pages[1].size(), after.size());
  auto doc = MakeDocument(path, FORMAT_DCX);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  Entries dir = Directory(doc.get());
  ASSERT_EQ((Entries{0, 4100, 4100 + static_cast<int32_t>(pages[0].size())}), dir);
  EXPECT_EQ(pages[0], Slice(after, dir[1], dir[2]));
  EXPECT_EQ(pages[2], Slice(after, dir[2], after.size()));
  EXPECT_EQ(static_cast<int32_t>(after.size()), doc->end);
}

// A table read at the open is known as the pages it lists, not as its words: a stale
// word after its 0 entry (172 here) is written over by the close's table, which holds
// nothing after the pages it lists.
TEST(DocumentClose, StaleWordAfterTheListIsWrittenOver) {
  const std::vector<Bytes> pages = ThreePages();
  Bytes original = DcxFile(pages, 8);
  original[4 + 4 * 5] = 172;  // word 6, after the 0 that ends the list
  const std::string path = TempPath("stale.dcx");
  ASSERT_TRUE(WriteBytes(path, original));
  {
    auto doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    ZanPcxDocPageDelete(doc.get(), 1, 1);
    EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
    EXPECT_EQ(0, ZanPcxError(doc.get()));
  }
  const Bytes after = ReadBytes(path);
  const uint32_t first = 4 + 4 * 8;
  EXPECT_EQ(first, GetLE32(after, 4));
  EXPECT_EQ(first + pages[1].size(), GetLE32(after, 8));
  for (size_t word = 3; word <= 8; ++word) EXPECT_EQ(0u, GetLE32(after, 4 * word)) << "word " << word;
}

// A host table only gets the write of zero bytes at the new end: its file keeps its
// length, and the table and the pages are as with the built-in one.
TEST(DocumentClose, HostTableFileIsCompactedButKeepsItsLength) {
  const std::vector<Bytes> pages = ThreePages();
  const Bytes original = DcxFile(pages);
  MemoryIo::Get().files["h.dcx"] = original;
  {
    auto doc = MakeDocument("h.dcx", FORMAT_DCX);
    UseMemoryIo(doc.get());
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    ZanPcxDocPageDelete(doc.get(), 1, 1);
  }  // ZanPcxFree closes
  const Bytes &after = MemoryIo::Get().files["h.dcx"];
  // A table that cannot end the file keeps its length, and more when pages went past the
  // end first (so that a whole copy was always listed): bytes no entry lists.
  EXPECT_GE(after.size(), original.size());
  EXPECT_EQ(4100u, GetLE32(after, 4));
  EXPECT_EQ(4100u + pages[1].size(), GetLE32(after, 8));
  EXPECT_EQ(0u, GetLE32(after, 12));
  EXPECT_EQ(pages[1], Slice(after, 4100, 4100 + pages[1].size()));
  EXPECT_EQ(pages[2], Slice(after, 4100 + pages[1].size(), 4100 + pages[1].size() + pages[2].size()));
  EXPECT_EQ(0, MemoryIo::Get().OpenStreams());
}

TEST(DocumentClose, EveryPageDeletedLeavesAnEmptyDcxThatOpensAgain) {
  const std::string path = TempPath("emptied.dcx");
  ASSERT_TRUE(WriteBytes(path, DcxFile(ThreePages())));
  {
    auto doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    ZanPcxDocPageDelete(doc.get(), 1, 3);
  }
  EXPECT_EQ(4100u, ReadBytes(path).size());
  auto doc = MakeDocument(path, FORMAT_DCX);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(0, ZanPcxDocPageCount(doc.get()));
  EXPECT_EQ(1024, doc->tableCapacity);
}

TEST(DocumentClose, UnchangedDocumentIsNotWritten) {
  MemoryIo::Get().files["r.dcx"] = DcxFile(ThreePages());
  auto doc = MakeDocument("r.dcx", FORMAT_DCX);
  UseMemoryIo(doc.get());
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
  EXPECT_EQ(0u, MemoryIo::Get().CallCount(kSlotWrite));
  EXPECT_EQ(1u, MemoryIo::Get().CallCount(kSlotClose));
  EXPECT_LT(doc->file, 0);
  EXPECT_EQ(nullptr, doc->header);
  // Closing again, and the free's close, find nothing to do.
  size_t calls = MemoryIo::Get().calls.size();
  EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
  doc.reset();
  EXPECT_EQ(calls, MemoryIo::Get().calls.size());
}

// A file opened for reading cannot take the compaction: its bytes stay as they were.
TEST(DocumentClose, DeletionInAReadOnlyDocumentLeavesTheFileWhole) {
  const Bytes original = DcxFile(ThreePages());
  MemoryIo::Get().files["ro.dcx"] = original;
  auto doc = MakeDocument("ro.dcx", FORMAT_DCX);
  UseMemoryIo(doc.get());
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 0);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  ZanPcxDocPageDelete(doc.get(), 2, 2);
  EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
  EXPECT_EQ(original, MemoryIo::Get().files["ro.dcx"]);
  EXPECT_EQ(nullptr, doc->deletedOffsets);
  EXPECT_EQ(0, MemoryIo::Get().OpenStreams());
}

TEST(DocumentClose, CreatedFileStaysOnlyWithAPage) {
  for (bool withPage : {false, true}) {
    const std::string path = TempPath(withPage ? "kept.pcx" : "dropped.pcx");
    auto doc = MakeDocument(path, FORMAT_PCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    EXPECT_TRUE(FileExists(path));
    if (withPage) {  // what a page's header write leaves in the directory
      const int32_t zero = 0;
      TagSetValues(doc->pageOffsets, 1, ZANT_TYPE_LONG, 1, &zero);
    }
    EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
    EXPECT_EQ(withPage, FileExists(path));
    if (!withPage) {
      EXPECT_EQ(0, doc->createdHere);
    }
    EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
    EXPECT_EQ(withPage, FileExists(path));
  }
}

// Pages still open when the document goes are closed first: read pages are simply
// released, and a page being written gets its header and its place in the table.
TEST(DocumentClose, OpenPagesAreClosedBeforeTheFile) {
  const std::string path = TempPath("open_pages.dcx");
  ASSERT_TRUE(WriteBytes(path, DcxFile(ThreePages())));
  {
    auto doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    PcxPage *first = nullptr, *second = nullptr;
    ASSERT_EQ(RC_OK, ZanPcxPageOpen(doc.get(), &first, 1, PAGE_READ));
    ASSERT_EQ(RC_OK, ZanPcxPageOpen(doc.get(), &second, 3, PAGE_READ));
    EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
    EXPECT_EQ(&doc->pages, doc->pages.next);
    EXPECT_EQ(&doc->pages, doc->pages.prev);
    EXPECT_LT(doc->file, 0);
  }
  EXPECT_EQ(DcxFile(ThreePages()), ReadBytes(path)) << "reading changes nothing";
  {
    auto doc = MakeDocument(path, FORMAT_DCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    PcxPage *page = nullptr;
    ASSERT_EQ(RC_OK, ZanPcxPageOpen(doc.get(), &page, 4, PAGE_INSERT));
    const Bytes data(333, 0x5A);
    ASSERT_EQ(333, ZanPcxPageWrite(page, data.data(), 333));
  }  // ZanPcxFree closes the page, then the document
  auto doc = MakeDocument(path, FORMAT_DCX);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  Entries dir = Directory(doc.get());
  ASSERT_EQ(5u, dir.size());
  EXPECT_EQ(static_cast<int32_t>(DcxFile(ThreePages()).size()), dir[4]);
  EXPECT_EQ(dir[4] + 128 + 333, doc->end);
}

// Each compaction has a move buffer of its own: documents on two threads can be
// closed at the same time, and neither file takes bytes of the other.
TEST(DocumentClose, TwoThreadsCompactAtOnce) {
  const std::string paths[2] = {TempPath("thread0.dcx"), TempPath("thread1.dcx")};
  std::vector<Bytes> pages[2];
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 6; ++i) pages[t].push_back(PcxImage(8, 1, 64, 64, 60000 + 1000 * i, uint8_t(40 * t + i)));
    ASSERT_TRUE(WriteBytes(paths[t], DcxFile(pages[t])));
  }
  auto compact = [&](int t) {
    auto doc = MakeDocument(paths[t], FORMAT_DCX);
    if (ZanPcxDocOpen(doc.get()) != RC_OK) return;
    ZanPcxDocPageDelete(doc.get(), 1, 1);
    ZanPcxDocClose(doc.get());
  };
  std::thread first(compact, 0), second(compact, 1);
  first.join();
  second.join();
  for (int t = 0; t < 2; ++t) {
    std::vector<Bytes> kept(pages[t].begin() + 1, pages[t].end());
    EXPECT_EQ(DcxFile(kept), ReadBytes(paths[t])) << "thread " << t;
  }
}

}  // namespace
