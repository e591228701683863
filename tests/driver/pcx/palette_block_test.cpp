// The 256-colour block is found where it stands, right after the page's coded data: no
// bytes after a page (a gap, a torn tail) change what it reads, and a page without a
// block keeps its last bytes.
#include "driver/pcx/page_support.h"
#include "support/memory_io.h"

using namespace pagetest;
using zantest::MemoryIo;
using zantest::PcxImage;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kWidth = 40;  // 8 bits a pixel: 40 bytes a line, one run each

Bytes Header(int32_t lines) { return PcxImage(8, 1, kWidth, lines, 0); }
// The coded lines of the header's window: each line one run of value.
Bytes Runs(int32_t lines, uint8_t value) {
  Bytes out;
  for (int32_t i = 0; i < lines; ++i) out.insert(out.end(), {static_cast<uint8_t>(0xC0 | kWidth), value});
  return out;
}
// Coded lines of a run of 39 and one byte: 3 bytes a line, so that over many lines a run's
// count and value fall on either side of the driver's read pieces.
Bytes RunsAndBytes(int32_t lines) {
  Bytes out;
  for (int32_t i = 0; i < lines; ++i) out.insert(out.end(), {static_cast<uint8_t>(0xC0 | (kWidth - 1)), 0xD0, 5});
  return out;
}
// Coded lines of single bytes (each below 0xC0 stands for itself), with 12 at index at.
Bytes Literals(int32_t lines, size_t at) {
  Bytes out(static_cast<size_t>(lines * kWidth));
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(20 + i % 150);
  out[at] = 12;
  return out;
}
Bytes Block(uint8_t seed) {
  Bytes out = {12};
  for (int i = 0; i < 768; ++i) out.push_back(static_cast<uint8_t>(seed + 3 * i));
  return out;
}
// Bytes that belong to no page, with a 12 where the end − 769 rule would look.
Bytes Gap(size_t size) {
  Bytes out(size, 0x5A);
  out[size - 769] = 12;
  return out;
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The ColorMap a block's 256 colours give.
std::vector<uint16_t> BlockColours(const Bytes &block) {
  std::vector<uint16_t> out(768);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) out[c * 256 + i] = static_cast<uint16_t>(block[1 + 3 * i + c] * 257);
  }
  return out;
}

struct BlockCase {
  const char *name;
  Bytes page;      // header, coded data and whatever follows up to the page's extent
  Bytes data;      // what the page reads
  Bytes block;     // the block its colours come from; empty: the header's 16
};

std::vector<BlockCase> Cases() {
  const Bytes data = Runs(30, 7), block = Block(1), other = Block(90);
  const Bytes filled = Literals(100, 100 * kWidth - 769);
  const Bytes cut = Runs(20, 9);
  const Bytes longer = RunsAndBytes(6000);
  return {
      {"a block right after the data, then a gap", Join({Header(30), data, block, Gap(900)}), data, block},
      {"no block: data that fills the extent, with 12 where a marker would be", Join({Header(100), filled}), filled,
       {}},
      {"a writer that pads before the block", Join({Header(30), data, Bytes(10, 0), other}),
       Join({data, Bytes(10, 0)}), other},
      {"data cut short before a block at the extent's end", Join({Header(30), cut, other}), cut, other},
      {"a long page, then a block and a gap", Join({Header(6000), longer, block, Gap(800)}), longer, block},
  };
}

// Checks page 1 of an open document against c.
void ExpectPage(PcxDocument *doc, const BlockCase &c) {
  PcxPage *page = OpenPage(doc, 1, PAGE_READ);
  ASSERT_TRUE(page);
  EXPECT_EQ(ReadData(page), c.data);
  std::vector<uint16_t> colours = ColorMap(page);
  if (c.block.empty()) {
    EXPECT_EQ(colours.size(), 48u);  // the header's 16 colours
  } else {
    EXPECT_EQ(colours, BlockColours(c.block));
  }
  ZanPcxPageClose(page);
}

TEST(PaletteBlock, ADcxPageReadsItsDataAndColoursWhateverFollows) {
  for (const BlockCase &c : Cases()) {
    SCOPED_TRACE(c.name);
    MemoryIo::Get().Reset();
    MemoryIo::Get().files["block.dcx"] = zantest::DcxFile({c.page, PcxImage(1, 1, 16, 2, 8)}, 4);
    DocumentPtr doc = OpenMemory("block.dcx", FORMAT_DCX);
    ASSERT_TRUE(doc);
    ExpectPage(doc.get(), c);
  }
}

TEST(PaletteBlock, APcxFileTakesTheBlockAfterItsDataBeforeItsLastBytes) {
  const Bytes data = Runs(30, 7), block = Block(1);
  const BlockCase c = {"a block, then bytes after it", Join({Header(30), data, block, Bytes(100, 0x33)}), data, block};
  MemoryIo::Get().files["block.pcx"] = c.page;
  DocumentPtr doc = OpenMemory("block.pcx");
  ASSERT_TRUE(doc);
  ExpectPage(doc.get(), c);
}

// A read slot that fails with -4415, the code of a read that met the file's end, has
// still failed: the page does not open, rather than open with its block taken as data
// or its colours taken from a gap.
TEST(PaletteBlock, AReadFailingWithTheShortReadCodeFailsTheOpen) {
  const Bytes data = Runs(30, 7), block = Block(1);
  struct FailedRead {
    const char *name;
    Bytes file;
    uint32_t read;  // the read of the open that fails
  };
  const FailedRead cases[] = {
      {"the read of the coded data", Join({Header(30), data, block, Gap(900)}), 1},
      {"the marker at the extent's end", Join({Header(30), Runs(20, 9), block}), 2},
      {"the marker after data that ends with a read piece", Join({Header(8192), Runs(8192, 7), block, Gap(900)}), 2},
  };
  for (const FailedRead &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo::Get().Reset();
    MemoryIo::Get().files["failing.pcx"] = c.file;
    DocumentPtr doc = OpenMemory("failing.pcx");
    ASSERT_TRUE(doc);
    MemoryIo::Get().FailCall(c.read, zantest::kSlotRead, RC_SHORT_READ);
    PcxPage *page = nullptr;
    EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, 1, PAGE_READ), RC_SHORT_READ);
    EXPECT_TRUE(MemoryIo::Get().FaultFired());
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(ZanPcxError(doc.get()), RC_SHORT_READ);
  }
}

}  // namespace
