// Reading and writing the page tags of a page.
#include "page_tags.h"

#include <algorithm>

#include "failure.h"
#include "znpcx.h"

namespace zanhost {

namespace {

// Moves image properties between a page's tag list and a PageInfo record. Small helpers find a tag
// by number, read or set it, and turn an error code into a Failure naming the tag and the place.
// ReadPageInfo insists on the basic layout tags but tolerates missing resolutions and colour maps,
// while WritePageInfo reports every failed set. Both convert between the 16-bit colour components
// of the tag and the 8-bit ones of the palette.
int32_t GetInt(ZantTagList *tags, int32_t number, const std::string &where) {
  int32_t value = 0;
  int32_t rc = TagGetValue(TagListFind(tags, number), &value);
  if (rc != 0) Fail("cannot read tag " + std::to_string(number), rc, where);
  return value;
}

// Fills a local pair first, so a failed read leaves the caller's pair, by default 0/1, untouched
// and raises nothing.
void GetRational(ZantTagList *tags, int32_t number, int32_t *pair) {
  int32_t value[2] = {0, 1};
  if (TagGetValues(TagListFind(tags, number), 0, ZANT_TYPE_RATIONAL, 1, value) == 0) {
    pair[0] = value[0];
    pair[1] = value[1];
  }
}

void SetInt(ZantTagList *tags, int32_t number, int32_t value, const std::string &where) {
  int32_t rc = TagSetValue(TagListFind(tags, number), value);
  if (rc != 0) Fail("cannot set tag " + std::to_string(number), rc, where);
}

void SetRational(ZantTagList *tags, int32_t number, const int32_t *pair, const std::string &where) {
  int32_t rc = TagSetValues(TagListFind(tags, number), 0, ZANT_TYPE_RATIONAL, 1, pair);
  if (rc != 0) Fail("cannot set tag " + std::to_string(number), rc, where);
}

}  // namespace

PageInfo ReadPageInfo(ZantTagList *tags, const std::string &where, size_t *paletteEntries) {
  PageInfo info;
  if (paletteEntries) *paletteEntries = 0;
  info.width = GetInt(tags, TAG_IMAGE_WIDTH, where);
  info.height = GetInt(tags, TAG_IMAGE_LENGTH, where);
  info.bits = GetInt(tags, TAG_BITS_PER_SAMPLE, where);
  info.planes = GetInt(tags, TAG_SAMPLES_PER_PIXEL, where);
  info.photometric = GetInt(tags, TAG_PHOTOMETRIC, where);
  TagGetValue(TagListFind(tags, TAG_PLANAR_CONFIG), &info.planarConfig);
  info.bytesPerLine = GetInt(tags, TAG_BYTES_PER_LINE, where);
  info.xPosition = GetInt(tags, TAG_X_POSITION, where);
  info.yPosition = GetInt(tags, TAG_Y_POSITION, where);
  TagGetValue(TagListFind(tags, TAG_PCX_VERSION), &info.version);
  GetRational(tags, TAG_X_RESOLUTION, info.xResolution);
  GetRational(tags, TAG_Y_RESOLUTION, info.yResolution);
  if (ZantTag *map = TagListFind(tags, TAG_COLOR_MAP)) {
    int32_t count = 0;
    if (TagGetCount(map, &count) == 0 && count >= 3) {
      const int32_t n = count / 3;
      if (paletteEntries) {
        *paletteEntries = size_t(n);
        return info;
      }
      // A page's map (256 entries at most from the driver) read without an allocation of its own.
      uint16_t small[768];
      std::vector<uint16_t> large(3 * n > 768 ? static_cast<size_t>(3 * n) : 0);
      uint16_t *values = large.empty() ? small : large.data();
      int32_t rc = TagGetValues(map, 0, ZANT_TYPE_SHORT, 3 * n, values);
      if (rc != 0) Fail("cannot read the colour map", rc, where);
      info.palette.resize(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i)
        info.palette[size_t(i)] = {uint8_t(values[size_t(i)] >> 8), uint8_t(values[size_t(n + i)] >> 8),
                                   uint8_t(values[size_t(2 * n + i)] >> 8)};
    }
  }
  return info;
}

void WritePageInfo(ZantTagList *tags, const PageInfo &info, const std::string &where) {
  SetInt(tags, TAG_IMAGE_WIDTH, info.width, where);
  SetInt(tags, TAG_IMAGE_LENGTH, info.height, where);
  SetInt(tags, TAG_BITS_PER_SAMPLE, info.bits, where);
  SetInt(tags, TAG_SAMPLES_PER_PIXEL, info.planes, where);
  SetInt(tags, TAG_PHOTOMETRIC, info.photometric, where);
  SetInt(tags, TAG_X_POSITION, info.xPosition, where);
  SetInt(tags, TAG_Y_POSITION, info.yPosition, where);
  SetInt(tags, TAG_PCX_VERSION, info.version, where);
  SetRational(tags, TAG_X_RESOLUTION, info.xResolution, where);
  SetRational(tags, TAG_Y_RESOLUTION, info.yResolution, where);
  // A page opened for writing always has a ColorMap; the header's 16-colour palette and a PCX
  // file's 256-colour block are made from it.
  // A page just opened for writing has 768 values, all 0 (the driver enlarges a map of one 0),
  // so only the palette's own entries are set in each of the three channels: a 1-bit page's 16
  // colours are 48 values. A map of another count is made 768 zeros first.
  if (ZantTag *map = TagListFind(tags, TAG_COLOR_MAP)) {
    const size_t colours = std::min<size_t>(info.palette.size(), 256);
    int32_t count = 0;
    int32_t rc = TagGetCount(map, &count);
    if (rc == 0 && count != 768) {
      rc = TagSetCount(map, 0);
      if (rc == 0) rc = TagSetCount(map, 768);
    }
    uint16_t channel[256];
    for (size_t c = 0; c < 3 && rc == 0 && colours > 0; ++c) {
      for (size_t i = 0; i < colours; ++i) channel[i] = static_cast<uint16_t>(info.palette[i][c] * 257);
      rc = TagSetValues(map, int32_t(c * 256), ZANT_TYPE_SHORT, int32_t(colours), channel);
    }
    if (rc != 0) Fail("cannot set the colour map", rc, where);
  }
}

// Returns string literals, which the caller must not free; a value outside 0 to 3 still gives a
// printable name.
const char *PhotometricName(int32_t photometric) {
  switch (photometric) {
    case 0: return "white is zero";
    case 1: return "black is zero";
    case 2: return "RGB";
    case 3: return "palette";
    default: return "unknown";
  }
}

}  // namespace zanhost
