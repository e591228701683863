// group4_page.h: the CCITT Group 4 codes of a bi-level page, as TIFF strips and PDF images carry them.
#ifndef ZANHOST_GROUP4_PAGE_H
#define ZANHOST_GROUP4_PAGE_H

#include <cstdint>
#include <vector>

#include "raster.h"

namespace zanhost {

// The codes of a Bilevel image's rows, white-is-zero (black the one bits), ended by the
// end-of-facsimile-block: codes is replaced by them, its memory reused.
void EncodeGroup4(const Image &image, std::vector<uint8_t> *codes);

}  // namespace zanhost

#endif  // ZANHOST_GROUP4_PAGE_H
