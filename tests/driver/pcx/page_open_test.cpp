// Page open: tags from the header, page numbers, data extents and colour maps.
#include "driver/pcx/page_support.h"

using namespace pagetest;
using zantest::DcxFile;
using zantest::PcxImage;
using zantest::TempPath;
using zantest::WriteBytes;

namespace {

// A file of the given bytes, opened as a document.
DocumentPtr OpenBytes(const std::string &name, const std::vector<uint8_t> &bytes, int32_t format = FORMAT_PCX) {
  std::string path = TempPath(name);
  EXPECT_TRUE(WriteBytes(path, bytes));
  return OpenLocal(path, format);
}

// A PCX image whose window starts at (x, y) and whose palette's first entry is
// firstColour (0xRRGGBB).
std::vector<uint8_t> WindowImage(int bits, int planes, int16_t x, int16_t y, int width, int height,
                                 uint32_t firstColour, size_t dataBytes) {
  std::vector<uint8_t> bytes = PcxImage(bits, planes, width, height, dataBytes);
  PcxHeader h = HeaderAt(bytes);
  h.Xmin = x;
  h.Ymin = y;
  h.Xmax = static_cast<int16_t>(x + width - 1);
  h.Ymax = static_cast<int16_t>(y + height - 1);
  h.Version = 3;
  h.Palette16[0] = static_cast<uint8_t>(firstColour >> 16);
  h.Palette16[1] = static_cast<uint8_t>(firstColour >> 8);
  h.Palette16[2] = static_cast<uint8_t>(firstColour);
  memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

// Puts a 256-colour palette block (entry i = (i, 255 - i, i / 2)) at the end of bytes.
void AppendPaletteBlock(std::vector<uint8_t> &bytes) {
  bytes.push_back(12);
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(static_cast<uint8_t>(255 - i));
    bytes.push_back(static_cast<uint8_t>(i / 2));
  }
}

// The ColorMap that AppendPaletteBlock's colours give.
std::vector<uint16_t> BlockColorMap() {
  std::vector<uint16_t> map(768);
  for (int i = 0; i < 256; ++i) {
    map[i] = static_cast<uint16_t>(i * 257);
    map[256 + i] = static_cast<uint16_t>((255 - i) * 257);
    map[512 + i] = static_cast<uint16_t>((i / 2) * 257);
  }
  return map;
}

}  // namespace

// Every tag of the table, from headers of each depth the driver reads.
TEST(PageOpen, TagsFromTheHeader) {
  struct Case {
    int bits, planes;
    uint32_t firstColour;
    int32_t bitsPerSample, samples, photometric, planar, colorMapValues;
  };
  const Case cases[] = {
      {1, 1, 0xFFFFFF, 1, 1, 0, 1, 48},  // white first: white is zero
      {1, 1, 0x000000, 1, 1, 1, 1, 48},  // black first: black is zero
      {1, 1, 0x808080, 1, 1, 1, 1, 48},  // any other colour: black is zero
      {1, 1, 0xFF0000, 1, 1, 1, 1, 48},  // white only in all three bytes
      {1, 1, 0xFFFF00, 1, 1, 1, 1, 48},
      {1, 1, 0x00FFFF, 1, 1, 1, 1, 48},
      {1, 1, 0xFFFFFE, 1, 1, 1, 1, 48},
      {2, 1, 0xFFFFFF, 2, 1, 0, 1, 48},
      {2, 1, 0, 2, 1, 1, 1, 48},
      {4, 1, 0, 4, 1, 3, 1, 48},
      {8, 1, 0, 8, 1, 3, 1, 768},
      {8, 3, 0, 8, 3, 2, PLANAR_BY_LINE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.planes << " planes, first " << std::hex << c.firstColour);
    std::vector<uint8_t> bytes = WindowImage(c.bits, c.planes, 10, -5, 100, 50, c.firstColour, 900);
    DocumentPtr doc = OpenBytes("tags.pcx", bytes);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ | PAGE_KEEP_RESOLUTION);
    ASSERT_TRUE(page);
    EXPECT_EQ(Value(page, TAG_BITS_PER_SAMPLE), c.bitsPerSample);
    EXPECT_EQ(Value(page, TAG_SAMPLES_PER_PIXEL), c.samples);
    EXPECT_EQ(Value(page, TAG_X_POSITION), 10);
    EXPECT_EQ(Value(page, TAG_Y_POSITION), -5);
    EXPECT_EQ(Value(page, TAG_IMAGE_WIDTH), 100);
    EXPECT_EQ(Value(page, TAG_IMAGE_LENGTH), 50);
    EXPECT_EQ(Value(page, TAG_BYTES_PER_LINE), HeaderAt(bytes).BytesPerLine);
    EXPECT_EQ(Value(page, TAG_COMPRESSION), COMPRESSION_PCX_RLE);
    EXPECT_EQ(Resolution(page, TAG_X_RESOLUTION), std::make_pair(200, 1));
    EXPECT_EQ(Value(page, TAG_PCX_VERSION), 3);
    EXPECT_EQ(Value(page, TAG_PHOTOMETRIC), c.photometric);
    EXPECT_EQ(Value(page, TAG_PLANAR_CONFIG), c.planar);
    EXPECT_EQ(ColorMap(page).size(), static_cast<size_t>(c.colorMapValues));
    EXPECT_EQ(page->colorCount, c.planes == 1 ? 1 << c.bits : 0);
    std::vector<int32_t> order = {TAG_BITS_PER_SAMPLE, TAG_SAMPLES_PER_PIXEL, TAG_X_POSITION, TAG_Y_POSITION,
                                  TAG_IMAGE_WIDTH,     TAG_IMAGE_LENGTH,      TAG_BYTES_PER_LINE, TAG_COMPRESSION,
                                  TAG_X_RESOLUTION,    TAG_Y_RESOLUTION,      TAG_PCX_VERSION, TAG_PHOTOMETRIC,
                                  TAG_PLANAR_CONFIG};
    if (c.colorMapValues != 0) order.insert(order.end(), {TAG_COLOR_MAP, TAG_PALETTE_AUX});
    EXPECT_EQ(TagNumbers(page), order);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
  }
}

// The ColorMap of 1- to 4-bit pages comes from the header's 16 colours, each byte doubled.
TEST(PageOpen, SixteenColoursFromTheHeader) {
  std::vector<uint8_t> bytes = PcxImage(4, 1, 20, 10, 200);
  DocumentPtr doc = OpenBytes("p16.pcx", bytes);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  std::vector<uint16_t> map = ColorMap(page);
  ASSERT_EQ(map.size(), 48u);
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(map[c * 16 + i], bytes[16 + 3 * i + c] * 257) << i << "/" << c;
  }
}

// PCX documents hold one page; entry 0 of a directory is not a page.
TEST(PageOpen, PageNumbers) {
  std::vector<uint8_t> pcx = PcxImage(1, 1, 16, 4, 300);
  DocumentPtr doc = OpenBytes("one.pcx", pcx);
  ASSERT_TRUE(doc);
  PcxPage *page = nullptr;
  EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, 2, PAGE_READ), RC_PAGE_RANGE);
  EXPECT_EQ(ZanPcxError(doc.get()), 0);  // refused before anything changed
  EXPECT_EQ(page, nullptr);

  page = OpenPage(doc.get(), 0, PAGE_READ);  // page 0 of a PCX file is its page
  ASSERT_TRUE(page);
  EXPECT_EQ(page->index, 1);
  EXPECT_EQ(ReadData(page), Slice(pcx, 128, pcx.size()));
  ZanPcxPageClose(page);

  for (int32_t mode : {PAGE_INSERT, PAGE_REPLACE}) {
    page = nullptr;
    EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, 0, mode), RC_BAD_PARAMETER) << mode;
    EXPECT_EQ(page, nullptr);
  }
  EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, -1, PAGE_READ), RC_BAD_PARAMETER);

  DocumentPtr dcx = OpenBytes("one.dcx", DcxFile({pcx}), FORMAT_DCX);
  ASSERT_TRUE(dcx);
  EXPECT_EQ(ZanPcxPageOpen(dcx.get(), &page, 0, PAGE_READ), RC_BAD_PARAMETER);
  EXPECT_EQ(ZanPcxError(dcx.get()), RC_BAD_PARAMETER);
  EXPECT_EQ(ZanPcxPageOpen(dcx.get(), &page, 2, PAGE_READ), ZANT_E_RANGE);  // no such entry
  EXPECT_EQ(Directory(dcx.get()), std::vector<int32_t>({0, 4100}));
}

// An 8-bit PCX file takes its colours from its last 768 bytes; its data stops at the marker.
TEST(PageOpen, EightBitPcxPalette) {
  for (bool marker : {true, false}) {
    SCOPED_TRACE(marker ? "with marker" : "without marker");
    std::vector<uint8_t> bytes = PcxImage(8, 1, 30, 20, 1000);
    AppendPaletteBlock(bytes);
    if (!marker) bytes[bytes.size() - 769] = 13;
    DocumentPtr doc = OpenBytes("p256.pcx", bytes);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(Value(page, TAG_PHOTOMETRIC), 3);
    EXPECT_EQ(ColorMap(page), BlockColorMap());
    size_t end = marker ? bytes.size() - 769 : bytes.size();
    EXPECT_EQ(page->dataEnd, static_cast<int32_t>(end));
    EXPECT_EQ(ReadData(page), Slice(bytes, 128, end));
  }
}

// An 8-bit PCX file without the block and with fewer than 768 bytes after its header
// (a page closed without data) takes the header's 16 colours; from 768 bytes on, the last 768.
TEST(PageOpen, ShortEightBitPcxTakesTheHeaderColours) {
  for (size_t dataBytes : {0u, 1u, 767u, 768u}) {
    SCOPED_TRACE(testing::Message() << dataBytes << " data bytes");
    std::vector<uint8_t> bytes = PcxImage(8, 1, 30, 20, dataBytes, 9);
    DocumentPtr doc = OpenBytes("short8.pcx", bytes);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    std::vector<uint16_t> map = ColorMap(page);
    if (dataBytes < 768) {
      ASSERT_EQ(map.size(), 48u);
      EXPECT_EQ(map[1], bytes[16 + 3] * 257);       // red of colour 1
      EXPECT_EQ(map[16 + 1], bytes[16 + 4] * 257);  // its green
    } else {
      ASSERT_EQ(map.size(), 768u);
      EXPECT_EQ(map[1], bytes[128 + 3] * 257);
    }
    EXPECT_EQ(ReadData(page), Slice(bytes, 128, bytes.size()));
  }
}

// Only one-plane pages of 4 or more bits carry the block: elsewhere a 12 there is data.
TEST(PageOpen, PaletteMarkerOnlyForPaletteDepths) {
  struct Case {
    int bits, planes;
    bool cut;
  };
  for (const Case &c : {Case{1, 1, false}, Case{2, 1, false}, Case{8, 3, false}, Case{4, 1, true}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.planes << " planes");
    std::vector<uint8_t> bytes = PcxImage(c.bits, c.planes, 64, 40, 2000);
    bytes[bytes.size() - 769] = 12;
    DocumentPtr doc = OpenBytes("marker.pcx", bytes);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    size_t end = c.cut ? bytes.size() - 769 : bytes.size();
    EXPECT_EQ(ReadData(page), Slice(bytes, 128, end));
    if (c.planes == 1) {
      EXPECT_EQ(ColorMap(page).size(), 48u);  // 4 bits: still the header's colours
    }
  }
}

// A file too short to hold a block after its header has no block: 769 bytes before the
// end lies inside the header.
TEST(PageOpen, NoPaletteMarkerInsideTheHeader) {
  std::vector<uint8_t> bytes = PcxImage(4, 1, 8, 8, 700);
  bytes[bytes.size() - 769] = 12;  // byte 59 of the header, a palette byte
  DocumentPtr doc = OpenBytes("short.pcx", bytes);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(ReadData(page), Slice(bytes, 128, bytes.size()));
}

// A DCX page runs to the next page, live or deleted, or to the end of the file.
TEST(PageOpen, DcxPageExtents) {
  std::vector<std::vector<uint8_t>> pages = {PcxImage(1, 1, 32, 8, 500, 1), PcxImage(1, 1, 32, 8, 300, 2),
                                             PcxImage(1, 1, 32, 8, 700, 3)};
  DocumentPtr doc = OpenBytes("three.dcx", DcxFile(pages), FORMAT_DCX);
  ASSERT_TRUE(doc);
  for (int i = 0; i < 3; ++i) {
    PcxPage *page = OpenPage(doc.get(), i + 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(ReadData(page, 333), Slice(pages[i], 128, pages[i].size())) << "page " << i + 1;
    ZanPcxPageClose(page);
  }
  // Page 2 deleted: page 1 still ends where page 2 began.
  ZanPcxDocPageDelete(doc.get(), 2, 2);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(ReadData(page), Slice(pages[0], 128, pages[0].size()));
}

// Peers put a 256-colour block after each 8-bit DCX page's data: the page's data stops
// there and its colours come from it; without the block the header's 16 colours serve.
TEST(PageOpen, DcxPagePalettes) {
  std::vector<uint8_t> withBlock = PcxImage(8, 1, 30, 20, 1000, 5);
  size_t dataEnd = withBlock.size();
  AppendPaletteBlock(withBlock);
  std::vector<uint8_t> withoutBlock = PcxImage(8, 1, 30, 20, 1000, 6);
  std::vector<uint8_t> bilevel = PcxImage(1, 1, 30, 20, 1000, 7);
  bilevel[bilevel.size() - 769] = 12;  // data of a page that cannot carry a block
  DocumentPtr doc = OpenBytes("palettes.dcx", DcxFile({withBlock, withoutBlock, bilevel}), FORMAT_DCX);
  ASSERT_TRUE(doc);

  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(ColorMap(page), BlockColorMap());
  EXPECT_EQ(ReadData(page), Slice(withBlock, 128, dataEnd));
  ZanPcxPageClose(page);

  page = OpenPage(doc.get(), 2, PAGE_READ);
  ASSERT_TRUE(page);
  std::vector<uint16_t> map = ColorMap(page);
  ASSERT_EQ(map.size(), 48u);
  EXPECT_EQ(map[1], withoutBlock[16 + 3] * 257);
  EXPECT_EQ(ReadData(page), Slice(withoutBlock, 128, withoutBlock.size()));
  ZanPcxPageClose(page);

  page = OpenPage(doc.get(), 3, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(ReadData(page), Slice(bilevel, 128, bilevel.size()));
}

// Tags of a page read count as unchanged; those of a page opened for writing keep the flag.
TEST(PageOpen, ReadTagsCarryNoChangeFlag) {
  DocumentPtr doc = OpenBytes("flags.pcx", PcxImage(8, 1, 30, 20, 1000));
  ASSERT_TRUE(doc);
  for (int32_t mode : {PAGE_READ, PAGE_INSERT}) {
    PcxPage *page = OpenPage(doc.get(), 1, mode);
    ASSERT_TRUE(page);
    ZantTagList *tags = ZanPcxPageTags(page);
    bool anyFlagged = false;
    for (int32_t i = 0; i < TagListCount(tags); ++i) {
      int32_t flags = 0;
      TagGetFlags(TagListAt(tags, i), &flags);
      anyFlagged |= (flags & ZANT_FLAG_CHANGED) != 0;
      if (mode == PAGE_READ) {
        EXPECT_EQ(flags & ZANT_FLAG_CHANGED, 0) << "tag at " << i;
      }
    }
    if (mode == PAGE_INSERT) {
      EXPECT_TRUE(anyFlagged);
    }
    ZanPcxPageClose(page);
  }
}

// A page opened for writing describes the default header, with a full colour map.
TEST(PageOpen, WritingOpenDefaults) {
  DocumentPtr doc = OpenLocal(TempPath("new.pcx"));
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  const std::pair<int32_t, int32_t> expected[] = {
      {TAG_BITS_PER_SAMPLE, 1}, {TAG_SAMPLES_PER_PIXEL, 1}, {TAG_X_POSITION, 0},     {TAG_Y_POSITION, 0},
      {TAG_IMAGE_WIDTH, 1},     {TAG_IMAGE_LENGTH, 0},      {TAG_BYTES_PER_LINE, 318}, {TAG_COMPRESSION, 50000},
      {TAG_PCX_VERSION, 5},     {TAG_PHOTOMETRIC, 1},       {TAG_PLANAR_CONFIG, 1}};
  for (const auto &tag : expected) EXPECT_EQ(Value(page, tag.first), tag.second) << tag.first;
  EXPECT_EQ(Resolution(page, TAG_X_RESOLUTION), std::make_pair(300, 1));
  EXPECT_EQ(Resolution(page, TAG_Y_RESOLUTION), std::make_pair(300, 1));
  EXPECT_EQ(ColorMap(page).size(), 768u);
  EXPECT_EQ(page->colorCount, 2);
  EXPECT_EQ(page->dataStart, 0);
}

// Writing opens of a DCX document: numbers beyond the end, a full table, replacement.
TEST(PageOpen, DcxWritingOpens) {
  std::vector<std::vector<uint8_t>> pages = {PcxImage(1, 1, 32, 8, 50, 1), PcxImage(1, 1, 32, 8, 60, 2),
                                             PcxImage(1, 1, 32, 8, 70, 3)};
  std::vector<uint8_t> file = DcxFile(pages);
  int32_t p2 = 4100 + static_cast<int32_t>(pages[0].size());
  DocumentPtr doc = OpenBytes("edit.dcx", file, FORMAT_DCX);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 99, PAGE_INSERT);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->index, 4);
  EXPECT_EQ(Directory(doc.get()).size(), 5u);
  ZanPcxPageClose(page);  // nothing written: the slot goes again
  EXPECT_EQ(Directory(doc.get()).size(), 4u);

  page = OpenPage(doc.get(), 2, PAGE_REPLACE);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->index, 2);
  EXPECT_EQ(Directory(doc.get())[2], 0);
  EXPECT_EQ(zantest::TagValues(doc->deletedOffsets), std::vector<int32_t>({0, p2}));

  ZanPcxPageClose(page);  // replaced by nothing: page 2 comes back, and is deleted no more
  EXPECT_EQ(Directory(doc.get()), std::vector<int32_t>({0, 4100, p2, p2 + static_cast<int32_t>(pages[1].size())}));
  EXPECT_EQ(zantest::TagValues(doc->deletedOffsets), std::vector<int32_t>({0}));

  // A full table: no insert, but a page can still be replaced.
  doc->tableCapacity = 3;
  std::vector<int32_t> before = Directory(doc.get());
  PcxPage *refused = nullptr;
  EXPECT_EQ(ZanPcxPageOpen(doc.get(), &refused, 1, PAGE_INSERT), RC_BAD_PARAMETER);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_BAD_PARAMETER);
  EXPECT_EQ(Directory(doc.get()), before);
  page = OpenPage(doc.get(), 1, PAGE_REPLACE);
  EXPECT_TRUE(page);
}

// A palette marker that cannot be read (the host's read gives -1) fails the open with
// RC_SHORT_READ; a page of a document never opened is refused as a writing open is.
TEST(PageOpen, FailuresGiveResultCodes) {
  std::vector<uint8_t> file = PcxImage(8, 1, 40, 30, 1000);
  file.push_back(12);
  file.resize(file.size() + 768, 7);
  zantest::MemoryIo::Get().files["marker.pcx"] = file;
  DocumentPtr doc = OpenMemory("marker.pcx");
  ASSERT_TRUE(doc);
  zantest::MemoryIo::Get().FailCall(1, zantest::kSlotRead, -1);
  PcxPage *page = nullptr;
  EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, 1, PAGE_READ), RC_SHORT_READ);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_SHORT_READ);

  for (int32_t mode : {PAGE_READ, PAGE_INSERT}) {
    DocumentPtr unopened = zantest::MakeDocument(TempPath("never.dcx"), FORMAT_DCX);
    EXPECT_EQ(ZanPcxPageOpen(unopened.get(), &page, 1, mode), RC_BAD_PARAMETER) << mode;
    EXPECT_EQ(ZanPcxError(unopened.get()), RC_BAD_PARAMETER);
  }
}
