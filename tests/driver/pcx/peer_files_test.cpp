// Peer-made files end to end: every fixture read, each depth written back from a peer's
// coded bytes, a DCX built and edited; ImageMagick decodes what we write.
#include <algorithm>

#include "driver/pcx/page_support.h"

using namespace pagetest;
using zantest::ReadBytes;
using zantest::TempPath;

namespace {

// What a page of a fixture holds, worked out from its bytes.
struct FixturePage {
  const char *file;
  int32_t page;
  int32_t width, height, bits, samples, photometric;
  int32_t colorMapValues;    // 0: none
  int32_t dataStart, dataEnd;
  int32_t paletteAt;         // offset of the 768 colour bytes, -1: the header's 16 colours
  int32_t x, y;              // resolution after the guess
  int32_t keptX, keptY;      // the header's resolution
};

const FixturePage kFixturePages[] = {
    {"peer_1bit.pcx", 1, 40, 20, 1, 1, 1, 48, 128, 288, -1, 100, 100, 100, 100},
    {"peer_2bit.pcx", 1, 24, 8, 2, 1, 1, 48, 128, 184, -1, 300, 300, 24, 8},
    {"peer_4bit.pcx", 1, 30, 12, 4, 1, 3, 48, 128, 274, -1, 300, 300, 30, 12},
    {"pages_4bit_netpbm.pcx", 1, 28, 17, 4, 1, 3, 48, 128, 366, -1, 300, 300, 28, 17},
    {"peer_8bit.pcx", 1, 33, 17, 8, 1, 3, 768, 128, 179, 180, 100, 100, 100, 100},
    {"pages_8bit_magick.pcx", 1, 40, 30, 8, 1, 3, 768, 128, 188, 189, 300, 300, 0, 0},
    {"pages_grey8_pillow.pcx", 1, 41, 23, 8, 1, 3, 768, 128, 1341, 1342, 100, 100, 100, 100},
    {"peer_24bit.pcx", 1, 21, 9, 8, 3, 2, 0, 128, 624, -1, 100, 100, 100, 100},
    {"peer_pages.dcx", 1, 48, 16, 8, 3, 2, 0, 4228, 4612, -1, 300, 300, 0, 0},
    {"peer_pages.dcx", 2, 20, 30, 8, 3, 2, 0, 4740, 4920, -1, 300, 300, 0, 0},
    {"url_pages.dcx", 1, 96, 80, 8, 3, 2, 0, 4228, 32818, -1, 300, 300, 0, 0},
    // A bi-level page with a 12 where a block's marker would be: data all the same.
    {"url_pages.dcx", 2, 120, 60, 1, 1, 0, 48, 32946, 34174, -1, 300, 300, 0, 0},
    {"url_pages.dcx", 3, 70, 50, 8, 3, 2, 0, 34302, 46746, -1, 300, 300, 0, 0},
    {"pages_mixed_magick.dcx", 1, 40, 30, 8, 1, 3, 768, 4228, 4288, 4289, 300, 300, 0, 0},
    {"pages_mixed_magick.dcx", 2, 34, 20, 8, 3, 2, 0, 5185, 7506, -1, 300, 300, 0, 0},
    {"pages_mixed_magick.dcx", 3, 41, 23, 8, 1, 3, 768, 7634, 8824, 8825, 100, 100, 100, 100},
};

int32_t FormatOf(const std::string &file) {
  return file.size() > 4 && file.compare(file.size() - 4, 4, ".dcx") == 0 ? FORMAT_DCX : FORMAT_PCX;
}

// The ColorMap that colour bytes (entries of red, green, blue) give.
std::vector<uint16_t> ColoursOf(const std::vector<uint8_t> &bytes, size_t at, int entries) {
  std::vector<uint16_t> map(3 * static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    for (int c = 0; c < 3; ++c) map[c * entries + i] = static_cast<uint16_t>(bytes[at + 3 * i + c] * 257);
  }
  return map;
}

// The entries of a ColorMap that a page of this depth uses.
std::vector<uint16_t> UsedColours(const std::vector<uint16_t> &map, int bits) {
  size_t n = map.size() / 3, used = std::min<size_t>(n, size_t{1} << bits);
  std::vector<uint16_t> out;
  for (int c = 0; c < 3; ++c) out.insert(out.end(), map.begin() + c * n, map.begin() + c * n + used);
  return out;
}

// A page read from a file: its tags as a host sees them, and its coded bytes.
struct SourcePage {
  std::vector<std::pair<int32_t, int32_t>> values;  // every tag of kImageTags and BytesPerLine
  std::pair<int32_t, int32_t> x, y;
  std::vector<uint16_t> colours;
  std::vector<uint8_t> data;
  int32_t bits = 0;
};

SourcePage ReadPage(PcxDocument *doc, int32_t number) {
  SourcePage source;
  PcxPage *page = OpenPage(doc, number, PAGE_READ | PAGE_KEEP_RESOLUTION);
  if (!page) return source;
  for (int32_t tag : kImageTags) source.values.emplace_back(tag, Value(page, tag));
  source.values.emplace_back(TAG_BYTES_PER_LINE, Value(page, TAG_BYTES_PER_LINE));
  source.values.emplace_back(TAG_PLANAR_CONFIG, Value(page, TAG_PLANAR_CONFIG));
  source.x = Resolution(page, TAG_X_RESOLUTION);
  source.y = Resolution(page, TAG_Y_RESOLUTION);
  source.bits = Value(page, TAG_BITS_PER_SAMPLE);
  source.colours = UsedColours(ColorMap(page), source.bits);
  source.data = ReadData(page);
  ZanPcxPageClose(page);
  return source;
}

SourcePage ReadFixture(const std::string &file) {
  DocumentPtr doc = OpenLocal(Fixture(file), FormatOf(file));
  return doc ? ReadPage(doc.get(), 1) : SourcePage{};
}

// Writes a page as a host does: the tags of a page read, then its coded bytes.
void WritePage(PcxDocument *doc, int32_t number, int32_t mode, const std::string &file, int32_t photometric = -1) {
  DocumentPtr sourceDoc = OpenLocal(Fixture(file), FormatOf(file));
  ASSERT_TRUE(sourceDoc);
  PcxPage *source = OpenPage(sourceDoc.get(), 1, PAGE_READ | PAGE_KEEP_RESOLUTION);
  ASSERT_TRUE(source);
  PcxPage *page = OpenPage(doc, number, mode);
  ASSERT_TRUE(page);
  CopyImageTags(source, page);
  if (photometric >= 0) SetValue(page, TAG_PHOTOMETRIC, photometric);
  WriteData(page, ReadData(source));
  EXPECT_EQ(ZanPcxPageClose(page), 0);
}

// The source's tags, data and used colours come back from our page.
void ExpectSamePage(const SourcePage &ours, const SourcePage &source) {
  EXPECT_EQ(ours.values, source.values);
  EXPECT_EQ(ours.x, source.x);
  EXPECT_EQ(ours.y, source.y);
  // A written 1-bit page's header colours are black and white, whatever the source had.
  if (source.bits != 1) {
    EXPECT_EQ(ours.colours, source.colours);
  }
  EXPECT_EQ(ours.data, source.data);
}

}  // namespace

// Every page of every peer fixture: tags, colours, resolution, and the data as in the file.
TEST(PeerFiles, ReadsEveryFixturePage) {
  for (const FixturePage &f : kFixturePages) {
    SCOPED_TRACE(testing::Message() << f.file << " page " << f.page);
    std::vector<uint8_t> bytes = ReadBytes(Fixture(f.file));
    ASSERT_FALSE(bytes.empty());
    for (int32_t keep : {0, PAGE_KEEP_RESOLUTION}) {
      DocumentPtr doc = OpenLocal(Fixture(f.file), FormatOf(f.file));
      ASSERT_TRUE(doc);
      PcxPage *page = OpenPage(doc.get(), f.page, PAGE_READ | keep);
      ASSERT_TRUE(page);
      EXPECT_EQ(Value(page, TAG_IMAGE_WIDTH), f.width);
      EXPECT_EQ(Value(page, TAG_IMAGE_LENGTH), f.height);
      EXPECT_EQ(Value(page, TAG_BITS_PER_SAMPLE), f.bits);
      EXPECT_EQ(Value(page, TAG_SAMPLES_PER_PIXEL), f.samples);
      EXPECT_EQ(Value(page, TAG_PHOTOMETRIC), f.photometric);
      EXPECT_EQ(Value(page, TAG_COMPRESSION), COMPRESSION_PCX_RLE);
      std::vector<uint16_t> map = ColorMap(page);
      ASSERT_EQ(map.size(), static_cast<size_t>(f.colorMapValues));
      if (f.colorMapValues != 0) {
        size_t at = f.paletteAt >= 0 ? static_cast<size_t>(f.paletteAt) : f.dataStart - 128 + 16;
        EXPECT_EQ(map, ColoursOf(bytes, at, f.colorMapValues / 3));
      }
      EXPECT_EQ(Resolution(page, TAG_X_RESOLUTION), std::make_pair(keep ? f.keptX : f.x, 1));
      EXPECT_EQ(Resolution(page, TAG_Y_RESOLUTION), std::make_pair(keep ? f.keptY : f.y, 1));
      EXPECT_EQ(ReadData(page), Slice(bytes, f.dataStart, f.dataEnd));
    }
  }
}

// A page the reader does not handle (8 bits in 4 planes) fails to open; the others still read.
TEST(PeerFiles, RefusesAFourPlanePage) {
  DocumentPtr doc = OpenLocal(Fixture("peer_pages.dcx"), FORMAT_DCX);
  ASSERT_TRUE(doc);
  PcxPage *page = nullptr;
  EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, 3, PAGE_READ), RC_BAD_FORMAT);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_BAD_FORMAT);
  page = OpenPage(doc.get(), 1, PAGE_READ);
  EXPECT_TRUE(page);
}

// Each depth written from a peer's tags and coded bytes reads back the same, has the
// header and palette block it should, and decodes in ImageMagick to the source's pixels.
TEST(PeerFiles, WritesEachDepthBack) {
  struct Case {
    const char *file;
    int32_t photometric;  // -1: as read
    bool block;           // a 256-colour block follows the data
  };
  const Case cases[] = {
      {"peer_1bit.pcx", -1, false},         {"peer_2bit.pcx", -1, false},
      {"pages_4bit_netpbm.pcx", -1, true},  {"peer_8bit.pcx", -1, true},
      {"pages_grey8_pillow.pcx", 1, true},  {"peer_24bit.pcx", -1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = TempPath(std::string("copy_") + c.file);
    {
      DocumentPtr doc = OpenLocal(path);
      ASSERT_TRUE(doc);
      WritePage(doc.get(), 1, PAGE_INSERT, c.file, c.photometric);
    }
    SourcePage source = ReadFixture(c.file);
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    ExpectSamePage(ReadPage(doc.get(), 1), source);

    std::vector<uint8_t> ours = ReadBytes(path), theirs = ReadBytes(Fixture(c.file));
    PcxHeader h = HeaderAt(ours), t = HeaderAt(theirs);
    EXPECT_EQ(h.Manufacturer, 10);
    EXPECT_EQ(h.Version, t.Version);
    EXPECT_EQ(h.Encoding, 1);
    EXPECT_EQ(h.BitsPerPixel, t.BitsPerPixel);
    EXPECT_EQ(h.NPlanes, t.NPlanes);
    EXPECT_EQ(std::vector<int16_t>({h.Xmin, h.Ymin, h.Xmax, h.Ymax, h.HDpi, h.VDpi, h.BytesPerLine}),
              std::vector<int16_t>({t.Xmin, t.Ymin, t.Xmax, t.Ymax, t.HDpi, t.VDpi, t.BytesPerLine}));
    EXPECT_EQ(h.PaletteInfo, 1);
    EXPECT_EQ(h.Reserved, 0);
    EXPECT_EQ(std::vector<uint8_t>(h.Filler, h.Filler + sizeof h.Filler), std::vector<uint8_t>(sizeof h.Filler, 0));
    size_t end = 128 + source.data.size();
    ASSERT_EQ(ours.size(), end + (c.block ? 769 : 0));
    if (c.block) {
      EXPECT_EQ(ours[end], 12);
      if (h.BitsPerPixel == 8) {
        EXPECT_EQ(Slice(ours, end, ours.size()), Slice(theirs, theirs.size() - 769, theirs.size()));
      }
    }
    EXPECT_EQ(PeerPixels(path), PeerPixels(Fixture(c.file)));
  }
}

// A DCX built page by page, then edited: an insert in the middle, a replacement and a
// deletion; after the close's compaction every page is where it should be, byte for byte.
TEST(PeerFiles, BuildsAndEditsADcx) {
  std::string path = TempPath("edited.dcx");
  {
    DocumentPtr doc = OpenLocal(path, FORMAT_DCX);
    ASSERT_TRUE(doc);
    WritePage(doc.get(), 1, PAGE_INSERT, "peer_1bit.pcx");
    WritePage(doc.get(), 2, PAGE_INSERT, "peer_8bit.pcx");
    WritePage(doc.get(), 99, PAGE_INSERT, "peer_24bit.pcx");
  }
  {
    DocumentPtr doc = OpenLocal(path, FORMAT_DCX);
    ASSERT_TRUE(doc);
    ASSERT_EQ(ZanPcxDocPageCount(doc.get()), 3);
    WritePage(doc.get(), 2, PAGE_INSERT, "pages_4bit_netpbm.pcx");        // 1bit 4bit 8bit 24bit
    WritePage(doc.get(), 3, PAGE_REPLACE, "pages_grey8_pillow.pcx", 1);   // 1bit 4bit grey 24bit
    EXPECT_EQ(ZanPcxDocPageDelete(doc.get(), 1, 1), 0);                   // 4bit grey 24bit
  }

  // Table order: 4bit, grey, 24bit. File order after the compaction: 24bit (written
  // first of the three), 4bit, grey.
  const char *expected[] = {"pages_4bit_netpbm.pcx", "pages_grey8_pillow.pcx", "peer_24bit.pcx"};
  SourcePage sources[3];
  int32_t sizes[3];
  for (int i = 0; i < 3; ++i) {
    sources[i] = ReadFixture(expected[i]);
    sizes[i] = 128 + static_cast<int32_t>(sources[i].data.size()) + (i < 2 ? 769 : 0);
  }
  const int32_t offsets[3] = {4100 + sizes[2], 4100 + sizes[2] + sizes[0], 4100};
  DocumentPtr doc = OpenLocal(path, FORMAT_DCX);
  ASSERT_TRUE(doc);
  ASSERT_EQ(ZanPcxDocPageCount(doc.get()), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(Directory(doc.get())[i + 1], offsets[i]);
    ExpectSamePage(ReadPage(doc.get(), i + 1), sources[i]);
    EXPECT_EQ(PeerPixels(path, i), PeerPixels(Fixture(expected[i])));
  }
  int32_t size = 4100 + sizes[0] + sizes[1] + sizes[2];
  EXPECT_EQ(ReadBytes(path).size(), static_cast<size_t>(size));  // nothing of the deleted pages stays
}

namespace {

// The pixels netpbm's pcxtoppm decodes from a file, one byte per pixel (1 for white),
// which reads a bi-level page's polarity from its palette; empty when it fails.
std::vector<uint8_t> NetpbmWhites(const std::string &path) {
  bool ok = false;
  std::string ppm = Run("pcxtoppm '" + path + "' 2>/dev/null", &ok);
  int width = 0, height = 0, maxval = 0, used = 0;
  if (!ok || sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3) return {};
  std::vector<uint8_t> whites;
  size_t at = static_cast<size_t>(used) + 1;  // one white-space byte after the maximum value
  for (int i = 0; i < width * height && at + 3 <= ppm.size(); ++i, at += 3) whites.push_back(ppm[at] != 0 ? 1 : 0);
  return whites;
}

}  // namespace

// A bi-level page written white-is-zero or black-is-zero reads back with the
// interpretation it was written with, and netpbm decodes both to the source's pixels.
TEST(PeerFiles, BiLevelPagesKeepTheirPolarity) {
  const int width = 16, height = 4;
  std::vector<uint8_t> whites;  // the source: 1 for a white pixel
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) whites.push_back((x + y) % 3 == 0 ? 0 : 1);
  }
  for (int32_t photometric : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "photometric " << photometric);
    // Each line's two bytes, a set bit for white when black is zero and for black when
    // white is zero, in PCX run-length form (a byte of 0xC0 or more goes with a count of 1).
    std::vector<uint8_t> coded;
    for (int y = 0; y < height; ++y) {
      for (int b = 0; b < 2; ++b) {
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i) {
          bool set = whites[static_cast<size_t>(y * width + b * 8 + i)] == (photometric == 1 ? 1 : 0);
          byte = static_cast<uint8_t>(byte << 1 | (set ? 1 : 0));
        }
        if ((byte & 0xC0) == 0xC0) coded.push_back(0xC1);
        coded.push_back(byte);
      }
    }
    std::string path = TempPath("polarity" + std::to_string(photometric) + ".pcx");
    {
      DocumentPtr doc = OpenLocal(path);
      ASSERT_TRUE(doc);
      PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
      ASSERT_TRUE(page);
      DescribePage(page, width, height, 1, 1, photometric);
      WriteData(page, coded);
      EXPECT_EQ(ZanPcxPageClose(page), 0);
    }
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(Value(page, TAG_PHOTOMETRIC), photometric);
    EXPECT_EQ(NetpbmWhites(path), whites);
  }
}
