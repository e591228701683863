// attached_document.h: a document bound by hand to an in-memory file, for the tests
// of the operations below document open (directory, table, byte transfer).
#ifndef ZAN_TESTS_DOC_ATTACHED_DOCUMENT_H
#define ZAN_TESTS_DOC_ATTACHED_DOCUMENT_H

#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "entry/document.h"
#include "support/documents.h"
#include "support/memory_io.h"

namespace zantest {

// A fresh document on the MemoryIo table with "mem.dcx" (holding bytes) open as its
// file: position 0, end the size, the given table capacity and directory entries 1...
inline DocumentPtr AttachedDocument(const std::vector<uint8_t> &bytes, int32_t capacity = 1024,
                                    const std::vector<int32_t> &entries = {}) {
  MemoryIo &io = MemoryIo::Get();
  io.files["mem.dcx"] = bytes;
  DocumentPtr doc = MakeDocument("mem.dcx", FORMAT_DCX);
  UseMemoryIo(doc.get());
  doc->file = doc->io.open(WIDE("mem.dcx"), FORMAT_DCX, 0, nullptr, 2);
  doc->position = 0;
  doc->end = static_cast<int32_t>(bytes.size());
  doc->tableCapacity = capacity;
  for (size_t i = 0; i < entries.size(); ++i) {
    TagSetValues(doc->pageOffsets, static_cast<int32_t>(i + 1), ZANT_TYPE_LONG, 1, &entries[i]);
  }
  io.calls.clear();
  return doc;
}

// The in-memory file behind AttachedDocument.
inline std::vector<uint8_t> &AttachedFile() { return MemoryIo::Get().files["mem.dcx"]; }

}  // namespace zantest

#endif  // ZAN_TESTS_DOC_ATTACHED_DOCUMENT_H
