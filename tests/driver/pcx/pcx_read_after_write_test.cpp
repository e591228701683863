// A PCX page read in a session that has opened its page for writing gets the header the
// file holds, however the writing page ended; a session that never writes makes the same
// host-table calls as before. All on the in-memory host table, which logs every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/edit_pages.h"

namespace editpages {
// Failures show a page as its description.
void PrintTo(const Page &page, std::ostream *out) { *out << page.Describe(); }
}  // namespace editpages

namespace {

using namespace editpages;
using zantest::IoCall;

const Place kPlace = Place::Make(Backing::HostTable, 4, "session.pcx");

// The page the file holds before each session: 8-bit with its palette block.
Page FilesPage() { return MakePage(kPalette8, 40, 30, 1000, 3); }
// The page a session writes.
Page NewPage() { return MakePage(kRgb, 24, 10, 200, 9); }

// A fresh file holding FilesPage with the screen size another writer gave it (no tag
// carries it), and a document opened on it for editing.
DocumentPtr OpenSession() {
  MemoryIo::Get().Reset();
  MemoryIo::Get().endOnEmptyWrite = true;  // a careful host table cuts the file when asked
  DocumentPtr doc;
  EXPECT_EQ(kPlace.Document(FORMAT_PCX, 0x10002, &doc), 0);
  EXPECT_EQ(ZanPcxDocOpen(doc.get()), 0);
  EXPECT_EQ(WritePage(doc.get(), 1, PAGE_INSERT, FilesPage(), 1), 0);
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(ZanPcxError(doc.get()), 0);
  std::vector<uint8_t> &file = MemoryIo::Get().files[kPlace.name];
  const uint8_t kScreen[4] = {0x80, 0x02, 0xE0, 0x01};  // HscreenSize 640, VscreenSize 480
  std::copy(kScreen, kScreen + 4, file.begin() + 70);
  EXPECT_EQ(kPlace.Document(FORMAT_PCX, 0x10002, &doc), 0);
  EXPECT_EQ(ZanPcxDocOpen(doc.get()), 0);
  return doc;
}

// The calls logged from index from on, as "read 128" or "seek 0/0" (offset/origin).
std::string CallsFrom(size_t from) {
  std::string text;
  const std::vector<IoCall> &calls = MemoryIo::Get().calls;
  for (size_t i = from; i < calls.size(); ++i) {
    const IoCall &c = calls[i];
    if (!text.empty()) text += ", ";
    if (c.slot == zantest::kSlotRead) text += "read " + std::to_string(c.count);
    else if (c.slot == zantest::kSlotSeek) text += "seek " + std::to_string(c.offset) + "/" + std::to_string(c.origin);
    else if (c.slot == zantest::kSlotWrite) text += "write " + std::to_string(c.count);
    else text += "slot " + std::to_string(c.slot);
  }
  return text;
}

// Reads of a whole header (128 bytes) logged from index from on.
size_t HeaderReadsFrom(size_t from) {
  size_t n = 0;
  const std::vector<IoCall> &calls = MemoryIo::Get().calls;
  for (size_t i = from; i < calls.size(); ++i) n += calls[i].slot == zantest::kSlotRead && calls[i].count == 128;
  return n;
}

// Each way a writing page can leave the shared header buffer unlike the file's header,
// then a read of the page in the same session: it reads what the file holds, and reads
// the header once, not at every later read.
TEST(PcxReadAfterWrite, ReadsTheFilesHeader) {
  struct Case {
    const char *name;
    std::function<int32_t(PcxDocument *)> write;  // the writing page, opened to closed
    int32_t rc;                                   // what it gives
    bool rewritten;                               // the file then holds NewPage
  };
  const Case cases[] = {
      {"write refused for its window",
       [](PcxDocument *doc) { return WritePage(doc, 1, PAGE_INSERT, NewPage(), 1, 40000); }, RC_X_RANGE, false},
      {"opened for writing and left alone",
       [](PcxDocument *doc) {
         PcxPage *page = nullptr;
         int32_t rc = ZanPcxPageOpen(doc, &page, 1, PAGE_INSERT);
         return rc != 0 ? rc : ZanPcxPageClose(page);
       },
       0, false},
      {"tags alone, of a depth the reader refuses",
       [](PcxDocument *doc) {
         Page page = NewPage();
         page.bits = 3, page.samples = 1;
         return WritePage(doc, 1, PAGE_INSERT, page, 0);
       },
       RC_BAD_FORMAT, false},
      {"tags alone, the header write failing",
       [](PcxDocument *doc) {
         MemoryIo::Get().FailCall(1, zantest::kSlotWrite, RC_DISK_FULL, true);
         int32_t rc = WritePage(doc, 1, PAGE_INSERT, NewPage(), 0);
         MemoryIo::Get().FailCall(0, 0, 0);
         return rc;
       },
       RC_DISK_FULL, false},
      {"read while open for writing, then the write refused",
       [](PcxDocument *doc) {
         PcxPage *writing = nullptr;
         int32_t rc = ZanPcxPageOpen(doc, &writing, 1, PAGE_INSERT);
         if (rc != 0) return rc;
         DescribePage(writing, NewPage());
         TagSetValue(TagListFind(ZanPcxPageTags(writing), TAG_X_POSITION), 40000);
         Page page;
         page.readRc = ReadPage(doc, 1, &page);
         EXPECT_EQ(page, FilesPage());
         uint8_t byte = 0;
         EXPECT_EQ(ZanPcxPageWrite(writing, &byte, 1), -1);
         return ZanPcxPageClose(writing);
       },
       RC_X_RANGE, false},
      {"written anew", [](PcxDocument *doc) { return WritePage(doc, 1, PAGE_INSERT, NewPage(), 2); }, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DocumentPtr doc = OpenSession();
    ASSERT_TRUE(doc);
    EXPECT_EQ(c.write(doc.get()), c.rc);
    const Page expected = c.rewritten ? NewPage() : FilesPage();
    size_t before = MemoryIo::Get().calls.size();
    for (int read = 1; read <= 2; ++read) {
      SCOPED_TRACE(testing::Message() << "read " << read);
      Page page;
      page.readRc = ReadPage(doc.get(), 1, &page);
      EXPECT_EQ(page, expected);
    }
    EXPECT_EQ(HeaderReadsFrom(before), 1u) << CallsFrom(before);
    ZanPcxDocClose(doc.get());
    std::string diff = Differences(ReadAll(kPlace, FORMAT_PCX), {expected});
    EXPECT_TRUE(diff.empty()) << diff;
  }
}

// A page read between a writing open and its first write: the read gets the file's page,
// and the page written after it is the one written without the read in between (it is
// built on the defaults of its open, not on the header the read put in the buffer).
TEST(PcxReadAfterWrite, ReadBeforeTheFirstWriteChangesNothingWritten) {
  std::vector<uint8_t> alone;
  for (bool readBetween : {false, true}) {
    SCOPED_TRACE(readBetween ? "read in between" : "no read");
    DocumentPtr doc = OpenSession();
    ASSERT_TRUE(doc);
    PcxPage *writing = nullptr;
    ASSERT_EQ(ZanPcxPageOpen(doc.get(), &writing, 1, PAGE_INSERT), 0);
    ASSERT_EQ(DescribePage(writing, NewPage()), 0);
    Page page;
    if (readBetween) {
      page.readRc = ReadPage(doc.get(), 1, &page);
      EXPECT_EQ(page, FilesPage());
    }
    const std::vector<uint8_t> &data = NewPage().data;
    EXPECT_EQ(ZanPcxPageWrite(writing, data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    EXPECT_EQ(ZanPcxPageClose(writing), 0);
    page = Page();
    page.readRc = ReadPage(doc.get(), 1, &page);
    EXPECT_EQ(page, NewPage());
    ZanPcxDocClose(doc.get());
    if (!readBetween) alone = kPlace.Bytes();
    EXPECT_EQ(kPlace.Bytes().size(), 128u + data.size());
    EXPECT_TRUE(kPlace.Bytes() == alone) << "the written page differs";
  }
}

// A header that cannot be read again, or that the file no longer holds as a page, fails
// the open with the step's code, in lastError too; the next open tries again.
TEST(PcxReadAfterWrite, FailedRereadFailsTheOpen) {
  struct Case {
    const char *name;
    uint32_t slot;  // the slot whose next call fails, or 0
    bool spoilt;    // the file's header is no PCX header
    int32_t rc;
  };
  const Case cases[] = {
      {"seek", zantest::kSlotSeek, false, RC_SEEK_FAILED},
      {"read", zantest::kSlotRead, false, RC_BAD_FORMAT},
      {"header no longer PCX", 0, true, RC_BAD_FORMAT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DocumentPtr doc = OpenSession();
    ASSERT_TRUE(doc);
    Page page;
    ASSERT_EQ(ReadPage(doc.get(), 1, &page), 0);  // the file no longer stands at offset 0
    ASSERT_EQ(WritePage(doc.get(), 1, PAGE_INSERT, NewPage(), 1, 40000), RC_X_RANGE);
    std::vector<uint8_t> &file = MemoryIo::Get().files[kPlace.name];
    const std::vector<uint8_t> kept = file;
    if (c.spoilt) file[2] = 0;  // Encoding
    if (c.slot != 0) MemoryIo::Get().FailCall(1, c.slot, -1);
    PcxPage *read = nullptr;
    EXPECT_EQ(ZanPcxPageOpen(doc.get(), &read, 1, PAGE_READ), c.rc);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(ZanPcxError(doc.get()), c.rc);
    EXPECT_TRUE(c.slot == 0 || MemoryIo::Get().FaultFired());
    MemoryIo::Get().FailCall(0, 0, 0);
    file = kept;
    page = Page();
    EXPECT_EQ(ReadPage(doc.get(), 1, &page), 0);
    EXPECT_EQ(page, FilesPage());
  }
}

// A session that never opens a page for writing reads through the header its document
// open read: the host table sees the calls it always saw, and no second header read. So
// does a document opened again after a session that had a write refused.
TEST(PcxReadAfterWrite, ReadOnlySessionMakesTheSameCalls) {
  enum Session { kReadOnly, kForEditing, kAfterARefusedWrite };
  for (Session session : {kReadOnly, kForEditing, kAfterARefusedWrite}) {
    SCOPED_TRACE(testing::Message() << "session " << session);
    DocumentPtr doc = OpenSession();
    ASSERT_TRUE(doc);
    if (session == kReadOnly) {
      ZanPcxDocClose(doc.get());
      ASSERT_EQ(kPlace.Document(FORMAT_PCX, 0x0, &doc), 0);
      ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
    }
    if (session == kAfterARefusedWrite) {
      ASSERT_EQ(WritePage(doc.get(), 1, PAGE_INSERT, NewPage(), 1, 40000), RC_X_RANGE);
      ZanPcxDocClose(doc.get());
      ASSERT_EQ(ZanPcxDocOpen(doc.get()), 0);
    }
    size_t before = MemoryIo::Get().calls.size();
    for (int read = 1; read <= 2; ++read) {
      Page page;
      page.readRc = ReadPage(doc.get(), 1, &page, 600);
      EXPECT_EQ(page, FilesPage());
    }
    const char *kCalls =
        "seek 0/1, seek 0/2, seek 128/0, read 1769, seek 1128/0, read 1, seek 0/0, seek 1129/0, read 768, "
        "seek 128/0, read 600, read 400, "
        "seek 0/1, seek 0/2, seek 128/0, read 1769, seek 1128/0, read 1, seek 1128/0, seek 1129/0, read 768, "
        "seek 128/0, read 600, read 400";
    EXPECT_EQ(CallsFrom(before), kCalls);
  }
}

}  // namespace
