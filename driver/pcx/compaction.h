// compaction.h: the close's compaction of a DCX file, which takes the deleted pages out.
#ifndef ZAN_PCX_COMPACTION_H
#define ZAN_PCX_COMPACTION_H

#include <cstdint>

#include "entry/document.h"

constexpr int32_t kMoveBufferSize = 1024;     // piece size of the compaction's block moves
constexpr int32_t kLocalMoveSize = 1 << 20;   // the same for a local file of the built-in table

// Moves the live pages over the deleted ones and updates the directory: 0 or a negative code.
int32_t CompactDcx(PcxDocument *doc);
// Copies len bytes from src to dst (dst <= src) in 1024-byte pieces through *buffer,
// which it allocates on first need and the caller (one compaction) releases with
// ReleaseMoveBuffer: 0 or a negative code. *reached (when given) is how many bytes from
// dst on a write was tried for: after a failure, the bytes of src past dst + *reached are whole.
int32_t MoveFileBlock(PcxDocument *doc, int32_t dst, int32_t src, int32_t len, uint8_t **buffer,
                      int32_t *reached = nullptr);
// Releases a buffer taken by MoveFileBlock and sets *buffer to null.
void ReleaseMoveBuffer(uint8_t **buffer);

#endif  // ZAN_PCX_COMPACTION_H
