// tag_store.h: the records behind the core library's tag and list handles.
#ifndef ZNTIFFN_TAG_STORE_H
#define ZNTIFFN_TAG_STORE_H

#include <cstdint>
#include <vector>

#include "zntiffn.h"

// The values of one tag: most tags hold one, kept in the tag itself, so that the tags made
// for every page read cost no allocation of their own; longer ones (colour maps, the page
// directory) go to the heap, growing geometrically.
class TagValues {
 public:
  // n values (at most kInline), 0, in the tag itself. Each member is set on its own: a new
  // tag cleared as one block (a string instruction) cost reading a page a twentieth of its time.
  explicit TagValues(size_t n = 0) : size_(n) {
    inline_[0] = 0;
    inline_[1] = 0;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int64_t &operator[](size_t i) { return data()[i]; }
  const int64_t &operator[](size_t i) const { return data()[i]; }
  // New values are 0; throws std::bad_alloc, the values then as they were.
  void resize(size_t n) {
    if (heap_.empty() && n <= kInline) {
      for (size_t i = size_; i < n; ++i) inline_[i] = 0;
      size_ = n;
      return;
    }
    if (heap_.empty()) {
      heap_.reserve(n);  // one allocation for the values kept and the new ones
      heap_.assign(inline_, inline_ + size_);
    }
    heap_.resize(n);  // new values are value-initialized: 0
    size_ = n;
  }

 private:
  static constexpr size_t kInline = 2;
  int64_t *data() { return heap_.empty() ? inline_ : heap_.data(); }
  const int64_t *data() const { return heap_.empty() ? inline_ : heap_.data(); }
  int64_t inline_[kInline];
  size_t size_;
  std::vector<int64_t> heap_;  // all the values once there are more than kInline; size_ of them
};

// One tag. Each value is kept at full width as it was given, so a text set as
// UTF-16 into a tag declared ASCII reads back whole; reads narrow it to the type
// asked. A RATIONAL tag keeps numerator and denominator packed in one value.
struct ZantTag {
  ZantTag(int32_t n, int32_t t, int32_t f) : number(n), type(t), flags(f), values(1), owner(nullptr) {}
  int32_t number;
  int32_t type;
  int32_t flags;
  TagValues values;
  ZantTagList *owner;  // the list that owns the tag, or null
};

// One list: its tags in the order they were added.
struct ZantTagList {
  std::vector<ZantTag *> tags;
};

#endif  // ZNTIFFN_TAG_STORE_H
