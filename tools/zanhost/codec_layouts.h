// codec_layouts.h: the page layouts the tool reads and writes, from the codec's table: the
// same rows the driver checks headers against.
#ifndef ZANHOST_CODEC_LAYOUTS_H
#define ZANHOST_CODEC_LAYOUTS_H

#include <cstdint>
#include <string>

#include "zntiffn_layouts.h"

namespace zanhost {

// The row of a header's bits per pixel and planes, or null: the driver refuses the page.
const PcxPageLayout *LayoutOfFields(int32_t bitsPerPixel, int32_t planes);
// The row of a page's BitsPerSample, SamplesPerPixel and PlanarConfiguration, or null. Of rows
// that share the first two, the one of that PlanarConfiguration, else the first.
const PcxPageLayout *LayoutOfTags(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t planarConfig);
// The layouts, for messages: "1, 2, 4 or 8 bits in 1 plane, 8 bits in 3".
std::string LayoutList();

}  // namespace zanhost

#endif  // ZANHOST_CODEC_LAYOUTS_H
