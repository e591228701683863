// The format descriptors as the core library reads them, byte by byte, and the
// tags the sub-format callback reports for every kind of selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "catalogue/format_descriptors.h"

namespace {

// Viewing the table as raw bytes lets the tests check offsets instead of field names, so a
// reordered field or changed padding fails here even though it would still compile.
const uint8_t *TableBytes() { return reinterpret_cast<const uint8_t *>(FormatDescriptorTable); }

// Copying through memcpy allows any offset, aligned or not, without breaking the aliasing rules. T
// must be trivially copyable, and the caller keeps offset + sizeof(T) inside the record.
template <typename T>
T At(const uint8_t *base, size_t offset) {
  T value;
  memcpy(&value, base + offset, sizeof value);
  return value;
}

// Reads a pointer out of the record and follows it, so the field must hold a non-null pointer to a
// NUL-terminated text. The offsets used below leave four bytes per pointer (a text at 4, the next
// field at 8), which ties these tests to a build with 32-bit pointers.
std::string Text(const uint8_t *base, size_t offset) { return At<const char *>(base, offset); }

bool AllZero(const uint8_t *p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

struct ExpectedSubformat {
  int32_t flag;
  const char *name;
  int32_t id;
};

// The size of subformats serves twice: it is the count expected at offset 24, and it separates the
// slots that must be filled from those that must be zero.
struct ExpectedFormat {
  std::vector<uint8_t> filter;
  int32_t formatId;
  int32_t formatWord;
  std::vector<ExpectedSubformat> subformats;
};

// The size is passed in because filter texts contain NULs, where strlen would stop early. For PCX:
// 18 characters and a NUL, 5 and a NUL, then the literal's own NUL give 26.
std::vector<uint8_t> Bytes(const char *text, size_t size) {
  return std::vector<uint8_t>(text, text + size);
}

}  // namespace

TEST(FormatDescriptors, RecordsLieAsTheCoreLibraryReadsThem) {
  const ExpectedFormat formats[] = {
      {Bytes("Paintbrush (*.PCX)\0*.pcx\0", 26), FORMAT_PCX, 0,
       {{1, "Binary", 0}, {0, "8 bit Gray", 0x07000000}, {0, "8 bit Palette", 0x07200000},
        {0, "24 bit Color", 0x07300000}}},
      {Bytes("FAX (*.DCX)\0*.dcx\0", 19), FORMAT_DCX, 0x41, {{1, "Binary", 0}}},
  };
  for (size_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    const ExpectedFormat &want = formats[f];
    // 2332 is the 28-byte head plus 16 sub-format slots of 144 bytes: 28 + 2304. The second record
    // therefore starts at byte 2332 with no gap.
    const uint8_t *record = TableBytes() + 2332 * f;  // records follow each other
    EXPECT_EQ(At<uint16_t>(record, 0), 1);
    EXPECT_EQ(At<uint16_t>(record, 2), 0xFFFF);
    EXPECT_EQ(At<int32_t>(record, 4), static_cast<int32_t>(want.filter.size()));
    const char *filter = At<const char *>(record, 8);
    EXPECT_EQ(std::vector<uint8_t>(filter, filter + want.filter.size()), want.filter);
    EXPECT_EQ(At<int32_t>(record, 12), want.formatId);
    EXPECT_EQ(At<int32_t>(record, 16), 1);
    EXPECT_EQ(At<int32_t>(record, 20), want.formatWord);
    EXPECT_EQ(At<int32_t>(record, 24), static_cast<int32_t>(want.subformats.size()));
    for (size_t s = 0; s < 16; ++s) {
      SCOPED_TRACE(s);
      // A slot's 144 bytes are the 24 checked field by field below plus 15 unused entries of 8
      // bytes.
      const uint8_t *slot = record + 28 + 144 * s;
      if (s >= want.subformats.size()) {
        EXPECT_TRUE(AllZero(slot, 144));
        continue;
      }
      EXPECT_EQ(At<int32_t>(slot, 0), want.subformats[s].flag);
      EXPECT_EQ(Text(slot, 4), want.subformats[s].name);
      EXPECT_EQ(At<int32_t>(slot, 8), want.subformats[s].id);
      EXPECT_EQ(At<int32_t>(slot, 12), 1);
      EXPECT_EQ(Text(slot, 16), "RLE");
      EXPECT_EQ(At<int32_t>(slot, 20), 50000);
      EXPECT_TRUE(AllZero(slot + 24, 15 * 8));  // the unfilled compression slots
    }
  }
}

TEST(FormatDescriptors, FilterTextsCloseWithTwoNuls) {
  // The 44 bytes are 25 for the PCX pair, 18 for the DCX pair and the literal's implicit NUL,
  // which is the second of the two closing ones.
  EXPECT_EQ(0, memcmp(kCombinedFilter, "Paintbrush (*.PCX)\0*.pcx\0FAX (*.DCX)\0*.dcx\0", 44));
  EXPECT_EQ(kPcxFilter[24], '\0');
  EXPECT_EQ(kPcxFilter[25], '\0');
  EXPECT_EQ(kDcxFilter[17], '\0');
  EXPECT_EQ(kDcxFilter[18], '\0');
}

// Every row of the result table: the pairs written, and how many of them count.
TEST(FillSubformatTags, ReportsThePairsOfEachSelection) {
  // Only samples, bits and photometric differ between selections; the other five pairs are the
  // same in each row. An id unknown to the format gets the values of the binary row, as the 24-bit
  // colour id does under DCX.
  struct Row {
    const char *what;
    int32_t formatId;
    int32_t subformatId;
    int32_t count;
    int32_t samples, bits, photometric;
  };
  const Row rows[] = {
      {"PCX gray", FORMAT_PCX, SUBFORMAT_GRAY8, 7, 1, 8, 1},
      {"PCX palette", FORMAT_PCX, SUBFORMAT_PALETTE8, 7, 1, 8, 3},
      {"PCX colour", FORMAT_PCX, SUBFORMAT_RGB24, 8, 3, 8, 2},
      {"PCX binary", FORMAT_PCX, SUBFORMAT_BINARY, 7, 1, 1, 1},
      {"PCX unknown id", FORMAT_PCX, 0x07100000, 7, 1, 1, 1},
      {"DCX binary", FORMAT_DCX, SUBFORMAT_BINARY, 7, 1, 1, 1},
      {"DCX with a PCX colour id", FORMAT_DCX, SUBFORMAT_RGB24, 7, 1, 1, 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // The callback reads offsets 16, 20 and 24 only: the rest is noise.
    SubformatSelection selection;
    memset(&selection, 0x5A, sizeof selection);
    selection.formatId = row.formatId;
    selection.subformatId = row.subformatId;
    // This differs from the 50000 held in the descriptor table, so finding 32773 in the first pair
    // proves that the value comes from the selection.
    selection.compression = 32773;
    // The record takes 68 bytes: a 4-byte count and eight pairs of two 4-byte values. The 8 bytes
    // behind it are a guard that must keep the 0xEE fill.
    uint8_t record[68 + 8];
    memset(record, 0xEE, sizeof record);
    EXPECT_EQ(FillSubformatTags(&selection, 12345, reinterpret_cast<SubformatTags *>(record)), 0);

    const int32_t want[8][2] = {{259, 32773}, {1687, 1}, {1688, 1}, {1685, 1},
                                {277, row.samples}, {258, row.bits}, {262, row.photometric},
                                {284, 5000}};
    EXPECT_EQ(At<int32_t>(record, 0), row.count);
    EXPECT_EQ(0, memcmp(record + 4, want, sizeof want));  // all 8 pairs, counted or not
    EXPECT_TRUE(std::all_of(record + 68, record + sizeof record, [](uint8_t b) { return b == 0xEE; }));
  }
}
