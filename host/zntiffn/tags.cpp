// Tag lists and tags.
#include <cstring>
#include <new>

#include "tag_store.h"

namespace {

// Gate for types that come from callers: ValueSize and the conversions below send whatever they
// don't list to their default case, so an unknown type must be turned away before it reaches them.
bool KnownType(int32_t type) {
  return type == ZANT_TYPE_ASCII || type == ZANT_TYPE_SHORT || type == ZANT_TYPE_LONG ||
         type == ZANT_TYPE_RATIONAL || type == ZANT_TYPE_UNICODE;
}

// Bytes one value of a type takes in a caller's buffer.
size_t ValueSize(int32_t type) {
  switch (type) {
    case ZANT_TYPE_ASCII: return 1;
    case ZANT_TYPE_SHORT:
    case ZANT_TYPE_UNICODE: return 2;
    case ZANT_TYPE_LONG: return 4;
    default: return 8;
  }
}

// Numerator goes in the low 32 bits, denominator in the high 32: 300/1 becomes 0x000000010000012C.
// The casts through uint32_t stop a negative numerator from sign-extending over the denominator.
int64_t PackRational(int32_t numerator, int32_t denominator) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(denominator)) << 32) |
                              static_cast<uint32_t>(numerator));
}

int32_t Numerator(int64_t packed) { return static_cast<int32_t>(static_cast<uint64_t>(packed)); }
int32_t Denominator(int64_t packed) { return static_cast<int32_t>(static_cast<uint64_t>(packed) >> 32); }

// A stored value of a tag as one integer.
int64_t AsInteger(const ZantTag *tag, int64_t stored) {
  if (tag->type != ZANT_TYPE_RATIONAL) return stored;
  // Dividing in 64 bits keeps INT32_MIN / -1 from overflowing. The quotient truncates toward zero,
  // so 7/2 gives 3, and a zero denominator reads as 0.
  int64_t den = Denominator(stored);
  return den == 0 ? 0 : static_cast<int64_t>(Numerator(stored)) / den;
}

// Reads value i of buffer given in type into the tag's stored form.
int64_t FromBuffer(const ZantTag *tag, int32_t type, const uint8_t *buffer, size_t i) {
  const uint8_t *p = buffer + i * ValueSize(type);
  int64_t integer;
  switch (type) {
    case ZANT_TYPE_ASCII: integer = *p; break;
    case ZANT_TYPE_SHORT:
    case ZANT_TYPE_UNICODE: {
      uint16_t v;
      // memcpy because the caller's buffer need not be aligned. 16-bit values are widened
      // unsigned, so 0xFFFF is stored as 65535, while LONG below keeps its sign.
      memcpy(&v, p, sizeof v);
      integer = v;
      break;
    }
    case ZANT_TYPE_LONG: {
      int32_t v;
      memcpy(&v, p, sizeof v);
      integer = v;
      break;
    }
    // Only RATIONAL gets here once CheckTransfer has passed the type. A RATIONAL tag keeps the
    // pair unreduced; other tags store the truncated quotient, or 0 for a zero denominator.
    default: {
      int32_t pair[2];
      memcpy(pair, p, sizeof pair);
      if (tag->type == ZANT_TYPE_RATIONAL) return PackRational(pair[0], pair[1]);
      integer = pair[1] == 0 ? 0 : static_cast<int64_t>(pair[0]) / pair[1];
      break;
    }
  }
  // An integer n put into a RATIONAL tag becomes n/1, so reading it back as an integer gives n
  // again.
  return tag->type == ZANT_TYPE_RATIONAL ? PackRational(static_cast<int32_t>(integer), 1) : integer;
}

// Writes a stored value into value i of buffer in type.
void ToBuffer(const ZantTag *tag, int64_t stored, int32_t type, uint8_t *buffer, size_t i) {
  uint8_t *p = buffer + i * ValueSize(type);
  if (type == ZANT_TYPE_RATIONAL) {
    // A value of a non-RATIONAL tag goes out as value/1; the next line replaces the pair when the
    // tag holds a real fraction.
    int32_t pair[2] = {static_cast<int32_t>(stored), 1};
    if (tag->type == ZANT_TYPE_RATIONAL) pair[0] = Numerator(stored), pair[1] = Denominator(stored);
    memcpy(p, pair, sizeof pair);
    return;
  }
  // From here the value is cut to the low bits of the type asked: a stored 0x0141 read as ASCII
  // gives 0x41.
  int64_t integer = AsInteger(tag, stored);
  switch (type) {
    case ZANT_TYPE_ASCII: *p = static_cast<uint8_t>(integer); break;
    case ZANT_TYPE_SHORT:
    case ZANT_TYPE_UNICODE: {
      uint16_t v = static_cast<uint16_t>(integer);
      memcpy(p, &v, sizeof v);
      break;
    }
    default: {
      int32_t v = static_cast<int32_t>(integer);
      memcpy(p, &v, sizeof v);
      break;
    }
  }
}

// Checks the common arguments of a value transfer.
int32_t CheckTransfer(const ZantTag *tag, int32_t index, int32_t type, int32_t count, const void *buffer) {
  if (!tag) return ZANT_E_NULL;
  if (!KnownType(type)) return ZANT_E_TYPE;
  if (index < 0 || count < 0) return ZANT_E_RANGE;
  // A null buffer is accepted when count is 0, since nothing is then copied. The upper bound is
  // left to the callers, because reading and writing have different limits.
  if (count > 0 && !buffer) return ZANT_E_NULL;
  return ZANT_OK;
}

void MarkChanged(ZantTag *tag) { tag->flags |= ZANT_FLAG_CHANGED; }

}  // namespace

extern "C" {

int32_t ZANT_CALL TagListCreate(ZantTagList **out) {
  if (!out) return ZANT_E_NULL;
  auto *list = new (std::nothrow) ZantTagList;
  if (!list) return ZANT_E_NO_MEMORY;
  *out = list;
  return ZANT_OK;
}

int32_t ZANT_CALL TagListFree(ZantTagList *list) {
  if (!list) return ZANT_E_NULL;
  for (const ListEntry &entry : list->tags) delete entry.tag;
  delete list;
  return ZANT_OK;
}

ZantTag *ZANT_CALL TagCreate(int32_t number, int32_t type, int32_t flags) {
  if (!KnownType(type)) return nullptr;
  // One allocation: the first value lives in the tag. (The nothrow form of new would wrap
  // this same call in a try block of its own, a third again of its cost.)
  try {
    return new ZantTag(number, type, flags);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

int32_t ZANT_CALL TagFree(ZantTag *tag) {
  if (!tag) return ZANT_E_NULL;
  // A listed tag belongs to its list and is released only by TagListFree.
  if (tag->owner) return ZANT_E_IN_LIST;
  delete tag;
  return ZANT_OK;
}

int32_t ZANT_CALL TagListAdd(ZantTagList *list, ZantTag *tag) {
  if (!tag) return ZANT_E_NULL;
  if (tag->owner) return ZANT_E_IN_LIST;
  if (!list) {
    delete tag;
    return ZANT_E_NULL;
  }
  try {
    list->tags.push_back({tag->number, tag});
  } catch (const std::exception &) {
    delete tag;
    return ZANT_E_NO_MEMORY;
  }
  tag->owner = list;
  return ZANT_OK;
}

ZantTag *ZANT_CALL TagListFind(ZantTagList *list, int32_t number) {
  if (!list) return nullptr;
  for (const ListEntry &entry : list->tags) {
    if (entry.number == number) return entry.tag;
  }
  return nullptr;
}

int32_t ZANT_CALL TagListCount(ZantTagList *list) {
  return list ? static_cast<int32_t>(list->tags.size()) : ZANT_E_NULL;
}

ZantTag *ZANT_CALL TagListAt(ZantTagList *list, int32_t index) {
  if (!list || index < 0 || static_cast<size_t>(index) >= list->tags.size()) return nullptr;
  return list->tags[index].tag;
}

int32_t ZANT_CALL TagGetNumber(ZantTag *tag, int32_t *number) {
  if (!tag || !number) return ZANT_E_NULL;
  *number = tag->number;
  return ZANT_OK;
}

int32_t ZANT_CALL TagGetType(ZantTag *tag, int32_t *type) {
  if (!tag || !type) return ZANT_E_NULL;
  *type = tag->type;
  return ZANT_OK;
}

int32_t ZANT_CALL TagGetFlags(ZantTag *tag, int32_t *flags) {
  if (!tag || !flags) return ZANT_E_NULL;
  *flags = tag->flags;
  return ZANT_OK;
}

int32_t ZANT_CALL TagSetFlags(ZantTag *tag, int32_t flags) {
  if (!tag) return ZANT_E_NULL;
  // Replaces the whole word, so flags without ZANT_FLAG_CHANGED clear the mark that the value
  // setters leave.
  tag->flags = flags;
  return ZANT_OK;
}

int32_t ZANT_CALL TagGetCount(ZantTag *tag, int32_t *count) {
  if (!tag || !count) return ZANT_E_NULL;
  *count = static_cast<int32_t>(tag->values.size());
  return ZANT_OK;
}

int32_t ZANT_CALL TagSetCount(ZantTag *tag, int32_t count) {
  if (!tag) return ZANT_E_NULL;
  if (count < 0) return ZANT_E_RANGE;
  try {
    tag->values.resize(static_cast<size_t>(count));
  } catch (const std::exception &) {
    return ZANT_E_NO_MEMORY;
  }
  MarkChanged(tag);
  return ZANT_OK;
}

int32_t ZANT_CALL TagGetValues(ZantTag *tag, int32_t index, int32_t type, int32_t count, void *buffer) {
  int32_t check = CheckTransfer(tag, index, type, count, buffer);
  if (check != ZANT_OK) return check;
  if (static_cast<int64_t>(index) + count > static_cast<int64_t>(tag->values.size())) return ZANT_E_RANGE;
  if (type == ZANT_TYPE_LONG && tag->type != ZANT_TYPE_RATIONAL) {
    // The common copy of a directory, without a conversion per value: as ToBuffer gives it.
    auto *out = static_cast<uint8_t *>(buffer);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = static_cast<int32_t>(tag->values[static_cast<size_t>(index) + static_cast<size_t>(i)]);
      memcpy(out + 4 * static_cast<size_t>(i), &v, sizeof v);
    }
    return ZANT_OK;
  }
  if (type == ZANT_TYPE_ASCII && tag->type != ZANT_TYPE_RATIONAL) {
    // A file name's text, read at every document's open: as ToBuffer gives it.
    auto *out = static_cast<uint8_t *>(buffer);
    const int64_t *values = &tag->values[0] + index;
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(values[i]);
    return ZANT_OK;
  }
  if (type == ZANT_TYPE_SHORT && tag->type != ZANT_TYPE_RATIONAL) {
    // A colour map's values, read for every page: as ToBuffer gives them.
    auto *out = static_cast<uint8_t *>(buffer);
    const int64_t *values = &tag->values[0] + index;
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t v = static_cast<uint16_t>(values[i]);
      memcpy(out + 2 * static_cast<size_t>(i), &v, sizeof v);
    }
    return ZANT_OK;
  }
  for (int32_t i = 0; i < count; ++i) {
    ToBuffer(tag, tag->values[index + i], type, static_cast<uint8_t *>(buffer), i);
  }
  return ZANT_OK;
}

int32_t ZANT_CALL TagSetValues(ZantTag *tag, int32_t index, int32_t type, int32_t count, const void *buffer) {
  int32_t check = CheckTransfer(tag, index, type, count, buffer);
  if (check != ZANT_OK) return check;
  if (static_cast<size_t>(index) > tag->values.size()) return ZANT_E_RANGE;
  size_t needed = static_cast<size_t>(index) + static_cast<size_t>(count);
  try {
    // Geometric growth keeps a directory built one value at a time linear.
    if (needed > tag->values.size()) tag->values.resize(needed);
  } catch (const std::exception &) {
    return ZANT_E_NO_MEMORY;
  }
  if (type == ZANT_TYPE_SHORT && tag->type != ZANT_TYPE_RATIONAL) {
    // A colour map's values, set for every page: as FromBuffer takes them.
    const auto *in = static_cast<const uint8_t *>(buffer);
    int64_t *values = &tag->values[0] + index;
    int32_t i = 0;
    // Four at a time: the 768 values of a page's map cost half the loop's steps.
    for (; count - i >= 4; i += 4) {
      uint16_t v[4];
      memcpy(v, in + 2 * static_cast<size_t>(i), sizeof v);
      values[i] = v[0];
      values[i + 1] = v[1];
      values[i + 2] = v[2];
      values[i + 3] = v[3];
    }
    for (; i < count; ++i) {
      uint16_t v;
      memcpy(&v, in + 2 * static_cast<size_t>(i), sizeof v);
      values[i] = v;
    }
  } else if (type == ZANT_TYPE_ASCII && tag->type != ZANT_TYPE_RATIONAL) {
    // A file name's text, set for every file a run opens or writes: as FromBuffer takes it.
    const auto *in = static_cast<const uint8_t *>(buffer);
    int64_t *values = &tag->values[0] + index;
    for (int32_t i = 0; i < count; ++i) values[i] = in[i];
  } else {
    for (int32_t i = 0; i < count; ++i) {
      tag->values[index + i] = FromBuffer(tag, type, static_cast<const uint8_t *>(buffer), i);
    }
  }
  MarkChanged(tag);
  return ZANT_OK;
}

int32_t ZANT_CALL TagGetValue(ZantTag *tag, int32_t *value) {
  if (!tag || !value) return ZANT_E_NULL;
  // A tag has no values after TagSetCount with 0.
  if (tag->values.empty()) return ZANT_E_RANGE;
  *value = static_cast<int32_t>(AsInteger(tag, tag->values[0]));
  return ZANT_OK;
}

int32_t ZANT_CALL TagSetValue(ZantTag *tag, int32_t value) {
  if (!tag) return ZANT_E_NULL;
  try {
    // Drops everything after the first value, and gives an emptied tag its one value back.
    tag->values.resize(1);
  } catch (const std::exception &) {
    return ZANT_E_NO_MEMORY;
  }
  tag->values[0] = tag->type == ZANT_TYPE_RATIONAL ? PackRational(value, 1) : value;
  MarkChanged(tag);
  return ZANT_OK;
}

int32_t ZANT_CALL ZantTagUnicodeGetCount(ZantTag *tag, int32_t *count) {
  return TagGetCount(tag, count);
}

}  // extern "C"
