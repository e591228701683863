// Fuzz target of the document and page code: the input is a whole file, served by an
// in-memory host I/O table. Every input is
// - opened read-only and read whole: every page opened, every page tag and its values
//   fetched, the ColorMap included, the data read to the end, rewound and read again;
// - then edited as a DCX file would be (page 1 deleted, a page inserted as page 2, the
//   last page replaced, the close compacting the file) and read whole again.
// Checked on every input: nothing crashes or trips a sanitizer; a failure is a negative
// code that ZanPcxError also names; a read never delivers more than asked; and an edit
// whose every step succeeded leaves a file that opens with the pages it should hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/memory_io.h"
#include "znpcx.h"

namespace {

using zantest::MemoryIo;

constexpr int32_t kMaxPages = 64;  // enough to reach every path; bounds the time per input

// Aborts, naming the line of the check that failed, so a crasher says what it breaks.
#define Check(ok) CheckAt((ok), __LINE__)
void CheckAt(bool ok, int line) {
  if (ok) return;
  fprintf(stderr, "document_open_fuzz.cpp:%d: check failed\n", line);
  abort();
}

struct DocumentHolder {
  PcxDocument *doc = nullptr;
  ~DocumentHolder() {
    if (doc) ZanPcxFree(doc);
  }
};

// A document on the in-memory file "input" with the given open mode.
PcxDocument *MakeDocument(DocumentHolder &holder, int32_t mode) {
  if (ZanPcxNew(&holder.doc) != 0) return nullptr;
  ZantTagList *tags = ZanPcxDocTags(holder.doc);
  ZantTag *name = TagListFind(tags, TAG_FILE_NAME);
  static const char kName[] = "input";
  TagSetCount(name, sizeof kName - 1);
  TagSetValues(name, 0, ZANT_TYPE_ASCII, sizeof kName - 1, kName);
  TagSetValue(TagListFind(tags, TAG_FILE_FORMAT), FORMAT_DCX);
  TagSetValue(TagListFind(tags, TAG_OPEN_MODE), mode);
  IOFns table = MemoryIo::Get().Table();
  ZanPcxSetIOFns(holder.doc, &table);
  return holder.doc;
}

// Fetches every value of every page tag, as the host would, through ZanPcxPageGetData.
void ReadTags(PcxPage *page) {
  ZantTagList *tags = ZanPcxPageTags(page);
  int32_t count = TagListCount(tags);
  for (int32_t i = 0; i < count; ++i) {
    ZantTag *tag = TagListAt(tags, i);
    int32_t type = 0, values = 0;
    Check(TagGetType(tag, &type) == 0);
    if (TagGetCount(tag, &values) != 0 || values <= 0) continue;
    Check(values <= 768 * 3);  // nothing the driver makes from a header holds more
    std::vector<int32_t> buffer(static_cast<size_t>(values) * 2);
    ZanPcxPageGetData(page, tag, 0, type, values, buffer.data());
  }
}

// Reads the page's data to its end: the number of bytes read.
int64_t ReadData(PcxDocument *doc, PcxPage *page) {
  static uint8_t buffer[4096 + 1];
  int64_t total = 0;
  for (int32_t piece = 1;; piece = piece * 3 % 4096 + 1) {
    buffer[piece] = 0xA5;
    int32_t got = ZanPcxPageRead(page, buffer, piece);
    if (got < 0) {
      Check(ZanPcxError(doc) < 0);
      return total;
    }
    Check(got <= piece && buffer[piece] == 0xA5);
    total += got;
  }
}

// Opens and reads the document whole: the page count, or -1 when the open fails.
int32_t ReadDocument(int32_t mode) {
  DocumentHolder holder;
  PcxDocument *doc = MakeDocument(holder, mode);
  if (!doc) return -1;
  int32_t rc = ZanPcxDocOpen(doc);
  if (rc != 0) {
    Check(rc < 0 && ZanPcxError(doc) == rc);
    return -1;
  }
  int32_t pages = ZanPcxDocPageCount(doc);
  Check(pages >= 0);
  for (int32_t n = 1; n <= pages && n <= kMaxPages; ++n) {
    PcxPage *page = nullptr;
    rc = ZanPcxPageOpen(doc, &page, n, PAGE_READ);
    if (rc != 0) {
      Check(rc < 0 && ZanPcxError(doc) == rc);
      continue;
    }
    ReadTags(page);
    int64_t first = ReadData(doc, page);
    ZanPcxPageReset(page);
    int64_t again = ReadData(doc, page);
    Check(again == first || ZanPcxError(doc) != RC_READ_PAST_END);
    Check(ZanPcxPageClose(page) == 0);
  }
  ZanPcxDocClose(doc);
  return pages;
}

// Writes a small one-bit page at number n in mode: 0 or a negative code.
int32_t WritePage(PcxDocument *doc, int32_t n, int32_t mode) {
  PcxPage *page = nullptr;
  int32_t rc = ZanPcxPageOpen(doc, &page, n, mode);
  if (rc != 0) return rc;
  ZantTagList *tags = ZanPcxPageTags(page);
  TagSetValue(TagListFind(tags, TAG_IMAGE_WIDTH), 16);
  TagSetValue(TagListFind(tags, TAG_IMAGE_LENGTH), 4);
  static const uint8_t kData[8] = {0xC2, 0xFF, 0x00, 0xC1, 0x0F, 0xC3, 0x55, 0xAA};
  rc = ZanPcxPageWrite(page, kData, sizeof kData) == sizeof kData ? 0 : ZanPcxError(doc);
  int32_t closed = ZanPcxPageClose(page);
  return rc != 0 ? rc : closed;
}

// The edit: page 1 deleted, a page inserted as page 2 and the last page replaced.
// Returns the page count the file should hold, or -1 when a step failed.
int32_t EditDocument() {
  DocumentHolder holder;
  PcxDocument *doc = MakeDocument(holder, 0x2);
  if (!doc || ZanPcxDocOpen(doc) != 0) return -1;
  int32_t format = 0;
  TagGetValue(TagListFind(ZanPcxDocTags(doc), TAG_FILE_FORMAT), &format);
  if (format != FORMAT_DCX) return -1;  // a PCX file has one page to write over, no edit
  int32_t pages = ZanPcxDocPageCount(doc);
  if (pages > kMaxPages) return -1;
  ZanPcxDocPageDelete(doc, 1, 1);
  int32_t expected = pages > 0 ? pages - 1 : 0;
  bool ok = WritePage(doc, 2, PAGE_INSERT) == 0;
  if (ok) ++expected;
  int32_t last = ZanPcxDocPageCount(doc);
  ok = ok && WritePage(doc, last, PAGE_REPLACE) == 0;
  ZanPcxDocClose(doc);
  return ok && ZanPcxError(doc) == 0 ? expected : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MemoryIo &io = MemoryIo::Get();
  io.Reset();
  io.files["input"].assign(data, data + size);
  ReadDocument(0x0);
  Check(io.files["input"] == std::vector<uint8_t>(data, data + size));  // reading changes nothing
  Check(io.OpenStreams() == 0);

  int32_t expected = EditDocument();
  Check(io.OpenStreams() == 0);
  int32_t pages = ReadDocument(0x0);
  // An edit that reported success leaves a file that opens with the pages it holds.
  if (expected >= 0) Check(pages == expected);
  return 0;
}
