/* znramn.h: the "mem:" memory file module and its host interface.
 *
 * libznramn.so keeps files in memory for the life of the process. The driver
 * reaches them through the version-4 I/O table that "RIOGetIOFuncsW" returns;
 * a host uses the functions below to hand the driver a file held in memory and
 * to take written files back without touching the disk.
 *
 * A memory file is named by its whole path as the driver passes it, prefix
 * included ("mem:fax.dcx"), in UTF-16; names are compared unit by unit, letter
 * case included. The store is shared by every thread of the process and guarded
 * by one lock. Every function returns 0 or a count on success and one of the
 * negative result codes of znpcx.h on failure:
 *   RC_BAD_PARAMETER   a null name, a negative size or count, a null buffer with
 *                      a non-zero size, an unknown seek origin
 *   RC_FILE_NOT_FOUND  no memory file of that name
 *   RC_CREATE_FAILED   create with bit 15 (0x8000) when the file exists
 *   RC_BAD_HANDLE      a handle that is not open
 *   RC_ACCESS_DENIED   a write on a read-only handle, a read on a write-only one
 *   RC_SEEK_FAILED     a seek to before the start or past 2^31 - 1
 *   RC_DISK_FULL       a write that would reach past 2^31 - 1
 *   RC_NO_MEMORY       memory ran out
 *
 * The I/O table behaves like files: create makes an empty file, replacing one of
 * the same name (handles still open on the replaced file keep its bytes); open
 * fails for a missing name; reads and writes run at the handle's position, and a
 * write past the end grows the file, zero-filling any gap, and a write of 0 bytes
 * ends the file at the handle's position (as the driver asks of a file it has
 * compacted; the table has no other way to cut one); seek counts from the
 * start (0), the position (1) or the end (2), and may pass the end; a read at or
 * past the end returns 0. Open mode bits 0-1 give the access (0 read, 1 write,
 * 2 and 3 both), create flag bit 0 makes the handle read-only; sharing bits and
 * every other bit are ignored. Remove takes the name out of the store at once;
 * handles open on the file keep reading and writing it until they are closed.
 * Handles are positive and stay valid until closed. */
#ifndef ZNRAMN_H
#define ZNRAMN_H

#include <stdint.h>

#include "znpcx.h"

/* A UTF-16 unit of a memory file name: wchar_t on Windows, char16_t elsewhere (16 bits
 * both), so that a host passes its own wide literals. */
#if defined(_WIN32)
#include <stddef.h>
typedef wchar_t ZnramnChar;
#else
#ifndef __cplusplus
#include <uchar.h>
#endif
typedef char16_t ZnramnChar;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The module's version-4 I/O table (UTF-16 paths); valid while the library is loaded. */
const IOFns *RIOGetIOFuncsW(void);

/* Stores a copy of size bytes as the memory file name, replacing any file of that
 * name; bytes may be null when size is 0. Returns 0. */
int32_t ZnramnPutFile(const ZnramnChar *name, const void *bytes, int32_t size);

/* Copies the first bytes of the memory file name, at most capacity of them, into
 * buffer (null when capacity is 0). Returns the file's whole size, which exceeds
 * capacity when the buffer was too small. */
int32_t ZnramnGetFile(const ZnramnChar *name, void *buffer, int32_t capacity);

/* Takes the memory file name out of the store; open handles keep it. Returns 0. */
int32_t ZnramnRemoveFile(const ZnramnChar *name);

/* For a host that moves a file between the disk and the store without a buffer of its own.
 * A source writes up to room bytes at bytes and returns how many it wrote (0 at its end) or
 * a negative result code; a sink takes a file's size bytes (bytes may be null when size is 0)
 * and returns 0 or a negative result code. */
typedef int32_t(ZAN_CALL *ZnramnSource)(void *context, void *bytes, int32_t room);
typedef int32_t(ZAN_CALL *ZnramnSink)(void *context, const void *bytes, int32_t size);

/* Makes the memory file name of what source gives, replacing any file of that name once source
 * has reached its end: source writes straight into the file's own memory, which first has room
 * for sizeHint bytes and grows while source fills it. source runs without the store's lock. A
 * negative code from source is returned and stores nothing, as does a file that would pass
 * 2^31 - 1 bytes (RC_DISK_FULL). Returns the file's size. */
int32_t ZnramnPutFileFrom(const ZnramnChar *name, int32_t sizeHint, ZnramnSource source, void *context);

/* Hands the bytes of the memory file name to sink in one call, without a copy. The store's lock
 * is held while sink runs: sink must not call the module. Returns the file's size, or sink's
 * negative code. */
int32_t ZnramnGetFileTo(const ZnramnChar *name, ZnramnSink sink, void *context);

/* The types of the functions above, for a host that loads the module with dlopen or
 * LoadLibrary and looks them up by these names. */
typedef const IOFns *(*RIOGetIOFuncsWFn)(void);
typedef int32_t (*ZnramnPutFileFn)(const ZnramnChar *name, const void *bytes, int32_t size);
typedef int32_t (*ZnramnGetFileFn)(const ZnramnChar *name, void *buffer, int32_t capacity);
typedef int32_t (*ZnramnRemoveFileFn)(const ZnramnChar *name);
typedef int32_t (*ZnramnPutFileFromFn)(const ZnramnChar *name, int32_t sizeHint, ZnramnSource source, void *context);
typedef int32_t (*ZnramnGetFileToFn)(const ZnramnChar *name, ZnramnSink sink, void *context);

#ifdef __cplusplus
}
#endif

#endif /* ZNRAMN_H */
