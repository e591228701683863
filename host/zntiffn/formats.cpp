// The format services: counting and naming the formats a driver's table describes.
#include <cstring>

#include "zntiffn.h"

namespace {

// A table's record, or null when the index is outside the table or the record
// claims more slots than it holds.
const FormatDescriptor *RecordAt(const FormatDescriptor *table, int32_t count, int32_t index) {
  if (index < 0 || index >= count) return nullptr;
  const FormatDescriptor *record = &table[index];
  // Callers test a subformat index against this count alone, so a count beyond the array would let
  // them read outside the record. The compression counts are left to Describe.
  if (record->subformatCount < 0 || record->subformatCount > ZANT_MAX_SUBFORMATS) return nullptr;
  return record;
}

// String number part of the record's filter (0 the display text, 1 the pattern),
// never read past the filter's size.
const char *FilterPart(const FormatDescriptor &record, int32_t part, size_t &length) {
  // Set first, so that each early return below yields an empty text.
  length = 0;
  if (!record.filter || record.filterSize <= 0) return "";
  const char *p = record.filter;
  size_t left = static_cast<size_t>(record.filterSize);
  // Each pass steps over one string and its NUL. For PCX, NUL, *.pcx, NUL with a filterSize of 10,
  // part 1 skips 4 bytes, leaves 6 and finds a length of 5.
  for (int32_t i = 0; i < part; ++i) {
    const void *nul = memchr(p, '\0', left);
    if (!nul) return "";
    size_t skip = static_cast<const char *>(nul) - p + 1;
    p += skip;
    left -= skip;
  }
  const void *nul = memchr(p, '\0', left);
  // A last string without a NUL runs to the end of the filter, so the result need not be
  // terminated and must be used with its length.
  length = nul ? static_cast<size_t>(static_cast<const char *>(nul) - p) : left;
  return p;
}

// Copies length bytes of UTF-8 text into an 8-bit name field, cut to fit at a
// character boundary.
template <size_t N>
void SetName(char (&field)[N], const char *text, size_t length) {
  // One byte is kept for the NUL. If the first byte cut off is a continuation byte, the cut moves
  // back to that character's lead byte: a b C3 A9 in a field of 4 is first cut to 3, then to 2,
  // leaving "ab".
  if (length > N - 1) {
    length = N - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  memcpy(field, text, length);
  field[length] = '\0';
}

// The code point of the UTF-8 sequence at text[i], or U+FFFD for a malformed
// one; i moves past what was read.
uint32_t DecodeUtf8(const char *text, size_t length, size_t &i) {
  // The index passes the lead byte before any test, so the caller's loop advances even on bad
  // input. After a broken sequence, the bytes behind the lead are read again on their own: E2 41
  // gives U+FFFD, then A.
  auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  size_t extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || length - i < extra) return 0xFFFD;
  // Keeps the payload bits of the lead: five, four or three for one, two or three further bytes.
  // E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
  uint32_t cp = lead & (0x3F >> extra);
  for (size_t k = 0; k < extra; ++k) {
    auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra;
  static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values past U+10FFFF and surrogates. C0 80 would otherwise yield a
  // zero unit and end the field early.
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Widens UTF-8 into a UTF-16 name field, cut to fit at a character boundary.
template <size_t N>
void SetName(uint16_t (&field)[N], const char *text, size_t length) {
  size_t out = 0;
  for (size_t i = 0; i < length;) {
    uint32_t cp = DecodeUtf8(text, length, i);
    if (cp >= 0x10000) {
      // A surrogate pair goes in whole or not at all, with one unit kept for the terminator.
      // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
      if (out + 2 > N - 1) break;
      cp -= 0x10000;
      field[out++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
      field[out++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      if (out + 1 > N - 1) break;
      field[out++] = static_cast<uint16_t>(cp);
    }
  }
  field[out] = 0;
}

// Sets a name field from a NUL-terminated text (null: empty).
template <typename Field>
void SetName(Field &field, const char *text) {
  SetName(field, text ? text : "", text ? strlen(text) : 0);
}

// Fills either form of the name record for one choice.
template <typename Record>
int32_t Describe(int32_t formatIndex, int32_t subformatIndex, int32_t compressionIndex,
                 int32_t info, int32_t infoSize, int32_t count, const FormatDescriptor *table,
                 SubformatTagsFn fill) {
  // The record's address arrives in a 32-bit integer. Going through uint32_t keeps a high address
  // from being sign-extended in a 64-bit process: 0x80001000 stays as it is. The record must
  // therefore lie in the low 4 GB.
  auto *record = reinterpret_cast<Record *>(static_cast<uintptr_t>(static_cast<uint32_t>(info)));
  // A null table with a count of zero passes here and ends as ZANT_E_RANGE below, since no index
  // can be valid.
  if (!record || (!table && count > 0)) return ZANT_E_NULL;
  if (infoSize < static_cast<int32_t>(sizeof(Record))) return ZANT_E_RANGE;
  const FormatDescriptor *format = table ? RecordAt(table, count, formatIndex) : nullptr;
  if (!format || subformatIndex < 0 || subformatIndex >= format->subformatCount) return ZANT_E_RANGE;
  const SubformatDescriptor &sub = format->subformats[subformatIndex];
  // The count is checked against the array's size before it is used as the limit for the index, as
  // RecordAt does for subformats.
  if (sub.compressionCount < 0 || sub.compressionCount > ZANT_MAX_COMPRESSIONS ||
      compressionIndex < 0 || compressionIndex >= sub.compressionCount) {
    return ZANT_E_RANGE;
  }
  const CompressionSlot &slot = sub.compressions[compressionIndex];

  // The answer is built in a local record and copied out last, so the caller's record is untouched
  // when any step fails. Clearing it first keeps leftover stack bytes out of the padding and the
  // unused ends of the names.
  Record out;
  memset(&out, 0, sizeof out);
  out.formatId = format->formatId;
  out.subformatId = sub.subformatId;
  out.compression = slot.compression;
  out.subformatCount = format->subformatCount;
  out.compressionCount = sub.compressionCount;
  size_t length = 0;
  const char *text = FilterPart(*format, 0, length);
  SetName(out.formatName, text, length);
  text = FilterPart(*format, 1, length);
  SetName(out.pattern, text, length);
  SetName(out.subformatName, sub.name);
  SetName(out.compressionName, slot.name);
  if (fill) {
    SubformatSelection selection = {static_cast<int32_t>(sizeof selection), formatIndex,
                                    subformatIndex, compressionIndex, format->formatId,
                                    sub.subformatId, slot.compression};
    // The callback writes its tags into the local record. A negative result stops the call and
    // goes back to the caller unchanged.
    int32_t result = fill(&selection, 0, &out.tags);
    if (result < 0) return result;
    // The count comes from the callback, so it is forced into 0 to ZANT_SUBFORMAT_PAIRS before a
    // reader can use it as a loop limit.
    if (out.tags.count < 0) out.tags.count = 0;
    if (out.tags.count > ZANT_SUBFORMAT_PAIRS) out.tags.count = ZANT_SUBFORMAT_PAIRS;
  }
  memcpy(record, &out, sizeof out);
  return ZANT_OK;
}

}  // namespace

// Returns the number and also stores it through count when that is not null. On an error *count
// keeps its old value. formatIndex matters only when subformats are counted.
extern "C" int32_t ZANT_CALL CoreFormatCount(int32_t what, int32_t formatIndex, int16_t *count,
                                             int32_t descriptorCount, const FormatDescriptor *table) {
  if (descriptorCount < 0) return ZANT_E_RANGE;
  if (!table && descriptorCount > 0) return ZANT_E_NULL;
  int32_t number = 0;
  if (what == ZANT_COUNT_FORMATS) {
    number = descriptorCount;
  } else if (what == ZANT_COUNT_SUBFORMATS) {
    const FormatDescriptor *format = table ? RecordAt(table, descriptorCount, formatIndex) : nullptr;
    if (!format) return ZANT_E_RANGE;
    number = format->subformatCount;
  } else {
    return ZANT_E_RANGE;
  }
  // Refused even when count is null, so the returned number always fits the 16-bit output too.
  if (number > INT16_MAX) return ZANT_E_RANGE;
  if (count) *count = static_cast<int16_t>(number);
  return number;
}

// The record's field types pick the SetName overload, so this form keeps UTF-8 bytes while
// GetFormatNameProcExW widens to UTF-16.
extern "C" int32_t ZANT_CALL CoreFormatName(int32_t formatIndex, int32_t subformatIndex,
                                            int32_t compressionIndex, int32_t info,
                                            int32_t infoSize, int32_t descriptorCount,
                                            const FormatDescriptor *table, SubformatTagsFn fill) {
  return Describe<ZantFormatName>(formatIndex, subformatIndex, compressionIndex, info, infoSize,
                                  descriptorCount, table, fill);
}

extern "C" int32_t ZANT_CALL GetFormatNameProcExW(int32_t formatIndex, int32_t subformatIndex,
                                                  int32_t compressionIndex, int32_t info,
                                                  int32_t infoSize, int32_t descriptorCount,
                                                  const FormatDescriptor *table,
                                                  SubformatTagsFn fill, int32_t recordVersion) {
  // Only version 1 of the wide record is known; any other is refused before info is looked at.
  if (recordVersion != 1) return ZANT_E_RANGE;
  return Describe<ZantFormatNameW>(formatIndex, subformatIndex, compressionIndex, info, infoSize,
                                   descriptorCount, table, fill);
}
