// The tool's image files on their own: netpbm streams read and written, TIFF pages written and read
// back with their kind, compression and resolution, the depth an image is coded at, and the format
// an output name chooses.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "failure.h"
#include "image_depth.h"
#include "image_files.h"
#include "pnm_io.h"
#include "tiff_io.h"

using namespace zanhost;

namespace {

// A literal passed here becomes a string that ends at its first zero byte, so input holding zeros
// must come as a std::string built with an explicit length.
std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The pixels are one byte each, or three for Colour, and their count is not checked against width
// and height. A Bilevel image gets 1 bit whatever the caller passes, so only the other kinds use
// the bits argument.
Image Make(PixelKind kind, int32_t width, int32_t height, std::vector<uint8_t> pixels, std::vector<Rgb> palette = {},
           int32_t bits = 8) {
  Image image;
  image.kind = kind;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  image.palette = std::move(palette);
  image.bits = kind == PixelKind::Bilevel ? 1 : bits;
  return image;
}

// A file of its own for a test, removed at the end.
struct TempFile {
  std::string path;
  explicit TempFile(const char *suffix) {
    // mkstemps writes the chosen name into its argument, so the pattern is copied to a mutable
    // buffer. The terminating zero is added by hand because the string's iterators stop before it.
    std::string pattern = std::string("/tmp/zanhost-image-XXXXXX") + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The suffix length tells mkstemps where the X's end, 4 for ".tif". Closing the descriptor
    // leaves an empty file that holds the name until the test opens it by path.
    close(mkstemps(name.data(), int(strlen(suffix))));
    path = name.data();
  }
  ~TempFile() { unlink(path.c_str()); }
};

// Compares colours, not stored bytes, so a palette image can match a grey one. The size assertion
// comes before the loop to keep pixel lookups inside the buffer. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void ExpectSamePixels(const Image &got, const Image &want) {
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  ASSERT_EQ(got.pixels.size(), size_t(want.width) * size_t(want.height) * (got.kind == PixelKind::Colour ? 3 : 1));
  for (size_t i = 0; i < size_t(want.width) * size_t(want.height); ++i)
    ASSERT_EQ(PixelColour(got, i), PixelColour(want, i)) << "pixel " << i;
}

// Fits only tags whose value is a single 16-bit number, because libtiff stores through the pointer
// by the tag's own type. An absent tag gives TIFF's default where there is one.
uint16_t TiffField(TIFF *tif, uint32_t tag) {
  uint16_t value = 0;
  TIFFGetFieldDefaulted(tif, tag, &value);
  return value;
}

}  // namespace

TEST(PnmRead, EachKindPlainAndRawGivesItsPixels) {
  struct Case {
    const char *name;
    std::string bytes;
    PixelKind kind;
    std::vector<uint8_t> pixels;
  } cases[] = {
      // PBM: 1 is black; plain digits need no white space between them; raw rows start on a byte.
      {"plain PBM", "P1\n# a comment\n3 2\n010\n1 1 0\n", PixelKind::Bilevel, {1, 0, 1, 0, 0, 1}},
      {"plain PBM without spaces", "P1 3 2 010110", PixelKind::Bilevel, {1, 0, 1, 0, 0, 1}},
      {"raw PBM", std::string("P4\n3 2\n") + "\x40" + "\xC0", PixelKind::Bilevel, {1, 0, 1, 0, 0, 1}},
      {"PGM of maxval 1 is bi-level", "P2 2 1 1 0 1", PixelKind::Bilevel, {0, 1}},
      {"plain PGM scaled to 8 bits", "P2 3 1 4 0 2 4", PixelKind::Grey, {0, 128, 255}},
      {"raw 16-bit PGM", std::string("P5 2 1 65535\n\xFF\xFF\x80\x00", 17), PixelKind::Grey, {255, 128}},
      {"plain PPM", "P3 1 1 255 1 2 3", PixelKind::Colour, {1, 2, 3}},
      {"raw PPM", "P6 1 1 255\nabc", PixelKind::Colour, {'a', 'b', 'c'}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Bi-level images hold 0 for black, so PBM digits come back inverted: 010 gives 1, 0, 1. In
    // PGM the highest value is white, so maxval 1 keeps its digits. Other samples are scaled to 8
    // bits and rounded: 2 of 4 is 127.5 and gives 128, and the big-endian 0x8000 of 65535 also
    // gives 128.
    std::vector<Image> images = DecodePnm(Bytes(c.bytes), "test");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].kind, c.kind);
    EXPECT_EQ(images[0].pixels, c.pixels);
  }
}

TEST(PnmRead, AStreamOfImagesGivesEveryImage) {
  // Plain and raw images are mixed on purpose: the reader must find the next header after plain
  // digits, and accept a lone newline after the last raw pixels.
  std::vector<Image> images = DecodePnm(Bytes("P1 1 1 1\nP2 1 1 255 7\nP6 1 1 255\nxyz\n"), "test");
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].kind, PixelKind::Bilevel);
  EXPECT_EQ(images[1].pixels, std::vector<uint8_t>{7});
  EXPECT_EQ(images[2].pixels, Bytes("xyz"));
}

// Among the cases are a raster one byte short, a zero width, maxvals outside 1 to 65535, a sample
// above its maxval, and sizes too large: 30000 x 30000 x 3 is 2.7 billion bytes, past a signed
// 32-bit count. The last holds one good image and then a bare "P5", so a good start does not
// excuse a broken rest.
TEST(PnmRead, DamagedStreamsFailCleanly) {
  const char *const cases[] = {
      "",       "P7 1 1 255\n", "P5 2 2 255\nabc", "P5 0 1 255\n", "P5 1 1 0\n", "P5 1 1 70000\n",
      "P2 1 1 9 10", "P4 9 1\n", "P5 99999999999 1 255\n", "P6 30000 30000 255\n", "P5 1 1 255\nxP5",
  };
  for (const char *bytes : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_THROW(DecodePnm(Bytes(bytes), "test"), Failure);
  }
}

TEST(PnmWrite, EachKindReadsBackAndNarrowerKindsAreRefused) {
  const Image bilevel = Make(PixelKind::Bilevel, 9, 2, {0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0});
  const Image greyPalette = Make(PixelKind::Palette, 2, 1, {0, 1}, {{9, 9, 9}, {200, 200, 200}});
  const Image colourPalette = Make(PixelKind::Palette, 2, 1, {1, 0}, {{9, 9, 9}, {200, 0, 200}});
  EXPECT_EQ(NaturalPnmKind(bilevel), PnmKind::Bitmap);
  EXPECT_EQ(NaturalPnmKind(greyPalette), PnmKind::Greymap);
  EXPECT_EQ(NaturalPnmKind(colourPalette), PnmKind::Pixmap);
  for (const Image *image : {&bilevel, &greyPalette, &colourPalette})
    for (PnmKind kind : {PnmKind::Bitmap, PnmKind::Greymap, PnmKind::Pixmap}) {
      // This relies on the enumerators running from narrowest to widest. The colour palette may
      // only become a Pixmap, the grey one a Greymap or Pixmap, and the bi-level image any of the
      // three.
      if (int(kind) < int(NaturalPnmKind(*image))) {
        EXPECT_THROW(EncodePnm(*image, kind, "out"), Failure);
        continue;
      }
      std::vector<Image> back = DecodePnm(EncodePnm(*image, kind, "out"), "out");
      ASSERT_EQ(back.size(), 1u);
      ExpectSamePixels(back[0], *image);
    }
  // Nine pixels take two bytes a row, and 1 is black in the file. The first row 0 1 1 0 1 0 0 0 is
  // inverted to 10010111, 0x97, and its ninth pixel, white, gives 0x00. The second row gives 0x00
  // and then 0x80 for its black last pixel.
  EXPECT_EQ(EncodePnm(bilevel, PnmKind::Bitmap, "out"), Bytes(std::string("P4\n9 2\n\x97\x00\x00\x80", 11)));
}

TEST(TiffWrite, PagesReadBackWithTheirKindCompressionAndResolution) {
  Image fax = Make(PixelKind::Bilevel, 1728, 5, std::vector<uint8_t>(1728 * 5, 1));
  // Every seventh pixel turns black. As 1728 leaves 6 when divided by 7, the black columns move
  // one to the right on each row, so the rows differ from one another.
  for (size_t i = 0; i < fax.pixels.size(); i += 7) fax.pixels[i] = 0;
  // The two resolutions differ so that a swap of x and y would show.
  fax.xDpi = 204;
  fax.yDpi = 98;
  std::vector<Rgb> ramp;
  // Sixteen even greys, 17 apart, from 0 to 255. A palette like this is expected back as a 4-bit
  // Grey page, not as a Palette one, with index 5 read as grey 85.
  for (int v = 0; v < 16; ++v) ramp.push_back({uint8_t(v * 17), uint8_t(v * 17), uint8_t(v * 17)});
  const Image greyRamp = Make(PixelKind::Palette, 3, 2, {0, 5, 15, 1, 2, 3}, ramp, 4);
  const Image palette = Make(PixelKind::Palette, 3, 1, {2, 1, 0}, {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}}, 2);
  const Image colour = Make(PixelKind::Colour, 2, 1, {1, 2, 3, 250, 251, 252});
  const Image grey = Make(PixelKind::Grey, 2, 2, {0, 80, 160, 255});
  const std::vector<Image> pages = {fax, greyRamp, palette, colour, grey};
  TempFile file(".tif");
  // Pages are asked for by index through the callback, and the encoded file comes back as bytes,
  // which the test writes to disk itself.
  const std::vector<uint8_t> bytes = EncodeTiff(pages.size(), [&](size_t i) { return pages[i]; }, file.path);
  FILE *f = fopen(file.path.c_str(), "wb");
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);

  std::vector<Image> back;
  ReadTiff(file.path, [&](Image image) { back.push_back(std::move(image)); });
  ASSERT_EQ(back.size(), pages.size());
  const PixelKind kinds[] = {PixelKind::Bilevel, PixelKind::Grey, PixelKind::Palette, PixelKind::Colour, PixelKind::Grey};
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(back[i].kind, kinds[i]);
    ExpectSamePixels(back[i], pages[i]);
  }
  EXPECT_EQ(back[0].xDpi, 204);
  EXPECT_EQ(back[0].yDpi, 98);
  EXPECT_EQ(back[1].xDpi, 0);  // no resolution given, none written

  // The file is read again with libtiff alone, to check the stored tags that the Image values do
  // not show.
  TIFF *tif = TIFFOpen(file.path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  const uint16_t photometric[] = {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_PALETTE,
                                  PHOTOMETRIC_RGB, PHOTOMETRIC_MINISBLACK};
  const uint16_t bits[] = {1, 4, 2, 8, 8};
  // Opening the file selects its first directory, and the loop step reads the next, so the
  // directory and i stay in step.
  for (size_t i = 0; i < pages.size(); ++i, TIFFReadDirectory(tif)) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(TiffField(tif, TIFFTAG_COMPRESSION), i == 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    EXPECT_EQ(TiffField(tif, TIFFTAG_PHOTOMETRIC), photometric[i]);
    EXPECT_EQ(TiffField(tif, TIFFTAG_BITSPERSAMPLE), bits[i]);
    uint16_t page = 0, count = 0;
    // This tag holds two values, the page's number from 0 and the page count, so TiffField cannot
    // fetch it.
    TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &count);
    EXPECT_EQ(page, i);
    EXPECT_EQ(count, pages.size());
  }
  TIFFClose(tif);
}

// TIFF's own defaults and the habits of other writers, in files made byte by byte
// (tests/fixtures/tool/make_tiff_fixtures.py): each page's pixels as the TIFF means them.
TEST(TiffRead, DefaultsAndWritersHabitsGiveThePixelsMeant) {
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  std::vector<Rgb> noPhotometric;  // min-is-white when not said: bit 0 is white
  // Each run of 16 pixels is eight white and then eight black.
  for (int i = 0; i < 32; ++i) noPhotometric.push_back(i % 16 < 8 ? white : black);
  const struct {
    const char *file;
    PixelKind kind;
    std::vector<Rgb> pixels;  // of the first page, the only one
  } cases[] = {
      {"tiff_no_photometric.tif", PixelKind::Bilevel, noPhotometric},
      // 8-bit values in the 16-bit fields of the colour map, 255 among them
      {"tiff_palette_8bit_map.tif", PixelKind::Palette, {black, white, {255, 0, 0}, {0, 0, 255}}},
      // a transparency mask is no page of its own
      {"tiff_with_mask.tif", PixelKind::Grey, {black, {85, 85, 85}, {170, 170, 170}, white, black, {85, 85, 85},
                                                {170, 170, 170}, white}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<Image> pages;
    ReadTiff(std::string(ZAN_TEST_FIXTURES) + "/tool/" + c.file, [&](Image image) { pages.push_back(std::move(image)); });
    // For the file with a mask, a second image here would mean that the mask had been delivered as
    // a page.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].kind, c.kind);
    // Only the product of width and height is checked. It must hold before the loop, which indexes
    // both lists by the same i.
    ASSERT_EQ(size_t(pages[0].width) * size_t(pages[0].height), c.pixels.size());
    for (size_t i = 0; i < c.pixels.size(); ++i) EXPECT_EQ(PixelColour(pages[0], i), c.pixels[i]) << "pixel " << i;
  }
}

TEST(TiffRead, DamagedFilesFailCleanly) {
  TempFile file(".tif");
  // The explicit lengths keep the zero bytes. The second file puts its directory at offset 8 and
  // announces one entry, but holds only 8 of that entry's 12 bytes.
  const std::string cases[] = {
      std::string("II*\0", 4),                                   // no first directory
      std::string("II*\0\x08\0\0\0\x01\0\0\x01\x04\0\x01\0\0\0", 18),  // a directory cut short
  };
  for (const std::string &bytes : cases) {
    FILE *f = fopen(file.path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_THROW(ReadTiff(file.path, [](Image) {}), Failure);
  }
  EXPECT_THROW(ReadTiff("/nonexistent/x.tif", [](Image) {}), Failure);
}

TEST(PageDepth, ImagesTakeTheDepthAskedOrAreRefused) {
  const Image grey = Make(PixelKind::Grey, 4, 1, {0, 100, 128, 255});
  const Image bwPalette = Make(PixelKind::Palette, 2, 1, {0, 1}, {{255, 255, 255}, {0, 0, 0}});
  std::vector<uint8_t> many;
  // The red value wraps at 256 but green still tells the pixels apart: pixel 0 is (0, 0, 7) and
  // pixel 256 is (0, 128, 7). That makes 300 distinct colours, more than a palette of 256 can
  // hold.
  for (int i = 0; i < 300; ++i) many.insert(many.end(), {uint8_t(i), uint8_t(i / 2), 7});
  const Image photo = Make(PixelKind::Colour, 300, 1, many);
  // Three pixels but two distinct colours, hence the palette of two entries expected below.
  const Image threeColours = Make(PixelKind::Colour, 3, 1, {1, 1, 1, 9, 9, 9, 1, 1, 1});

  EXPECT_EQ(NaturalBits(bwPalette), 1);
  EXPECT_EQ(NaturalBits(grey), 8);
  EXPECT_EQ(ConvertToBits(grey, 1, "in").pixels, (std::vector<uint8_t>{0, 0, 1, 1}));  // a threshold at half
  EXPECT_EQ(ConvertToBits(bwPalette, 1, "in").pixels, (std::vector<uint8_t>{1, 0}));
  Image sixteen = ConvertToBits(grey, 4, "in");
  EXPECT_EQ(sixteen.kind, PixelKind::Palette);
  EXPECT_EQ(sixteen.palette.size(), 16u);
  // Each grey goes to the nearest of 16 steps of 17: 100 / 17 is 5.9 and gives 6, 128 / 17 is 7.5
  // and gives 8.
  EXPECT_EQ(sixteen.pixels, (std::vector<uint8_t>{0, 6, 8, 15}));
  // An image with few enough colours keeps them exactly. On the 16 grey steps, the values 1 and 9
  // would have changed.
  Image own = ConvertToBits(threeColours, 4, "in");
  EXPECT_EQ(own.palette.size(), 2u);
  ExpectSamePixels(own, threeColours);
  ExpectSamePixels(ConvertToBits(bwPalette, 24, "in"), bwPalette);
  // Too many colours for the depth is an error; the image is not silently reduced to fewer.
  EXPECT_THROW(ConvertToBits(photo, 8, "in"), Failure);
  EXPECT_THROW(ConvertToBits(photo, 4, "in"), Failure);
}

TEST(ImageOutputName, TheNameChoosesTheFormatAndTheFile) {
  struct Case {
    const char *arg;
    ImageFormat format;
    const char *path;
  } cases[] = {
      {"page.png", ImageFormat::Png, "page.png"},   {"dir.x/page.PNG", ImageFormat::Png, "dir.x/page.PNG"},
      {"a.pnm", ImageFormat::Pnm, "a.pnm"},         {"a.pbm", ImageFormat::Pbm, "a.pbm"},
      {"a.pgm", ImageFormat::Pgm, "a.pgm"},         {"a.ppm", ImageFormat::Ppm, "a.ppm"},
      {"fax.tif", ImageFormat::Tiff, "fax.tif"},    {"fax.Tiff", ImageFormat::Tiff, "fax.Tiff"},
      {"mem:out.tif", ImageFormat::Tiff, "out.tif"}, {"-", ImageFormat::Pnm, ""},
      {"tiff:-", ImageFormat::Tiff, ""},            {"PGM:-", ImageFormat::Pgm, ""},
      {"png:-", ImageFormat::Png, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arg);
    // The extension and the format prefix match in either case, while the path keeps its spelling
    // and loses only "mem:".
    ImageOutput out = ChooseImageOutput(c.arg);
    EXPECT_EQ(out.format, c.format);
    EXPECT_EQ(out.path, c.path);
  }
  // "dir.png/page" is refused because its dot belongs to the folder, and the http name is refused
  // despite its .png ending.
  for (const char *refused : {"page.jpg", "page", "dir.png/page", "page.dcx", "http://host/a.png", "x:-"}) {
    SCOPED_TRACE(refused);
    EXPECT_THROW(ChooseImageOutput(refused), Failure);
  }
}
