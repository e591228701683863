/* zntiffn_codec.h: the core library's PCX run-length codec (Compression 50000).
 *
 * A page is a sequence of scan lines. One scan line holds its planes one after
 * another; each plane's part is BytesPerLine bytes: the samples packed from the
 * most significant bit down, then padding up to BytesPerLine. The coded form
 * writes a byte b below 0xC0 as itself, and a run of n copies of any byte as the
 * count byte 0xC0 | n (n from 0 to 63) followed by the byte.
 *
 * Layouts (bits per pixel in one plane, planes): the rows of the layout table
 * (zntiffn_layouts.h, PcxRleLayoutTable), whose pairs PcxRleLayoutKinds lists:
 * (1,1) (2,1) (4,1) (8,1) (8,3).
 * A row of pixels, as PcxRlePackRow and PcxRleUnpackRow exchange it, holds one
 * byte per sample (SamplesPerPixel of the layout's row): one byte per pixel for one
 * plane (a value from 0 to 2^bits - 1) and three bytes per pixel, red, green and
 * blue, for three planes of 8 bits.
 *
 * The decoder is safe on any input: it never writes past its output and never
 * reads past its input. A run longer than the room left in the output is cut
 * there, and the rest of it is kept in the decoder state to begin the next
 * output, so that runs crossing scan lines decode as their writer meant; at the
 * end of an image such a rest is dropped. Zero-length runs produce nothing.
 *
 * Every function returns 0 (or a size, where it says so) on success and a
 * negative PCX_RLE_E_ code on failure. */
#ifndef ZNTIFFN_CODEC_H
#define ZNTIFFN_CODEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef PCX_RLE_CALL
#if defined(_WIN32)
#define PCX_RLE_CALL __stdcall
#else
#define PCX_RLE_CALL
#endif
#endif

/* Result codes of the codec. */
#define PCX_RLE_OK            0
#define PCX_RLE_NEED_INPUT    1        /* PcxRleDecode: the input ran out before the output was full */
#define PCX_RLE_E_NULL        (-9101)  /* a null layout, buffer or state */
#define PCX_RLE_E_LAYOUT      (-9102)  /* a layout the codec does not handle */
#define PCX_RLE_E_SPACE       (-9103)  /* an output or input buffer is too small */
#define PCX_RLE_E_TRUNCATED   (-9104)  /* the coded data ended before the last scan line */

/* One result code of the codec: its constant's name and a short meaning. */
typedef struct PcxRleResultCode {
  int32_t code;
  const char *name;
  const char *meaning;
} PcxRleResultCode;

/* The index-th row (from 0) of the table of the codec's codes; null past the last. */
static inline const PcxRleResultCode *PcxRleResultCodeAt(int32_t index) {
  static const PcxRleResultCode kCodes[] = {
      {PCX_RLE_OK, "PCX_RLE_OK", "success"},
      {PCX_RLE_NEED_INPUT, "PCX_RLE_NEED_INPUT", "the coded input ran out before the output was full"},
      {PCX_RLE_E_NULL, "PCX_RLE_E_NULL", "a null buffer given to the codec"},
      {PCX_RLE_E_LAYOUT, "PCX_RLE_E_LAYOUT", "a scan-line layout the codec does not handle"},
      {PCX_RLE_E_SPACE, "PCX_RLE_E_SPACE", "a codec buffer is too small"},
      {PCX_RLE_E_TRUNCATED, "PCX_RLE_E_TRUNCATED", "the coded data ends before the last scan line"},
  };
  if (index < 0 || index >= (int32_t)(sizeof kCodes / sizeof kCodes[0])) return 0;
  return &kCodes[index];
}

/* The longest run one count byte can give. */
#define PCX_RLE_MAX_RUN 63

/* The shape of a page's scan lines. */
typedef struct PcxRleLayout {
  int32_t width;         /* pixels per scan line, 0 or more */
  int32_t height;        /* scan lines, 0 or more */
  int32_t bitsPerPixel;  /* bits of one pixel in one plane: 1, 2, 4 or 8 */
  int32_t planes;        /* planes of a row of the layout table: 1, or 3 with 8 bits */
  int32_t bytesPerLine;  /* bytes of one plane's line: at least the packed pixels, at most 32767 */
} PcxRleLayout;

/* Decoder state carried from one PcxRleDecode call to the next. */
typedef struct PcxRleDecoder {
  int32_t runLeft;     /* bytes of a run not yet written: they begin the next output */
  uint8_t runValue;    /* the byte of that run */
  uint8_t countByte;   /* a count byte whose value byte has not arrived yet; 0 for none */
  uint8_t reserved[2]; /* zero */
} PcxRleDecoder;

/* One kind of layout the codec handles. */
typedef struct PcxRleLayoutKind {
  int32_t bitsPerPixel;  /* bits of one pixel in one plane */
  int32_t planes;
} PcxRleLayoutKind;

/* The kinds of layout the codec handles, in a table that lives as long as the library;
 * *count (when count is not null) gets their number. */
const PcxRleLayoutKind *PCX_RLE_CALL PcxRleLayoutKinds(int32_t *count);
/* 0 when the codec handles the layout, else PCX_RLE_E_LAYOUT (or PCX_RLE_E_NULL). */
int32_t PCX_RLE_CALL PcxRleCheckLayout(const PcxRleLayout *layout);
/* The even BytesPerLine that writers use for width pixels of bits each; negative when it does not fit. */
int32_t PCX_RLE_CALL PcxRleBytesPerLine(int32_t width, int32_t bitsPerPixel);
/* Bytes of one decoded scan line, planes times BytesPerLine; or a negative code. */
int32_t PCX_RLE_CALL PcxRleLineSize(const PcxRleLayout *layout);
/* Bytes of a row of pixels, width times samples per pixel; or a negative code. */
int32_t PCX_RLE_CALL PcxRleRowSize(const PcxRleLayout *layout);
/* The most bytes PcxRleEncodeLine can produce for one scan line; or a negative code. */
int32_t PCX_RLE_CALL PcxRleEncodeBound(const PcxRleLayout *layout);

/* Packs a row of pixels into a scan line of lineSize bytes, padding with 0; values keep their low bits. */
int32_t PCX_RLE_CALL PcxRlePackRow(const PcxRleLayout *layout, const uint8_t *pixels, int32_t pixelsSize,
                                   uint8_t *line, int32_t lineSize);
/* Unpacks a scan line into a row of pixels; the padding is skipped. */
int32_t PCX_RLE_CALL PcxRleUnpackRow(const PcxRleLayout *layout, const uint8_t *line, int32_t lineSize,
                                     uint8_t *pixels, int32_t pixelsSize);

/* Codes one scan line (PcxRleLineSize bytes); runs end at every plane's end. *written gets the size.
 * PCX_RLE_E_SPACE when outSize is too small; nothing is written past outSize. */
int32_t PCX_RLE_CALL PcxRleEncodeLine(const PcxRleLayout *layout, const uint8_t *line, int32_t lineSize,
                                      uint8_t *out, int32_t outSize, int32_t *written);

/* Clears a decoder state for a new image. */
void PCX_RLE_CALL PcxRleDecoderInit(PcxRleDecoder *state);
/* Decodes from in until out is full (0) or in is used up (PCX_RLE_NEED_INPUT). *consumed and
 * *produced get the bytes taken and written; runs cut at the end of out go on in the next call. */
int32_t PCX_RLE_CALL PcxRleDecode(PcxRleDecoder *state, const uint8_t *in, int32_t inSize, int32_t *consumed,
                                  uint8_t *out, int32_t outSize, int32_t *produced);
/* Decodes a whole image of layout->height scan lines into out (at least height * PcxRleLineSize bytes).
 * *lines gets the number of complete scan lines and *consumed the coded bytes used (either may be
 * null); bytes after the image, such as a palette block, are left alone. When the data ends early
 * the rest of out is zero and the result is PCX_RLE_E_TRUNCATED. */
int32_t PCX_RLE_CALL PcxRleDecodeImage(const PcxRleLayout *layout, const uint8_t *in, int32_t inSize,
                                       uint8_t *out, int32_t outSize, int32_t *lines, int32_t *consumed);

#ifdef __cplusplus
}
#endif

#endif /* ZNTIFFN_CODEC_H */
