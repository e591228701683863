// The end of a page's coded data, found by counting its run-length stream.
#include "pcx/coded_data_end.h"

#include <algorithm>

#include "pcx/transfer.h"

namespace {

constexpr int32_t kPieceSize = 16 * 1024;  // bytes read at a time: a page's data is never held whole
constexpr uint8_t kRunFlag = 0xC0;         // a byte of this or more counts the byte after it
constexpr uint8_t kRunCount = 0x3F;

}  // namespace

int32_t FindCodedDataEnd(PcxDocument *doc, const PcxHeader &h, int32_t start, int32_t limit, CodedDataEnd *out) {
  *out = CodedDataEnd();
  const int64_t lines = int64_t{h.Ymax} - h.Ymin + 1;
  int64_t left = lines * static_cast<uint16_t>(h.BytesPerLine) * h.NPlanes;  // bytes still to come
  if (left <= 0 || start >= limit) return 0;
  if (!SeekTo(doc, start)) return RC_SEEK_FAILED;
  uint8_t piece[kPieceSize];
  int32_t run = -1;  // the count of a run whose value byte comes next, -1: none
  for (int32_t at = start; at < limit;) {
    const int32_t n = std::min(kPieceSize, limit - at);
    int32_t rc = DocReadBytes(doc, piece, static_cast<uint32_t>(n));
    if (ReadMetTheEnd(doc, rc)) return 0;  // the file ends inside the extent: no clean end
    if (rc != 0) return rc;
    for (int32_t i = 0; i < n; ++i) {
      if (run >= 0) {
        left -= run;
        run = -1;
      } else if (piece[i] >= kRunFlag) {
        run = piece[i] & kRunCount;
        continue;
      } else {
        left -= 1;
      }
      if (left < 0) return 0;  // a run past the image's last byte
      if (left == 0) {
        out->end = at + i + 1;
        out->next = i + 1 < n ? piece[i + 1] : -1;
        return 0;
      }
    }
    at += n;
  }
  return 0;
}
