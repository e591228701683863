// compaction.h: the close's compaction of a DCX file, which takes the deleted pages out.
#ifndef ZAN_PCX_COMPACTION_H
#define ZAN_PCX_COMPACTION_H

#include <cstdint>

#include "entry/document.h"

constexpr int32_t kMoveBufferSize = 1024;     // piece size of the compaction's block moves
constexpr int32_t kLocalMoveSize = 1 << 20;   // the same for a local file of the built-in table

// Moves the live pages over the deleted ones, the directory and the file's table following,
// and ends the file after the last page: 0 or a negative code. After a failure the
// directory names a whole copy of every page and the file's table lists one; the caller
// writes the table from the directory again.
int32_t CompactDcx(PcxDocument *doc);
// Copies len bytes from src to dst (dst <= src, or past src + len) in pieces through
// *buffer, which it allocates on first need and the caller (one compaction) releases with
// ReleaseMoveBuffer: 0 or a negative code.
int32_t MoveFileBlock(PcxDocument *doc, int32_t dst, int32_t src, int32_t len, uint8_t **buffer);
// Releases a buffer taken by MoveFileBlock and sets *buffer to null.
void ReleaseMoveBuffer(uint8_t **buffer);

#endif  // ZAN_PCX_COMPACTION_H
