// The close's compaction of a DCX file: the live pages move over the deleted ones,
// page by page (host tables, modules), in runs (local files of the built-in table), or
// on the directory tags alone when there is no memory for a block list; the table
// is written between moves so that it always lists readable pages.
#include "pcx/compaction.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>
#include <vector>

#include "io/gathered_writes.h"
#include "pcx/directory.h"
#include "pcx/header.h"
#include "pcx/transfer.h"
#include "platform/win32.h"

namespace {

// One block of the compaction: where it starts and whose it is.
struct PageBlock {
  int32_t offset;  // start of the block in the file
  int32_t index;   // page number of a live page (1 or more), or the negated entry of a deleted one
};

// The blocks in ascending order of offset, one per distinct offset; a live page wins
// over a deleted one at the same place, and the lowest entry number among equals.
// Only offsets inside the page area [first, end) make blocks: anything else was never
// page data of this file and is neither moved nor overwritten.
std::vector<PageBlock> BuildBlockList(const std::vector<int32_t> &live, const std::vector<int32_t> &deleted,
                                      int32_t first, int32_t end) {
  std::vector<PageBlock> blocks;
  for (size_t i = 1; i < live.size(); ++i) {
    if (live[i] >= first && live[i] < end) blocks.push_back({live[i], static_cast<int32_t>(i)});
  }
  for (size_t i = 1; i < deleted.size(); ++i) {
    if (deleted[i] >= first && deleted[i] < end) blocks.push_back({deleted[i], -static_cast<int32_t>(i)});
  }
  std::sort(blocks.begin(), blocks.end(), [](const PageBlock &a, const PageBlock &b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    if ((a.index > 0) != (b.index > 0)) return a.index > 0;
    return a.index > 0 ? a.index < b.index : a.index > b.index;
  });
  blocks.erase(std::unique(blocks.begin(), blocks.end(),
                           [](const PageBlock &a, const PageBlock &b) { return a.offset == b.offset; }),
               blocks.end());
  return blocks;
}

}  // namespace

int32_t MoveFileBlock(PcxDocument *doc, int32_t dst, int32_t src, int32_t len, uint8_t **buffer) {
  if (dst == src) return RC_OK;
  if (len < 0) return RC_BAD_PARAMETER;
  // A host's table or a module sees the pieces it always saw; a local file of the
  // built-in table is moved in large ones.
  const int32_t pieceSize = LocalBuiltinFile(doc) ? kLocalMoveSize : kMoveBufferSize;
  if (!*buffer) {
    *buffer = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, pieceSize));
    if (!*buffer) return RC_NO_MEMORY;
  }
  while (len != 0) {
    if (!SeekTo(doc, src)) return RC_SEEK_FAILED;
    int32_t piece = std::min(len, pieceSize);
    int32_t result = DocReadBytes(doc, *buffer, static_cast<uint32_t>(piece));
    if (result != 0) return result;
    src += piece;
    if (!SeekTo(doc, dst)) return RC_SEEK_FAILED;
    result = DocWriteBytes(doc, *buffer, static_cast<uint32_t>(piece));
    dst += piece;
    len -= piece;
    if (result != 0) return result;
  }
  return RC_OK;
}

void ReleaseMoveBuffer(uint8_t **buffer) {
  if (*buffer) HeapFree(GetProcessHeap(), 0, *buffer);
  *buffer = nullptr;
}

namespace {

// The end of block j: where the next block begins, or the end of the data.
int32_t BlockEnd(const std::vector<PageBlock> &blocks, size_t j, int32_t end) {
  return j + 1 < blocks.size() ? blocks[j + 1].offset : end;
}

// True when [from, to) meets [low, high).
bool Meets(int32_t from, int32_t to, int32_t low, int32_t high) { return low < high && from < high && to > low; }

// The smallest entry of tag in [from, end), or end.
int32_t NextEntry(ZantTag *tag, int32_t from, int32_t end) {
  int32_t best = end, n = DirectorySize(tag);
  for (int32_t i = 1; i < n; ++i) {
    int32_t v = DirectoryEntry(tag, i);
    if (v >= from && v < best) best = v;
  }
  return best;
}

// Points every entry of tag at from to to, one entry at a time; true when there was one.
bool RepointEntries(ZantTag *tag, int32_t from, int32_t to) {
  bool found = false;
  int32_t n = DirectorySize(tag);
  for (int32_t i = 1; i < n; ++i) {
    if (DirectoryEntry(tag, i) != from) continue;
    TagSetValues(tag, i, ZANT_TYPE_LONG, 1, &to);
    found = true;
  }
  return found;
}

// Page by page, for when the block list cannot be allocated: the blocks are found in
// the directory tags themselves, each page copied whole before the table lists it (past
// the file's end first when its new place overlaps its old bytes). Without it, the
// deleted bytes would stay in the file for good. pos ends after the last page placed.
int32_t MoveWithoutIndex(PcxDocument *doc, int32_t &pos, uint8_t **buffer) {
  const int32_t first = TableBytes(doc), end = doc->end, spare = doc->end;
  int32_t start = std::min(NextEntry(doc->pageOffsets, first, end), NextEntry(doc->deletedOffsets, first, end));
  pos = start;
  while (start < end) {
    const int32_t next =
        std::min(NextEntry(doc->pageOffsets, start + 1, end), NextEntry(doc->deletedOffsets, start + 1, end));
    const int32_t len = next - start;
    const bool live = NextEntry(doc->pageOffsets, start, start + 1) == start;
    if (live && pos != start && len != 0) {
      int32_t from = start;
      if (len > start - pos) {  // through a copy past the end, listed there
        if (int64_t{spare} + len > INT32_MAX) return RC_SEEK_FAILED;  // no room below 2 GiB
        int32_t result = MoveFileBlock(doc, spare, start, len, buffer);
        if (result != 0) return result;
        RepointEntries(doc->pageOffsets, start, spare);
        result = WriteDcxTable(doc);
        if (result != 0) return result;
        from = spare;
      }
      int32_t result = MoveFileBlock(doc, pos, from, len, buffer);
      if (result != 0) return result;
      RepointEntries(doc->pageOffsets, from, pos);
      result = WriteDcxTable(doc);
      if (result != 0) return result;
    }
    if (live) pos += len;
    start = next;
  }
  return RC_OK;
}

// The live entries by offset, so that a run's entries are found without a scan of
// the directory. May throw std::bad_alloc.
class EntriesByOffset {
 public:
  explicit EntriesByOffset(const std::vector<int32_t> &live) {
    for (size_t i = 1; i < live.size(); ++i) sorted_.push_back({live[i], static_cast<int32_t>(i)});
    std::sort(sorted_.begin(), sorted_.end());
  }
  // Points the entries of the bytes [from, to) (offsets as read at the start) at their
  // place after a move to dst, in live; the directory follows at Sync.
  void Move(std::vector<int32_t> &live, int32_t from, int32_t to, int32_t dst) {
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(from, 0));
    for (; at != sorted_.end() && at->first < to; ++at) live[static_cast<size_t>(at->second)] = dst + (at->first - from);
    dirty_ = true;
  }
  void Sync(PcxDocument *doc, const std::vector<int32_t> &live) {
    if (dirty_ && live.size() > 1) {
      TagSetValues(doc->pageOffsets, 1, ZANT_TYPE_LONG, static_cast<int32_t>(live.size() - 1), &live[1]);
    }
    dirty_ = false;
  }

 private:
  std::vector<std::pair<int32_t, int32_t>> sorted_;  // (offset, entry) of every live entry
  bool dirty_ = false;
};

// The moves of one compaction and what the file's table lists meanwhile. A copy is
// listed only once it is whole, and no copy goes over bytes the file's table lists: the
// table is written first. So at every moment the file's table lists a whole copy of
// every live page, and a failure anywhere leaves every page readable.
class Mover {
 public:
  Mover(PcxDocument *doc, std::vector<int32_t> &live, EntriesByOffset &entries, uint8_t **buffer, int32_t spare)
      : doc_(doc), live_(live), entries_(entries), buffer_(buffer), spare_(spare) {}

  // Moves the bytes [start, end) of one or more pages to dst, which ends at or before
  // start: the copy's own bytes stay whole. The table lists it at the next write.
  int32_t Run(int32_t dst, int32_t start, int32_t end) {
    int32_t result = Clear(dst, dst + (end - start));
    if (result == 0) result = MoveFileBlock(doc_, dst, start, end - start, buffer_);
    if (result != 0) return result;
    entries_.Move(live_, start, end, dst);
    pendingLow_ = pendingLow_ < pendingHigh_ ? std::min(pendingLow_, start) : start;
    pendingHigh_ = std::max(pendingHigh_, end);
    return RC_OK;
  }
  // Moves one page [start, end) to dst where its new place overlaps its old bytes: copied
  // past the file's end and listed there, then copied to dst.
  int32_t Through(int32_t dst, int32_t start, int32_t end) {
    // No room for the copy below 2 GiB: the pages stay where they are, whole and listed.
    if (int64_t{spare_} + (end - start) > INT32_MAX) return RC_SEEK_FAILED;
    int32_t result = Clear(spare_, spare_ + (end - start));
    if (result == 0) result = MoveFileBlock(doc_, spare_, start, end - start, buffer_);
    if (result != 0) return result;
    entries_.Move(live_, start, end, spare_);
    result = List();
    if (result == 0) result = MoveFileBlock(doc_, dst, spare_, end - start, buffer_);
    if (result != 0) return result;
    entries_.Move(live_, start, end, dst);
    spareListed_ = true;
    return RC_OK;
  }
  // Writes the table as the directory stands, when the file's lags behind: 0 or a code.
  int32_t Finish() { return pendingLow_ < pendingHigh_ || spareListed_ ? List() : RC_OK; }
  // The directory as the moves left it (after a failure, every copy it names is whole).
  void Sync() { entries_.Sync(doc_, live_); }

 private:
  int32_t List() {
    entries_.Sync(doc_, live_);
    int32_t result = WriteDcxTable(doc_);
    if (result == 0) pendingLow_ = pendingHigh_ = 0, spareListed_ = false;
    return result;
  }
  // Before bytes [from, to) are written: the table stops listing anything there.
  int32_t Clear(int32_t from, int32_t to) {
    if (Meets(from, to, pendingLow_, pendingHigh_) || (spareListed_ && to > spare_)) return List();
    return RC_OK;
  }

  PcxDocument *doc_;
  std::vector<int32_t> &live_;
  EntriesByOffset &entries_;
  uint8_t **buffer_;
  const int32_t spare_;                    // the data's end at the start: room for one page's copy
  int32_t pendingLow_ = 0, pendingHigh_ = 0;  // old bytes of runs the file's table may still list
  bool spareListed_ = false;               // the file's table may list a page at its copy past the end
};

// The most bytes of contiguous pages that go through the copy past the end together.
constexpr int32_t kBatchBytes = 64 << 20;

// Moves the live blocks toward the start: contiguous pages that fit the gap before them
// go as one run; a page longer than the gap goes through a copy past the end. pos ends
// after the last block placed. May throw std::bad_alloc before it moves anything.
int32_t MoveBlocks(PcxDocument *doc, std::vector<int32_t> &live, const std::vector<PageBlock> &blocks,
                   int32_t &pos, uint8_t **buffer) {
  EntriesByOffset entries(live);
  const int32_t end = doc->end;
  Mover mover(doc, live, entries, buffer, end);
  int32_t result = RC_OK;
  for (size_t j = 0; j < blocks.size() && result == 0;) {
    const int32_t start = blocks[j].offset;
    if (blocks[j].index < 0 || pos == start) {
      if (blocks[j].index > 0) pos += BlockEnd(blocks, j, end) - start;
      ++j;
      continue;
    }
    const int32_t gap = start - pos;
    size_t k = j;  // the run is blocks j to k - 1
    int32_t runEnd = start;
    while (k < blocks.size() && blocks[k].index > 0 && BlockEnd(blocks, k, end) - start <= gap) {
      runEnd = BlockEnd(blocks, k++, end);
    }
    bool through = k == j;  // one page longer than the gap
    if (through) runEnd = BlockEnd(blocks, j, end), k = j + 1;
    // Behind a gap smaller than the table, runs of a gap's length would cost a table write
    // each, more than their bytes: the contiguous pages after it go through the copy past
    // the end together, two copies and two table writes for all of them.
    if (gap < TableBytes(doc)) {
      size_t m = k;
      int32_t stretchEnd = runEnd;
      while (m < blocks.size() && blocks[m].index > 0 && BlockEnd(blocks, m, end) - start <= kBatchBytes) {
        stretchEnd = BlockEnd(blocks, m++, end);
      }
      if (m > k) through = true, k = m, runEnd = stretchEnd;
    }
    result = through ? mover.Through(pos, start, runEnd) : mover.Run(pos, start, runEnd);
    if (result == 0) pos += runEnd - start;
    j = k;
  }
  if (result == 0) result = mover.Finish();
  mover.Sync();
  return result;
}

}  // namespace

int32_t CompactDcx(PcxDocument *doc) {
  if (!doc->deletedOffsets) return RC_OK;
  // The file's table stops listing the pages taken out before any byte moves: a copy
  // may then go over them.
  int32_t result = UpdateDcxTable(doc);
  if (result != 0) {
    TagFree(doc->deletedOffsets);  // their bytes stay as bytes of no page
    doc->deletedOffsets = nullptr;
    return result;
  }
  std::vector<int32_t> live;
  std::vector<PageBlock> blocks;
  bool indexed = true;
  try {
    live = ReadEntries(doc->pageOffsets);
    blocks = BuildBlockList(live, ReadEntries(doc->deletedOffsets), TableBytes(doc), doc->end);
  } catch (const std::bad_alloc &) {
    indexed = false;
  }

  // The buffer belongs to this compaction, so documents on two threads can compact at once.
  uint8_t *buffer = nullptr;
  int32_t pos = blocks.empty() ? doc->end : blocks.front().offset;
  // The pieces of the moves reach a built-in stream's file in larger writes, still in order.
  IoGatherWrites(&doc->io, doc->file, true);
  if (indexed) {
    try {
      result = MoveBlocks(doc, live, blocks, pos, &buffer);
    } catch (const std::bad_alloc &) {
      indexed = false;
    }
  }
  if (!indexed) result = MoveWithoutIndex(doc, pos, &buffer);
  ReleaseMoveBuffer(&buffer);
  const int32_t gathered = IoGatherWrites(&doc->io, doc->file, false);
  if (result == 0) result = gathered;
  // Cut once, at the end, after the table lists every page at its last place: the cut
  // takes the old bytes and the copies past the end.
  if (result == 0) result = EndFileAt(doc, pos);
  TagFree(doc->deletedOffsets);
  doc->deletedOffsets = nullptr;
  return result;
}
