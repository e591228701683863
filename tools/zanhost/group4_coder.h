// group4_coder.h: CCITT Group 4 (T.6) coding of 1-bit rows, the codes of the TIFF output's
// bi-level strips. libtiff's own coder spent most of a fax page's render; this one finds each
// row's colour changes a word at a time and codes from the two lists of changes.
#ifndef ZANHOST_GROUP4_CODER_H
#define ZANHOST_GROUP4_CODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zanhost {

// Codes rows one after another, each against the one before (the first against a white row).
// Rows are packed 8 pixels a byte from the high bit, 0 white and 1 black, as a white-is-zero TIFF
// strip holds them; bits past the width are ignored.
class Group4Coder {
 public:
  // codes: a buffer whose memory the codes reuse (a caller coding many pages keeps one).
  explicit Group4Coder(int32_t width, std::vector<uint8_t> codes = {});
  void AddRow(const uint8_t *row);
  // The codes of the rows added, ended by the end-of-facsimile-block and padded to a byte.
  std::vector<uint8_t> Finish();

 private:
  void PutBits(uint32_t code, int length);
  void PutRun(int32_t run, bool black);
  void FindChanges(const uint8_t *row, int32_t *changes);

  int32_t width_;
  std::vector<uint32_t> words_;              // the row at hand, in whole words
  std::vector<int32_t> reference_, coding_;  // the positions where a row changes colour, then the width three times
  std::vector<uint8_t> out_;                 // the codes so far: used_ bytes of it
  size_t used_ = 0;
  uint32_t bits_ = 0;  // pending bits, the oldest highest
  int pending_ = 0;    // how many of bits_ are pending
};

}  // namespace zanhost

#endif  // ZANHOST_GROUP4_CODER_H
