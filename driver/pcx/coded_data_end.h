// coded_data_end.h: where a page's run-length coded data ends, found by counting its runs.
#ifndef ZAN_PCX_CODED_DATA_END_H
#define ZAN_PCX_CODED_DATA_END_H

#include <cstdint>

#include "entry/document.h"
#include "pcx/header.h"

// The end of a page's coded data as its run-length stream gives it.
struct CodedDataEnd {
  int32_t end = 0;    // offset just past the bytes that code the header's scan lines; 0: the
                      // stream does not end cleanly before the limit (damaged, or a run past the image)
  int32_t next = -1;  // the byte at end when it came with the data, else -1
};

// Reads the coded bytes from start toward limit in pieces of a bounded buffer, counting
// runs (a byte of 0xC0 or more counts the byte after it) until the header's scan lines
// (BytesPerLine x NPlanes bytes each) are complete; no pixel is decoded. 0 with *out set,
// or the code of a failed seek or read. The file is left wherever the reading ended.
int32_t FindCodedDataEnd(PcxDocument *doc, const PcxHeader &h, int32_t start, int32_t limit, CodedDataEnd *out);

#endif  // ZAN_PCX_CODED_DATA_END_H
