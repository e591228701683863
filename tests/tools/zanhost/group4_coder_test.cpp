// The tool's Group 4 coder against libtiff's own, which TIFF outputs were coded with before: the
// same rows must give the same bytes, so that a TIFF (and a PDF page) the tool writes does not
// change.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "group4_coder.h"

using namespace zanhost;

namespace {

// Rows of a page, packed from the high bit, 1 black; the bits past the width 0.
struct Rows {
  int32_t width = 0;
  std::vector<std::vector<uint8_t>> rows;
  explicit Rows(int32_t w) : width(w) {}
  std::vector<uint8_t> &Add() {
    rows.emplace_back((size_t(width) + 7) / 8, 0);
    return rows.back();
  }
  void Black(std::vector<uint8_t> &row, int32_t from, int32_t to) const {
    for (int32_t x = from; x < to && x < width; ++x) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  }
};

std::string TempPath() {
  char name[] = "/tmp/zanhost-g4-XXXXXX";
  close(mkstemp(name));
  return name;
}

// The strip libtiff's coder makes of the rows.
std::vector<uint8_t> LibtiffCodes(const Rows &page) {
  const std::string path = TempPath();
  TIFF *out = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(out, nullptr);
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(page.rows.size()));
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(page.rows.size()));
  for (size_t y = 0; y < page.rows.size(); ++y) {
    std::vector<uint8_t> row = page.rows[y];
    EXPECT_GE(TIFFWriteScanline(out, row.data(), uint32_t(y), 0), 0);
  }
  TIFFClose(out);
  TIFF *in = TIFFOpen(path.c_str(), "r");
  uint64_t *sizes = nullptr;
  TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes);
  std::vector<uint8_t> codes(static_cast<size_t>(sizes[0]));
  TIFFReadRawStrip(in, 0, codes.data(), tmsize_t(codes.size()));
  TIFFClose(in);
  unlink(path.c_str());
  return codes;
}

std::vector<uint8_t> OurCodes(const Rows &page, uint8_t padding = 0) {
  Group4Coder coder(page.width);
  const uint8_t pad = page.width % 8 ? uint8_t(padding & (0xFF >> (page.width % 8))) : 0;
  for (std::vector<uint8_t> row : page.rows) {
    if (!row.empty()) row.back() |= pad;
    coder.AddRow(row.data());
  }
  return coder.Finish();
}

Rows Noise(int32_t width, int32_t height, double black, unsigned seed) {
  std::mt19937 random(seed);
  std::bernoulli_distribution isBlack(black);
  Rows page(width);
  for (int32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> &row = page.Add();
    for (int32_t x = 0; x < width; ++x)
      if (isBlack(random)) page.Black(row, x, x + 1);
  }
  return page;
}

}  // namespace

TEST(Group4Coder, CodesEveryPageAsLibtiffDoes) {
  struct Case {
    std::string name;
    Rows page;
  };
  std::vector<Case> cases;
  // Rows that end inside a byte or on it, at every density: every mode and short run.
  for (int32_t width : {1, 2, 7, 8, 9, 31, 32, 33, 63, 64, 65, 70})
    for (double black : {0.02, 0.3, 0.5, 0.9})
      cases.push_back({"noise " + std::to_string(width) + " at " + std::to_string(black),
                       Noise(width, 24, black, unsigned(width * 100 + black * 10))});
  cases.push_back({"a fax-wide page of noise", Noise(1728, 60, 0.1, 7)});
  // Each run length of both colours below a white row, where all are coded horizontally; a page
  // wide enough for make-up codes past 2560 pixels.
  Rows runs(6000);
  for (int32_t n = 0; n <= 6000; n += n < 2700 ? 1 : 97) {
    runs.Add();
    runs.Black(runs.Add(), n, 6000);  // white n, black 6000 - n
  }
  cases.push_back({"every run length", runs});
  // Edges moving by -5 to 5 pixels a row: vertical modes, and horizontal ones just past them.
  Rows edges(200);
  for (int32_t y = 0; y < 300; ++y) {
    const int32_t shift = (y * 7) % 11 - 5;
    std::vector<uint8_t> &row = edges.Add();
    for (int32_t x = 10; x < 190; x += 30) edges.Black(row, x + shift * (y % 3), x + 12 + shift);
  }
  cases.push_back({"moving edges", edges});
  // Ink under which the next row is white and the reverse: pass modes.
  Rows pass(100);
  for (int32_t y = 0; y < 40; ++y) {
    std::vector<uint8_t> &row = pass.Add();
    if (y % 2) pass.Black(row, (y * 3) % 50, (y * 3) % 50 + 5);
    if (y % 4 == 0) pass.Black(row, 0, 100);
  }
  cases.push_back({"pass modes and black rows", pass});

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> want = LibtiffCodes(c.page);
    EXPECT_EQ(OurCodes(c.page), want);
    EXPECT_EQ(OurCodes(c.page, 0xA5), want) << "with bits past the width set";
  }
}
