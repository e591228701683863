// document_files.h: opening, creating and deleting the file the document tags name.
#ifndef ZAN_PCX_DOCUMENT_FILES_H
#define ZAN_PCX_DOCUMENT_FILES_H

#include <cstdint>

#include "znpcx.h"

// Opens the named file (never with OPEN_REPLACE): a handle (0 or more), or a negative code.
int32_t OpenDocumentFile(const IOFns *io, ZantTagList *list);
// Creates the named file after a failed open, when the mode allows and the tags ask
// for format; a DCX file's table capacity outside 1 to 16382 is refused with
// RC_BAD_PARAMETER before anything is created: a handle, or a negative code.
int32_t CreateDocumentFile(const IOFns *io, ZantTagList *list, int32_t format, int32_t openResult,
                           int32_t tableCapacity);
// Deletes the named file: 0, or a negative code.
int32_t RemoveDocumentFile(const IOFns *io, ZantTagList *list);

#endif  // ZAN_PCX_DOCUMENT_FILES_H
