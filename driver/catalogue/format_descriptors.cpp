// The format descriptors, the filter texts and the sub-format callback.
#include "format_descriptors.h"

namespace {

// Built-in English display texts; the driver does not localise them.
const char kBinary[] = "Binary";
const char kGray8[] = "8 bit Gray";
const char kPalette8[] = "8 bit Palette";
const char kRgb24[] = "24 bit Color";
const char kRle[] = "RLE";

constexpr CompressionSlot kRleOnly = {kRle, COMPRESSION_PCX_RLE};

// What a PCX sub-format changes in the pairs: SamplesPerPixel, BitsPerSample,
// PhotometricInterpretation, and the number of pairs that count.
struct SubformatTagValues {
  int32_t subformatId;
  int32_t samplesPerPixel;
  int32_t bitsPerSample;
  int32_t photometric;
  int32_t count;
};

constexpr SubformatTagValues kPcxSubformatTags[] = {
    {SUBFORMAT_GRAY8, 1, 8, 1, 7},
    {SUBFORMAT_PALETTE8, 1, 8, 3, 7},
    {SUBFORMAT_RGB24, 3, 8, 2, 8},  // only 24-bit colour counts PlanarConfiguration
};

// Indices of the pairs a sub-format changes.
constexpr int kCompressionPair = 0;
constexpr int kSamplesPerPixelPair = 4;
constexpr int kBitsPerSamplePair = 5;
constexpr int kPhotometricPair = 6;

}  // namespace

const char kPcxFilter[26] = "Paintbrush (*.PCX)\0*.pcx\0";
const char kDcxFilter[19] = "FAX (*.DCX)\0*.dcx\0";
const char kCombinedFilter[44] = "Paintbrush (*.PCX)\0*.pcx\0FAX (*.DCX)\0*.dcx\0";

const FormatDescriptor FormatDescriptorTable[kFormatDescriptorCount] = {
    {1, 0xFFFF, sizeof kPcxFilter, kPcxFilter, FORMAT_PCX, 1, 0, 4,
     {{1, kBinary, SUBFORMAT_BINARY, 1, {kRleOnly}},
      {0, kGray8, SUBFORMAT_GRAY8, 1, {kRleOnly}},
      {0, kPalette8, SUBFORMAT_PALETTE8, 1, {kRleOnly}},
      {0, kRgb24, SUBFORMAT_RGB24, 1, {kRleOnly}}}},
    {1, 0xFFFF, sizeof kDcxFilter, kDcxFilter, FORMAT_DCX, 1, 0x41, 1,
     {{1, kBinary, SUBFORMAT_BINARY, 1, {kRleOnly}}}},
};

const SubformatPair SubformatPairTable[kSubformatPairCount] = {
    {TAG_COMPRESSION, 1},  // always replaced by the selection's compression
    {TAG_HOST_1687, 1},
    {TAG_HOST_1688, 1},
    {TAG_HOST_1685, 1},
    {TAG_SAMPLES_PER_PIXEL, 1},
    {TAG_BITS_PER_SAMPLE, 1},
    {TAG_PHOTOMETRIC, 1},
    {TAG_PLANAR_CONFIG, PLANAR_BY_LINE},  // written always, counted for 24-bit colour only
};

extern "C" int32_t ZANT_CALL FillSubformatTags(const SubformatSelection *selection, int32_t,
                                               SubformatTags *tags) {
  if (!selection || !tags) return 0;
  tags->count = kSubformatPairCount - 1;
  for (int i = 0; i < kSubformatPairCount; ++i) {
    tags->pairs[i][0] = SubformatPairTable[i].tag;
    tags->pairs[i][1] = SubformatPairTable[i].value;
  }
  tags->pairs[kCompressionPair][1] = selection->compression;
  if (selection->formatId != FORMAT_PCX) return 0;
  for (const SubformatTagValues &v : kPcxSubformatTags) {
    if (v.subformatId != selection->subformatId) continue;
    tags->pairs[kSamplesPerPixelPair][1] = v.samplesPerPixel;
    tags->pairs[kBitsPerSamplePair][1] = v.bitsPerSample;
    tags->pairs[kPhotometricPair][1] = v.photometric;
    tags->count = v.count;
  }
  return 0;
}
