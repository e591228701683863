// The page directory: deletion, inserted slots, the DCX page table and the
// close-time compaction that squeezes deleted pages out of a DCX file.
#include "pcx/directory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "io/builtin.h"
#include "io/dispatch.h"
#include "pcx/header.h"
#include "pcx/transfer.h"
#include "platform/win32.h"

namespace {

// All values of a directory tag, entry 0 included (empty for none). May throw std::bad_alloc.
std::vector<int32_t> ReadEntries(ZantTag *tag) {
  std::vector<int32_t> entries(static_cast<size_t>(DirectorySize(tag)), 0);
  if (!entries.empty()) {
    TagGetValues(tag, 0, ZANT_TYPE_LONG, static_cast<int32_t>(entries.size()), entries.data());
  }
  return entries;
}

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

// The byte size of the document's page table, magic included.
int32_t TableBytes(const PcxDocument *doc) { return 4 * (doc->tableCapacity + 1); }

}  // namespace

int32_t DirectoryEntry(ZantTag *tag, int32_t i) {
  int32_t value = 0;
  if (TagGetValues(tag, i, ZANT_TYPE_LONG, 1, &value) != 0) return 0;
  return value;
}

int32_t DirectorySize(ZantTag *tag) {
  int32_t count = 0;
  if (!tag || TagGetCount(tag, &count) != 0 || count < 0) return 0;
  return count;
}

extern "C" int32_t ZAN_CALL ZanPcxDocPageMove(PcxDocument *, int32_t, int32_t, int32_t) { return RC_OK; }

namespace {

// Moves pages first to last into the deleted list: 0, or RC_NO_MEMORY with nothing changed.
int32_t DeletePages(PcxDocument *doc, int32_t first, int32_t last) {
  std::vector<int32_t> entries = ReadEntries(doc->pageOffsets);
  int32_t n = static_cast<int32_t>(entries.size());
  if (first < 1 || first >= n) return RC_OK;
  bool created = false;
  if (!doc->deletedOffsets) {
    doc->deletedOffsets = TagCreate(TAG_PAGE_OFFSETS, ZANT_TYPE_LONG, 0);
    if (!doc->deletedOffsets) return RC_NO_MEMORY;
    created = true;
  }
  int32_t before = DirectorySize(doc->deletedOffsets);
  int32_t d = before > 0 ? before : 1;  // after entry 0, the placeholder
  if (before == 0 && TagSetCount(doc->deletedOffsets, 1) != 0) return RC_NO_MEMORY;
  if (last > n - 1) last = n - 1;
  if (last < first) last = first;
  int32_t k = last - first + 1;
  // The deleted offsets in the order of deletion, then the later pages k numbers down.
  // Only the first call can grow a tag: a page left out of both lists would stay in
  // the file unlisted, and one in both would be compacted away while still listed.
  if (TagSetValues(doc->deletedOffsets, d, ZANT_TYPE_LONG, k, &entries[first]) != 0) {
    if (created) {
      TagFree(doc->deletedOffsets);
      doc->deletedOffsets = nullptr;
    } else {
      TagSetCount(doc->deletedOffsets, before);
    }
    return RC_NO_MEMORY;
  }
  if (last + 1 < n) TagSetValues(doc->pageOffsets, first, ZANT_TYPE_LONG, n - 1 - last, &entries[last + 1]);
  TagSetCount(doc->pageOffsets, n - k);
  return RC_OK;
}

}  // namespace

extern "C" int32_t ZAN_CALL ZanPcxDocPageDelete(PcxDocument *doc, int32_t first, int32_t last) {
  if (!doc) return RC_OK;
  int32_t rc = RC_NO_MEMORY;
  try {
    rc = DeletePages(doc, first, last);
  } catch (const std::bad_alloc &) {
    // Nothing was changed.
  }
  if (rc < 0) doc->lastError = rc;
  return rc;
}

int32_t InsertPageSlot(PcxDocument *doc, int32_t i) {
  if (i < 1) return RC_OK;  // entry 0 is the placeholder, never a page
  int32_t n = DirectorySize(doc->pageOffsets);
  // The directory grows first, so that a failure leaves it as it was: without the slot,
  // the new page would take the entry of the page after it.
  if (TagSetCount(doc->pageOffsets, n + 1) != 0) return RC_NO_MEMORY;
  if (i < n) {
    try {
      std::vector<int32_t> tail(static_cast<size_t>(n - i), 0);
      TagGetValues(doc->pageOffsets, i, ZANT_TYPE_LONG, n - i, tail.data());
      TagSetValues(doc->pageOffsets, i + 1, ZANT_TYPE_LONG, n - i, tail.data());
    } catch (const std::bad_alloc &) {
      TagSetCount(doc->pageOffsets, n);
      return RC_NO_MEMORY;
    }
  }
  const int32_t zero = 0;
  TagSetValues(doc->pageOffsets, i < n ? i : n, ZANT_TYPE_LONG, 1, &zero);
  return RC_OK;
}

int32_t RememberDeletedOffset(PcxDocument *doc, int32_t offset) {
  bool created = !doc->deletedOffsets;
  if (created) doc->deletedOffsets = TagCreate(TAG_PAGE_OFFSETS, ZANT_TYPE_LONG, 0);
  int32_t d = DirectorySize(doc->deletedOffsets);
  if (doc->deletedOffsets && d > 0 && TagSetValues(doc->deletedOffsets, d, ZANT_TYPE_LONG, 1, &offset) == 0) {
    return RC_OK;
  }
  if (created && doc->deletedOffsets) TagFree(doc->deletedOffsets);
  if (created) doc->deletedOffsets = nullptr;
  return RC_NO_MEMORY;
}

bool ForgetDeletedOffset(PcxDocument *doc, int32_t offset) {
  // Entry by entry, in place: giving a page back must not fail for lack of memory, or
  // the compaction would take it out of the file.
  int32_t d = DirectorySize(doc->deletedOffsets);
  for (int32_t k = d - 1; k >= 1; --k) {
    if (DirectoryEntry(doc->deletedOffsets, k) != offset) continue;
    for (int32_t j = k; j < d - 1; ++j) {
      int32_t next = DirectoryEntry(doc->deletedOffsets, j + 1);
      TagSetValues(doc->deletedOffsets, j, ZANT_TYPE_LONG, 1, &next);
    }
    TagSetCount(doc->deletedOffsets, d - 1);
    return true;
  }
  return false;
}

void ReleaseUnwrittenSlot(PcxDocument *doc, int32_t index, int32_t replacedOffset) {
  int32_t count = DirectorySize(doc->pageOffsets);
  if (index < 1 || index >= count || DirectoryEntry(doc->pageOffsets, index) != 0) return;
  if (replacedOffset != 0 && ForgetDeletedOffset(doc, replacedOffset)) {
    TagSetValues(doc->pageOffsets, index, ZANT_TYPE_LONG, 1, &replacedOffset);
    return;
  }
  for (int32_t i = index; i < count - 1; ++i) {
    int32_t next = DirectoryEntry(doc->pageOffsets, i + 1);
    TagSetValues(doc->pageOffsets, i, ZANT_TYPE_LONG, 1, &next);
  }
  TagSetCount(doc->pageOffsets, count - 1);
}

int32_t FindNextPageStart(ZantTag *tag, int32_t offset, int32_t *entry) {
  if (!tag) return 0;
  // One read of the whole directory: a page open scans it, so a per-entry call would
  // make reading every page of a long file cost far more than its scan.
  std::vector<int32_t> entries;
  try {
    entries = ReadEntries(tag);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  int32_t best = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    int32_t v = entries[i];
    if (v > offset && (best == 0 || v < best)) {
      best = v;
      if (entry) *entry = static_cast<int32_t>(i);
    }
  }
  return best;
}

namespace {

// Appends to the kept entries table[1..kept] the deleted offsets at or past keepFrom that
// are page offsets of the file and not listed already, in the order of their deletion,
// while the table has room: the new count of entries. May throw std::bad_alloc.
int32_t AppendDeleted(PcxDocument *doc, uint32_t *table, int32_t kept, int32_t keepFrom) {
  int32_t d = DirectorySize(doc->deletedOffsets);
  if (d <= 1 || keepFrom == kListNoDeleted || kept >= doc->tableCapacity) return kept;
  std::vector<int32_t> listed(table + 1, table + 1 + kept);
  std::sort(listed.begin(), listed.end());
  std::vector<std::pair<int32_t, int32_t>> wanted;  // (offset, order of deletion)
  for (int32_t i = 1; i < d; ++i) {
    int32_t v = DirectoryEntry(doc->deletedOffsets, i);
    if (v < keepFrom || v < TableBytes(doc) || v >= doc->end) continue;
    if (!std::binary_search(listed.begin(), listed.end(), v)) wanted.push_back({v, i});
  }
  // One entry per offset, the first deletion's place.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end(),
                           [](const std::pair<int32_t, int32_t> &a, const std::pair<int32_t, int32_t> &b) {
                             return a.first == b.first;
                           }),
               wanted.end());
  std::sort(wanted.begin(), wanted.end(), [](const std::pair<int32_t, int32_t> &a, const std::pair<int32_t, int32_t> &b) {
    return a.second < b.second;
  });
  for (const auto &w : wanted) {
    if (kept >= doc->tableCapacity) break;
    table[++kept] = static_cast<uint32_t>(w.first);
  }
  return kept;
}

// The table the directory gives now (magic and tableCapacity entries, 0 after the last
// page), with the deleted pages at or past keepDeletedFrom after the live ones, in a
// heap block of TableBytes, or null without memory.
uint32_t *BuildTable(PcxDocument *doc, int32_t keepDeletedFrom) {
  auto *table = static_cast<uint32_t *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, TableBytes(doc)));
  if (!table) return nullptr;
  table[0] = DCX_MAGIC;
  int32_t m = DirectorySize(doc->pageOffsets);
  if (m > doc->tableCapacity + 1) m = doc->tableCapacity + 1;
  if (m > 1) TagGetValues(doc->pageOffsets, 1, ZANT_TYPE_LONG, m - 1, table + 1);
  // A slot whose page has no header yet is left out: its 0 would end the file's list of
  // pages there and hide every later page from a reader until the slot is filled.
  int32_t kept = 0;
  for (int32_t i = 1; i < m; ++i) {
    if (table[i] != 0) table[++kept] = table[i];
  }
  for (int32_t i = kept + 1; i < m; ++i) table[i] = 0;
  try {
    AppendDeleted(doc, table, kept, keepDeletedFrom);
  } catch (const std::bad_alloc &) {
    // Without room to sort them, the deleted pages go unlisted, as once compacted.
    for (int32_t i = kept + 1; i <= doc->tableCapacity; ++i) table[i] = 0;
  }
  return table;
}

// Makes table (or none) the record of what the file's table holds.
void KeepListedTable(PcxDocument *doc, uint32_t *table) {
  if (doc->listedTable) HeapFree(GetProcessHeap(), 0, doc->listedTable);
  doc->listedTable = table;
  if (!table) doc->tableExact = 0;
}

// Writes only the words of the table that differ from what the file holds, in one
// write, or nothing when none does: for a local file of the built-in table whose table
// this open wrote whole, so that the file ends as a whole write leaves it.
int32_t WriteChangedWords(PcxDocument *doc, int32_t keepDeletedFrom) {
  uint32_t *table = BuildTable(doc, keepDeletedFrom);
  if (!table) return RC_NO_MEMORY;
  const int32_t words = doc->tableCapacity + 1;
  int32_t first = 0;
  while (first < words && table[first] == doc->listedTable[first]) ++first;
  if (first == words) {
    HeapFree(GetProcessHeap(), 0, table);
    return RC_OK;
  }
  int32_t last = words - 1;
  while (table[last] == doc->listedTable[last]) --last;
  const int32_t at = 4 * first;
  int32_t result = SeekTo(doc, at) ? RC_OK : RC_SEEK_FAILED;
  if (result == 0) result = DocWriteBytes(doc, table + first, static_cast<uint32_t>(4 * (last - first + 1)));
  if (result != 0) {
    HeapFree(GetProcessHeap(), 0, table);
    KeepListedTable(doc, nullptr);  // a failed write may have left part of it
    return result;
  }
  KeepListedTable(doc, table);
  doc->tableExact = 1;
  return RC_OK;
}

}  // namespace

int32_t WriteDcxTable(PcxDocument *doc, int32_t keepDeletedFrom) {
  if (doc->tableCapacity < 1 || doc->tableCapacity > kMaxTableCapacity) return RC_BAD_PARAMETER;
  if (doc->tableExact && doc->listedTable && LocalBuiltinFile(doc)) return WriteChangedWords(doc, keepDeletedFrom);
  if (!SeekTo(doc, 0)) return RC_SEEK_FAILED;
  uint32_t *table = BuildTable(doc, keepDeletedFrom);
  if (!table) return RC_NO_MEMORY;
  int32_t result = DocWriteBytes(doc, table, static_cast<uint32_t>(TableBytes(doc)));
  if (result != 0) {
    HeapFree(GetProcessHeap(), 0, table);
    table = nullptr;  // a failed write may have left part of it
  }
  KeepListedTable(doc, table);
  if (result == 0) doc->tableExact = 1;
  return result;
}

int32_t UpdateDcxTable(PcxDocument *doc, int32_t keepDeletedFrom) {
  if (doc->listedTable && doc->tableCapacity >= 1 && doc->tableCapacity <= kMaxTableCapacity) {
    uint32_t *table = BuildTable(doc, keepDeletedFrom);
    bool same = table && memcmp(table, doc->listedTable, static_cast<size_t>(TableBytes(doc))) == 0;
    if (table) HeapFree(GetProcessHeap(), 0, table);
    if (same) return RC_OK;
  }
  return WriteDcxTable(doc, keepDeletedFrom);
}

void RecordListedTable(PcxDocument *doc) {
  KeepListedTable(doc, doc->tableCapacity >= 1 && doc->tableCapacity <= kMaxTableCapacity
                           ? BuildTable(doc, kListNoDeleted)
                           : nullptr);
  doc->tableExact = 0;  // the directory read from the file, not its words: those may differ
}

void ReleaseListedTable(PcxDocument *doc) { KeepListedTable(doc, nullptr); }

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
