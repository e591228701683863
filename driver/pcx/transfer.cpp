// Byte transfer at the document's position, keeping position and end current.
#include "pcx/transfer.h"

#include "io/builtin.h"
#include "io/dispatch.h"
#include "io/end_of_file.h"

namespace {

constexpr uint32_t kLargeCount = 0x80000000u;  // counts from here on go in pieces
constexpr uint32_t kPiece = 0x8000;

// The count of one slot call for a transfer with left bytes to go: every count that
// reaches a slot is below 2^31.
int32_t SlotCount(uint32_t left) { return static_cast<int32_t>(left >= kLargeCount ? kPiece : left); }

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
  uint32_t got = 0;
  // A read slot may deliver less than asked before the end, as POSIX read does: only a
  // read of 0 bytes is the end. One call is made even for a count of 0.
  do {
    int32_t piece = SlotCount(count - got);
    int32_t r = IoRead(&doc->io, doc->file, bytes + got, piece);
    if (r < 0 || r > piece) {
      doc->position = -1;
      return r < 0 ? r : RC_READ_FAILED;  // more than asked is no read the driver can trust
    }
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  } while (got < count);
  // Short of the count the full count is still added: the next offset-bound step seeks.
  // A local file of the built-in table keeps its true position, which page opens rely on.
  doc->position = AdvancePosition(doc->position, LocalBuiltinFile(doc) ? got : count);
  return got == count ? RC_OK : RC_SHORT_READ;
}

int32_t DocWriteBytes(PcxDocument *doc, const void *buffer, uint32_t count) {
  if (count == 0) return RC_OK;
  auto *bytes = static_cast<const uint8_t *>(buffer);
  uint32_t done = 0;
  // 0 or the count is a complete write; a positive result below it is progress, and the
  // rest is written again, as a POSIX caller loops. The bytes not moved would otherwise be
  // lost without a word. Every call either moves a byte or ends the loop: no spin.
  while (done < count) {
    int32_t piece = SlotCount(count - done);
    int32_t r = IoWrite(&doc->io, doc->file, bytes + done, piece);
    if (r < 0 || r > piece) {
      doc->position = -1;
      return r < 0 ? r : RC_WRITE_FAILED;
    }
    uint32_t moved = r == 0 ? static_cast<uint32_t>(piece) : static_cast<uint32_t>(r);
    doc->position = AdvancePosition(doc->position, moved);
    RaiseEnd(doc);  // the bytes moved are in the file, whatever comes next
    done += moved;
  }
  return RC_OK;
}
