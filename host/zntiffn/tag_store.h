// tag_store.h: the records behind the core library's tag and list handles.
#ifndef ZNTIFFN_TAG_STORE_H
#define ZNTIFFN_TAG_STORE_H

#include <cstdint>
#include <vector>

#include "zntiffn.h"

// One tag. Each value is kept at full width as it was given, so a text set as
// UTF-16 into a tag declared ASCII reads back whole; reads narrow it to the type
// asked. A RATIONAL tag keeps numerator and denominator packed in one value.
struct ZantTag {
  int32_t number;
  int32_t type;
  int32_t flags;
  std::vector<int64_t> values;
  ZantTagList *owner;  // the list that owns the tag, or null
};

// One list: its tags in the order they were added.
struct ZantTagList {
  std::vector<ZantTag *> tags;
};

#endif  // ZNTIFFN_TAG_STORE_H
