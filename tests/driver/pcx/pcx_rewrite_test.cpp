// A PCX file written anew with a smaller page, or with tags and no data, keeps nothing
// of the former page: on a local file, a "mem:" file and a host table that takes the
// write of 0 bytes as the end of its file, the same bytes and the same page read back.
#include <gtest/gtest.h>

#include "support/page_files.h"

namespace {

using namespace zantest;

// The former file: an 8-bit page of 200 x 100 with 20000 data bytes and its palette block.
std::vector<uint8_t> FormerFile() {
  std::vector<uint8_t> bytes = PcxImage(8, 1, 200, 100, 20000);
  bytes.push_back(12);
  bytes.resize(bytes.size() + 768, 0x55);
  return bytes;
}

struct Rewrite {
  const char *name;
  int32_t width, length, bits, samples, photometric;
  size_t dataBytes;  // 0: tags alone
  size_t block;      // bytes of the palette block after the data
};

// Writes the page anew in a document on spot: 0, or the first failure.
int32_t WriteAnew(const FileSpot &spot, const Rewrite &r, const std::vector<uint8_t> &data) {
  DocumentPtr doc = spot.Document(FORMAT_PCX, 2);
  if (int32_t rc = ZanPcxDocOpen(doc.get())) return rc;
  PcxPage *page = nullptr;
  if (int32_t rc = ZanPcxPageOpen(doc.get(), &page, 1, PAGE_INSERT)) return rc;
  ZantTagList *tags = ZanPcxPageTags(page);
  SetLong(tags, TAG_IMAGE_WIDTH, r.width);
  SetLong(tags, TAG_IMAGE_LENGTH, r.length);
  SetLong(tags, TAG_BITS_PER_SAMPLE, r.bits);
  SetLong(tags, TAG_SAMPLES_PER_PIXEL, r.samples);
  SetLong(tags, TAG_PHOTOMETRIC, r.photometric);
  if (!data.empty() && ZanPcxPageWrite(page, data.data(), static_cast<int32_t>(data.size())) < 0) {
    return ZanPcxError(doc.get());
  }
  if (int32_t rc = ZanPcxPageClose(page)) return rc;
  ZanPcxDocClose(doc.get());
  return ZanPcxError(doc.get());
}

TEST(PcxRewrite, LeavesNothingOfTheFormerPage) {
  const Rewrite rewrites[] = {
      {"1-bit", 20, 10, 1, 1, 1, 67, 0},
      {"2-bit", 20, 10, 2, 1, 1, 80, 0},
      {"4-bit grey", 20, 10, 4, 1, 1, 120, 769},
      {"8-bit palette", 20, 10, 8, 1, 3, 200, 769},
      {"24-bit", 20, 10, 8, 3, 2, 600, 0},
      {"1-bit, tags alone", 16, 4, 1, 1, 1, 0, 0},
      {"8-bit, tags alone", 16, 4, 8, 1, 1, 0, 0},
  };
  for (const Rewrite &r : rewrites) {
    SCOPED_TRACE(r.name);
    const std::vector<uint8_t> data(r.dataBytes, 0x3C);
    ListedPage expected;
    expected.width = r.width, expected.length = r.length, expected.bits = r.bits * r.samples <= 8 ? r.bits * r.samples : r.bits;
    expected.data = data;
    std::vector<uint8_t> localBytes;
    for (Place place : {Place::Local, Place::Mem, Place::HostTable}) {
      SCOPED_TRACE(PlaceName(place));
      MemoryIo::Get().Reset();
      FileSpot spot{place, "rewrite.pcx"};
      spot.Put(FormerFile());
      ASSERT_EQ(WriteAnew(spot, r, data), 0);
      std::vector<uint8_t> bytes = spot.Bytes();
      EXPECT_EQ(bytes.size(), 128 + r.dataBytes + r.block);
      ExpectPages(spot, FORMAT_PCX, {expected});
      if (place == Place::Local) localBytes = bytes;
      EXPECT_EQ(bytes, localBytes);
      if (place == Place::HostTable) {
        // The table was told where the file ends, by a write of 0 bytes (the size above shows where).
        bool ended = false;
        for (const IoCall &call : MemoryIo::Get().calls) ended = ended || (call.slot == kSlotWrite && call.count == 0);
        EXPECT_TRUE(ended);
      }
    }
  }
}

}  // namespace
