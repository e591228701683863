// format_descriptors.h: the driver's formats as the core library's format services read them.
#ifndef ZAN_COMMON_FORMAT_DESCRIPTORS_H
#define ZAN_COMMON_FORMAT_DESCRIPTORS_H

#include <cstddef>
#include <cstdint>

#include "znpcx.h"

// File-dialog filter lists: display text, NUL, pattern, NUL, and a closing NUL.
extern const char kPcxFilter[26];
extern const char kDcxFilter[19];
extern const char kCombinedFilter[44];  // both pairs, for ZanPcxGetName

// The records in FormatDescriptorTable.
constexpr int32_t kFormatDescriptorCount = 2;

// PCX, then DCX.
extern const FormatDescriptor FormatDescriptorTable[kFormatDescriptorCount];

// One (tag, value) pair of SubformatPairTable.
struct SubformatPair {
  int32_t tag;
  int32_t value;
};

// The pairs every SubformatTags record starts from.
constexpr int32_t kSubformatPairCount = 8;
extern const SubformatPair SubformatPairTable[kSubformatPairCount];

// The core library's callback: the tag values a chosen sub-format stands for; always 0.
extern "C" int32_t ZANT_CALL FillSubformatTags(const SubformatSelection *selection, int32_t ignored,
                                               SubformatTags *tags);

// The core library reads these records as they lie in memory: the layout is fixed.
static_assert(sizeof(CompressionSlot) == 8, "a compression slot is a name and a value");
static_assert(offsetof(SubformatDescriptor, firstEntry) == 0, "flag at 0");
static_assert(offsetof(SubformatDescriptor, name) == 4, "name at 4");
static_assert(offsetof(SubformatDescriptor, subformatId) == 8, "sub-format id at 8");
static_assert(offsetof(SubformatDescriptor, compressionCount) == 12, "compression count at 12");
static_assert(offsetof(SubformatDescriptor, compressions) == 16, "compression slots at 16");
static_assert(sizeof(SubformatDescriptor) == 144, "SubformatDescriptor is 144 bytes");
static_assert(offsetof(FormatDescriptor, recordKind) == 0, "constant at 0");
static_assert(offsetof(FormatDescriptor, marker) == 2, "constant at 2");
static_assert(offsetof(FormatDescriptor, filterSize) == 4, "filter size at 4");
static_assert(offsetof(FormatDescriptor, filter) == 8, "filter at 8");
static_assert(offsetof(FormatDescriptor, formatId) == 12, "format id at 12");
static_assert(offsetof(FormatDescriptor, descriptorVersion) == 16, "constant at 16");
static_assert(offsetof(FormatDescriptor, formatWord) == 20, "format-specific word at 20");
static_assert(offsetof(FormatDescriptor, subformatCount) == 24, "sub-format count at 24");
static_assert(offsetof(FormatDescriptor, subformats) == 28, "sub-format slots at 28");
static_assert(sizeof(FormatDescriptor) == 2332, "FormatDescriptor is 2332 bytes");
static_assert(offsetof(SubformatSelection, formatId) == 16, "selection's format id at 16");
static_assert(offsetof(SubformatSelection, subformatId) == 20, "selection's sub-format id at 20");
static_assert(offsetof(SubformatSelection, compression) == 24, "selection's compression at 24");
static_assert(offsetof(SubformatTags, pairs) == 4 && sizeof(SubformatTags) >= 68, "count, then 8 pairs");

#endif  // ZAN_COMMON_FORMAT_DESCRIPTORS_H
