// page_index.h: the sorted offsets of a document's pages, live and deleted, that
// answer where the page after a given offset begins by binary search.
#ifndef ZAN_PCX_PAGE_INDEX_H
#define ZAN_PCX_PAGE_INDEX_H

#include <cstdint>

#include "entry/document.h"

// The smallest offset of a live or deleted page greater than offset, or 0: the lesser
// of FindNextPageStart on the directory and on the deleted offsets.
int32_t NextPageStart(PcxDocument *doc, int32_t offset);
// Releases the document's index (at its close).
void ReleasePageIndex(PcxDocument *doc);

#endif  // ZAN_PCX_PAGE_INDEX_H
