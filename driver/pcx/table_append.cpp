// The page table written as each page appended in turn closes, one word a page.
#include "pcx/table_append.h"

#include "pcx/directory.h"
#include "pcx/transfer.h"

namespace {

// Which word of the table the directory may have changed since the file's table was written,
// when only an append can have: 0 for none, -1 when the whole table must be built. The
// directory ends with the page just closed (entry last); every entry before it is listed,
// the one before it as the file's table holds it.
int32_t AppendedWord(PcxDocument *doc) {
  if (!doc->state.tableExact || !doc->listedTable || !LocalBuiltinFile(doc)) return -1;
  if (DirectorySize(doc->deletedOffsets) > 1) return -1;  // a deleted or replaced page: the table is built
  const int32_t last = DirectorySize(doc->pageOffsets) - 1;
  if (last < 1 || last > doc->tableCapacity) return -1;
  const uint32_t *listed = doc->listedTable;
  const uint32_t previous = last > 1 ? static_cast<uint32_t>(DirectoryEntry(doc->pageOffsets, last - 1)) : 0;
  if (last > 1 && (previous == 0 || listed[last - 1] != previous)) return -1;
  const uint32_t entry = static_cast<uint32_t>(DirectoryEntry(doc->pageOffsets, last));
  // The word after the last entry must be the table's end as listed.
  if (last < doc->tableCapacity && listed[last + 1] != 0) return -1;
  if (entry == listed[last]) return 0;
  // A slot still 0 is left out of the table, which lists the pages before it: as listed.
  if (entry == 0) return listed[last] == 0 ? 0 : -1;
  return last;
}

}  // namespace

int32_t UpdateTableForClosedPage(PcxDocument *doc) {
  const int32_t word = AppendedWord(doc);
  if (word < 0) return UpdateDcxTable(doc);
  if (word == 0) return RC_OK;
  const uint32_t entry = static_cast<uint32_t>(DirectoryEntry(doc->pageOffsets, word));
  int32_t result = SeekTo(doc, 4 * word) ? RC_OK : RC_SEEK_FAILED;
  if (result == 0) result = DocWriteBytes(doc, &entry, sizeof entry);
  if (result != 0) {
    ReleaseListedTable(doc);  // a failed write may have left part of it
    return result;
  }
  doc->listedTable[word] = entry;
  return RC_OK;
}
