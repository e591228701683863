// document_format.h: the format of the file a document is bound to.
#ifndef ZAN_PCX_DOCUMENT_FORMAT_H
#define ZAN_PCX_DOCUMENT_FORMAT_H

#include <cstdint>

#include "entry/document.h"

// The value of the document's TAG_FILE_FORMAT (FORMAT_PCX or FORMAT_DCX once the file
// is open), or 0 when it cannot be read.
inline int32_t DocumentFormat(PcxDocument *doc) {
  int32_t format = 0;
  TagGetValue(doc->formatTag, &format);
  return format;
}

#endif  // ZAN_PCX_DOCUMENT_FORMAT_H
