// The page directory and its DCX page table: deletion, inserted slots, the deleted
// list, and the table words written to the file and the record of what it holds.
// The close's compaction lives in compaction.cpp.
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

std::vector<int32_t> ReadEntries(ZantTag *tag) {
  std::vector<int32_t> entries(static_cast<size_t>(DirectorySize(tag)), 0);
  if (!entries.empty()) {
    TagGetValues(tag, 0, ZANT_TYPE_LONG, static_cast<int32_t>(entries.size()), entries.data());
  }
  return entries;
}

int32_t TableBytes(const PcxDocument *doc) { return 4 * (doc->tableCapacity + 1); }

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

// The table the directory gives now (magic and tableCapacity entries, 0 after the last
// page), in a heap block of TableBytes, or null without memory.
uint32_t *BuildTable(PcxDocument *doc) {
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
  return table;
}

// Makes table (or none) the record of what the file's table holds.
void KeepListedTable(PcxDocument *doc, uint32_t *table) {
  if (doc->listedTable) HeapFree(GetProcessHeap(), 0, doc->listedTable);
  doc->listedTable = table;
  if (!table) doc->state.tableExact = 0;
}

// Writes only the words of the table that differ from what the file holds, in one
// write, or nothing when none does: for a local file of the built-in table whose table
// this open wrote whole, so that the file ends as a whole write leaves it.
int32_t WriteChangedWords(PcxDocument *doc) {
  uint32_t *table = BuildTable(doc);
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
  doc->state.tableExact = 1;
  return RC_OK;
}

}  // namespace

int32_t WriteDcxTable(PcxDocument *doc) {
  if (doc->tableCapacity < 1 || doc->tableCapacity > kMaxTableCapacity) return RC_BAD_PARAMETER;
  if (doc->state.tableExact && doc->listedTable && LocalBuiltinFile(doc)) return WriteChangedWords(doc);
  if (!SeekTo(doc, 0)) return RC_SEEK_FAILED;
  uint32_t *table = BuildTable(doc);
  if (!table) return RC_NO_MEMORY;
  int32_t result = DocWriteBytes(doc, table, static_cast<uint32_t>(TableBytes(doc)));
  if (result != 0) {
    HeapFree(GetProcessHeap(), 0, table);
    table = nullptr;  // a failed write may have left part of it
  }
  KeepListedTable(doc, table);
  if (result == 0) doc->state.tableExact = 1;
  return result;
}

int32_t UpdateDcxTable(PcxDocument *doc) {
  if (doc->listedTable && doc->tableCapacity >= 1 && doc->tableCapacity <= kMaxTableCapacity) {
    uint32_t *table = BuildTable(doc);
    bool same = table && memcmp(table, doc->listedTable, static_cast<size_t>(TableBytes(doc))) == 0;
    if (table) HeapFree(GetProcessHeap(), 0, table);
    if (same) return RC_OK;
  }
  return WriteDcxTable(doc);
}

void RecordListedTable(PcxDocument *doc) {
  KeepListedTable(doc, doc->tableCapacity >= 1 && doc->tableCapacity <= kMaxTableCapacity
                           ? BuildTable(doc)
                           : nullptr);
  doc->state.tableExact = 0;  // the directory read from the file, not its words: those may differ
}

void ReleaseListedTable(PcxDocument *doc) { KeepListedTable(doc, nullptr); }
