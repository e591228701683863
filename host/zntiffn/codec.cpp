// The PCX run-length codec: packing pixels into scan lines, coding and decoding them.
#include <cstdint>
#include <cstring>

#include "host/zntiffn/layout_rows.h"
#include "zntiffn_codec.h"
#include "zntiffn_layouts.h"

namespace {

constexpr int32_t kMaxBytesPerLine = 32767;  // the header field is a signed 16-bit number
// A byte with both top bits set is a count byte: its low six bits give the run length and the next
// byte gives the value. A pixel byte of 0xC0 or above therefore can't stand alone in the coded
// data.
constexpr uint8_t kCountMark = 0xC0;

// Rows of pixels are packed and unpacked by plane count alone: each sample of a row must be
// whole planes, and fit in its byte.
constexpr bool RowsArePackable() {
  for (const PcxPageLayout &row : kPcxPageLayoutRows) {
    if (row.samplesPerPixel < 1 || row.planes % row.samplesPerPixel != 0) return false;
    if (row.bitsPerPixel * (row.planes / row.samplesPerPixel) > 8) return false;
  }
  return true;
}
static_assert(RowsArePackable(), "a row of the layout table whose samples the codec cannot pack");

// The bits and planes of each row of the layout table, as PcxRleLayoutKinds lists them.
struct LayoutKinds {
  PcxRleLayoutKind rows[kPcxPageLayoutCount];
};
constexpr LayoutKinds KindsOfRows() {
  LayoutKinds kinds{};
  for (int32_t i = 0; i < kPcxPageLayoutCount; ++i)
    kinds.rows[i] = {kPcxPageLayoutRows[i].bitsPerPixel, kPcxPageLayoutRows[i].planes};
  return kinds;
}
constexpr LayoutKinds kLayoutKinds = KindsOfRows();

const PcxPageLayout *RowOf(int32_t bits, int32_t planes) {
  for (const PcxPageLayout &row : kPcxPageLayoutRows) {
    if (row.bitsPerPixel == bits && row.planes == planes) return &row;
  }
  return nullptr;
}

bool IsAcceptedPair(int32_t bits, int32_t planes) { return RowOf(bits, planes) != nullptr; }

// Every size of a row, worked out here alone, in 64 bits so that nothing overflows.
struct RowSizes {
  int64_t packed;  // bytes the pixels of one plane's line fill, padding left out
  int64_t even;    // packed rounded up to an even number: the BytesPerLine writers use
  int64_t line;    // one decoded scan line: planes times BytesPerLine
  int64_t pixels;  // one row of pixels: a byte per pixel and sample
};

RowSizes SizesOf(int64_t width, int64_t bits, int64_t planes, int64_t bytesPerLine, int64_t samples) {
  const int64_t packed = (width * bits + 7) / 8;
  return {packed, (packed + 1) / 2 * 2, planes * bytesPerLine, width * samples};
}

// Sizes of a layout of an accepted pair.
RowSizes SizesOf(const PcxRleLayout &l) {
  return SizesOf(l.width, l.bitsPerPixel, l.planes, l.bytesPerLine, RowOf(l.bitsPerPixel, l.planes)->samplesPerPixel);
}

// Line size of a layout already checked: at most planes * 32767, so it fits in 32 bits.
int32_t CheckedLineSize(const PcxRleLayout &l) { return static_cast<int32_t>(SizesOf(l).line); }

// True when a buffer of pixelsSize bytes holds a row of pixels of the layout.
bool HoldsRow(const PcxRleLayout &l, int32_t pixelsSize) { return pixelsSize >= SizesOf(l).pixels; }

// How the planes of a checked layout make the samples of a row: sample s of a pixel holds
// planes s * perSample to s * perSample + perSample - 1, the first of them in its lowest bits.
struct PlaneSamples {
  int32_t samples;    // bytes of a pixel in the row
  int32_t perSample;  // planes in one sample
  uint8_t mask;       // the bits of one plane's value
};

PlaneSamples PlaneSamplesOf(const PcxRleLayout &l) {
  const int32_t samples = RowOf(l.bitsPerPixel, l.planes)->samplesPerPixel;
  return {samples, l.planes / samples, static_cast<uint8_t>((1u << l.bitsPerPixel) - 1)};
}

}  // namespace

extern "C" const PcxRleLayoutKind *PCX_RLE_CALL PcxRleLayoutKinds(int32_t *count) {
  if (count) *count = kPcxPageLayoutCount;
  return kLayoutKinds.rows;
}

extern "C" const PcxPageLayout *PCX_RLE_CALL PcxRleLayoutTable(int32_t *count) {
  if (count) *count = kPcxPageLayoutCount;
  return kPcxPageLayoutRows;
}

extern "C" int32_t PCX_RLE_CALL PcxRleCheckLayout(const PcxRleLayout *layout) {
  if (!layout) return PCX_RLE_E_NULL;
  const PcxRleLayout &l = *layout;
  if (!IsAcceptedPair(l.bitsPerPixel, l.planes)) return PCX_RLE_E_LAYOUT;
  if (l.width < 0 || l.height < 0) return PCX_RLE_E_LAYOUT;
  if (l.bytesPerLine < 0 || l.bytesPerLine > kMaxBytesPerLine) return PCX_RLE_E_LAYOUT;
  // This also bounds the width, since a plane's line holds at most 32767 * 8 = 262136 bits. The
  // row loops rely on it: 3 * x + plane stays within 32 bits.
  if (SizesOf(l).packed > l.bytesPerLine) return PCX_RLE_E_LAYOUT;
  return PCX_RLE_OK;
}

extern "C" int32_t PCX_RLE_CALL PcxRleBytesPerLine(int32_t width, int32_t bitsPerPixel) {
  if (width < 0 || !IsAcceptedPair(bitsPerPixel, 1)) return PCX_RLE_E_LAYOUT;
  int64_t even = SizesOf(width, bitsPerPixel, 1, 0, 1).even;
  if (even > kMaxBytesPerLine) return PCX_RLE_E_LAYOUT;
  return static_cast<int32_t>(even);
}

extern "C" int32_t PCX_RLE_CALL PcxRleLineSize(const PcxRleLayout *layout) {
  int32_t rc = PcxRleCheckLayout(layout);
  return rc != PCX_RLE_OK ? rc : CheckedLineSize(*layout);
}

extern "C" int32_t PCX_RLE_CALL PcxRleRowSize(const PcxRleLayout *layout) {
  int32_t rc = PcxRleCheckLayout(layout);
  if (rc != PCX_RLE_OK) return rc;
  int64_t size = SizesOf(*layout).pixels;
  return size > INT32_MAX ? PCX_RLE_E_LAYOUT : static_cast<int32_t>(size);
}

// The bound is for one scan line, not the image. The worst case is a line of bytes at or above
// 0xC0 without repeats: C0 C1 C0 C1 codes to 8 bytes. A longer run still costs two bytes, so it
// never exceeds the bound.
extern "C" int32_t PCX_RLE_CALL PcxRleEncodeBound(const PcxRleLayout *layout) {
  int32_t rc = PcxRleCheckLayout(layout);
  // Every byte may need a count byte of its own.
  return rc != PCX_RLE_OK ? rc : 2 * CheckedLineSize(*layout);
}

extern "C" int32_t PCX_RLE_CALL PcxRlePackRow(const PcxRleLayout *layout, const uint8_t *pixels,
                                              int32_t pixelsSize, uint8_t *line, int32_t lineSize) {
  int32_t rc = PcxRleCheckLayout(layout);
  if (rc != PCX_RLE_OK) return rc;
  if (!line || (!pixels && layout->width > 0)) return PCX_RLE_E_NULL;
  const PcxRleLayout &l = *layout;
  if (lineSize < CheckedLineSize(l) || !HoldsRow(l, pixelsSize)) return PCX_RLE_E_SPACE;
  memset(line, 0, static_cast<size_t>(CheckedLineSize(l)));
  const PlaneSamples ps = PlaneSamplesOf(l);
  const int32_t bits = l.bitsPerPixel;
  for (int32_t plane = 0; plane < l.planes; ++plane) {
    uint8_t *dst = line + plane * l.bytesPerLine;
    const uint8_t *src = pixels + plane / ps.perSample;
    const int shift = (plane % ps.perSample) * bits;
    for (int32_t x = 0; x < l.width; ++x) {
      const uint32_t bit = uint32_t(x) * uint32_t(bits);  // below 8 * 32767
      const uint8_t v = static_cast<uint8_t>((src[size_t(x) * size_t(ps.samples)] >> shift) & ps.mask);
      dst[bit / 8] = static_cast<uint8_t>(dst[bit / 8] | (v << (8 - bits - static_cast<int>(bit % 8))));
    }
  }
  return PCX_RLE_OK;
}

extern "C" int32_t PCX_RLE_CALL PcxRleUnpackRow(const PcxRleLayout *layout, const uint8_t *line,
                                                int32_t lineSize, uint8_t *pixels, int32_t pixelsSize) {
  int32_t rc = PcxRleCheckLayout(layout);
  if (rc != PCX_RLE_OK) return rc;
  const PcxRleLayout &l = *layout;
  if (!line || (!pixels && l.width > 0)) return PCX_RLE_E_NULL;
  if (lineSize < CheckedLineSize(l) || !HoldsRow(l, pixelsSize)) return PCX_RLE_E_SPACE;
  const PlaneSamples ps = PlaneSamplesOf(l);
  const int32_t bits = l.bitsPerPixel;
  if (l.width > 0) memset(pixels, 0, static_cast<size_t>(SizesOf(l).pixels));
  for (int32_t plane = 0; plane < l.planes; ++plane) {
    const uint8_t *src = line + plane * l.bytesPerLine;
    uint8_t *dst = pixels + plane / ps.perSample;
    const int shift = (plane % ps.perSample) * bits;
    for (int32_t x = 0; x < l.width; ++x) {
      const uint32_t bit = uint32_t(x) * uint32_t(bits);  // below 8 * 32767
      const uint8_t v = static_cast<uint8_t>((src[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ps.mask);
      uint8_t &sample = dst[size_t(x) * size_t(ps.samples)];
      sample = static_cast<uint8_t>(sample | (v << shift));
    }
  }
  return PCX_RLE_OK;
}

// Codes one scan line, all its planes in order. *written is set only on success; after
// PCX_RLE_E_SPACE, out may already hold part of the line.
extern "C" int32_t PCX_RLE_CALL PcxRleEncodeLine(const PcxRleLayout *layout, const uint8_t *line,
                                                 int32_t lineSize, uint8_t *out, int32_t outSize,
                                                 int32_t *written) {
  int32_t rc = PcxRleCheckLayout(layout);
  if (rc != PCX_RLE_OK) return rc;
  if (!written || (!line && layout->bytesPerLine > 0) || (!out && outSize > 0)) return PCX_RLE_E_NULL;
  const PcxRleLayout &l = *layout;
  if (lineSize < CheckedLineSize(l) || outSize < 0) return PCX_RLE_E_SPACE;
  int32_t w = 0;
  // Runs stop at each plane's end, which every decoder accepts, whether it decodes by plane or by line.
  for (int32_t plane = 0; plane < l.planes; ++plane) {
    const uint8_t *p = line + plane * l.bytesPerLine;
    const uint8_t *end = p + l.bytesPerLine;
    while (p < end) {
      const uint8_t v = *p;
      int32_t run = 1;
      while (p + run < end && run < PCX_RLE_MAX_RUN && p[run] == v) ++run;
      // A single byte that looks like a count byte must be written as a run of one. For example,
      // 05 05 05 C1 07 becomes C3 05 C1 C1 07.
      if (run > 1 || (v & kCountMark) == kCountMark) {
        if (outSize - w < 2) return PCX_RLE_E_SPACE;
        out[w++] = static_cast<uint8_t>(kCountMark | run);
        out[w++] = v;
      } else {
        if (outSize - w < 1) return PCX_RLE_E_SPACE;
        out[w++] = v;
      }
      p += run;
    }
  }
  *written = w;
  return PCX_RLE_OK;
}

// Must run before the first PcxRleDecode of a stream. Zero means that no run is left and no count
// byte is waiting; a real count byte is at least 0xC0, so 0 is free for that.
extern "C" void PCX_RLE_CALL PcxRleDecoderInit(PcxRleDecoder *state) {
  if (state) memset(state, 0, sizeof *state);
}

// Can be called repeatedly with pieces of input and output: the state keeps a count byte whose
// value has not arrived and the unwritten rest of a run. With C5 as the whole input, it consumes
// 1, produces 0 and asks for input. Given 07 and room for 3 next, it writes three and keeps two
// for the following call. The caller must advance by *consumed and *produced each time.
extern "C" int32_t PCX_RLE_CALL PcxRleDecode(PcxRleDecoder *state, const uint8_t *in, int32_t inSize,
                                             int32_t *consumed, uint8_t *out, int32_t outSize,
                                             int32_t *produced) {
  if (!state || !consumed || !produced || (!in && inSize > 0) || (!out && outSize > 0)) return PCX_RLE_E_NULL;
  if (inSize < 0 || outSize < 0) return PCX_RLE_E_SPACE;
  int32_t i = 0, o = 0, rc = PCX_RLE_OK;
  for (;;) {
    if (state->runLeft > 0) {
      int32_t n = state->runLeft < outSize - o ? state->runLeft : outSize - o;
      memset(out + o, state->runValue, static_cast<size_t>(n));
      o += n;
      state->runLeft -= n;
    }
    // Tested before the input, so a call that uses up both at once returns PCX_RLE_OK. It also
    // guarantees room for the literal byte written below.
    if (o == outSize) break;  // full: nothing more is taken from the input
    if (i == inSize) {
      rc = PCX_RLE_NEED_INPUT;
      break;
    }
    const uint8_t b = in[i++];
    if (state->countByte != 0) {
      // A count of zero is accepted: C0 followed by a value consumes both bytes and writes
      // nothing.
      state->runLeft = state->countByte & PCX_RLE_MAX_RUN;
      state->runValue = b;
      state->countByte = 0;
    } else if ((b & kCountMark) == kCountMark) {
      state->countByte = b;
    } else {
      out[o++] = b;
    }
  }
  *consumed = i;
  *produced = o;
  return rc;
}

// Decodes to packed scan lines placed back to back, not to pixels; PcxRleUnpackRow turns each into
// a row. One decoder state serves the whole image, so runs may cross line ends.
extern "C" int32_t PCX_RLE_CALL PcxRleDecodeImage(const PcxRleLayout *layout, const uint8_t *in,
                                                  int32_t inSize, uint8_t *out, int32_t outSize,
                                                  int32_t *lines, int32_t *consumed) {
  int32_t rc = PcxRleCheckLayout(layout);
  if (rc != PCX_RLE_OK) return rc;
  const int32_t lineSize = CheckedLineSize(*layout);
  const int64_t total = int64_t{lineSize} * layout->height;
  // The product is compared in 64 bits, and passing this test is what makes the narrowing of total
  // below lossless.
  if (total > outSize) return PCX_RLE_E_SPACE;
  PcxRleDecoder state;
  PcxRleDecoderInit(&state);
  int32_t used = 0, made = 0;
  rc = PcxRleDecode(&state, in, inSize, &used, out, static_cast<int32_t>(total), &made);
  if (rc < 0) return rc;
  // Only whole lines count: 750 bytes made with lines of 300 report 2, though the half line stays
  // in out. Lines of zero bytes need no input, so all of them count as decoded.
  if (lines) *lines = lineSize > 0 ? made / lineSize : layout->height;
  if (consumed) *consumed = used;
  // *lines and *consumed are already set here, so a caller can still use the part of a truncated
  // image that arrived; the rest is zero-filled.
  if (rc == PCX_RLE_NEED_INPUT) {
    memset(out + made, 0, static_cast<size_t>(total - made));
    return PCX_RLE_E_TRUNCATED;
  }
  return PCX_RLE_OK;  // a run left over at the end of the image is dropped with the decoder state
}
