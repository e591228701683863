// header.h: the 128-byte PCX header, its defaults, validation and palettes.
#ifndef ZAN_PCX_HEADER_H
#define ZAN_PCX_HEADER_H

#include <cstddef>
#include <cstdint>

#include "znpcx.h"

// The PCX header as it lies in the file: little-endian, no gaps. The driver runs
// on little-endian x86 only, so the record is read and written as it stands.
#pragma pack(push, 1)
struct PcxHeader {
  uint8_t Manufacturer;   // 10 in every header the driver builds
  uint8_t Version;        // format version, 5 in a new header
  uint8_t Encoding;       // 1: run-length coded scan lines
  uint8_t BitsPerPixel;   // bits per pixel in each plane
  int16_t Xmin;           // window, inclusive
  int16_t Ymin;
  int16_t Xmax;
  int16_t Ymax;
  int16_t HDpi;           // resolution in dots per inch
  int16_t VDpi;
  uint8_t Palette16[48];  // 16 entries of red, green, blue
  uint8_t Reserved;
  uint8_t NPlanes;        // colour planes: 1, or 3 for 24-bit colour
  int16_t BytesPerLine;   // bytes of one scan line of one plane, even
  uint16_t PaletteInfo;
  uint16_t HscreenSize;
  uint16_t VscreenSize;
  uint8_t Filler[54];
};
#pragma pack(pop)

static_assert(sizeof(PcxHeader) == 128, "PcxHeader is 128 bytes");
static_assert(offsetof(PcxHeader, Xmin) == 4 && offsetof(PcxHeader, HDpi) == 12, "window fields");
static_assert(offsetof(PcxHeader, Palette16) == 16 && offsetof(PcxHeader, Reserved) == 64, "palette");
static_assert(offsetof(PcxHeader, NPlanes) == 65 && offsetof(PcxHeader, BytesPerLine) == 66, "planes");
static_assert(offsetof(PcxHeader, PaletteInfo) == 68 && offsetof(PcxHeader, Filler) == 74, "tail");

constexpr int32_t kPcxHeaderSize = PCX_HEADER_SIZE;
constexpr uint8_t kPalette256Marker = 12;  // first byte of the 256-colour palette block
constexpr int32_t kPalette256Size = 769;   // marker and 256 entries

// The document's header buffer seen as a PcxHeader.
inline PcxHeader *AsHeader(uint8_t *buffer) { return reinterpret_cast<PcxHeader *>(buffer); }

// Fills a 128-byte buffer with the defaults of a new page.
void InitHeader(uint8_t *header);
// RC_OK when the driver handles the header read from a file, else RC_BAD_FORMAT.
int32_t ValidateHeader(const uint8_t *header);
// BytesPerLine from a span and bits per pixel: ((((S * b) + 8) >> 3) + 1) & ~1.
int16_t BytesPerLineRule(int32_t span, int32_t bits);
// A palette byte as a 16-bit ColorMap value (the byte in both halves).
inline uint16_t PaletteByteToColor(uint8_t byte) { return static_cast<uint16_t>(byte * 257); }
// A ColorMap value as a palette byte (its high byte).
inline uint8_t ColorToPaletteByte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }

#endif  // ZAN_PCX_HEADER_H
