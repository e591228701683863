// Byte transfer at the document's position, keeping position and end current.
#include "pcx/transfer.h"

#include "io/builtin.h"
#include "io/dispatch.h"
#include "io/end_of_file.h"

namespace {

constexpr uint32_t kLargeCount = 0x80000000u;  // counts from here on go in pieces
constexpr uint32_t kPiece = 0x8000;

// A write that ended beyond the valid data extends it.
void RaiseEnd(PcxDocument *doc) {
  if (doc->position > doc->end) doc->end = doc->position;
}

}  // namespace

bool LocalBuiltinFile(const PcxDocument *doc) { return doc->builtinIO == 1 && BuiltinIsLocalFile(doc->file); }

int32_t CurrentPosition(PcxDocument *doc) {
  if (LocalBuiltinFile(doc) && doc->position >= 0) return doc->position;
  doc->position = IoSeek(&doc->io, doc->file, 0, FILE_CURRENT);
  return doc->position;
}

bool SeekTo(PcxDocument *doc, int32_t offset) {
  if (doc->position != offset) doc->position = IoSeek(&doc->io, doc->file, offset, FILE_BEGIN);
  return doc->position == offset;
}

int32_t EndFileAt(PcxDocument *doc, int32_t offset) {
  if (!SeekTo(doc, offset)) return RC_SEEK_FAILED;  // never cut anywhere but at offset
  int32_t rc = IoSetEnd(&doc->io, doc->file);
  if (rc < 0) {
    doc->position = -1;
    return rc;
  }
  doc->end = offset;
  return 0;
}

int32_t DocReadBytes(PcxDocument *doc, void *buffer, uint32_t count) {
  auto *bytes = static_cast<uint8_t *>(buffer);
  while (count >= kLargeCount) {
    int32_t got = IoRead(&doc->io, doc->file, bytes, kPiece);
    if (got < 0) {
      doc->position = -1;
      return got;
    }
    doc->position = AdvancePosition(doc->position, kPiece);
    if (static_cast<uint32_t>(got) != kPiece) return RC_SHORT_READ;
    bytes += kPiece;
    count -= kPiece;
  }
  int32_t got = IoRead(&doc->io, doc->file, bytes, static_cast<int32_t>(count));
  if (got < 0) {
    doc->position = -1;
    return got;
  }
  // The full count is added even when fewer bytes came: the next offset-bound step seeks.
  // A local file of the built-in table keeps its true position, which page opens rely on.
  doc->position = AdvancePosition(doc->position, LocalBuiltinFile(doc) ? static_cast<uint32_t>(got) : count);
  return static_cast<uint32_t>(got) == count ? RC_OK : RC_SHORT_READ;
}

int32_t DocWriteBytes(PcxDocument *doc, const void *buffer, uint32_t count) {
  if (count == 0) return RC_OK;
  auto *bytes = static_cast<const uint8_t *>(buffer);
  while (count >= kLargeCount) {
    int32_t result = IoWrite(&doc->io, doc->file, bytes, kPiece);
    if (result < 0) {
      doc->position = -1;
      return result;
    }
    doc->position = AdvancePosition(doc->position, kPiece);
    bytes += kPiece;
    count -= kPiece;
  }
  int32_t result = IoWrite(&doc->io, doc->file, bytes, static_cast<int32_t>(count));
  if (result < 0) {
    doc->position = -1;
  } else {
    doc->position = AdvancePosition(doc->position, count);
  }
  RaiseEnd(doc);
  return result;
}
