// One coder for the 1-bit pages of both outputs, so that a PDF's image holds the TIFF's strip.
#include "group4_page.h"

#include "group4_coder.h"
#include "row_packing.h"

namespace zanhost {

void EncodeGroup4(const Image &image, std::vector<uint8_t> *codes) {
  std::vector<uint8_t> line((size_t(image.width) + 7) / 8);
  Group4Coder coder(image.width, std::move(*codes));
  for (int32_t y = 0; y < image.height; ++y) {
    WhiteIsZeroRow(image, y, line.data(), line.size());
    coder.AddRow(line.data());
  }
  *codes = coder.Finish();
}

}  // namespace zanhost
