// tag_store.h: the records behind the core library's tag and list handles.
#ifndef ZNTIFFN_TAG_STORE_H
#define ZNTIFFN_TAG_STORE_H

#include <cstdint>
#include <vector>

#include "zntiffn.h"

// A sequence kept in the record that holds it while it has at most N elements, on the heap
// once it is longer (growing geometrically): the tags and the list made for every page read
// cost no allocation of their own for it. Elements past the size are not initialized, and
// each member is set on its own: a new tag cleared as one block (a string instruction) cost
// reading a page a twentieth of its time.
template <typename T, size_t N>
class ShortVector {
 public:
  // n elements (at most N), value-initialized.
  explicit ShortVector(size_t n = 0) : size_(n) {
    for (size_t i = 0; i < n; ++i) inline_[i] = T();
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T &operator[](size_t i) { return data()[i]; }
  const T &operator[](size_t i) const { return data()[i]; }
  T *begin() { return data(); }
  T *end() { return data() + size_; }
  // New elements are value-initialized (0, null); throws std::bad_alloc, the elements then as
  // they were.
  void resize(size_t n) {
    if (heap_.empty() && n <= N) {
      for (size_t i = size_; i < n; ++i) inline_[i] = T();
      size_ = n;
      return;
    }
    Spill(n);
    heap_.resize(n);
    size_ = n;
  }
  // Throws std::bad_alloc, the elements then as they were.
  void push_back(const T &value) {
    if (heap_.empty() && size_ < N) {
      inline_[size_++] = value;
      return;
    }
    Spill(2 * N);
    heap_.push_back(value);
    ++size_;
  }

 private:
  // Moves the elements to the heap, room for at least n made at once.
  void Spill(size_t n) {
    if (!heap_.empty()) return;
    heap_.reserve(n);
    heap_.assign(inline_, inline_ + size_);
  }
  T *data() { return heap_.empty() ? inline_ : heap_.data(); }
  const T *data() const { return heap_.empty() ? inline_ : heap_.data(); }
  T inline_[N];
  size_t size_;
  std::vector<T> heap_;  // all the elements once there are more than N; size_ of them
};

// The values of one tag: most tags hold one (a RATIONAL packs its pair into one), kept in the tag;
// longer ones (colour maps, the page directory) go to the heap.
using TagValues = ShortVector<int64_t, 2>;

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

// One member of a list: the tag, and its number beside it (a tag's number never changes), so
// that a search reads the numbers in a row rather than each tag in turn.
struct ListEntry {
  int32_t number;
  ZantTag *tag;
};

// One list: its tags in the order they were added; a page's (about fifteen) in the list itself.
struct ZantTagList {
  ShortVector<ListEntry, 16> tags;
};

#endif  // ZNTIFFN_TAG_STORE_H
