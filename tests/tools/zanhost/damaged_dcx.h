// damaged_dcx.h: makes damaged DCX files from peer-made PCX pages, the way fax archives get
// damaged, and says which pages each one still holds.
#ifndef ZAN_TESTS_DAMAGED_DCX_H
#define ZAN_TESTS_DAMAGED_DCX_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace damaged {

using Bytes = std::vector<uint8_t>;

constexpr size_t kTableEntries = 1024;
constexpr size_t kFirstPage = 4 + 4 * (kTableEntries + 1);  // the entries and a closing 0: 4104
constexpr size_t kPaletteBlock = 769;

// A page from a peer-made PCX file: its whole bytes, and the coded data between the header
// and the palette block (when the page ends with one).
struct PeerPage {
  Bytes bytes;
  Bytes data;
};

inline PeerPage FromPcx(const Bytes &pcx) {
  const bool block = pcx[3] == 8 && pcx[65] == 1;  // 8 bits in one plane: its colours end the file
  return {pcx, Bytes(pcx.begin() + 128, pcx.end() - (block ? long(kPaletteBlock) : 0))};
}

// A DCX file under construction: the magic, a table area of kTableEntries + 1 words, then blobs
// appended in file order; the table is written last, from whatever entries the case chooses.
struct Builder {
  Bytes file;
  Builder() : file(kFirstPage, 0) {
    const uint32_t magic = 0x3ADE68B1;
    for (int i = 0; i < 4; ++i) file[size_t(i)] = uint8_t(magic >> (8 * i));
  }
  // Appends bytes; returns their offset.
  uint32_t Add(const Bytes &b) {
    const uint32_t at = uint32_t(file.size());
    file.insert(file.end(), b.begin(), b.end());
    return at;
  }
  void Table(const std::vector<uint32_t> &entries) {
    for (size_t k = 0; k < entries.size(); ++k)
      for (int i = 0; i < 4; ++i) file[4 + 4 * k + size_t(i)] = uint8_t(entries[k] >> (8 * i));
  }
  // The table area overwritten with noise, from a fixed seed.
  void Noise() {
    std::mt19937 random(19);
    for (size_t at = 4; at < kFirstPage; ++at) file[at] = uint8_t(random());
  }
};

// The bytes of a page with its palette block removed, or with one added after its data.
inline Bytes WithoutBlock(const PeerPage &p) { return Bytes(p.bytes.begin(), p.bytes.end() - long(kPaletteBlock)); }
inline Bytes WithBlock(const PeerPage &p) {
  Bytes b = p.bytes;
  b.push_back(12);
  b.insert(b.end(), kPaletteBlock - 1, 0x55);
  return b;
}
// A page whose header the driver refuses: its encoding byte 0.
inline Bytes Unencoded(const PeerPage &p) {
  Bytes b = p.bytes;
  b[2] = 0;
  return b;
}

}  // namespace damaged

#endif  // ZAN_TESTS_DAMAGED_DCX_H
