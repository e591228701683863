// The close's compaction of a DCX file: the live pages move over the deleted ones,
// page by page (host tables, modules), in runs (local files of the built-in table), or
// on the directory tags alone when there is no memory for a block list; the table
// is written between moves so that it always lists readable pages.
#include "pcx/compaction.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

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

// Points every live entry at from to to, in live and in the directory.
void MoveEntries(PcxDocument *doc, std::vector<int32_t> &live, int32_t from, int32_t to) {
  for (size_t i = 1; i < live.size(); ++i) {
    if (live[i] == from) live[i] = to;
  }
  TagSetValues(doc->pageOffsets, 1, ZANT_TYPE_LONG, static_cast<int32_t>(live.size() - 1), &live[1]);
}

}  // namespace

int32_t MoveFileBlock(PcxDocument *doc, int32_t dst, int32_t src, int32_t len, uint8_t **buffer,
                      int32_t *reached) {
  if (reached) *reached = 0;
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
    if (reached) *reached += piece;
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
int32_t BlockEnd(const PcxDocument *doc, const std::vector<PageBlock> &blocks, size_t j) {
  return j + 1 < blocks.size() ? blocks[j + 1].offset : doc->end;
}

// True when a deleted block starts at offset: its header is still there.
bool DeletedBlockAt(const std::vector<PageBlock> &blocks, int32_t offset) {
  auto at = std::lower_bound(blocks.begin(), blocks.end(), offset,
                             [](const PageBlock &b, int32_t o) { return b.offset < o; });
  return at != blocks.end() && at->offset == offset && at->index < 0;
}

// Before a page is listed at pos, where a deleted page's header lies: the table stops
// listing the deleted pages up to the page's end (the page stays listed at its own
// bytes), and the page's header goes over the deleted one. Listed at pos first, the page
// would read as the deleted page until the copy reached it. 0 or a negative code.
int32_t CoverDeletedHeader(PcxDocument *doc, const std::vector<PageBlock> &blocks, int32_t pos, int32_t start,
                           int32_t len, uint8_t **buffer, int32_t &intactFrom) {
  if (start - pos < kPcxHeaderSize || len < kPcxHeaderSize || !DeletedBlockAt(blocks, pos)) return RC_OK;
  int32_t result = WriteDcxTable(doc, start + len);
  if (result != 0) return result;
  intactFrom = start + len;
  return MoveFileBlock(doc, pos, start, kPcxHeaderSize, buffer);
}

// Moves each live block toward pos, one after the other, the file's table rewritten before
// each move: 0 or the first failure's code; pos ends after the last block placed, and
// the deleted blocks at or past intactFrom are whole.
int32_t MovePageByPage(PcxDocument *doc, std::vector<int32_t> &live, const std::vector<PageBlock> &blocks,
                       int32_t &pos, uint8_t **buffer, int32_t &intactFrom) {
  for (size_t j = 0; j < blocks.size(); ++j) {
    int32_t start = blocks[j].offset;
    if (blocks[j].index < 0) continue;  // left to be overwritten; no entry points at it
    int32_t len = BlockEnd(doc, blocks, j) - start;
    if (pos != start && len != 0) {
      int32_t result = CoverDeletedHeader(doc, blocks, pos, start, len, buffer, intactFrom);
      if (result != 0) return result;
      // The file's table lists the page at its new place before the copy: a crash then
      // damages only this page, and the page before it ends where this one begins.
      // Every live entry at the block follows it, duplicates of one offset included.
      MoveEntries(doc, live, start, pos);
      // The deleted pages past this one stay listed until the copies reach them.
      result = WriteDcxTable(doc, start + len);
      if (result != 0) {
        MoveEntries(doc, live, pos, start);  // the page was not moved
        return result;
      }
      intactFrom = start + len;
      int32_t reached = 0;
      result = MoveFileBlock(doc, pos, start, len, buffer, &reached);
      if (result != 0) {
        // Listed at pos, the page would read as whatever the failed copy left there (a
        // deleted page's header, say): while its own bytes are whole, it goes back to them.
        if (reached <= start - pos) MoveEntries(doc, live, pos, start);
        return result;
      }
    }
    pos += len;
  }
  return RC_OK;
}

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

// Page by page as MovePageByPage, for when the block list cannot be allocated: the blocks
// are found in the directory tags themselves, so that the compaction still runs. Without
// it, the deleted bytes would stay in the file unlisted, on the extent of the page before.
int32_t MoveWithoutIndex(PcxDocument *doc, int32_t &pos, uint8_t **buffer, int32_t &intactFrom) {
  const int32_t first = TableBytes(doc), end = doc->end;
  int32_t start = std::min(NextEntry(doc->pageOffsets, first, end), NextEntry(doc->deletedOffsets, first, end));
  pos = start;
  while (start < end) {
    const int32_t next =
        std::min(NextEntry(doc->pageOffsets, start + 1, end), NextEntry(doc->deletedOffsets, start + 1, end));
    const int32_t len = next - start;
    if (pos != start && len != 0 && RepointEntries(doc->pageOffsets, start, pos)) {
      int32_t result = WriteDcxTable(doc, next);
      if (result != 0) {
        RepointEntries(doc->pageOffsets, pos, start);  // the page was not moved
        return result;
      }
      intactFrom = next;
      int32_t reached = 0;
      result = MoveFileBlock(doc, pos, start, len, buffer, &reached);
      if (result != 0) {
        if (reached <= start - pos) RepointEntries(doc->pageOffsets, pos, start);
        return result;
      }
      pos += len;
    } else if (pos == start && NextEntry(doc->pageOffsets, start, start + 1) == start) {
      pos += len;  // a live page already in place
    }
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

// The same compaction in fewer, larger moves, for a local file of the built-in table:
// contiguous live pages go as one run, and the table is rewritten only before a move
// that would overwrite bytes it still lists. A run is never longer than the gap before
// it, so its own bytes stay whole until a table lists it at its new place: a crash
// leaves every page readable where the file's table says. A page longer than the gap
// goes alone, listed at its new place first, as page by page. May throw std::bad_alloc
// before it moves anything.
int32_t MoveInRuns(PcxDocument *doc, std::vector<int32_t> &live, const std::vector<PageBlock> &blocks,
                   int32_t &pos, uint8_t **buffer, int32_t &intactFrom) {
  EntriesByOffset entries(live);
  // nextDeleted[i]: the first deleted block from block i on (blocks.size() for none).
  std::vector<size_t> nextDeleted(blocks.size() + 1, blocks.size());
  for (size_t i = blocks.size(); i-- > 0;) nextDeleted[i] = blocks[i].index < 0 ? i : nextDeleted[i + 1];
  int32_t listedFrom = kListAllDeleted;  // the file's table lists the deleted blocks from here on
  // True when a copy to [pos, limit) would go over a deleted block the file's table lists.
  auto overwritesListed = [&](int32_t limit) {
    auto at = std::lower_bound(blocks.begin(), blocks.end(), listedFrom,
                               [](const PageBlock &b, int32_t offset) { return b.offset < offset; });
    size_t d = nextDeleted[static_cast<size_t>(at - blocks.begin())];
    return d < blocks.size() && blocks[d].offset < limit;
  };
  int32_t movedLow = 0, movedHigh = 0;   // old bytes of runs moved since the last table write
  int32_t result = RC_OK;
  for (size_t j = 0; j < blocks.size() && result == 0;) {
    const int32_t start = blocks[j].offset;
    if (blocks[j].index < 0 || pos == start) {
      if (blocks[j].index > 0) pos += BlockEnd(doc, blocks, j) - start;
      ++j;
      continue;
    }
    const int32_t gap = start - pos;
    size_t k = j;  // the run is blocks j to k - 1
    int32_t runEnd = start;
    while (k < blocks.size() && blocks[k].index > 0 && BlockEnd(doc, blocks, k) - start <= gap) {
      runEnd = BlockEnd(doc, blocks, k++);
    }
    if (k == j) {  // one page longer than the gap
      runEnd = BlockEnd(doc, blocks, j);
      result = CoverDeletedHeader(doc, blocks, pos, start, runEnd - start, buffer, intactFrom);
      if (result != 0) break;
      entries.Move(live, start, runEnd, pos);
      entries.Sync(doc, live);
      result = WriteDcxTable(doc, runEnd);
      if (result != 0) {
        entries.Move(live, start, runEnd, start);  // the page was not moved
        break;
      }
      listedFrom = intactFrom = runEnd;
      movedLow = movedHigh = 0;
      int32_t reached = 0;
      result = MoveFileBlock(doc, pos, start, runEnd - start, buffer, &reached);
      if (result != 0 && reached <= gap) {
        entries.Move(live, start, runEnd, start);  // its own bytes are whole: listed there
        break;
      }
      pos += runEnd - start;
      j = k + 1;
      continue;
    }
    const int32_t len = runEnd - start;
    if (overwritesListed(pos + len) || (movedHigh > movedLow && pos < movedHigh && pos + len > movedLow)) {
      entries.Sync(doc, live);
      result = WriteDcxTable(doc, runEnd);  // the runs moved so far at their new places
      if (result != 0) break;
      listedFrom = runEnd;
      movedLow = movedHigh = 0;
    }
    intactFrom = runEnd;
    result = MoveFileBlock(doc, pos, start, len, buffer);
    if (result != 0) break;
    entries.Move(live, start, runEnd, pos);
    if (movedHigh == movedLow) movedLow = start;
    movedHigh = runEnd;
    pos += len;
    j = k;
  }
  entries.Sync(doc, live);
  // The last runs are listed before the cut: it takes their old bytes.
  if (result == 0 && movedHigh > movedLow) result = WriteDcxTable(doc, movedHigh);
  return result;
}

}  // namespace

int32_t CompactDcx(PcxDocument *doc) {
  if (!doc->deletedOffsets) return RC_OK;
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
  int32_t intactFrom = kListAllDeleted;  // the deleted blocks from here on are whole
  int32_t result = RC_OK;
  if (!indexed) {
    result = MoveWithoutIndex(doc, pos, &buffer, intactFrom);
  } else {
    try {
      result = LocalBuiltinFile(doc) ? MoveInRuns(doc, live, blocks, pos, &buffer, intactFrom)
                                     : MovePageByPage(doc, live, blocks, pos, &buffer, intactFrom);
    } catch (const std::bad_alloc &) {
      // No room for the index: as a host's table.
      result = MovePageByPage(doc, live, blocks, pos, &buffer, intactFrom);
    }
  }

  if (result == 0) result = EndFileAt(doc, pos);
  ReleaseMoveBuffer(&buffer);
  // The cut comes first: a table without the deleted pages would give their bytes to the
  // page before them. After a failure the table still lists the deleted pages the moves
  // left whole, after the live ones: they come back, and no page reads their bytes.
  int32_t tableRc = UpdateDcxTable(doc, result == 0 ? kListNoDeleted : intactFrom);
  TagFree(doc->deletedOffsets);
  doc->deletedOffsets = nullptr;
  return result != 0 ? result : tableRc;
}
