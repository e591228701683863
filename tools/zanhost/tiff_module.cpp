// The TIFF module's entry. Built with hidden symbols, so that its own ReadTiff and the rest are
// not confused with the tool's loaders of the same names; what it takes from the tool (failures,
// images) it finds in the executable.
#include "tiff_io.h"
#include "tiff_module.h"

extern "C" __attribute__((visibility("default"))) const zanhost::TiffFns *ZanhostTiff() {
  static const zanhost::TiffFns fns = {zanhost::ReadTiff, zanhost::CountTiffPages, zanhost::EncodeTiff};
  return &fns;
}
