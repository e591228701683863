/* zntiffn_layouts.h: the PCX page layouts, one row each, as the core library's codec
 * handles them and as the PCX driver reads and writes them.
 *
 * A row ties a header's BitsPerPixel and NPlanes to the page tags they stand for
 * (BitsPerSample, SamplesPerPixel, PlanarConfiguration, PhotometricInterpretation),
 * to the colours the page has and to the palettes that carry them. Every size of a
 * row follows from it: one plane's line packs width x bitsPerPixel bits, a scan
 * line holds planes such lines, and a row of pixels as PcxRlePackRow and
 * PcxRleUnpackRow exchange it holds samplesPerPixel bytes per pixel, each sample
 * made of planes / samplesPerPixel planes, the first plane its lowest bits. */
#ifndef ZNTIFFN_LAYOUTS_H
#define ZNTIFFN_LAYOUTS_H

#include <stdint.h>

/* The codec's calling convention, as zntiffn_codec.h gives it; this header stands alone so that
 * the driver's files do not depend on the codec's. */
#ifndef PCX_RLE_CALL
#if defined(_WIN32)
#define PCX_RLE_CALL __stdcall
#else
#define PCX_RLE_CALL
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* PhotometricInterpretation of a row whose header palette decides: 0 (white is zero)
 * when the first of its 16 colours is white, else 1. */
#define PCX_PHOTOMETRIC_BY_PALETTE (-1)
/* PlanarConfiguration of a page whose planes follow each other in every scan line. */
#define PCX_PLANAR_BY_LINE 5000

/* One accepted layout. */
typedef struct PcxPageLayout {
  int32_t bitsPerPixel;     /* header BitsPerPixel: bits of a pixel in one plane */
  int32_t planes;           /* header NPlanes */
  int32_t bitsPerSample;    /* BitsPerSample tag */
  int32_t samplesPerPixel;  /* SamplesPerPixel tag; bytes of a pixel in a row of pixels */
  int32_t planarConfig;     /* PlanarConfiguration tag: 1, or PCX_PLANAR_BY_LINE */
  int32_t photometric;      /* PhotometricInterpretation tag, or PCX_PHOTOMETRIC_BY_PALETTE */
  int32_t colorCount;       /* entries of the ColorMap tag; 0: the page has none; 2: bi-level */
  uint8_t carriesBlock;     /* a 256-colour block may follow the data (a PCX page gets one at close) */
  uint8_t colorsFromBlock;  /* the ColorMap comes from that block when there is one */
  uint8_t blackWhiteHeader; /* the header's palette is written as black, then white */
  uint8_t reserved;         /* zero */
} PcxPageLayout;

/* The layouts, in a table that lives as long as the library; *count (when count is not
 * null) gets their number. PcxRleLayoutKinds lists the same rows, in the same order. */
const PcxPageLayout *PCX_RLE_CALL PcxRleLayoutTable(int32_t *count);

#ifdef __cplusplus
}
#endif

#endif /* ZNTIFFN_LAYOUTS_H */
