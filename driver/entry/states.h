// states.h: the states a document and an open page pass through beyond the interface's
// own fields, in one place. Each state has a field of its own, read by one rule; the
// states the interface's fields already carry are named here by predicates.
//
// A document (PcxDocument):
//   file < 0                      no file bound (before the open, after the close)
//   createdHere                   this open created the file; a close with no page removes it
//   headerWritten                 the page being written has its first header in the file
//   listedTable == null           what the file's DCX table holds is not known: the next
//                                 table write is whole
//   listedTable, !state.tableExact  the table as read at the open; its words past the 0
//                                 entry may differ, so no write compares against them
//   listedTable, state.tableExact the file's table word for word (this open wrote it whole)
//   state.headerFromFile          PCX: the header buffer holds the file's header as read
// A page opened for writing (PcxPage):
//   HeaderPlaced                  its header is in the file, its data begins at dataStart
//   writtenEnd != 0               data was written; the next write goes on there
//   state.tornTail                a write failed part way: bytes past writtenEnd may lie in
//                                 the file, and the close ends the file at writtenEnd
//   state.failedWrite             the last write failed: the page is not whole; a DCX page
//                                 is then never listed, its close gives its slot up
//   replacedOffset != 0           it replaces the page whose header was there
#ifndef ZAN_DRIVER_STATES_H
#define ZAN_DRIVER_STATES_H

#include <cstdint>

// The document's own states (two 32-bit words, as the fields they gather were).
struct DocumentState {
  int32_t tableExact;      // listedTable is the file's table word for word: this open wrote it whole
  int32_t headerFromFile;  // PCX: header is the file's header as read at offset 0, and no page
                           // opened for writing has had it since; 0: a page read reads it again
};

// An open page's own states.
struct PageState {
  int32_t tornTail;     // a write failed part way: bytes past writtenEnd may be in the file
  int32_t failedWrite;  // the code of the last write when it failed: the page is not whole,
                        // and its close gives it up (0: the last write went in, or none came)
};

#endif  // ZAN_DRIVER_STATES_H
