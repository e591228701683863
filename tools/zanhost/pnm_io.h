// pnm_io.h: netpbm's PBM, PGM and PPM images in and out.
#ifndef ZANHOST_PNM_IO_H
#define ZANHOST_PNM_IO_H

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace zanhost {

// The three kinds of netpbm image.
enum class PnmKind { Bitmap, Greymap, Pixmap };

// Reads every image of a PBM, PGM or PPM stream, plain (ASCII) or raw: PBM and a PGM whose
// maxval is 1 are Bilevel, other PGMs Grey, PPMs Colour; samples are scaled to 8 bits.
// where names the source in failures. Throws a Failure.
std::vector<Image> DecodePnm(const std::vector<uint8_t> &bytes, const std::string &where);

// The kind that holds an image without loss: PBM for Bilevel, PGM for Grey and for a palette of
// greys only, PPM for the rest.
PnmKind NaturalPnmKind(const Image &image);

// A raw PBM, PGM or PPM of the image. A kind narrower than NaturalPnmKind would lose pixels and
// is refused with a Failure naming where.
std::vector<uint8_t> EncodePnm(const Image &image, PnmKind kind, const std::string &where);

}  // namespace zanhost

#endif  // ZANHOST_PNM_IO_H
