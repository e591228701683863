// directory.h: the page directory and the DCX page table (the compaction: compaction.h).
#ifndef ZAN_PCX_DIRECTORY_H
#define ZAN_PCX_DIRECTORY_H

#include <cstdint>
#include <vector>

#include "entry/document.h"

// DCX_MAGIC comes from znpcx.h; the table's byte size must fit 16 bits.
constexpr int32_t kMaxTableCapacity = DCX_MAX_TABLE_CAPACITY;

// Opens a 0 slot at page number i; later pages move up one number: 0, or RC_NO_MEMORY
// with the directory as it was.
int32_t InsertPageSlot(PcxDocument *doc, int32_t i);
// The smallest entry of tag greater than offset (its entry number in *entry), or 0.
int32_t FindNextPageStart(ZantTag *tag, int32_t offset, int32_t *entry);
// A table lists the live pages only. The bytes of a deleted page stay where they were
// until the compaction takes them out; the page before them reads its data and colours
// where its coded lines end, so bytes after it that no entry lists change nothing.

// Writes DCX_MAGIC and tableCapacity entries at offset 0, and records them as the
// file's table: 0 or a negative code.
int32_t WriteDcxTable(PcxDocument *doc);
// Writes the table only when the directory gives another one than the file holds
// (or what the file holds is not known): 0 or a negative code.
int32_t UpdateDcxTable(PcxDocument *doc);
// Records the table the directory gives as the one the file holds (after reading it).
void RecordListedTable(PcxDocument *doc);
// Forgets the record of the file's table.
void ReleaseListedTable(PcxDocument *doc);

// Adds a page's offset to the deleted list, for the compaction: 0 or RC_NO_MEMORY.
int32_t RememberDeletedOffset(PcxDocument *doc, int32_t offset);
// Takes the most recent deletion of offset out of the deleted list: false when there is none.
bool ForgetDeletedOffset(PcxDocument *doc, int32_t offset);

// Gives up the slot of a page that was opened for writing and never got its header:
// the page a replace took out (replacedOffset, 0 for none) comes back to its place and
// leaves the deleted list; a slot of a new page leaves the directory, as a 0 entry in
// the file's table would end its list of pages.
void ReleaseUnwrittenSlot(PcxDocument *doc, int32_t index, int32_t replacedOffset);

// All values of a directory tag, entry 0 included (empty for none). May throw std::bad_alloc.
std::vector<int32_t> ReadEntries(ZantTag *tag);
// The byte size of the document's page table, magic included.
int32_t TableBytes(const PcxDocument *doc);

// Directory entry i, or 0 when it cannot be read.
int32_t DirectoryEntry(ZantTag *tag, int32_t i);
// The number of values in a directory tag (0 for none).
int32_t DirectorySize(ZantTag *tag);

#endif  // ZAN_PCX_DIRECTORY_H
