// Group 4 coding: the modes of T.6 chosen from each row's list of colour changes and the one
// above it, the run lengths coded with the T.4 tables.
#include "group4_coder.h"

#include <algorithm>
#include <cstring>

namespace zanhost {

namespace {

struct Code {
  uint8_t length;  // bits
  uint16_t bits;   // the code, in its low bits
};

// Terminating codes of runs of 0 to 63 pixels.
const Code kWhiteRuns[64] = {
    {8, 0b00110101}, {6, 0b000111},   {4, 0b0111},     {4, 0b1000},     {4, 0b1011},     {4, 0b1100},
    {4, 0b1110},     {4, 0b1111},     {5, 0b10011},    {5, 0b10100},    {5, 0b00111},    {5, 0b01000},
    {6, 0b001000},   {6, 0b000011},   {6, 0b110100},   {6, 0b110101},   {6, 0b101010},   {6, 0b101011},
    {7, 0b0100111},  {7, 0b0001100},  {7, 0b0001000},  {7, 0b0010111},  {7, 0b0000011},  {7, 0b0000100},
    {7, 0b0101000},  {7, 0b0101011},  {7, 0b0010011},  {7, 0b0100100},  {7, 0b0011000},  {8, 0b00000010},
    {8, 0b00000011}, {8, 0b00011010}, {8, 0b00011011}, {8, 0b00010010}, {8, 0b00010011}, {8, 0b00010100},
    {8, 0b00010101}, {8, 0b00010110}, {8, 0b00010111}, {8, 0b00101000}, {8, 0b00101001}, {8, 0b00101010},
    {8, 0b00101011}, {8, 0b00101100}, {8, 0b00101101}, {8, 0b00000100}, {8, 0b00000101}, {8, 0b00001010},
    {8, 0b00001011}, {8, 0b01010010}, {8, 0b01010011}, {8, 0b01010100}, {8, 0b01010101}, {8, 0b00100100},
    {8, 0b00100101}, {8, 0b01011000}, {8, 0b01011001}, {8, 0b01011010}, {8, 0b01011011}, {8, 0b01001010},
    {8, 0b01001011}, {8, 0b00110010}, {8, 0b00110011}, {8, 0b00110100},
};
const Code kBlackRuns[64] = {
    {10, 0b0000110111},   {3, 0b010},           {2, 0b11},            {2, 0b10},
    {3, 0b011},           {4, 0b0011},          {4, 0b0010},          {5, 0b00011},
    {6, 0b000101},        {6, 0b000100},        {7, 0b0000100},       {7, 0b0000101},
    {7, 0b0000111},       {8, 0b00000100},      {8, 0b00000111},      {9, 0b000011000},
    {10, 0b0000010111},   {10, 0b0000011000},   {10, 0b0000001000},   {11, 0b00001100111},
    {11, 0b00001101000},  {11, 0b00001101100},  {11, 0b00000110111},  {11, 0b00000101000},
    {11, 0b00000010111},  {11, 0b00000011000},  {12, 0b000011001010}, {12, 0b000011001011},
    {12, 0b000011001100}, {12, 0b000011001101}, {12, 0b000001101000}, {12, 0b000001101001},
    {12, 0b000001101010}, {12, 0b000001101011}, {12, 0b000011010010}, {12, 0b000011010011},
    {12, 0b000011010100}, {12, 0b000011010101}, {12, 0b000011010110}, {12, 0b000011010111},
    {12, 0b000001101100}, {12, 0b000001101101}, {12, 0b000011011010}, {12, 0b000011011011},
    {12, 0b000001010100}, {12, 0b000001010101}, {12, 0b000001010110}, {12, 0b000001010111},
    {12, 0b000001100100}, {12, 0b000001100101}, {12, 0b000001010010}, {12, 0b000001010011},
    {12, 0b000000100100}, {12, 0b000000110111}, {12, 0b000000111000}, {12, 0b000000100111},
    {12, 0b000000101000}, {12, 0b000001011000}, {12, 0b000001011001}, {12, 0b000000101011},
    {12, 0b000000101100}, {12, 0b000001011010}, {12, 0b000001100110}, {12, 0b000001100111},
};
// Make-up codes of runs of 64 to 1728 pixels, a multiple of 64 each.
const Code kWhiteMakeUps[27] = {
    {5, 0b11011},        {5, 0b10010},        {6, 0b010111},       {7, 0b0110111},      {8, 0b00110110},
    {8, 0b00110111},     {8, 0b01100100},     {8, 0b01100101},     {8, 0b01101000},     {8, 0b01100111},
    {9, 0b011001100},    {9, 0b011001101},    {9, 0b011010010},    {9, 0b011010011},    {9, 0b011010100},
    {9, 0b011010101},    {9, 0b011010110},    {9, 0b011010111},    {9, 0b011011000},    {9, 0b011011001},
    {9, 0b011011010},    {9, 0b011011011},    {9, 0b010011000},    {9, 0b010011001},    {9, 0b010011010},
    {6, 0b011000},       {9, 0b010011011},
};
const Code kBlackMakeUps[27] = {
    {10, 0b0000001111},    {12, 0b000011001000},  {12, 0b000011001001},  {12, 0b000001011011},
    {12, 0b000000110011},  {12, 0b000000110100},  {12, 0b000000110101},  {13, 0b0000001101100},
    {13, 0b0000001101101}, {13, 0b0000001001010}, {13, 0b0000001001011}, {13, 0b0000001001100},
    {13, 0b0000001001101}, {13, 0b0000001110010}, {13, 0b0000001110011}, {13, 0b0000001110100},
    {13, 0b0000001110101}, {13, 0b0000001110110}, {13, 0b0000001110111}, {13, 0b0000001010010},
    {13, 0b0000001010011}, {13, 0b0000001010100}, {13, 0b0000001010101}, {13, 0b0000001011010},
    {13, 0b0000001011011}, {13, 0b0000001100100}, {13, 0b0000001100101},
};
// Make-up codes of 1792 to 2560 pixels, the same for both colours.
const Code kWideMakeUps[13] = {
    {11, 0b00000001000},  {11, 0b00000001100},  {11, 0b00000001101},  {12, 0b000000010010}, {12, 0b000000010011},
    {12, 0b000000010100}, {12, 0b000000010101}, {12, 0b000000010110}, {12, 0b000000010111}, {12, 0b000000011100},
    {12, 0b000000011101}, {12, 0b000000011110}, {12, 0b000000011111},
};
// Vertical modes, by where a1 lies from b1: three to the left, ..., three to the right.
const Code kVertical[7] = {{7, 0b0000010}, {6, 0b000010}, {3, 0b010}, {1, 0b1},
                           {3, 0b011},     {6, 0b000011}, {7, 0b0000011}};
const Code kPass = {4, 0b0001};
const Code kHorizontal = {3, 0b001};
const Code kEndOfLine = {12, 0b000000000001};

constexpr int32_t kWidestMakeUp = 2560;

}  // namespace

Group4Coder::Group4Coder(int32_t width, std::vector<uint8_t> codes)
    : width_(width), words_((size_t(width) + 31) / 32), out_(std::move(codes)) {
  out_.resize(size_t(width) + 64);
  // Every pixel can be a change (and the bits of the last word past the width); three copies of
  // the width end each list, so that b1 and b2 (and a2) are found past the last change without a
  // bounds check.
  coding_.resize(words_.size() * 32 + 3);
  reference_.resize(words_.size() * 32 + 3);
  std::fill(reference_.begin(), reference_.begin() + 3, width);  // the white row above the first
}

// Codes are 13 bits at most: with fewer than 16 bits pending, they fit in 32.
inline void Group4Coder::PutBits(uint32_t code, int length) {
  bits_ = (bits_ << length) | code;
  pending_ += length;
  if (pending_ >= 16) {
    if (used_ + 2 > out_.size()) out_.resize(out_.size() * 2);
    out_[used_++] = uint8_t(bits_ >> (pending_ - 8));
    out_[used_++] = uint8_t(bits_ >> (pending_ - 16));
    pending_ -= 16;
  }
}

void Group4Coder::PutRun(int32_t run, bool black) {
  while (run >= kWidestMakeUp + 64) {
    PutBits(kWideMakeUps[12].bits, kWideMakeUps[12].length);
    run -= kWidestMakeUp;
  }
  if (run >= 64) {
    const int32_t units = run / 64;
    const Code &c = units > 27 ? kWideMakeUps[units - 28] : black ? kBlackMakeUps[units - 1] : kWhiteMakeUps[units - 1];
    PutBits(c.bits, c.length);
    run %= 64;
  }
  const Code &c = black ? kBlackRuns[run] : kWhiteRuns[run];
  PutBits(c.bits, c.length);
}

void Group4Coder::FindChanges(const uint8_t *row, int32_t *changes) {
  words_.back() = 0;
  memcpy(words_.data(), row, (size_t(width_) + 7) / 8);
  int32_t *next = changes;
  uint32_t before = 0;  // the pixel left of the word at hand; the one left of the row is white
  for (size_t i = 0; i < words_.size(); ++i) {
    const uint32_t w = __builtin_bswap32(words_[i]);  // the first pixel in the high bit
    uint32_t flips = w ^ ((w >> 1) | (before << 31));  // a bit for each pixel unlike its left neighbour
    before = w & 1;
    while (flips) {
      const int k = __builtin_clz(flips);
      *next++ = int32_t(i * 32) + k;
      flips &= ~(0x80000000u >> k);
    }
  }
  while (next != changes && next[-1] >= width_) --next;  // the bits past the width
  std::fill(next, next + 3, width_);
}

void Group4Coder::AddRow(const uint8_t *row) {
  FindChanges(row, coding_.data());
  const int32_t *a = coding_.data(), *b = reference_.data();
  int32_t a0 = -1;   // left of the first pixel at the start of a row
  size_t colour = 0;  // of a0: 0 white, 1 black
  size_t ai = 0, bi = 0;
  for (;;) {
    while (a[ai] <= a0) ++ai;
    while (b[bi] <= a0) ++bi;
    // b1 is the reference line's first change past a0 to the colour opposite a0's; changes
    // alternate from a change to black, so its index has a0's colour's parity.
    const size_t b1i = bi + ((bi & 1) != colour);
    const int32_t a1 = a[ai], b1 = b[b1i], b2 = b[b1i + 1];
    if (b2 < a1) {
      PutBits(kPass.bits, kPass.length);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      const Code &c = kVertical[a1 - b1 + 3];
      PutBits(c.bits, c.length);
      a0 = a1;
      colour ^= 1;
    } else {
      const int32_t a2 = a[ai + 1];
      PutBits(kHorizontal.bits, kHorizontal.length);
      PutRun(a1 - (a0 < 0 ? 0 : a0), colour != 0);
      PutRun(a2 - a1, colour == 0);
      a0 = a2;
    }
    if (a0 >= width_) break;
  }
  reference_.swap(coding_);
}

std::vector<uint8_t> Group4Coder::Finish() {
  PutBits(kEndOfLine.bits, kEndOfLine.length);
  PutBits(kEndOfLine.bits, kEndOfLine.length);
  if (pending_ % 8) PutBits(0, 8 - pending_ % 8);
  out_.resize(used_ + 8);
  for (; pending_ >= 8; pending_ -= 8) out_[used_++] = uint8_t(bits_ >> (pending_ - 8));
  out_.resize(used_);
  return std::move(out_);
}

}  // namespace zanhost
