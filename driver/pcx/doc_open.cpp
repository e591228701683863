// Document open: binds a document to the file its tags name, recognising DCX by its
// magic and PCX by its header, or creates the file when the open mode allows.
#include <algorithm>

#include "entry/document.h"
#include "io/dispatch.h"
#include "pcx/directory.h"
#include "pcx/document_files.h"
#include "pcx/header.h"
#include "pcx/page.h"
#include "pcx/table_words.h"
#include "pcx/transfer.h"
#include "platform/win32.h"

namespace {

constexpr int32_t kSmallestFirstEntry = 12;  // magic, one entry and the closing 0
constexpr int32_t kFullOneEntryTable = 8;    // magic and one entry, no closing 0

// Stores a failure of the open in lastError and returns it.
int32_t Fail(PcxDocument *doc, int32_t code) {
  doc->lastError = code;
  return code;
}

// The little-endian 32-bit number in four file bytes.
int32_t LittleEndian32(const uint8_t *bytes) {
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// The value of a document tag, or fallback when it cannot be read.
int32_t DocTagValue(PcxDocument *doc, int32_t number, int32_t fallback) {
  int32_t value = 0;
  return TagGetValue(TagListFind(doc->docTags, number), &value) == 0 ? value : fallback;
}

// Makes a closed or fresh document ready for a file: a header buffer, and a
// directory holding only its entry 0.
int32_t Reinitialise(PcxDocument *doc) {
  if (!doc->header) {
    doc->header = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, kPcxHeaderSize));
    if (!doc->header) return RC_NO_MEMORY;
    AsHeader(doc->header)->Encoding = 0;
  }
  const int32_t zero = 0;
  TagSetCount(doc->pageOffsets, 1);
  TagSetValues(doc->pageOffsets, 0, ZANT_TYPE_LONG, 1, &zero);
  if (doc->deletedOffsets) TagFree(doc->deletedOffsets);
  doc->deletedOffsets = nullptr;
  ReleaseListedTable(doc);
  doc->state.headerFromFile = 0;
  return RC_OK;
}

// The close after a failed open: the file is closed first, so that no table is written
// into a file that was never read as this document's.
void CloseAfterFailedOpen(PcxDocument *doc) {
  IoClose(&doc->io, doc->file);
  doc->file = -1;
  ZanPcxDocClose(doc);
}

// Makes the directory of a DCX file whose table lists no page (all its pages were
// deleted): the whole file is table room, as its writer left it.
int32_t ReadEmptyDcxTable(PcxDocument *doc) {
  int32_t size = IoSeek(&doc->io, doc->file, 0, FILE_END);
  doc->position = size < 0 ? -1 : size;
  if (size < 0) return RC_SEEK_FAILED;  // the seek's own code: a host's -1 is no result code
  doc->tableCapacity = std::min(kMaxTableCapacity, std::max(1, size / 4 - 1));
  TagSetValue(TagListFind(doc->docTags, TAG_MAX_PAGES), doc->tableCapacity);
  TagSetValue(doc->formatTag, FORMAT_DCX);
  RecordListedTable(doc);
  return RC_OK;
}

// The file's size, with the position back at offset back: the size, or RC_SEEK_FAILED.
int32_t FileSizeFrom(PcxDocument *doc, int32_t back) {
  int32_t size = IoSeek(&doc->io, doc->file, 0, FILE_END);
  doc->position = size < 0 ? -1 : size;
  if (size < 0) return RC_SEEK_FAILED;
  doc->position = IoSeek(&doc->io, doc->file, back, FILE_BEGIN);
  return doc->position == back ? size : RC_SEEK_FAILED;
}

// Reads the DCX page table after the magic into the directory. The list of pages ends
// at a 0 entry, and also where the next entry would reach into the lowest page seen
// so far: that is page data, so a full table reads back exactly and a table can hold
// no more entries than the file has bytes before its first page. An entry that cannot
// be a page (negative, among the words read as table, or not inside the file) is
// dropped: kept, a table written back from the directory would end or list other pages.
int32_t ReadDcxDirectory(PcxDocument *doc) {
  uint8_t word[4];
  if (DocReadBytes(doc, word, 4) != 0) return RC_BAD_FORMAT;
  int32_t v = LittleEndian32(word);
  if (v == 0) return ReadEmptyDcxTable(doc);
  if (v < kFullOneEntryTable) return RC_BAD_FORMAT;
  const int32_t size = FileSizeFrom(doc, doc->position);
  if (size < 0) return size;
  // A first page from 8 to 11 follows the full table of one entry that a capacity of 1
  // makes (past 8 when the page went after the end of a longer empty file); it needs a
  // whole header there, or the word at 8 is no page but the closing 0.
  if (v < kSmallestFirstEntry && !(v >= kFullOneEntryTable && v + kPcxHeaderSize <= size)) {
    return RC_BAD_FORMAT;
  }
  TableWords table(doc, size);
  int32_t lowest = size;  // lowest page offset kept; without one, the whole file is table room
  int32_t words = 0, pages = 0;
  for (int32_t i = 1;; ++i) {
    words = i;
    if (v >= 4 * (int64_t{i} + 1) && v < size) {  // after this word, and inside the file
      int32_t result = TagSetValues(doc->pageOffsets, ++pages, ZANT_TYPE_LONG, 1, &v);
      if (result != 0) return result;
      if (v < lowest) lowest = v;
    }
    // Entry i + 1 would be page data. Before any page, the table runs to its 0 (or to a
    // short read at the file's end).
    if (pages > 0 && 4 * static_cast<int64_t>(i + 1) + 4 > lowest) break;
    int32_t result = table.Next(&v);
    if (result != 0) return result;
    if (v == 0) break;
  }
  // The table has room for the entries before the first page, as its writer made it.
  doc->tableCapacity = std::min(kMaxTableCapacity, std::max(words, lowest / 4 - 1));
  TagSetValue(TagListFind(doc->docTags, TAG_MAX_PAGES), doc->tableCapacity);
  TagSetValue(doc->formatTag, FORMAT_DCX);
  // What the table is read as; a close writes it only when the directory has changed.
  RecordListedTable(doc);
  return RC_OK;
}

// Reads and checks the header of a PCX file; its single page lies at offset 0.
int32_t ReadPcxHeader(PcxDocument *doc) {
  int32_t result = ReadPcxFileHeader(doc);
  if (result != 0) return result;
  doc->state.headerFromFile = 1;
  const int32_t zero = 0;
  result = TagSetValues(doc->pageOffsets, 1, ZANT_TYPE_LONG, 1, &zero);
  if (result != 0) return result;
  doc->tableCapacity = 1;
  TagSetValue(doc->formatTag, FORMAT_PCX);
  return RC_OK;
}

// end takes the file's size, and the position goes back to the start.
int32_t MeasureFile(PcxDocument *doc) {
  int32_t size = IoSeek(&doc->io, doc->file, 0, FILE_END);
  if (size < 0) {
    doc->position = -1;
    return RC_SEEK_FAILED;  // an unknown size is no extent to read pages in
  }
  doc->end = doc->position = size;
  if (size != 0) doc->position = IoSeek(&doc->io, doc->file, 0, FILE_BEGIN);
  return RC_OK;
}

// Creates the file after a failed open (openResult): a DCX file gets its empty table at once.
int32_t CreateDocument(PcxDocument *doc, int32_t format, int32_t openResult) {
  // The code of the failed open is not reported for a format that cannot be created.
  if (format != FORMAT_PCX && format != FORMAT_DCX) return Fail(doc, RC_BAD_FORMAT);
  int32_t capacity = format == FORMAT_DCX ? DocTagValue(doc, TAG_MAX_PAGES, doc->tableCapacity) : 1;
  doc->file = CreateDocumentFile(&doc->io, doc->docTags, format, openResult, capacity);
  if (doc->file < 0) return Fail(doc, doc->file);
  doc->position = doc->end = 0;
  doc->tableCapacity = capacity;
  if (format == FORMAT_DCX) {
    int32_t result = WriteDcxTable(doc);
    if (result != 0) {
      CloseAfterFailedOpen(doc);  // createdHere is still 0: the close deletes nothing
      RemoveDocumentFile(&doc->io, doc->docTags);
      return Fail(doc, result);
    }
  }
  doc->createdHere = 1;
  return RC_OK;
}

}  // namespace

extern "C" int32_t ZAN_CALL ZanPcxDocOpen(PcxDocument *doc) {
  if (!doc) return RC_BAD_PARAMETER;
  int32_t lock = 0;
  if (TagGetValue(TagListFind(doc->docTags, TAG_OPEN_LOCK), &lock) == 0 && lock != 0) return RC_BAD_FORMAT;
  if (doc->file >= 0) return RC_BAD_PARAMETER;  // bound to a file already: close it first
  int32_t result = Reinitialise(doc);
  if (result != 0) return Fail(doc, result);
  int32_t format = DocTagValue(doc, TAG_FILE_FORMAT, 0);
  doc->createdHere = 0;

  doc->file = OpenDocumentFile(&doc->io, doc->docTags);
  if (doc->file < 0) return CreateDocument(doc, format, doc->file);

  doc->position = doc->end = 0;
  uint8_t magic[4];
  result = DocReadBytes(doc, magic, 4);
  if (result == 0) {
    result = static_cast<uint32_t>(LittleEndian32(magic)) == DCX_MAGIC ? ReadDcxDirectory(doc) : ReadPcxHeader(doc);
  }
  if (result == 0) result = MeasureFile(doc);
  if (result != 0) {
    CloseAfterFailedOpen(doc);
    return Fail(doc, result);
  }
  return RC_OK;
}
