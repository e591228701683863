// The PCX run-length codec: packing pixels into scan lines, coding and decoding them.
#include <cstdint>
#include <cstring>

#include "zntiffn_codec.h"

namespace {

constexpr int32_t kMaxBytesPerLine = 32767;  // the header field is a signed 16-bit number
// A byte with both top bits set is a count byte: its low six bits give the run length and the next
// byte gives the value. A pixel byte of 0xC0 or above therefore can't stand alone in the coded
// data.
constexpr uint8_t kCountMark = 0xC0;

// The layouts the codec handles, in the order PcxRleLayoutKinds lists them.
constexpr PcxRleLayoutKind kLayoutKinds[] = {{1, 1}, {2, 1}, {4, 1}, {8, 1}, {8, 3}};
constexpr int32_t kLayoutKindCount = sizeof kLayoutKinds / sizeof kLayoutKinds[0];

bool IsAcceptedPair(int32_t bits, int32_t planes) {
  for (const PcxRleLayoutKind &kind : kLayoutKinds) {
    if (kind.bitsPerPixel == bits && kind.planes == planes) return true;
  }
  return false;
}

// Every size of a row, worked out here alone, in 64 bits so that nothing overflows.
struct RowSizes {
  int64_t packed;  // bytes the pixels of one plane's line fill, padding left out
  int64_t even;    // packed rounded up to an even number: the BytesPerLine writers use
  int64_t line;    // one decoded scan line: planes times BytesPerLine
  int64_t pixels;  // one row of pixels: a byte per pixel and plane
};

RowSizes SizesOf(int64_t width, int64_t bits, int64_t planes, int64_t bytesPerLine) {
  // Adding 7 rounds up to whole bytes: 17 pixels of 1 bit give 24 / 8 = 3 packed bytes, and the
  // even size becomes 4.
  const int64_t packed = (width * bits + 7) / 8;
  return {packed, (packed + 1) / 2 * 2, planes * bytesPerLine, width * planes};
}

RowSizes SizesOf(const PcxRleLayout &l) { return SizesOf(l.width, l.bitsPerPixel, l.planes, l.bytesPerLine); }

// Line size of a layout already checked: at most 3 * 32767, so it fits in 32 bits.
int32_t CheckedLineSize(const PcxRleLayout &l) { return static_cast<int32_t>(SizesOf(l).line); }

// True when a buffer of pixelsSize bytes holds a row of pixels of the layout.
bool HoldsRow(const PcxRleLayout &l, int32_t pixelsSize) { return pixelsSize >= SizesOf(l).pixels; }

}  // namespace

// The array is static, so the pointer stays valid for the life of the module and the caller must
// not free it.
extern "C" const PcxRleLayoutKind *PCX_RLE_CALL PcxRleLayoutKinds(int32_t *count) {
  if (count) *count = kLayoutKindCount;
  return kLayoutKinds;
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
  // Asking with one plane is enough, because the size is per plane and 8 bits, the only depth with
  // three planes, is listed with one plane too.
  if (width < 0 || !IsAcceptedPair(bitsPerPixel, 1)) return PCX_RLE_E_LAYOUT;
  int64_t even = SizesOf(width, bitsPerPixel, 1, 0).even;
  // The rounded size is what must fit: 32767 pixels of 8 bits round up to 32768 and are refused
  // here, although PcxRleCheckLayout accepts that width with an odd bytesPerLine of 32767.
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
  // The loop for small depths ORs bits into the line, so it must start at zero. Clearing also
  // gives the padding after the pixels a fixed value.
  memset(line, 0, static_cast<size_t>(CheckedLineSize(l)));
  // Pixels come interleaved, three bytes each, while the line holds whole planes one after
  // another, bytesPerLine apart. With width 2 and bytesPerLine 2, a0 b0 c0 a1 b1 c1 becomes a0 a1
  // b0 b1 c0 c1.
  if (l.planes == 3) {
    for (int32_t plane = 0; plane < 3; ++plane) {
      uint8_t *dst = line + plane * l.bytesPerLine;
      for (int32_t x = 0; x < l.width; ++x) dst[x] = pixels[3 * x + plane];
    }
    return PCX_RLE_OK;
  }
  if (l.bitsPerPixel == 8) {
    memcpy(line, pixels, static_cast<size_t>(l.width));
    return PCX_RLE_OK;
  }
  const int32_t bits = l.bitsPerPixel;
  // Bits above the depth are dropped so that they can't spill into the neighbouring pixels: at 2
  // bits, a value of 5 is stored as 1.
  const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
  for (int32_t x = 0; x < l.width; ++x) {
    int64_t bit = int64_t{x} * bits;
    // The leftmost pixel takes the highest bits of its byte. At 2 bits, pixel 5 starts at bit 10,
    // so it lies in byte 1 with a shift of 8 - 2 - 2 = 4.
    int shift = 8 - bits - static_cast<int>(bit % 8);
    line[bit / 8] = static_cast<uint8_t>(line[bit / 8] | ((pixels[x] & mask) << shift));
  }
  return PCX_RLE_OK;
}

// The inverse of PcxRlePackRow: padding bytes are skipped, and small depths come out as one byte
// per pixel holding the bare value.
extern "C" int32_t PCX_RLE_CALL PcxRleUnpackRow(const PcxRleLayout *layout, const uint8_t *line,
                                                int32_t lineSize, uint8_t *pixels, int32_t pixelsSize) {
  int32_t rc = PcxRleCheckLayout(layout);
  if (rc != PCX_RLE_OK) return rc;
  const PcxRleLayout &l = *layout;
  if (!line || (!pixels && l.width > 0)) return PCX_RLE_E_NULL;
  if (lineSize < CheckedLineSize(l) || !HoldsRow(l, pixelsSize)) return PCX_RLE_E_SPACE;
  if (l.planes == 3) {
    for (int32_t plane = 0; plane < 3; ++plane) {
      const uint8_t *src = line + plane * l.bytesPerLine;
      for (int32_t x = 0; x < l.width; ++x) pixels[3 * x + plane] = src[x];
    }
    return PCX_RLE_OK;
  }
  if (l.bitsPerPixel == 8) {
    // A row of no pixels may come with a null buffer, which memcpy must not be given even for zero
    // bytes.
    if (l.width > 0) memcpy(pixels, line, static_cast<size_t>(l.width));
    return PCX_RLE_OK;
  }
  const int32_t bits = l.bitsPerPixel;
  const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
  for (int32_t x = 0; x < l.width; ++x) {
    int64_t bit = int64_t{x} * bits;
    int shift = 8 - bits - static_cast<int>(bit % 8);
    pixels[x] = static_cast<uint8_t>((line[bit / 8] >> shift) & mask);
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
