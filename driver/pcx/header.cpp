// The PCX header: defaults of a new page, validation and the BytesPerLine rule.
#include "pcx/header.h"

#include <cstring>

#include "pcx/page_layouts.h"
#include "znpcx.h"

void InitHeader(uint8_t *header) {
  memset(header, 0, kPcxHeaderSize);
  PcxHeader *h = AsHeader(header);
  h->Manufacturer = PCX_MANUFACTURER;
  h->Version = 5;
  h->Encoding = 1;
  h->BitsPerPixel = 1;
  h->Ymax = -1;  // a window 1 pixel wide and 0 lines high
  h->HDpi = 300;
  h->VDpi = 300;
  for (int i = 0; i < 16; ++i) {
    uint8_t grey = static_cast<uint8_t>(17 * i);  // black to white in steps of 0x11
    h->Palette16[3 * i] = h->Palette16[3 * i + 1] = h->Palette16[3 * i + 2] = grey;
  }
  h->NPlanes = 1;
  h->BytesPerLine = 318;  // 2544 pixels at 1 bit
  h->PaletteInfo = 1;
}

int32_t ValidateHeader(const uint8_t *header) {
  const PcxHeader *h = reinterpret_cast<const PcxHeader *>(header);
  if (h->Encoding != 1) return RC_BAD_FORMAT;
  return LayoutOfHeader(*h) ? RC_OK : RC_BAD_FORMAT;
}

int16_t BytesPerLineRule(int32_t span, int32_t bits) {
  // Formed in 64 bits so that no product overflows; the 16 bits kept are those
  // that 32-bit arithmetic gives.
  int64_t bytes = (((static_cast<int64_t>(span) * bits + 8) >> 3) + 1) & ~static_cast<int64_t>(1);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(bytes)));
}
