// The PCX run-length decoder on hostile coded data: it never writes past its output or reads past
// its input. Buffers are exact-size heap blocks, so that the sanitizers catch any overrun.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "zntiffn_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An input copied into a heap block of exactly its size.
struct ExactInput {
  std::unique_ptr<uint8_t[]> data;
  int32_t size;
  explicit ExactInput(const Bytes &b) : data(new uint8_t[b.size() ? b.size() : 1]), size(int32_t(b.size())) {
    std::copy(b.begin(), b.end(), data.get());
  }
};

struct Decoded {
  int32_t rc;
  Bytes out;
  int32_t lines;
  int32_t consumed;
};

Decoded DecodeImage(const PcxRleLayout &l, const Bytes &coded) {
  ExactInput in(coded);
  const size_t total = size_t(PcxRleLineSize(&l)) * size_t(l.height);
  std::unique_ptr<uint8_t[]> out(new uint8_t[total ? total : 1]);
  Decoded d{0, {}, -1, -1};
  d.rc = PcxRleDecodeImage(&l, in.data.get(), in.size, out.get(), int32_t(total), &d.lines, &d.consumed);
  d.out.assign(out.get(), out.get() + total);
  return d;
}

// Decodes with the input handed over in pieces of the given size, line by line, as a host pulls it.
Bytes DecodeInPieces(const PcxRleLayout &l, const Bytes &coded, size_t piece) {
  const int32_t lineSize = PcxRleLineSize(&l);
  Bytes result;
  PcxRleDecoder state;
  PcxRleDecoderInit(&state);
  size_t at = 0;
  for (int32_t y = 0; y < l.height; ++y) {
    std::unique_ptr<uint8_t[]> line(new uint8_t[size_t(lineSize) + 1]);
    int32_t filled = 0;
    // A run cut at the end of the previous line goes on even when no input is left.
    while (filled < lineSize) {
      ExactInput in(Bytes(coded.begin() + long(at), coded.begin() + long(std::min(coded.size(), at + piece))));
      int32_t used = 0, made = 0;
      int32_t rc = PcxRleDecode(&state, in.data.get(), in.size, &used, line.get() + filled, lineSize - filled, &made);
      EXPECT_GE(rc, 0);
      EXPECT_LE(used, in.size);
      if (used == 0 && made == 0) break;
      at += size_t(used);
      filled += made;
    }
    if (filled < lineSize) break;
    result.insert(result.end(), line.get(), line.get() + lineSize);
  }
  return result;
}

const PcxRleLayout kFour8{4, 2, 8, 1, 4};  // two lines of four bytes

}  // namespace

// Each case: coded bytes for two lines of four bytes, the result, the decoded bytes, lines, bytes used.
TEST(CodecHostileInput, RunsAndTruncation) {
  struct Case { const char *what; Bytes coded; int32_t rc; Bytes out; int32_t lines, consumed; };
  const Case cases[] = {
      {"plain bytes", {1, 2, 3, 4, 5, 6, 7, 8}, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 8},
      {"run longer than the image is cut", {0xFF, 0xAA}, 0, Bytes(8, 0xAA), 2, 2},
      {"run crossing the line end goes on", {1, 2, 0xC4, 9, 3, 4}, 0, {1, 2, 9, 9, 9, 9, 3, 4}, 2, 6},
      {"zero-length runs give nothing", {0xC0, 7, 1, 0xC0, 0xC0, 2, 3, 4, 0xC0, 0, 5, 6, 7, 8}, 0,
       {1, 2, 3, 4, 5, 6, 7, 8}, 2, 14},
      {"bytes after the image are left alone", {0xC8, 0, 0x0C, 1, 2, 3}, 0, Bytes(8, 0), 2, 2},
      {"no data at all", {}, PCX_RLE_E_TRUNCATED, Bytes(8, 0), 0, 0},
      {"data ends in the second line", {1, 2, 3, 4, 5, 6}, PCX_RLE_E_TRUNCATED, {1, 2, 3, 4, 5, 6, 0, 0}, 1, 6},
      {"data ends with a count byte", {1, 2, 3, 4, 5, 0xC3}, PCX_RLE_E_TRUNCATED, {1, 2, 3, 4, 5, 0, 0, 0}, 1, 6},
      {"nothing but zero-length runs", Bytes(1000, 0xC0), PCX_RLE_E_TRUNCATED, Bytes(8, 0), 0, 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = DecodeImage(kFour8, c.coded);
    EXPECT_EQ(d.rc, c.rc);
    EXPECT_EQ(d.out, c.out);
    EXPECT_EQ(d.lines, c.lines);
    EXPECT_EQ(d.consumed, c.consumed);
  }
}

// Decoding line by line from input in pieces of any size, a count byte and its value byte split
// between two pieces, gives what one call over the whole image gives.
TEST(CodecHostileInput, PiecesAndLinesMatchOneCall) {
  const Bytes coded = {0xC3, 1, 2, 0xC5, 0xEE, 0xC0, 4, 0xC1, 0xC9, 7, 0xFF, 3};
  const PcxRleLayout l{5, 4, 8, 1, 5};
  Decoded whole = DecodeImage(l, coded);
  ASSERT_EQ(whole.rc, 0);
  for (size_t piece : {1, 2, 3, 5, 64}) EXPECT_EQ(DecodeInPieces(l, coded, piece), whole.out) << "pieces of " << piece;
}

TEST(CodecHostileInput, RefusesBadArguments) {
  uint8_t in[4] = {1, 2, 3, 4}, out[8] = {};
  int32_t a = 0, b = 0;
  PcxRleDecoder state;
  PcxRleDecoderInit(&state);
  EXPECT_EQ(PcxRleDecode(nullptr, in, 4, &a, out, 8, &b), PCX_RLE_E_NULL);
  EXPECT_EQ(PcxRleDecode(&state, nullptr, 4, &a, out, 8, &b), PCX_RLE_E_NULL);
  EXPECT_EQ(PcxRleDecode(&state, in, 4, &a, nullptr, 8, &b), PCX_RLE_E_NULL);
  EXPECT_EQ(PcxRleDecode(&state, in, -1, &a, out, 8, &b), PCX_RLE_E_SPACE);
  // An output too small for the image is refused before anything is written.
  EXPECT_EQ(PcxRleDecodeImage(&kFour8, in, 4, out, 7, nullptr, nullptr), PCX_RLE_E_SPACE);
  EXPECT_EQ(out[0], 0);
  const PcxRleLayout bad{4, 2, 8, 2, 4};
  EXPECT_EQ(PcxRleDecodeImage(&bad, in, 4, out, 8, nullptr, nullptr), PCX_RLE_E_LAYOUT);
  // A zero-sized output is full at once and takes nothing.
  EXPECT_EQ(PcxRleDecode(&state, in, 4, &a, out, 0, &b), 0);
  EXPECT_EQ(a, 0);
}

// Random coded bytes of every layout: decoding never overruns, and pieces match one call.
TEST(CodecHostileInput, RandomBytesNeverOverrun) {
  std::mt19937 rng(1234);
  int32_t kinds = 0;
  const PcxRleLayoutKind *kind = PcxRleLayoutKinds(&kinds);
  for (int round = 0; round < 400; ++round) {
    const PcxRleLayoutKind &k = kind[round % kinds];
    PcxRleLayout l{int32_t(rng() % 70), int32_t(rng() % 9), k.bitsPerPixel, k.planes, 0};
    l.bytesPerLine = PcxRleBytesPerLine(l.width, l.bitsPerPixel) + int32_t(rng() % 3);
    Bytes coded(rng() % 300);
    for (uint8_t &b : coded) b = static_cast<uint8_t>(rng() % 3 ? 0xC0 | rng() : rng());
    Decoded d = DecodeImage(l, coded);
    ASSERT_TRUE(d.rc == 0 || d.rc == PCX_RLE_E_TRUNCATED) << d.rc;
    ASSERT_LE(d.consumed, int32_t(coded.size()));
    Bytes pieces = DecodeInPieces(l, coded, 1 + rng() % 7);
    ASSERT_EQ(pieces, Bytes(d.out.begin(), d.out.begin() + long(pieces.size())));
    ASSERT_EQ(int32_t(pieces.size()), d.lines * PcxRleLineSize(&l));
  }
}
