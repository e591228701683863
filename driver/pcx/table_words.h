// table_words.h: the words of a DCX page table, read one after the other.
#ifndef ZAN_PCX_TABLE_WORDS_H
#define ZAN_PCX_TABLE_WORDS_H

#include <cstdint>
#include <vector>

#include "entry/document.h"

// Reads the table's words at the document's position: 4 bytes per call through a host's
// table or a module, as they always were; from a local file of the built-in table in
// pieces of up to 64 KiB, which no caller can tell apart but by the speed.
class TableWords {
 public:
  // fileSize: the file's size, so that no piece reads past it.
  TableWords(PcxDocument *doc, int32_t fileSize);
  // The next little-endian word into *word: 0, or what a read of its 4 bytes gives
  // (RC_SHORT_READ at the end of the file, or the read slot's code).
  int32_t Next(int32_t *word);

 private:
  PcxDocument *doc_;
  int32_t fileSize_;
  bool pieces_;                  // read in large pieces
  std::vector<uint8_t> buffer_;  // a piece; its bytes from at_ to the end are unread
  size_t at_ = 0;
};

#endif  // ZAN_PCX_TABLE_WORDS_H
