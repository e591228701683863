// Document open: recognising PCX and DCX files, reading the DCX table, creating
// missing files, the open parameters handed to the I/O table, and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "entry/document.h"
#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "support/documents.h"
#include "support/memory_io.h"

namespace {

using namespace zantest;
using Bytes = std::vector<uint8_t>;
using Entries = std::vector<int32_t>;

// A document on the in-memory table naming path, which holds bytes unless empty.
DocumentPtr MemoryDocument(const std::string &path, const Bytes &bytes, int32_t format = FORMAT_PCX) {
  // Empty bytes add no entry to the in-memory files, so path then names a missing file unless the
  // test put one there itself. That is how the creating tests reach the create slot.
  if (!bytes.empty()) MemoryIo::Get().files[path] = bytes;
  DocumentPtr doc = MakeDocument(path, format);
  UseMemoryIo(doc.get());
  return doc;
}

// A page's fifth argument is its data after the 128-byte header, so this file is 128 + 300 = 428
// bytes long.
Bytes SomePcx() { return PcxImage(8, 1, 20, 10, 300); }

// The path of the most recent call of the open slot.
std::string LastOpenPath() {
  // Searched from the back because reads, seeks and earlier opens may surround the call that is
  // wanted. With no open recorded the result is an empty string, which matches no name the tests
  // use.
  const auto &calls = MemoryIo::Get().calls;
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    if (call->slot == kSlotOpen) return call->path;
  }
  return "";
}

TEST(DocumentOpen, PcxFileIsRecognisedByItsHeader) {
  Bytes file = SomePcx();
  auto doc = MemoryDocument("a.pcx", file, FORMAT_DCX);  // the host's format gives way to the file's
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(FORMAT_PCX, GetLong(ZanPcxDocTags(doc.get()), TAG_FILE_FORMAT));
  EXPECT_EQ(1, ZanPcxDocPageCount(doc.get()));
  // Entry 0 is a placeholder so that page n sits at index n. A PCX file has one page, which begins
  // at offset 0, hence two zeros for one page.
  EXPECT_EQ((Entries{0, 0}), Directory(doc.get()));
  EXPECT_EQ(1, doc->tableCapacity);
  EXPECT_EQ(static_cast<int32_t>(file.size()), doc->end);
  // The open reads the header and measures the file, then rewinds. The position it keeps must
  // agree with where the stream really stands.
  EXPECT_EQ(0, doc->position);
  EXPECT_EQ(0, memcmp(doc->header, file.data(), 128));
  EXPECT_EQ(0, doc->createdHere);
}

TEST(DocumentOpen, DcxTableIsReadIntoTheDirectory) {
  std::vector<Bytes> pages = {PcxImage(1, 1, 30, 5, 50, 1), PcxImage(1, 1, 30, 5, 70, 2), PcxImage(1, 1, 30, 5, 10, 3)};
  auto doc = MemoryDocument("a.dcx", DcxFile(pages), FORMAT_PCX);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(3, ZanPcxDocPageCount(doc.get()));
  // The pages are 128 + 50 = 178, 128 + 70 = 198 and 128 + 10 = 138 bytes long. The first follows
  // a table of 4 + 4 * 1024 = 4100 bytes, so the others begin at 4278 and 4476.
  EXPECT_EQ((Entries{0, 4100, 4100 + 178, 4100 + 178 + 198}), Directory(doc.get()));
  EXPECT_EQ(1024, doc->tableCapacity);
  EXPECT_EQ(1024, GetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES));
  EXPECT_EQ(FORMAT_DCX, GetLong(ZanPcxDocTags(doc.get()), TAG_FILE_FORMAT));
  EXPECT_EQ(0, doc->position);
}

// The capacity is the room the file's own table has, and a table without a closing 0
// ends where the first page begins.
TEST(DocumentOpen, TableCapacityIsTheRoomBeforeTheFirstPage) {
  struct Case {
    int capacity;
    size_t pages;
  };
  // Where both numbers are equal the table is full and has no closing 0, so only the first page's
  // offset can end the list. {1100, 1050} shows that 1024 is no upper limit for a file's own
  // table: its first page lies at 4 + 4 * 1100 = 4404.
  const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {3, 3}, {1024, 1024}, {1100, 1050}};
  for (const Case &c : cases) {
    std::vector<Bytes> pages;
    // i % 7 keeps the files small while varying the page lengths from 128 to 134 bytes, so a wrong
    // offset cannot pass for a neighbour's.
    for (size_t i = 0; i < c.pages; ++i) pages.push_back(PcxImage(1, 1, 8, 1, i % 7, static_cast<uint8_t>(i)));
    Bytes file = DcxFile(pages, c.capacity);
    MemoryIo::Get().Reset();
    auto doc = MemoryDocument("t.dcx", file);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get())) << c.capacity;
    EXPECT_EQ(c.capacity, doc->tableCapacity);
    EXPECT_EQ(c.capacity, GetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES));
    Entries dir = Directory(doc.get());
    ASSERT_EQ(c.pages + 1, dir.size()) << "capacity " << c.capacity;
    EXPECT_EQ(4 + 4 * c.capacity, dir[1]);
    // Word 0 of the file is the magic, so the entry of page n is at byte 4 * n. With two pages the
    // last entry is read at byte 8.
    EXPECT_EQ(static_cast<int32_t>(GetLE32(file, 4 * c.pages)), dir.back());
  }
}

// A table of one entry whose page lies at 8 to 11: a page written after the end of an
// empty file of 9 to 11 bytes, whose table has room for one entry only.
TEST(DocumentOpen, OneEntryTableWithItsPageBefore12Opens) {
  // The capacity is the whole entries that fit between the magic and the page: (8 - 4) / 4, (9 -
  // 4) / 4 and (11 - 4) / 4 all round down to 1. A page at 12 would leave room for two.
  for (int32_t first : {8, 9, 11}) {
    Bytes file;
    PutLE32(file, 0x3ADE68B1);
    PutLE32(file, first);
    // The gap gets bytes other than 0, so that an open that read a second entry would find an
    // offset there instead of an end of list. For 8 there is no gap and nothing is added.
    file.resize(first, 0x11);
    Bytes page = PcxImage(1, 1, 8, 1, 3);
    file.insert(file.end(), page.begin(), page.end());
    MemoryIo::Get().Reset();
    auto doc = MemoryDocument("one.dcx", file);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get())) << first;
    EXPECT_EQ((Entries{0, first}), Directory(doc.get())) << first;
    EXPECT_EQ(1, doc->tableCapacity) << first;
  }
}

// A table that lists no page (every page was deleted) is an empty DCX file, not a
// broken one; all of the file is its table.
TEST(DocumentOpen, DcxTableListingNoPageOpensEmpty) {
  // Without a first page to mark the table's end, the file length gives the capacity: the table of
  // 3 is a file of 16 bytes, and (16 - 4) / 4 = 3.
  for (int capacity : {1024, 3}) {
    MemoryIo::Get().Reset();
    auto doc = MemoryDocument("e.dcx", DcxFile({}, capacity));
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get())) << capacity;
    EXPECT_EQ(0, ZanPcxDocPageCount(doc.get()));
    EXPECT_EQ(capacity, doc->tableCapacity);
    EXPECT_EQ(capacity, GetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES));
    EXPECT_EQ(FORMAT_DCX, GetLong(ZanPcxDocTags(doc.get()), TAG_FILE_FORMAT));
    EXPECT_EQ(0, doc->position);
    EXPECT_EQ(4 + 4 * capacity, doc->end);
  }
}

TEST(DocumentOpen, BrokenDcxTablesFailAndCloseTheFile) {
  Bytes magic;
  PutLE32(magic, 0x3ADE68B1);
  Bytes firstEntry8 = magic, firstEntry11 = magic, cutInTable = magic, noEntry = magic, halfEntry = magic;
  // Offset 8 is acceptable in itself, but this file is only 12 bytes long, so no 128-byte page
  // header fits there.
  PutLE32(firstEntry8, 8);
  PutLE32(firstEntry8, 0);
  PutLE32(firstEntry11, 11);
  firstEntry11.resize(11 + 127, 0x0A);  // one byte short of a header at 11
  // A first entry of 4100 promises a table of 1024 entries, while the file stops after two of
  // them, at byte 12.
  PutLE32(cutInTable, 4100);
  PutLE32(cutInTable, 4200);
  halfEntry.push_back(0x10);
  Bytes shortPcx = SomePcx();
  shortPcx.resize(100);
  struct Case {
    const char *name;
    Bytes file;
    int32_t expected;
  };
  // RC_SHORT_READ goes to the file too small for the 4-byte magic and to the one that ends before
  // its promised table does. A file that has the magic but no complete first entry counts as a bad
  // format, and so does a PCX file shorter than its 128-byte header.
  const Case cases[] = {
      {"first entry 8", firstEntry8, RC_BAD_FORMAT},
      {"first entry 11", firstEntry11, RC_BAD_FORMAT},
      {"no first entry", noEntry, RC_BAD_FORMAT},
      {"half an entry", halfEntry, RC_BAD_FORMAT},
      {"ends inside the table", cutInTable, RC_SHORT_READ},
      {"three bytes", Bytes{0xB1, 0x68, 0xDE}, RC_SHORT_READ},
      {"not a PCX header", Bytes(200, 0), RC_BAD_FORMAT},
      {"short PCX header", shortPcx, RC_BAD_FORMAT},
  };
  for (const Case &c : cases) {
    MemoryIo::Get().Reset();
    auto doc = MemoryDocument("bad.dcx", c.file);
    EXPECT_EQ(c.expected, ZanPcxDocOpen(doc.get())) << c.name;
    EXPECT_EQ(c.expected, ZanPcxError(doc.get())) << c.name;
    EXPECT_LT(doc->file, 0) << c.name;
    EXPECT_EQ(0, MemoryIo::Get().OpenStreams()) << c.name;
    EXPECT_EQ(nullptr, doc->header) << c.name;
    // The document may create files, yet a file that exists and cannot be understood must be
    // neither replaced nor deleted by the failing open.
    EXPECT_EQ(c.file, MemoryIo::Get().files["bad.dcx"]) << c.name << ": the file is left alone";
  }
}

TEST(DocumentOpen, MissingFileIsCreatedAndDeletedAgainWithoutPages) {
  {
    auto doc = MemoryDocument("new.pcx", {}, FORMAT_PCX);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
    // This mark is what lets the close delete the file if no page was added. A file that was there
    // before the open has 0 here.
    EXPECT_EQ(1, doc->createdHere);
    EXPECT_EQ(0, ZanPcxDocPageCount(doc.get()));
    // A new PCX file is left at zero length, because its header comes with its page. A new DCX
    // file gets its whole table at once, as below.
    EXPECT_EQ(0, doc->end);
    EXPECT_EQ(1, doc->tableCapacity);
    EXPECT_TRUE(MemoryIo::Get().Exists("new.pcx"));
    EXPECT_EQ(RC_OK, ZanPcxDocClose(doc.get()));
    EXPECT_FALSE(MemoryIo::Get().Exists("new.pcx"));
  }
  // 16382 is the largest capacity accepted and makes a table of 4 + 4 * 16382 = 65532 bytes. No
  // reset is needed between rounds, since each close deletes new.dcx and the next open finds it
  // missing again.
  for (int32_t capacity : {1024, 7, 1, 16382}) {
    auto doc = MemoryDocument("new.dcx", {}, FORMAT_DCX);
    SetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES, capacity);
    ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get())) << capacity;
    // The reference points into the stored files, so it may only be used until the close below
    // removes the entry.
    const Bytes &file = MemoryIo::Get().files["new.dcx"];
    ASSERT_EQ(static_cast<size_t>(4 + 4 * capacity), file.size());
    EXPECT_EQ(0x3ADE68B1u, GetLE32(file, 0));
    EXPECT_EQ(Bytes(4 * capacity, 0), Bytes(file.begin() + 4, file.end()));
    // After writing the table the stream stays at its end, where the first page will go. An
    // existing file is instead rewound to 0.
    EXPECT_EQ(4 + 4 * capacity, doc->position);
    EXPECT_EQ(4 + 4 * capacity, doc->end);
    EXPECT_EQ(capacity, doc->tableCapacity);
    EXPECT_EQ(FORMAT_DCX, GetLong(ZanPcxDocTags(doc.get()), TAG_FILE_FORMAT));
    ZanPcxDocClose(doc.get());
    EXPECT_FALSE(MemoryIo::Get().Exists("new.dcx"));
  }
}

TEST(DocumentOpen, DcxCapacityOutsideTheTableLimitIsRefusedBeforeCreating) {
  // The values lie just outside both ends of the range 1 to 16382, and far beyond it: 4 + 4 *
  // 0x7FFFFFFF would not fit in 32 bits, so the limit has to be tested before a size is worked
  // out.
  for (int32_t capacity : {0, -1, 16383, 0x7FFFFFFF}) {
    MemoryIo::Get().Reset();
    auto doc = MemoryDocument("new.dcx", {}, FORMAT_DCX);
    SetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES, capacity);
    EXPECT_EQ(RC_BAD_PARAMETER, ZanPcxDocOpen(doc.get())) << capacity;
    EXPECT_EQ(RC_BAD_PARAMETER, ZanPcxError(doc.get()));
    EXPECT_EQ(0u, MemoryIo::Get().CallCount(kSlotCreate));
    EXPECT_FALSE(MemoryIo::Get().Exists("new.dcx"));
  }
  // An existing DCX file opens whatever TAG_MAX_PAGES says, and without OPEN_CREATE the open's code wins.
  MemoryIo::Get().Reset();
  auto doc = MemoryDocument("new.dcx", {}, FORMAT_DCX);
  SetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES, 0);
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, 2);
  EXPECT_EQ(RC_OPEN_FAILED, ZanPcxDocOpen(doc.get()));
}

TEST(DocumentOpen, OpenModeDecidesBetweenOpeningCreatingAndReplacing) {
  struct Case {
    int32_t mode;
    bool exists;
    int32_t expected;
    bool created;  // the create slot ran
  };
  const Case cases[] = {
      {OPEN_REPLACE | OPEN_CREATE | 2, true, RC_OK, true},  // created anew over the old file
      {OPEN_REPLACE | 2, true, RC_OPEN_FAILED, false},      // the existing file stays as it was
      {2, false, RC_OPEN_FAILED, false},                     // missing, no OPEN_CREATE: the open's code
      {OPEN_CREATE | 2, true, RC_OK, false},
  };
  for (const Case &c : cases) {
    MemoryIo::Get().Reset();
    Bytes old = SomePcx();
    auto doc = MemoryDocument("m.pcx", c.exists ? old : Bytes{}, FORMAT_PCX);
    SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, c.mode);
    EXPECT_EQ(c.expected, ZanPcxDocOpen(doc.get())) << std::hex << c.mode;
    EXPECT_EQ(c.created ? 1u : 0u, MemoryIo::Get().CallCount(kSlotCreate)) << std::hex << c.mode;
    // OPEN_REPLACE skips the open slot altogether, so the file can then only come from the create
    // slot, which needs OPEN_CREATE as well. With OPEN_REPLACE alone the open fails even though
    // the file exists.
    if (c.mode & OPEN_REPLACE) {
      EXPECT_EQ(0u, MemoryIo::Get().CallCount(kSlotOpen)) << "no open is tried";
    }
    if (c.created) {
      EXPECT_TRUE(MemoryIo::Get().files["m.pcx"].empty());
    }
    if (c.expected != RC_OK && c.exists) {
      EXPECT_EQ(old, MemoryIo::Get().files["m.pcx"]);
    }
  }
}

TEST(DocumentOpen, MissingFileOfAnotherFormatIsABadFormatWhateverTheIoSaid) {
  // The injected code must not come through: a format that is neither PCX nor DCX cannot be
  // created here, and RC_BAD_FORMAT takes the place of whatever the open slot returned.
  MemoryIo::Get().FailCall(1, kSlotOpen, RC_ACCESS_DENIED);
  auto doc = MemoryDocument("x.tif", {}, 0x20000);
  EXPECT_EQ(RC_BAD_FORMAT, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(RC_BAD_FORMAT, ZanPcxError(doc.get()));
  EXPECT_EQ(0u, MemoryIo::Get().CallCount(kSlotCreate));
}

TEST(DocumentOpen, TheIoTableGetsTheTagsValuesAndTheDocumentBitsCleared) {
  static const WCHAR base[] = WIDE("http://example.test/");
  auto doc = MemoryDocument("p.pcx", SomePcx(), FORMAT_PCX);
  ZantTagList *tags = ZanPcxDocTags(doc.get());
  SetLong(tags, TAG_OPEN_MODE, OPEN_CREATE | 0x31);
  SetLong(tags, TAG_IO_TYPE_CODE, 0x41424344);
  // The tag carries the address itself in a 32-bit value, which holds a whole pointer only where
  // pointers are 32 bits wide. The checks compare addresses, not text.
  SetLong(tags, TAG_BASE_URL, static_cast<int32_t>(reinterpret_cast<uintptr_t>(base)));
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  const IoCall &open = MemoryIo::Get().calls.front();
  ASSERT_EQ(kSlotOpen, open.slot);
  EXPECT_EQ("p.pcx", open.path);
  EXPECT_EQ(FORMAT_PCX, open.format);
  EXPECT_EQ(0x41424344, open.typeCode);
  EXPECT_EQ(static_cast<const void *>(base), open.baseUrl);
  // OPEN_CREATE is for the document alone and is masked off; the remaining bits, 0x31, pass
  // through unchanged.
  EXPECT_EQ(0x31, open.mode);
  ZanPcxDocClose(doc.get());

  // The create gets no bit of TAG_OPEN_MODE; it asks to fail on an existing file, since
  // only OPEN_REPLACE may replace one.
  MemoryIo::Get().Reset();
  auto created = MemoryDocument("q.dcx", {}, FORMAT_DCX);
  SetLong(ZanPcxDocTags(created.get()), TAG_OPEN_MODE, OPEN_CREATE | 0x12);
  SetLong(ZanPcxDocTags(created.get()), TAG_BASE_URL, static_cast<int32_t>(reinterpret_cast<uintptr_t>(base)));
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(created.get()));
  // Call 0 is the open that found no file. Without OPEN_REPLACE an open is tried first, so the
  // create is the second call.
  const IoCall &create = MemoryIo::Get().calls[1];
  ASSERT_EQ(kSlotCreate, create.slot);
  // The 0x12 of the tag is absent: the create's mode is made up by the document and holds just the
  // request to fail on an existing file.
  EXPECT_EQ(0x8000, create.mode);
  EXPECT_EQ(FORMAT_DCX, create.format);
  EXPECT_EQ(IO_TYPE_CODE_ZANV, create.typeCode);
  EXPECT_EQ(static_cast<const void *>(base), create.baseUrl);
}

// A failed open of an existing file (a passing fault here) must not let the create
// empty it: only OPEN_REPLACE replaces, and then the create asks for no such care.
TEST(DocumentOpen, FailedOpenNeverReplacesAnExistingFile) {
  const std::vector<uint8_t> original = SomePcx();
  auto doc = MemoryDocument("keep.pcx", original);
  MemoryIo::Get().FailCall(1, kSlotOpen, RC_TOO_MANY_FILES);
  // The create that follows the failed open finds the file in place and refuses, so its code is
  // the one reported and not RC_TOO_MANY_FILES.
  EXPECT_EQ(RC_CREATE_FAILED, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(RC_CREATE_FAILED, ZanPcxError(doc.get()));
  // Closing after the failure must not take the file for one created here, or it would be deleted
  // for having no page.
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(original, MemoryIo::Get().files["keep.pcx"]);

  MemoryIo::Get().Reset();
  auto replaced = MemoryDocument("keep.pcx", original);
  SetLong(ZanPcxDocTags(replaced.get()), TAG_OPEN_MODE, OPEN_CREATE | OPEN_REPLACE | 2);
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(replaced.get()));
  // The create is the last call because a new PCX file gets no write at the open; for a DCX file
  // the table's write would follow it.
  EXPECT_EQ(0, MemoryIo::Get().calls.back().mode);  // the create that replaces
  EXPECT_EQ(0, ZanPcxDocPageCount(replaced.get()));
}

TEST(DocumentOpen, LockRefusesWithoutTouchingAnything) {
  auto doc = MemoryDocument("l.pcx", SomePcx());
  // An arbitrary value, to show that the lock's refusal is returned but not stored, unlike the
  // other failures of an open.
  doc->lastError = -1234;
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_LOCK, 1);
  EXPECT_EQ(RC_BAD_FORMAT, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(-1234, ZanPcxError(doc.get()));
  EXPECT_TRUE(MemoryIo::Get().calls.empty());
  SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_LOCK, 0);
  EXPECT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(-1234, ZanPcxError(doc.get())) << "success never clears lastError";
}

// A host list lacking one of the tags the open reads.
TEST(DocumentOpen, MissingDocumentTags) {
  struct Case {
    int32_t missing;
    int32_t format;
    int32_t expected;
  };
  // The last two cases show which code wins. With no usable format the result is RC_BAD_FORMAT,
  // even when another tag is missing too, just as for a missing file of another format.
  const Case cases[] = {
      {TAG_FILE_NAME, FORMAT_PCX, RC_TAG_MISSING},    {TAG_IO_TYPE_CODE, FORMAT_DCX, RC_TAG_MISSING},
      {TAG_BASE_URL, FORMAT_PCX, RC_TAG_MISSING},     {TAG_OPEN_MODE, FORMAT_PCX, RC_TAG_MISSING},
      {TAG_FILE_FORMAT, FORMAT_PCX, RC_BAD_FORMAT},   {TAG_OPEN_MODE, 0x30000, RC_BAD_FORMAT},
  };
  for (const Case &c : cases) {
    MemoryIo::Get().Reset();
    MemoryIo::Get().files["h.pcx"] = SomePcx();
    ZantTagList *list = nullptr;
    ASSERT_EQ(0, TagListCreate(&list));
    const int32_t numbers[] = {TAG_FILE_NAME, TAG_FILE_FORMAT, TAG_IO_TYPE_CODE, TAG_BASE_URL, TAG_OPEN_MODE};
    for (int32_t number : numbers) {
      if (number == c.missing) continue;
      TagListAdd(list, TagCreate(number, number == TAG_FILE_NAME ? ZANT_TYPE_ASCII : ZANT_TYPE_LONG, 0));
    }
    if (c.missing != TAG_FILE_NAME) SetAnsiText(TagListFind(list, TAG_FILE_NAME), "h.pcx");
    TagSetValue(TagListFind(list, TAG_FILE_FORMAT), c.format);
    TagSetValue(TagListFind(list, TAG_OPEN_MODE), OPEN_CREATE | 2);
    PcxDocument *raw = nullptr;
    ASSERT_EQ(0, ZanPcxNew2(&raw, list));
    DocumentPtr doc(raw);
    UseMemoryIo(doc.get());
    EXPECT_EQ(c.expected, ZanPcxDocOpen(doc.get())) << c.missing;
    EXPECT_EQ(c.expected, ZanPcxError(doc.get()));
    EXPECT_LT(doc->file, 0);
    EXPECT_TRUE(MemoryIo::Get().calls.empty()) << "nothing reaches the I/O table";
    // The test made the list and has to free it, so the document that works with it goes first.
    doc.reset();
    TagListFree(list);
  }
}

TEST(DocumentOpen, FileNameEndsAtItsFirstNul) {
  auto doc = MemoryDocument("n.pcx", SomePcx());
  // The length is given because a string built from the literal alone would stop at the NUL: 5 + 1
  // + 4 = 10 characters. The wide name below has the same 10.
  SetAnsiText(TagListFind(ZanPcxDocTags(doc.get()), TAG_FILE_NAME), std::string("n.pcx\0tail", 10));
  EXPECT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ("n.pcx", LastOpenPath());
  ZanPcxDocClose(doc.get());
  SetUnicodeText(TagListFind(ZanPcxDocTags(doc.get()), TAG_FILE_NAME), WideString(WIDE("n.pcx\0tail"), 10));
  // Without this, an open that never reached the slot would go unnoticed, as LastOpenPath would
  // find the first open's equal path.
  MemoryIo::Get().calls.clear();
  EXPECT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ("n.pcx", LastOpenPath());
}

TEST(DocumentOpen, UnicodeNamesNeedTheCoreLibraryCount) {
  // The in-memory files are keyed by UTF-8 paths, in which U+00E9 is the two bytes C3 A9. The wide
  // name set below must arrive as this key.
  MemoryIo::Get().files["caf\xc3\xa9.pcx"] = SomePcx();
  auto doc = MemoryDocument("unused", {});
  SetUnicodeText(TagListFind(ZanPcxDocTags(doc.get()), TAG_FILE_NAME), WIDE("caf\u00e9.pcx"));
  EXPECT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ("caf\xc3\xa9.pcx", MemoryIo::Get().calls.front().path);
}

TEST(DocumentOpen, WithoutTheCoreLibraryCountUnicodeNamesFailForTheProcess) {
  MemoryIo::Get().files["u.pcx"] = SomePcx();
  auto doc = MemoryDocument("u.pcx", {});
  SetUnicodeText(TagListFind(ZanPcxDocTags(doc.get()), TAG_FILE_NAME), WIDE("u.pcx"));
  PlatformFaultArm(PlatformCall::Module, 1, ERROR_PROC_NOT_FOUND);  // the one look-up fails
  EXPECT_EQ(RC_NOT_AVAILABLE, ZanPcxDocOpen(doc.get()));
  PlatformFaultDisarm();
  // The fault is disarmed by now, so this failure comes from the remembered outcome. For the same
  // reason the fault above can only take effect if no earlier look-up in the process has settled
  // it.
  EXPECT_EQ(RC_NOT_AVAILABLE, ZanPcxDocOpen(doc.get())) << "the outcome holds for the process";
  SetLong(ZanPcxDocTags(doc.get()), TAG_FILE_FORMAT, 0x70000);
  EXPECT_EQ(RC_BAD_FORMAT, ZanPcxDocOpen(doc.get()));
  SetLong(ZanPcxDocTags(doc.get()), TAG_FILE_FORMAT, FORMAT_PCX);
  SetAnsiText(TagListFind(ZanPcxDocTags(doc.get()), TAG_FILE_NAME), "u.pcx");
  EXPECT_EQ(RC_OK, ZanPcxDocOpen(doc.get())) << "8-bit names keep working";
  // The first recorded call is the one for the 8-bit name, so none of the refused opens got as far
  // as the I/O table.
  EXPECT_TRUE(MemoryIo::Get().calls.size() > 0 && MemoryIo::Get().calls.front().path == "u.pcx");
}

TEST(DocumentOpen, HostTableMayUseHandleZero) {
  // The first stream gets handle 0. A document without a file must therefore be marked by a
  // negative handle, and a close that took 0 for "no file" would leave this stream open.
  MemoryIo::Get().handleBase = 0;
  auto doc = MemoryDocument("z.pcx", SomePcx());
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(0, doc->file);
  ZanPcxDocClose(doc.get());
  ASSERT_EQ(kSlotClose, MemoryIo::Get().calls.back().slot);
  EXPECT_EQ(0, MemoryIo::Get().calls.back().handle);
  EXPECT_EQ(0, MemoryIo::Get().OpenStreams());
}

// Whatever read or seek of an open fails, the open reports a code, keeps it in
// lastError and leaves no stream open and the file as it was; only the rewind at the
// very end may fail unreported, leaving a position that matches no offset.
TEST(DocumentOpen, EveryFailingReadOrSeekEndsInACleanError) {
  std::vector<Bytes> pages = {PcxImage(1, 1, 30, 5, 50, 1), PcxImage(4, 1, 30, 5, 70, 2)};
  // A DCX and a PCX file take different ways through the open. Both are stored as f.dcx, since the
  // bytes decide and not the name.
  const Bytes files[] = {DcxFile(pages, 12), SomePcx()};
  for (const Bytes &file : files) {
    // The loop has no fixed end: n moves the fault one read or seek further each round, until the
    // open makes fewer than n such calls and the fault does not fire.
    for (uint32_t n = 1;; ++n) {
      MemoryIo::Get().Reset();
      auto doc = MemoryDocument("f.dcx", file);
      MemoryIo::Get().FailCall(n, kSlotRead | kSlotSeek, RC_READ_FAILED);
      int32_t result = ZanPcxDocOpen(doc.get());
      bool fired = MemoryIo::Get().FaultFired();
      if (!fired) {
        EXPECT_EQ(RC_OK, result);
        // Guards against an empty test: at least three reads or seeks must have been made to fail
        // before the loop ended.
        EXPECT_GT(n, 3u);
        break;
      }
      if (result == RC_OK) {
        // A successful result despite the fault means the final rewind failed. The negative
        // position equals no real offset, so it cannot be mistaken for where the stream stands.
        EXPECT_LT(doc->position, 0) << "call " << n;
        EXPECT_EQ(static_cast<int32_t>(file.size()), doc->end);
        continue;
      }
      EXPECT_LT(result, 0) << "call " << n;
      EXPECT_EQ(result, ZanPcxError(doc.get())) << "call " << n;
      EXPECT_LT(doc->file, 0);
      EXPECT_EQ(0, MemoryIo::Get().OpenStreams()) << "call " << n;
      EXPECT_EQ(file, MemoryIo::Get().files["f.dcx"]) << "call " << n;
    }
  }
}

TEST(DocumentOpen, CreatedDcxWhoseTableCannotBeWrittenIsDeleted) {
  auto doc = MemoryDocument("w.dcx", {}, FORMAT_DCX);
  MemoryIo::Get().FailCall(1, kSlotWrite, RC_DISK_FULL);
  EXPECT_EQ(RC_DISK_FULL, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(RC_DISK_FULL, ZanPcxError(doc.get()));
  // The open itself removes the file it created, without waiting for the close, and clears
  // createdHere so that no later close tries again.
  EXPECT_FALSE(MemoryIo::Get().Exists("w.dcx"));
  EXPECT_EQ(0, MemoryIo::Get().OpenStreams());
  EXPECT_EQ(0, doc->createdHere);
}

TEST(DocumentOpen, SecondOpenOfAClosedDocumentReinitialisesIt) {
  std::vector<Bytes> pages = {PcxImage(1, 1, 30, 5, 50, 1), PcxImage(1, 1, 30, 5, 70, 2)};
  MemoryIo::Get().files["two.dcx"] = DcxFile(pages, 5);
  MemoryIo::Get().files["one.pcx"] = SomePcx();
  auto doc = MemoryDocument("two.dcx", {});
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(RC_BAD_PARAMETER, ZanPcxDocOpen(doc.get())) << "bound to a file: refused";
  // The refusal of a second open is only returned: lastError is still 0 and the open document
  // stays usable, as the deletion that follows shows.
  EXPECT_EQ(0, ZanPcxError(doc.get()));
  // Leaves a pending deletion for the close to carry out, so that the next open can be checked for
  // leftovers of the former file in deletedOffsets.
  ZanPcxDocPageDelete(doc.get(), 2, 2);
  doc->lastError = RC_SHORT_READ;
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(nullptr, doc->header);
  SetAnsiText(TagListFind(ZanPcxDocTags(doc.get()), TAG_FILE_NAME), "one.pcx");
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  ASSERT_NE(nullptr, doc->header);
  EXPECT_EQ(0, memcmp(doc->header, MemoryIo::Get().files["one.pcx"].data(), 128));
  EXPECT_EQ((Entries{0, 0}), Directory(doc.get()));
  EXPECT_EQ(nullptr, doc->deletedOffsets);
  EXPECT_EQ(RC_SHORT_READ, ZanPcxError(doc.get())) << "lastError keeps its value";
  ZanPcxDocClose(doc.get());

  // A second open that cannot have its header buffer fails cleanly.
  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RC_NO_MEMORY, ZanPcxDocOpen(doc.get()));
  PlatformFaultDisarm();
  EXPECT_EQ(RC_NO_MEMORY, ZanPcxError(doc.get()));
}

// After a former file was written (lastMode a writing mode), a failed open of a file
// that the tags call DCX must leave that file alone: no table is written into it.
TEST(DocumentOpen, FailedOpenNeverWritesIntoTheFile) {
  // 300 bytes are enough for a PCX header, so it is the content that is refused: neither the DCX
  // magic nor a PCX header.
  Bytes notPcx(300, 0x55);
  MemoryIo::Get().files["odd.dcx"] = notPcx;
  auto doc = MemoryDocument("odd.dcx", {}, FORMAT_DCX);
  // These two values stand for what a written former file leaves behind. Together with the DCX
  // format tag they are what would make a close write out a table.
  doc->lastMode = PAGE_INSERT;
  doc->tableCapacity = 1024;
  EXPECT_EQ(RC_BAD_FORMAT, ZanPcxDocOpen(doc.get()));
  EXPECT_EQ(0u, MemoryIo::Get().CallCount(kSlotWrite));
  EXPECT_EQ(notPcx, MemoryIo::Get().files["odd.dcx"]);
  EXPECT_EQ(PAGE_INSERT, doc->lastMode);
}

// A host slot that fails with -1 (no result code) while the open measures the file: the
// open fails with the step's own code, in its result and in lastError.
TEST(DocumentOpen, FailedSlotsGiveTheStepsOwnCode) {
  struct Case {
    const char *name;
    Bytes file;
    uint32_t seek;  // the seek that fails, counted from 1
  };
  const Bytes dcx = DcxFile({PcxImage(1, 1, 8, 1, 3), PcxImage(1, 1, 8, 1, 3)}, 4);
  Bytes emptyDcx = DcxFile({}, 4);
  // The seek numbers follow the order of the open's seeks, so a seek added to or taken from the
  // open moves them. In the DCX file with pages, the first and the third measure the size.
  const Case cases[] = {
      {"DCX size before the table", dcx, 1},
      {"DCX size after the table", dcx, 3},
      {"DCX without pages", emptyDcx, 1},
      {"PCX size", SomePcx(), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo::Get().Reset();
    auto doc = MemoryDocument("measured", c.file);
    MemoryIo::Get().FailCall(c.seek, kSlotSeek, -1);
    EXPECT_EQ(RC_SEEK_FAILED, ZanPcxDocOpen(doc.get()));
    EXPECT_TRUE(MemoryIo::Get().FaultFired());
    EXPECT_EQ(RC_SEEK_FAILED, ZanPcxError(doc.get()));
  }
}

TEST(DocumentOpen, PageCheckReportsTheCount) {
  auto doc = MemoryDocument("c.dcx", DcxFile({PcxImage(1, 1, 8, 1, 3), PcxImage(1, 1, 8, 1, 3)}, 4));
  ASSERT_EQ(RC_OK, ZanPcxDocOpen(doc.get()));
  int32_t flag = 0;
  // The page number is no limit here: for page 77 of a two-page file the count is still returned
  // and the flag set to 1. The flag pointer may be null, as the next call shows.
  EXPECT_EQ(2, ZanPcxDocPageCheck(doc.get(), 77, &flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ(2, ZanPcxDocPageCheck(doc.get(), 0, nullptr));
}

}  // namespace
