// table_append.h: the DCX table kept in step while pages are appended one after another.
#ifndef ZAN_PCX_TABLE_APPEND_H
#define ZAN_PCX_TABLE_APPEND_H

#include <cstdint>

#include "entry/document.h"

// Brings the file's table up to the directory when a page closed whole, as UpdateDcxTable
// does. For a local file of the built-in table whose table this open wrote, with no page
// deleted or replaced and the directory grown only by pages appended at its end, the table
// differs from the file's in the last entry at most: that word alone is written (or nothing),
// without building the whole table again for every page of a long file. Otherwise
// UpdateDcxTable. 0 or a negative code.
int32_t UpdateTableForClosedPage(PcxDocument *doc);

#endif  // ZAN_PCX_TABLE_APPEND_H
