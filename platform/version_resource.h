// version_resource.h: the file version resource of a library, as Linux files carry it.
//
// On Linux a library declares its version the way a Windows resource compiler
// would: a VS_VERSIONINFO tree (UTF-16 keys, 32-bit aligned nodes) holding the
// fixed file information, one string table "040904b0" with a "FileVersion"
// string, and "\VarFileInfo\Translation" naming that table. The tree lies in the
// ELF section kVersionSection, where GetFileVersionInfoSizeA, GetFileVersionInfoA
// and VerQueryValueA (platform/posix/version.cpp) find it. A library embeds one by
// placing the array VersionResource() builds at compile time in that section:
//
//   __attribute__((used, section(".versioninfo")))
//   constexpr auto kVersionInfo = platform::VersionResource("51.180.0.0");
#ifndef ZAN_PLATFORM_VERSION_RESOURCE_H
#define ZAN_PLATFORM_VERSION_RESOURCE_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// The ELF section that holds a file's version resource.
constexpr const char kVersionSection[] = ".versioninfo";

// Node types of the tree: binary value or text value.
constexpr uint16_t kVersionBinary = 0;
constexpr uint16_t kVersionText = 1;

namespace version_detail {

constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// Offsets of the tree built for a FileVersion text of `units` UTF-16 units, its NUL
// included (0 for an empty value, which then has no units at all).
struct Layout {
  size_t units;
  constexpr size_t FixedInfo() const { return 40; }       // after the root's key
  constexpr size_t StringFileInfo() const { return 92; }  // after the fixed information
  constexpr size_t StringTable() const { return 128; }
  constexpr size_t String() const { return 152; }
  constexpr size_t StringEnd() const { return String() + 32 + 2 * units; }
  constexpr size_t VarFileInfo() const { return Align4(StringEnd()); }
  constexpr size_t Var() const { return VarFileInfo() + 32; }
  constexpr size_t End() const { return Var() + 36; }
};

template <size_t N>
struct Writer {
  std::array<uint8_t, N> bytes{};
  constexpr void Word(size_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  constexpr void Dword(size_t at, uint32_t v) {
    Word(at, v & 0xFFFF);
    Word(at + 2, v >> 16);
  }
  // A node's header and key; the key's units follow the three words.
  constexpr void Node(size_t at, size_t length, size_t valueLength, uint16_t type, const char *key) {
    Word(at, static_cast<uint32_t>(length));
    Word(at + 2, static_cast<uint32_t>(valueLength));
    Word(at + 4, type);
    size_t i = 0;
    for (; key[i]; ++i) Word(at + 6 + 2 * i, static_cast<unsigned char>(key[i]));
    Word(at + 6 + 2 * i, 0);
  }
};

// The leading number of text at i up to '.', or 0; i moves past the '.'.
template <size_t L>
constexpr uint32_t Part(const char (&text)[L], size_t &i) {
  uint32_t value = 0;
  for (; i < L && text[i] && text[i] != '.'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (i < L && text[i] == '.') ++i;
  return value & 0xFFFF;
}

}  // namespace version_detail

// The tree for a library whose FileVersion string is fileVersion (ASCII). The
// fixed information carries the first four numbers of the same text.
template <size_t L>
constexpr auto VersionResource(const char (&fileVersion)[L]) {
  using namespace version_detail;
  constexpr Layout layout{L > 1 ? L : 0};
  Writer<layout.End()> w;
  w.Node(0, layout.End(), 52, kVersionBinary, "VS_VERSION_INFO");
  size_t i = 0;
  uint32_t a = Part(fileVersion, i), b = Part(fileVersion, i), c = Part(fileVersion, i),
           d = Part(fileVersion, i);
  const uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, a << 16 | b, c << 16 | d, a << 16 | b,
                              c << 16 | d, 0x3F,       0,           0x00040004, 2, 0, 0, 0};
  for (size_t k = 0; k < 13; ++k) w.Dword(layout.FixedInfo() + 4 * k, fixed[k]);
  w.Node(layout.StringFileInfo(), layout.StringEnd() - layout.StringFileInfo(), 0, kVersionText,
         "StringFileInfo");
  w.Node(layout.StringTable(), layout.StringEnd() - layout.StringTable(), 0, kVersionText, "040904b0");
  w.Node(layout.String(), layout.StringEnd() - layout.String(), layout.units, kVersionText,
         "FileVersion");
  for (size_t k = 0; k + 1 < layout.units; ++k) {
    w.Word(layout.String() + 32 + 2 * k, static_cast<unsigned char>(fileVersion[k]));
  }
  w.Node(layout.VarFileInfo(), layout.End() - layout.VarFileInfo(), 0, kVersionText, "VarFileInfo");
  w.Node(layout.Var(), 36, 4, kVersionBinary, "Translation");
  w.Dword(layout.Var() + 32, 0x04B00409);  // language 0x0409, code page 0x04B0 (1200, UTF-16)
  return w.bytes;
}

}  // namespace platform

#endif  // ZAN_PLATFORM_VERSION_RESOURCE_H
