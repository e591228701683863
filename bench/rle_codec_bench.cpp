// Times the PCX run-length codec on two typical pages: a 300 dpi letter fax (1 bit) and a
// 24-bit photograph-like page. Prints megabytes of decoded scan lines per second.
// With a PCX file, times decoding that file's page instead, in milliseconds per page.
// Usage: bench_rle_codec [repetitions] [FILE.pcx]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "zntiffn_codec.h"

namespace {

struct Page {
  const char *name;
  PcxRleLayout layout;
  std::vector<uint8_t> lines;  // decoded scan lines
};

// A fax page: white lines with short black strokes.
Page FaxPage() {
  Page p{"fax 2544x3300 1-bit", {2544, 3300, 1, 1, 0}, {}};
  p.layout.bytesPerLine = PcxRleBytesPerLine(2544, 1);
  p.lines.assign(size_t(p.layout.bytesPerLine) * 3300, 0xFF);
  std::mt19937 rng(7);
  for (size_t i = 0; i < p.lines.size(); i += 1 + rng() % 200) p.lines[i] = uint8_t(rng());
  return p;
}

// A colour page: smooth gradients with noise, so runs are short.
Page PhotoPage() {
  Page p{"photo 1200x900 24-bit", {1200, 900, 8, 3, 1200}, {}};
  p.lines.resize(size_t(1200) * 3 * 900);
  std::mt19937 rng(9);
  for (size_t i = 0; i < p.lines.size(); ++i) p.lines[i] = uint8_t((i / 40) % 256 + (rng() % 4 == 0 ? rng() % 3 : 0));
  return p;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Run(const Page &p, int repetitions) {
  const int32_t lineSize = PcxRleLineSize(&p.layout);
  std::vector<uint8_t> coded, out(size_t(PcxRleEncodeBound(&p.layout)));
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repetitions; ++r) {
    coded.clear();
    for (int32_t y = 0; y < p.layout.height; ++y) {
      int32_t written = 0;
      PcxRleEncodeLine(&p.layout, p.lines.data() + size_t(y) * lineSize, lineSize, out.data(), int32_t(out.size()),
                       &written);
      coded.insert(coded.end(), out.begin(), out.begin() + written);
    }
  }
  double encode = Seconds(start);
  std::vector<uint8_t> back(p.lines.size());
  start = std::chrono::steady_clock::now();
  for (int r = 0; r < repetitions; ++r)
    PcxRleDecodeImage(&p.layout, coded.data(), int32_t(coded.size()), back.data(), int32_t(back.size()), nullptr,
                      nullptr);
  double decode = Seconds(start);
  if (back != p.lines) {
    fprintf(stderr, "%s: the decoded page differs from the original\n", p.name);
    exit(1);
  }
  double mb = double(p.lines.size()) * repetitions / 1e6;
  printf("%-24s coded %8zu bytes  encode %8.1f MB/s  decode %8.1f MB/s\n", p.name, coded.size(), mb / encode,
         mb / decode);
}

uint16_t Word(const std::vector<uint8_t> &file, size_t at) { return uint16_t(file[at] | file[at + 1] << 8); }

// Decodes the page of a PCX file repetitions times: 0, or 1 when it cannot be read.
int RunFile(const char *path, int repetitions) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() <= 128) {
    fprintf(stderr, "%s: no PCX page\n", path);
    return 1;
  }
  PcxRleLayout layout{Word(file, 8) - Word(file, 4) + 1, Word(file, 10) - Word(file, 6) + 1, file[3], file[65],
                      Word(file, 66)};
  if (PcxRleCheckLayout(&layout) != 0) {
    fprintf(stderr, "%s: a layout the codec refuses\n", path);
    return 1;
  }
  std::vector<uint8_t> lines(size_t(PcxRleLineSize(&layout)) * size_t(layout.height));
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repetitions; ++r)
    PcxRleDecodeImage(&layout, file.data() + 128, int32_t(file.size() - 128), lines.data(), int32_t(lines.size()),
                      nullptr, nullptr);
  printf("decode %s: %.3f ms per page\n", path, Seconds(start) / repetitions * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int repetitions = argc > 1 ? atoi(argv[1]) : 20;
  if (repetitions < 1) repetitions = 1;
  if (argc > 2) return RunFile(argv[2], repetitions);
  Run(FaxPage(), repetitions);
  Run(PhotoPage(), repetitions);
  return 0;
}
