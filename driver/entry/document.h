// document.h: the driver instance, one per PCX or DCX file.
#ifndef ZAN_DRIVER_DOCUMENT_H
#define ZAN_DRIVER_DOCUMENT_H

#include <cstdint>

#include "entry/states.h"
#include "znpcx.h"

struct PageIndex;

// Links of the circular doubly linked list of a document's open pages. A PcxPage
// begins with them, and the document's list head is one, so the head links like a node.
struct PageLink {
  PageLink *next;  // in the head: the most recently opened page, or the head when empty
  PageLink *prev;  // in the head: the oldest open page
};

// One driver instance (fields in the interface's order).
struct PcxDocument {
  int32_t file;            // handle from the I/O table's open or create; negative: none
  int32_t position;        // the driver's copy of the file position; -1 after a failed transfer
  int32_t end;             // end of the valid data of the file
  int32_t headerWritten;   // the header of the page being written is in the file
  int32_t lastMode;        // mode of the most recent ZanPcxPageOpen
  int32_t lastError;       // most recent failure code
  PageLink pages;          // open pages, newest first
  uint8_t *header;         // the 128-byte PcxHeader buffer shared by the pages
  ZantTagList *docTags;    // document tag list
  ZantTag *pageOffsets;    // the page directory, a member of docTags
  ZantTag *deletedOffsets; // offsets of pages deleted since the open; in no list
  ZantTag *formatTag;      // TAG_FILE_FORMAT of docTags, or null
  int32_t ownsTags;        // docTags was made by ZanPcxNew and goes with the document
  int32_t tableCapacity;   // page entries of the DCX table; 1 for PCX
  IOFns io;                // the I/O table used for all file access
  int32_t builtinIO;       // io holds the built-in table
  int32_t createdHere;     // the last ZanPcxDocOpen created the file
  uint32_t *listedTable;   // the DCX table as the file holds it (magic and tableCapacity
                           // entries), or null when not known; lets the close write it only when it differs
  PageIndex *pageIndex;    // sorted page offsets for finding where a page ends, or null
  DocumentState state;     // the driver's own states of the document (entry/states.h)
  ZantTagList *spareTags;  // a closed page's tag list, its tags made again in place by the next
                           // page's open (reading or writing thousands of pages in turn costs no
                           // fifteen allocations each); freed with the document; or null
  PcxPage *spareRecord;    // a released page's record, taken by the next page's open; freed with
                           // the document; or null
};

static_assert(sizeof(IOFns) == 13 * 4, "IOFns is 13 32-bit slots");
static_assert(sizeof(PcxDocument) == 36 * 4, "PcxDocument is 36 32-bit words");

#endif  // ZAN_DRIVER_DOCUMENT_H
