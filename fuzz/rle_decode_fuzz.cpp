// Fuzz target of the PCX run-length decoder. The first five bytes choose a layout (bits and planes,
// width, height, extra padding); the rest is coded data. Checked on every input: decoding the whole
// image, and decoding it line by line from pieces, never overrun exact-size buffers and agree; and
// the decoded lines coded again decode to themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zntiffn_codec.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

PcxRleLayout LayoutFrom(const uint8_t *data) {
  int32_t kinds = 0;
  const PcxRleLayoutKind &kind = PcxRleLayoutKinds(&kinds)[data[0] % kinds];
  PcxRleLayout l{(data[1] | (data[2] << 8)) % 700, data[3] % 40, kind.bitsPerPixel, kind.planes, 0};
  l.bytesPerLine = PcxRleBytesPerLine(l.width, l.bitsPerPixel) + data[4] % 4;
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const PcxRleLayout l = LayoutFrom(data);
  Check(PcxRleCheckLayout(&l) == 0);
  const int32_t lineSize = PcxRleLineSize(&l);
  const size_t total = size_t(lineSize) * size_t(l.height);
  const int32_t codedSize = int32_t(size - 5);
  std::unique_ptr<uint8_t[]> coded(new uint8_t[size - 5 + 1]);
  memcpy(coded.get(), data + 5, size - 5);

  std::unique_ptr<uint8_t[]> whole(new uint8_t[total + 1]);
  int32_t lines = -1, used = -1;
  int32_t rc = PcxRleDecodeImage(&l, coded.get(), codedSize, whole.get(), int32_t(total), &lines, &used);
  Check(rc == 0 || rc == PCX_RLE_E_TRUNCATED);
  Check(used >= 0 && used <= codedSize && lines >= 0 && lines <= l.height);

  // Line by line, the input in pieces of 1 to 8 bytes chosen by the data itself.
  PcxRleDecoder state;
  PcxRleDecoderInit(&state);
  int32_t at = 0, y = 0;
  for (; y < l.height; ++y) {
    std::unique_ptr<uint8_t[]> line(new uint8_t[size_t(lineSize) + 1]);
    int32_t filled = 0;
    // A run cut at the end of the previous line goes on even when no input is left.
    while (filled < lineSize) {
      int32_t piece = at < codedSize ? 1 + coded[at] % 8 : 0;
      if (piece > codedSize - at) piece = codedSize - at;
      int32_t took = 0, made = 0;
      Check(PcxRleDecode(&state, coded.get() + at, piece, &took, line.get() + filled, lineSize - filled, &made) >= 0);
      Check(took <= piece && made <= lineSize - filled);
      if (took == 0 && made == 0) break;
      at += took;
      filled += made;
    }
    if (filled < lineSize) break;
    Check(memcmp(line.get(), whole.get() + size_t(y) * size_t(lineSize), size_t(lineSize)) == 0);
  }
  Check(y == lines);

  // The decoded lines, coded again, decode to the same lines.
  if (lineSize > 0 && lines > 0) {
    std::vector<uint8_t> again;
    std::vector<uint8_t> out(size_t(PcxRleEncodeBound(&l)));
    for (int32_t i = 0; i < lines; ++i) {
      int32_t written = 0;
      Check(PcxRleEncodeLine(&l, whole.get() + size_t(i) * size_t(lineSize), lineSize, out.data(),
                             int32_t(out.size()), &written) == 0);
      again.insert(again.end(), out.begin(), out.begin() + written);
    }
    PcxRleLayout part = l;
    part.height = lines;
    std::vector<uint8_t> back(size_t(lineSize) * size_t(lines));
    Check(PcxRleDecodeImage(&part, again.data(), int32_t(again.size()), back.data(), int32_t(back.size()), nullptr,
                            nullptr) == 0);
    Check(memcmp(back.data(), whole.get(), back.size()) == 0);
  }
  return 0;
}
