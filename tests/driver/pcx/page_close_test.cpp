// Page close and header write-back: provisional and final headers, palettes, refusals.
#include <array>

#include "driver/pcx/page_support.h"
#include "support/memory_io.h"

using namespace pagetest;
using zantest::MemoryIo;
using zantest::PcxImage;
using zantest::ReadBytes;
using zantest::TempPath;

namespace {

// A ColorMap of 256 distinct colours: entry i = (i, 255 - i, 3i), with low bytes that
// the palette bytes must drop.
std::vector<uint16_t> DistinctColours() {
  std::vector<uint16_t> map(768);
  for (int i = 0; i < 256; ++i) {
    map[i] = static_cast<uint16_t>(i << 8 | 0x11);
    map[256 + i] = static_cast<uint16_t>((255 - i) << 8 | 0x22);
    map[512 + i] = static_cast<uint16_t>((3 * i & 0xFF) << 8 | 0x33);
  }
  return map;
}

// A palette block of 256 entries made by entry(i) -> (r, g, b).
template <typename Entry>
std::vector<uint8_t> Block(Entry entry) {
  std::vector<uint8_t> block = {12};
  for (int i = 0; i < 256; ++i) {
    std::array<uint8_t, 3> rgb = entry(i);
    block.insert(block.end(), rgb.begin(), rgb.end());
  }
  return block;
}

}  // namespace

// The first write leaves a provisional window and BytesPerLine; the close puts the final ones.
TEST(PageClose, ProvisionalAndFinalHeader) {
  struct Case {
    int width, bits;
    int16_t provisionalXmax, provisionalBpl, finalXmax, finalBpl;
  };
  for (const Case &c : {Case{100, 1, 100, 14, 99, 14}, Case{16, 1, 16, 4, 15, 2}, Case{17, 4, 17, 10, 16, 10},
                        Case{640, 8, 640, 642, 639, 640}}) {
    SCOPED_TRACE(testing::Message() << c.width << " pixels at " << c.bits << " bits");
    std::string path = TempPath("window.pcx");
    remove(path.c_str());
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
    ASSERT_TRUE(page);
    DescribePage(page, c.width, 30, c.bits, 1, 3);
    SetValue(page, TAG_Y_POSITION, 5);
    WriteData(page, Bytes(50, 1));
    PcxHeader h = HeaderAt(ReadBytes(path));
    EXPECT_EQ(h.Xmax, c.provisionalXmax);
    EXPECT_EQ(h.Ymax, 35);
    EXPECT_EQ(h.BytesPerLine, c.provisionalBpl);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
    h = HeaderAt(ReadBytes(path));
    EXPECT_EQ(h.Xmin, 0);
    EXPECT_EQ(h.Xmax, c.finalXmax);
    EXPECT_EQ(h.Ymin, 5);
    EXPECT_EQ(h.Ymax, 34);
    EXPECT_EQ(h.BytesPerLine, c.finalBpl);
    EXPECT_EQ(h.BitsPerPixel, c.bits);
    EXPECT_EQ(h.Manufacturer, 10);
    EXPECT_EQ(h.Encoding, 1);
  }
}

// Windows that do not fit the header's 16-bit fields fail the first write, which writes
// nothing; with the tags put right the next write goes through.
TEST(PageClose, WindowOutOfRange) {
  struct Case {
    int32_t tag, value, width, code;
  };
  const Case cases[] = {
      {TAG_X_POSITION, 40000, 10, RC_X_RANGE},  {TAG_X_POSITION, -32768, 10, RC_X_RANGE},
      {TAG_X_POSITION, 30000, 5000, RC_X_RANGE}, {TAG_Y_POSITION, 40000, 10, RC_Y_RANGE},
      {TAG_Y_POSITION, 32000, 10, RC_Y_RANGE},  // 32000 + the length 1000
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " = " << c.value);
    std::string path = TempPath("range.pcx");
    remove(path.c_str());
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
    ASSERT_TRUE(page);
    DescribePage(page, c.width, 1000, 1, 1, 1);
    SetValue(page, c.tag, c.value);
    uint8_t byte = 0;
    EXPECT_EQ(ZanPcxPageWrite(page, &byte, 1), -1);
    EXPECT_EQ(ZanPcxError(doc.get()), c.code);
    EXPECT_EQ(ReadBytes(path).size(), 0u);
    SetValue(page, c.tag, 0);
    EXPECT_EQ(ZanPcxPageWrite(page, &byte, 1), 1);
    EXPECT_EQ(ZanPcxPageClose(page), 0);  // a created file's page may wait in memory until then
    EXPECT_EQ(ReadBytes(path).size(), 129u);
  }
}

// Windows that reach the header's limits exactly, -32767 and 32767 (the provisional
// edge one past the final), are written and read back as given.
TEST(PageClose, WindowAtTheEdgesIsWritten) {
  struct Case {
    int32_t x, y, width, length;
  };
  const Case cases[] = {{-32767, 0, 10, 10}, {0, 0, 32767, 10}, {0, -32767, 10, 10}, {0, 31767, 10, 1000},
                        {32757, 32757, 10, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " " << c.width << " x " << c.length);
    std::string path = TempPath("edge.pcx");
    DocumentPtr doc;
    PcxPage *page = OpenNewPage(path, FORMAT_PCX, &doc);
    ASSERT_TRUE(page);
    DescribePage(page, c.width, c.length, 1, 1, 1);
    SetValue(page, TAG_X_POSITION, c.x);
    SetValue(page, TAG_Y_POSITION, c.y);
    uint8_t byte = 0;
    EXPECT_EQ(ZanPcxPageWrite(page, &byte, 1), 1);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
    ZanPcxDocClose(doc.get());
    EXPECT_EQ(ZanPcxError(doc.get()), 0);

    DocumentPtr again = OpenLocal(path);
    ASSERT_TRUE(again);
    page = OpenPage(again.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(Value(page, TAG_X_POSITION), c.x);
    EXPECT_EQ(Value(page, TAG_Y_POSITION), c.y);
    EXPECT_EQ(Value(page, TAG_IMAGE_WIDTH), c.width);
    EXPECT_EQ(Value(page, TAG_IMAGE_LENGTH), c.length);
  }
}

// A bi-level page whose PhotometricInterpretation tag has lost its value is no
// white-is-zero page: its header says black first, and it reads back black-is-zero.
TEST(PageClose, BilevelPageWithoutAPhotometricValueIsBlackIsZero) {
  std::string path = TempPath("no_photometric.pcx");
  DocumentPtr doc;
  PcxPage *page = OpenNewPage(path, FORMAT_PCX, &doc);
  ASSERT_TRUE(page);
  DescribePage(page, 16, 2, 1, 1, 0);
  ZantTag *photometric = TagListFind(ZanPcxPageTags(page), TAG_PHOTOMETRIC);
  ASSERT_EQ(TagSetCount(photometric, 0), 0);
  int32_t none = -1;
  ASSERT_NE(TagGetValue(photometric, &none), 0);  // no value left to read
  const std::vector<uint8_t> data = {0xC2, 0x00, 0xC2, 0xFF};
  WriteData(page, data);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ZanPcxDocClose(doc.get());

  PcxHeader h = HeaderAt(ReadBytes(path));
  EXPECT_EQ(std::vector<uint8_t>(h.Palette16, h.Palette16 + 6), std::vector<uint8_t>({0, 0, 0, 255, 255, 255}));
  DocumentPtr again = OpenLocal(path);
  ASSERT_TRUE(again);
  page = OpenPage(again.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(Value(page, TAG_PHOTOMETRIC), 1);
  EXPECT_EQ(ReadData(page), data);
}

// Depths the reader would refuse are refused at the first write: nothing reaches the file.
TEST(PageClose, RefusesDepthsTheReaderRefuses) {
  struct Case {
    int bits, samples;
  };
  for (const Case &c : {Case{3, 1}, Case{8, 2}, Case{4, 4}, Case{24, 1}, Case{16, 1}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.samples << " samples");
    std::string path = TempPath("depth.pcx");
    remove(path.c_str());
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
    ASSERT_TRUE(page);
    DescribePage(page, 20, 20, c.bits, c.samples, 2);
    uint8_t byte = 0;
    EXPECT_EQ(ZanPcxPageWrite(page, &byte, 1), -1);
    EXPECT_EQ(ZanPcxError(doc.get()), RC_BAD_FORMAT);
    EXPECT_EQ(ReadBytes(path).size(), 0u);
  }
}

// Tags turned after the first write into a depth the reader refuses, or a window the
// header cannot hold, fail the close; the page keeps a true final header, the window and
// depth its data was written with, and reads back whole.
TEST(PageClose, RefusedTagsAfterTheFirstWriteKeepATrueHeader) {
  struct Case {
    const char *name;
    int32_t tag, value, code;
  };
  const Case cases[] = {
      {"depth 5", TAG_BITS_PER_SAMPLE, 5, RC_BAD_FORMAT},
      {"3 planes of 4 bits", TAG_SAMPLES_PER_PIXEL, 3, RC_BAD_FORMAT},
      {"width 65536", TAG_IMAGE_WIDTH, 65536, RC_X_RANGE},
      {"height 40000", TAG_IMAGE_LENGTH, 40000, RC_Y_RANGE},
  };
  for (int32_t format : {FORMAT_PCX, FORMAT_DCX}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (format == FORMAT_DCX ? ", DCX" : ", PCX"));
      std::string path = TempPath(format == FORMAT_DCX ? "changed.dcx" : "changed.pcx");
      std::vector<uint8_t> data = Bytes(40, 1);
      {
        DocumentPtr doc;
        PcxPage *page = OpenNewPage(path, format, &doc);
        ASSERT_TRUE(page);
        DescribePage(page, 16, 10, 4, 1, 3);
        WriteData(page, data);
        SetValue(page, c.tag, c.value);
        EXPECT_EQ(ZanPcxPageClose(page), c.code);
        EXPECT_EQ(ZanPcxError(doc.get()), c.code);
      }
      DocumentPtr again = OpenLocal(path, format);
      ASSERT_TRUE(again);
      ASSERT_EQ(ZanPcxDocPageCount(again.get()), 1);
      PcxPage *page = OpenPage(again.get(), 1, PAGE_READ);
      ASSERT_TRUE(page);
      EXPECT_EQ(Value(page, TAG_IMAGE_WIDTH), 16);
      EXPECT_EQ(Value(page, TAG_IMAGE_LENGTH), 10);
      EXPECT_EQ(Value(page, TAG_BITS_PER_SAMPLE), 4);
      EXPECT_EQ(Value(page, TAG_BYTES_PER_LINE), 8);
      EXPECT_EQ(ReadData(page), data);
    }
  }
}

// The palette block and the header's 16 colours, by depth and photometric interpretation.
TEST(PageClose, PalettesByDepth) {
  std::vector<uint16_t> colours = DistinctColours();
  auto fromColours = [&](int i) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                  static_cast<uint8_t>(3 * i)};
  };
  auto greyUp = [](int i) { return std::array<uint8_t, 3>{uint8_t(i), uint8_t(i), uint8_t(i)}; };
  auto greyDown = [](int i) { return std::array<uint8_t, 3>{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)}; };
  auto grey16 = [](int i) {
    uint8_t v = static_cast<uint8_t>(i < 16 ? 17 * i : 0);
    return std::array<uint8_t, 3>{v, v, v};
  };
  auto first16 = [&](int i) { return i < 16 ? fromColours(i) : std::array<uint8_t, 3>{0, 0, 0}; };
  struct Case {
    const char *name;
    int bits, samples, photometric;
    size_t colourValues;  // 0: the ColorMap of the open, all zero
    std::vector<uint8_t> block;  // empty: no block
    int readPhotometric;
  };
  const Case cases[] = {
      {"8-bit palette", 8, 1, 3, 768, Block(fromColours), 3},
      {"8-bit grey", 8, 1, 1, 0, Block(greyUp), 3},
      {"8-bit grey, white is zero", 8, 1, 0, 0, Block(greyDown), 3},
      {"4-bit grey", 4, 1, 1, 0, Block(grey16), 3},
      {"4-bit palette of 16", 4, 1, 3, 48, Block(first16), 3},
      {"2-bit grey", 2, 1, 1, 0, {}, 1},
      {"1-bit, white is zero", 1, 1, 0, 768, {}, 0},
      {"1-bit, black is zero", 1, 1, 1, 768, {}, 1},
      {"24-bit", 8, 3, 2, 768, {}, 2},
  };
  const size_t dataBytes = 900;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = TempPath("palette.pcx");
    remove(path.c_str());
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
    ASSERT_TRUE(page);
    DescribePage(page, 40, 30, c.bits, c.samples, c.photometric);
    if (c.colourValues == 768) SetColorMap(page, colours);
    if (c.colourValues == 48) {
      std::vector<uint16_t> small(48);
      for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 3; ++k) small[k * 16 + i] = colours[k * 256 + i];
      }
      SetColorMap(page, small);
    }
    std::vector<uint8_t> data = Bytes(dataBytes, 3);
    WriteData(page, data);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
    ZanPcxDocClose(doc.get());

    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), 128 + dataBytes + c.block.size());
    EXPECT_EQ(Slice(file, 128 + dataBytes, file.size()), c.block);
    PcxHeader h = HeaderAt(file);
    if (c.bits == 1) {
      // Entry 0 gives the polarity the page was written with; entries 2 to 15 keep the defaults.
      uint8_t expected[48] = {0, 0, 0, 255, 255, 255, 34, 34, 34, 51, 51, 51, 68, 68, 68, 85, 85, 85,
                                    102, 102, 102, 119, 119, 119, 136, 136, 136, 153, 153, 153, 170, 170, 170,
                                    187, 187, 187, 204, 204, 204, 221, 221, 221, 238, 238, 238, 255, 255, 255};
      if (c.photometric == 0) {
        memset(expected, 255, 3);
        memset(expected + 3, 0, 3);
      }
      EXPECT_EQ(std::vector<uint8_t>(h.Palette16, h.Palette16 + 48), std::vector<uint8_t>(expected, expected + 48));
    } else if (c.colourValues != 0) {
      for (int i = 0; i < 16; ++i) {
        std::array<uint8_t, 3> rgb = fromColours(i);
        EXPECT_EQ(std::vector<uint8_t>(h.Palette16 + 3 * i, h.Palette16 + 3 * i + 3),
                  std::vector<uint8_t>(rgb.begin(), rgb.end()))
            << "entry " << i;
      }
    }

    // Read back: the same data, and the page's depth as written.
    DocumentPtr again = OpenLocal(path);
    ASSERT_TRUE(again);
    page = OpenPage(again.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(ReadData(page), data);
    EXPECT_EQ(Value(page, TAG_BITS_PER_SAMPLE), c.bits);
    EXPECT_EQ(Value(page, TAG_SAMPLES_PER_PIXEL), c.samples);
    EXPECT_EQ(Value(page, TAG_PHOTOMETRIC), c.readPhotometric);
    if (c.bits == 8 && c.samples == 1) {
      std::vector<uint16_t> map = ColorMap(page);
      ASSERT_EQ(map.size(), 768u);
      for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(map[k * 256 + i], c.block[1 + 3 * i + k] * 257);
      }
    }
  }
}

// An 8-bit DCX page gets its block after its data, as a PCX page does, and reads back.
TEST(PageClose, DcxPagePaletteBlock) {
  std::string path = TempPath("palette.dcx");
  DocumentPtr doc = OpenLocal(path, FORMAT_DCX);
  ASSERT_TRUE(doc);
  std::vector<uint16_t> colours = DistinctColours();
  std::vector<uint8_t> data8 = Bytes(1200, 1), data1 = Bytes(300, 2);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 40, 30, 8, 1, 3);
  SetColorMap(page, colours);
  WriteData(page, data8);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  page = OpenPage(doc.get(), 2, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 40, 30, 1, 1, 1);
  WriteData(page, data1);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ZanPcxDocClose(doc.get());

  std::vector<uint8_t> file = ReadBytes(path);
  size_t page2 = 4100 + 128 + data8.size() + 769;
  ASSERT_EQ(file.size(), page2 + 128 + data1.size());
  EXPECT_EQ(zantest::GetLE32(file, 4), 4100u);
  EXPECT_EQ(zantest::GetLE32(file, 8), page2);
  EXPECT_EQ(zantest::GetLE32(file, 12), 0u);
  EXPECT_EQ(file[4100 + 128 + data8.size()], 12);

  DocumentPtr again = OpenLocal(path, FORMAT_DCX);
  ASSERT_TRUE(again);
  page = OpenPage(again.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(ReadData(page), data8);
  std::vector<uint16_t> map = ColorMap(page);
  ASSERT_EQ(map.size(), 768u);
  for (size_t i = 0; i < 768; ++i) EXPECT_EQ(map[i] >> 8, colours[i] >> 8) << i;
  ZanPcxPageClose(page);
  page = OpenPage(again.get(), 2, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(ReadData(page), data1);
}

// A palette block that cannot be written fails the close; the final header is still written.
TEST(PageClose, LostPaletteFailsTheClose) {
  DocumentPtr doc = OpenMemory("lost.pcx");
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 40, 30, 8, 1, 1);
  WriteData(page, Bytes(500, 1));
  MemoryIo::Get().FailCall(1, zantest::kSlotWrite, RC_DISK_FULL);  // the block's write
  EXPECT_EQ(ZanPcxPageClose(page), RC_DISK_FULL);
  EXPECT_EQ(ZanPcxError(doc.get()), RC_DISK_FULL);
  std::vector<uint8_t> file = MemoryIo::Get().files["lost.pcx"];
  EXPECT_EQ(file.size(), 628u);
  EXPECT_EQ(HeaderAt(file).Xmax, 39);
}

// A PCX file written anew is cut after the new data: nothing of the former page stays.
TEST(PageClose, RewrittenPcxFileIsCut) {
  struct Case {
    int bits;
    size_t block;
  };
  for (const Case &c : {Case{8, 769}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits");
    std::vector<uint8_t> old = PcxImage(8, 1, 200, 100, 20000);
    old.push_back(12);
    old.resize(old.size() + 768, 0x55);
    std::string path = TempPath("rewrite.pcx");
    ASSERT_TRUE(zantest::WriteBytes(path, old));
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_REPLACE);
    ASSERT_TRUE(page);
    DescribePage(page, 20, 10, c.bits, 1, 1);
    std::vector<uint8_t> data = Bytes(100, 4);
    WriteData(page, data);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
    EXPECT_EQ(doc->end, static_cast<int32_t>(228 + c.block));
    ZanPcxDocClose(doc.get());
    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), 228 + c.block);

    DocumentPtr again = OpenLocal(path);
    ASSERT_TRUE(again);
    page = OpenPage(again.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(ReadData(page), data);
  }
}

// A host table that takes no notice of the write of 0 bytes at the new page's end keeps
// the former bytes, and the block is appended after them.
TEST(PageClose, HostTableIsNotCut) {
  std::vector<uint8_t> old = PcxImage(8, 1, 200, 100, 5000);
  MemoryIo::Get().files["host.pcx"] = old;
  DocumentPtr doc = OpenMemory("host.pcx");
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 20, 10, 8, 1, 1);
  WriteData(page, Bytes(100, 4));
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  std::vector<uint8_t> file = MemoryIo::Get().files["host.pcx"];
  EXPECT_EQ(file.size(), old.size() + 769);
  EXPECT_EQ(Slice(file, 228, old.size()), Slice(old, 228, old.size()));
}

// A page read, or a page opened for writing and left alone, writes nothing at close.
TEST(PageClose, ClosesThatWriteNothing) {
  std::vector<uint8_t> bytes = PcxImage(8, 1, 40, 30, 1000);
  std::string path = TempPath("untouched.pcx");
  ASSERT_TRUE(zantest::WriteBytes(path, bytes));
  DocumentPtr doc = OpenLocal(path);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
  ASSERT_TRUE(page);
  SetValue(page, TAG_IMAGE_WIDTH, 77);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(ReadBytes(path), bytes);

  // A created file whose page was left alone has no page: the document close removes it.
  std::string created = TempPath("created.pcx");
  DocumentPtr fresh = OpenLocal(created);
  ASSERT_TRUE(fresh);
  page = OpenPage(fresh.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  EXPECT_EQ(ZanPcxPageClose(page), 0);
  ZanPcxDocClose(fresh.get());
  EXPECT_FALSE(zantest::FileExists(created));
}

// A created PCX file whose page the host leaves to the document close keeps the page.
TEST(PageClose, DocumentCloseKeepsAWrittenPage) {
  std::string path = TempPath("left-open.pcx");
  DocumentPtr doc = OpenLocal(path);
  ASSERT_TRUE(doc);
  PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
  ASSERT_TRUE(page);
  DescribePage(page, 40, 30, 8, 1, 1);
  WriteData(page, Bytes(300, 1));
  ZanPcxDocClose(doc.get());
  std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(file.size(), 128u + 300u + 769u);
  EXPECT_EQ(HeaderAt(file).Xmax, 39);
}

// An inserted DCX page closed without a write leaves no 0 entry to hide the later pages.
// An insert, or a replace, closed without a write: the file keeps its pages as they were
// (a replacement that never came gives the old page back).
TEST(PageClose, EmptyInsertedDcxPageLeavesNoSlot) {
  std::vector<std::vector<uint8_t>> pages = {PcxImage(1, 1, 32, 8, 50, 1), PcxImage(1, 1, 32, 8, 60, 2)};
  for (int32_t mode : {PAGE_INSERT, PAGE_REPLACE}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    std::string path = TempPath("slot.dcx");
    const std::vector<uint8_t> original = zantest::DcxFile(pages);
    ASSERT_TRUE(zantest::WriteBytes(path, original));
    DocumentPtr doc = OpenLocal(path, FORMAT_DCX);
    ASSERT_TRUE(doc);
    std::vector<int32_t> before = Directory(doc.get());
    PcxPage *page = OpenPage(doc.get(), 2, mode);
    ASSERT_TRUE(page);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
    EXPECT_EQ(Directory(doc.get()), before);
    ZanPcxDocClose(doc.get());

    DocumentPtr again = OpenLocal(path, FORMAT_DCX);
    ASSERT_TRUE(again);
    EXPECT_EQ(ZanPcxDocPageCount(again.get()), 2);
    page = OpenPage(again.get(), 2, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(ReadData(page), Slice(pages[1], 128, pages[1].size()));
    ZanPcxPageClose(page);
    ZanPcxDocClose(again.get());
    EXPECT_EQ(ReadBytes(path), original);
  }
}

// A page whose tags changed but whose data was never written gets its header at close and
// no palette block: a block would land before a new DCX page's header, or under the header
// of an empty PCX file.
TEST(PageClose, ChangedTagsWithoutDataGetNoBlock) {
  std::string pcx = TempPath("header-only.pcx");
  {
    DocumentPtr doc = OpenLocal(pcx);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
    ASSERT_TRUE(page);
    DescribePage(page, 40, 30, 8, 1, 1);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
  }
  std::vector<uint8_t> file = ReadBytes(pcx);
  ASSERT_EQ(file.size(), 128u);
  EXPECT_EQ(HeaderAt(file).BitsPerPixel, 8);
  EXPECT_EQ(HeaderAt(file).Xmax, 39);
  {  // the header alone reads back: its 16 colours, no data
    DocumentPtr doc = OpenLocal(pcx);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_READ);
    ASSERT_TRUE(page);
    EXPECT_EQ(ColorMap(page).size(), 48u);
    EXPECT_TRUE(ReadData(page).empty());
  }

  std::vector<uint8_t> first = PcxImage(1, 1, 32, 8, 50);
  std::string dcx = TempPath("header-only.dcx");
  ASSERT_TRUE(zantest::WriteBytes(dcx, zantest::DcxFile({first})));
  {
    DocumentPtr doc = OpenLocal(dcx, FORMAT_DCX);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 2, PAGE_INSERT);
    ASSERT_TRUE(page);
    DescribePage(page, 40, 30, 8, 1, 1);
    EXPECT_EQ(ZanPcxPageClose(page), 0);
  }
  file = ReadBytes(dcx);
  size_t second = 4100 + first.size();
  ASSERT_EQ(file.size(), second + 128);
  EXPECT_EQ(zantest::GetLE32(file, 8), second);
  EXPECT_EQ(HeaderAt(file, second).BitsPerPixel, 8);
}

// A PCX page whose window the header cannot hold, refused at its first write or at its
// close, is not written: a created file goes again, an existing one stays as it was.
TEST(PageClose, RefusedPcxWindowIsNotWritten) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing file" : "created file");
    std::string path = TempPath("refused.pcx");
    remove(path.c_str());
    std::vector<uint8_t> old = PcxImage(8, 1, 40, 30, 1000);
    if (existing) {
      ASSERT_TRUE(zantest::WriteBytes(path, old));
    }
    DocumentPtr doc = OpenLocal(path);
    ASSERT_TRUE(doc);
    PcxPage *page = OpenPage(doc.get(), 1, PAGE_INSERT);
    ASSERT_TRUE(page);
    DescribePage(page, existing ? 65536 : 40000, 10, 1, 1, 1);
    uint8_t byte = 0;
    if (!existing) {
      EXPECT_EQ(ZanPcxPageWrite(page, &byte, 1), -1);
    }
    EXPECT_EQ(ZanPcxPageClose(page), RC_X_RANGE);
    ZanPcxDocClose(doc.get());
    EXPECT_EQ(zantest::FileExists(path), existing);
    EXPECT_EQ(ReadBytes(path), existing ? old : std::vector<uint8_t>());
  }
}
