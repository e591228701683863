// Page layouts, looked up in the table the codec exports.
#include "codec_layouts.h"

#include <vector>

namespace zanhost {

namespace {

// A view of the codec's exported table. The rows belong to the codec, so the row pointers the
// lookups below return point into that table and are not for a caller to free.
struct Table {
  const PcxPageLayout *rows;
  int32_t count;
};

Table Layouts() {
  Table t{nullptr, 0};
  t.rows = PcxRleLayoutTable(&t.count);
  // A null table counts as empty: the loops below then never run, the lookups return null and
  // LayoutList gives an empty text.
  if (!t.rows) t.count = 0;
  return t;
}

// Puts " or " before the last value and ", " before the others: {1, 2, 4, 8} gives "1, 2, 4 or 8",
// {1, 8} gives "1 or 8", and a single value stands alone.
std::string Joined(const std::vector<int32_t> &values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i)
    text += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + std::to_string(values[i]);
  return text;
}

}  // namespace

const PcxPageLayout *LayoutOfFields(int32_t bitsPerPixel, int32_t planes) {
  const Table t = Layouts();
  for (int32_t i = 0; i < t.count; ++i)
    if (t.rows[i].bitsPerPixel == bitsPerPixel && t.rows[i].planes == planes) return &t.rows[i];
  return nullptr;
}

const PcxPageLayout *LayoutOfTags(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t planarConfig) {
  const Table t = Layouts();
  const PcxPageLayout *first = nullptr;
  for (int32_t i = 0; i < t.count; ++i) {
    const PcxPageLayout &row = t.rows[i];
    if (row.bitsPerSample != bitsPerSample || row.samplesPerPixel != samplesPerPixel) continue;
    if (row.planarConfig == planarConfig) return &row;
    // Only a fallback: the scan goes on, since a later row may match planarConfig as well.
    if (!first) first = &row;
  }
  return first;
}

std::string LayoutList() {
  // The rows grouped by planes, in the order the planes first appear.
  const Table t = Layouts();
  std::vector<int32_t> planes;
  for (int32_t i = 0; i < t.count; ++i) {
    bool seen = false;
    for (int32_t p : planes) seen |= p == t.rows[i].planes;
    if (!seen) planes.push_back(t.rows[i].planes);
  }
  std::string text;
  for (int32_t p : planes) {
    std::vector<int32_t> bits;
    for (int32_t i = 0; i < t.count; ++i)
      if (t.rows[i].planes == p) bits.push_back(t.rows[i].bitsPerPixel);
    // Singular only when 1 is the group's sole depth; {1, 8} still reads "1 or 8 bits".
    const bool one = bits.size() == 1 && bits[0] == 1;
    text += (text.empty() ? "" : ", ") + Joined(bits) + (one ? " bit in " : " bits in ") + std::to_string(p);
    // Only the first group carries the unit word; later ones lean on it, as in "8 bits in 3".
    if (p == planes[0]) text += p == 1 ? " plane" : " planes";
  }
  return text;
}

}  // namespace zanhost
