// tiff_io.h: TIFF files in and out, every page of a multi-page file, through libtiff.
#ifndef ZANHOST_TIFF_IO_H
#define ZANHOST_TIFF_IO_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raster.h"

namespace zanhost {

// Reads every page of a TIFF file (reduced-resolution copies and masks are not pages): 1-bit
// greys are Bilevel, deeper greys Grey, palette images Palette, the rest Colour; 16-bit samples
// keep their high byte, alpha is laid over white, and the resolution is taken in dots per inch.
// Throws a Failure.
// Each page is handed to take as soon as it is read; with packBilevel, Bilevel pages come packed.
void ReadTiff(const std::string &path, const std::function<void(Image)> &take, bool packBilevel = false);
// The number of pages ReadTiff hands over, from the directories alone; false when the file
// cannot tell (ReadTiff then says why). Throws nothing.
bool CountTiffPages(const std::string &path, size_t *pages);

// A TIFF of count images, one page each in order, imageAt(i) giving image i when its page is due: Bilevel pages compressed with CCITT Group 4,
// the others with LZW; a palette that is a grey ramp becomes a grey page. Each page keeps its
// resolution when it has one. firstCodes, when given, are the Group 4 codes of image 0 (a Bilevel
// one), made already by EncodeGroup4. Throws a Failure naming where.
std::vector<uint8_t> EncodeTiff(size_t count, const std::function<Image(size_t)> &imageAt, const std::string &where,
                                std::vector<uint8_t> *firstCodes = nullptr);

// Loads the module the functions above live in (the tool's; tiff_loader.cpp) and forgets whether
// that worked: for a thread that loads it while the caller decodes. A load that failed is
// reported by the next call above, which tries again. Throws nothing.
void LoadTiffModule();

}  // namespace zanhost

#endif  // ZANHOST_TIFF_IO_H
