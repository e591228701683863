// The page index: the offsets of both directory tags, sorted, rebuilt when they change.
//
// Every write of a tag sets its changed flag, the driver's own changes and a host's
// alike, and the index clears the flag when it looks at the tags. A lookup that finds
// them changed scans them (a page being written changes them at every open); one that
// finds them as the last lookup left them builds the index, so reading page after page
// costs a search each.
#include "pcx/page_index.h"

#include <algorithm>
#include <new>
#include <vector>

#include "pcx/directory.h"

struct PageIndex {
  ZantTag *live = nullptr;     // the tags the index was taken from
  ZantTag *deleted = nullptr;
  int32_t liveSize = 0;        // and their sizes then
  int32_t deletedSize = 0;
  bool built = false;          // starts holds them
  std::vector<int32_t> starts;  // every non-zero entry after entry 0 of both, ascending
  size_t hint = 0;             // where in starts the next lookup looks first
};

namespace {

bool ChangedFlag(ZantTag *tag) {
  int32_t flags = 0;
  return tag && TagGetFlags(tag, &flags) == 0 && (flags & ZANT_FLAG_CHANGED) != 0;
}

void ClearChangedFlag(ZantTag *tag) {
  int32_t flags = 0;
  if (tag && TagGetFlags(tag, &flags) == 0) TagSetFlags(tag, flags & ~ZANT_FLAG_CHANGED);
}

// True when the tags are as the index last saw them.
bool Unchanged(const PageIndex &index, const PcxDocument *doc) {
  return index.live == doc->pageOffsets && index.deleted == doc->deletedOffsets &&
         index.liveSize == DirectorySize(doc->pageOffsets) && index.deletedSize == DirectorySize(doc->deletedOffsets) &&
         !ChangedFlag(doc->pageOffsets) && !ChangedFlag(doc->deletedOffsets);
}

void Remember(PageIndex &index, const PcxDocument *doc) {
  index.live = doc->pageOffsets;
  index.deleted = doc->deletedOffsets;
  index.liveSize = DirectorySize(doc->pageOffsets);
  index.deletedSize = DirectorySize(doc->deletedOffsets);
  ClearChangedFlag(doc->pageOffsets);
  ClearChangedFlag(doc->deletedOffsets);
}

// Appends the entries after entry 0 of tag. May throw std::bad_alloc.
void AppendEntries(std::vector<int32_t> &out, ZantTag *tag) {
  int32_t n = DirectorySize(tag);
  if (n <= 1) return;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(n - 1));
  if (TagGetValues(tag, 1, ZANT_TYPE_LONG, n - 1, &out[at]) != 0) out.resize(at);
}

int32_t Scan(PcxDocument *doc, int32_t offset) {
  int32_t a = FindNextPageStart(doc->pageOffsets, offset, nullptr);
  int32_t b = FindNextPageStart(doc->deletedOffsets, offset, nullptr);
  return a != 0 && b != 0 ? std::min(a, b) : (a != 0 ? a : b);
}

}  // namespace

int32_t NextPageStart(PcxDocument *doc, int32_t offset) {
  if (!doc->pageIndex) doc->pageIndex = new (std::nothrow) PageIndex;
  PageIndex *index = doc->pageIndex;
  if (!index) return Scan(doc, offset);
  if (!Unchanged(*index, doc)) {
    index->built = false;
    index->starts.clear();
    Remember(*index, doc);
    return Scan(doc, offset);
  }
  if (!index->built) {
    try {
      AppendEntries(index->starts, doc->pageOffsets);
      AppendEntries(index->starts, doc->deletedOffsets);
    } catch (const std::bad_alloc &) {
      index->starts.clear();
      return Scan(doc, offset);
    }
    // A 0 entry (a slot without its page yet) starts no page, as in the scan.
    index->starts.erase(std::remove(index->starts.begin(), index->starts.end(), 0), index->starts.end());
    if (!std::is_sorted(index->starts.begin(), index->starts.end()))
      std::sort(index->starts.begin(), index->starts.end());
    index->built = true;
  }
  // Pages read in turn find the next start just after the last one found, without a search.
  const auto first = index->starts.begin(), last = index->starts.end();
  auto next = first + std::min(index->hint, index->starts.size());
  if (next == last || *next <= offset || (next != first && *(next - 1) > offset))
    next = std::upper_bound(first, last, offset);
  index->hint = static_cast<size_t>(next - first) + 1;
  return next == last ? 0 : *next;
}

void ReleasePageIndex(PcxDocument *doc) {
  delete doc->pageIndex;
  doc->pageIndex = nullptr;
}
