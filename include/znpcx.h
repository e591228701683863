/* znpcx.h: public interface of the PCX/DCX file-format driver.
 *
 * A host loads the driver, calls ZanIFSetup or ZanIFSetupEx to fill its table of
 * entry points, and drives documents and pages through that table. Every entry
 * point returns a 32-bit signed integer: 0 (or a count or handle) on success, a
 * negative result code on failure. Plain C; the layout is ILP32 (32-bit x86). */
#ifndef ZNPCX_H
#define ZNPCX_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "zntiffn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One calling convention for every entry point and I/O slot. */
#if defined(_WIN32)
#define ZAN_CALL __stdcall
#else
#define ZAN_CALL
#endif

/* ---- Result codes ---------------------------------------------------------- */
#define RC_OK                 0
#define RC_SHORT_READ         (-4415)  /* a read delivered fewer bytes than asked */
#define RC_BAD_FORMAT         (-4453)  /* not a PCX or DCX document the driver accepts */
#define RC_NO_MEMORY          (-4500)  /* a memory allocation failed */
#define RC_BAD_PARAMETER      (-4501)  /* a page number or argument out of range */
#define RC_TAG_MISSING        (-4502)  /* a document tag needed for the open is missing */
#define RC_WRITE_FAILED       (-4505)  /* a write failed */
#define RC_CLOSE_FAILED       (-4507)  /* closing a file failed */
#define RC_CREATE_FAILED      (-4508)  /* creating a file failed */
#define RC_DISK_FULL          (-4509)  /* the disk is full or a write was short */
#define RC_BAD_HANDLE         (-4510)  /* the system reports an invalid handle */
#define RC_ACCESS_DENIED      (-4513)  /* the system denies access; write on a URL */
#define RC_FILE_NOT_FOUND     (-4514)  /* no such file or path */
#define RC_OPEN_FAILED        (-4515)  /* opening a file or URL failed */
#define RC_SEEK_FAILED        (-4517)  /* a seek failed or fell short of its target */
#define RC_NOT_AVAILABLE      (-4518)  /* a function the driver needs is missing */
#define RC_READ_PAST_END      (-4522)  /* a page read starts at or after the page's end */
#define RC_TOO_MANY_FILES     (-4523)  /* too many open files and related conditions */
#define RC_DELETE_FAILED      (-4524)  /* deleting a file failed */
#define RC_LOCK_VIOLATION     (-4542)  /* the system reports a lock violation */
#define RC_SHARING_EXCEEDED   (-4543)  /* the sharing buffer is exceeded */
#define RC_READ_FAILED        (-4546)  /* a read failed */
#define RC_CORE_TOO_OLD       (-4594)  /* the core library is older than 51.180 */
#define RC_PAGE_RANGE         (-4607)  /* a page other than 1 asked of a PCX document */
#define RC_X_RANGE            (-15004) /* horizontal position or extent out of range */
#define RC_Y_RANGE            (-15005) /* vertical position or extent out of range */

/* Besides these, ZanPcxError can give two codes of the core library (zntiffn.h):
 * ZANT_E_RANGE when a page beyond the document's pages is opened for reading, and
 * ZANT_E_NO_MEMORY (the value of RC_NO_MEMORY) when a page's tag list cannot be made.
 * ZanPcxNew returns ZANT_E_NULL or ZANT_E_NO_MEMORY when a default tag cannot be made,
 * and ZanPcxPageGetData returns what the core library's TagGetValues gives for a tag
 * whose values lie in the list (ZANT_E_NULL, ZANT_E_RANGE, ZANT_E_TYPE) without
 * storing it. ZanPcxResultCodeFind, below, names every one of these codes. */

/* ---- Tag numbers ----------------------------------------------------------- */
#define TAG_IMAGE_WIDTH        256   /* LONG, page */
#define TAG_IMAGE_LENGTH       257   /* LONG, page */
#define TAG_BITS_PER_SAMPLE    258   /* LONG, page */
#define TAG_COMPRESSION        259   /* LONG, page */
#define TAG_PHOTOMETRIC        262   /* SHORT, page */
#define TAG_SAMPLES_PER_PIXEL  277   /* LONG, page */
#define TAG_X_RESOLUTION       282   /* RATIONAL, page */
#define TAG_Y_RESOLUTION       283   /* RATIONAL, page */
#define TAG_PLANAR_CONFIG      284   /* SHORT, page */
#define TAG_X_POSITION         286   /* LONG, page */
#define TAG_Y_POSITION         287   /* LONG, page */
#define TAG_COLOR_MAP          320   /* SHORT, page: N reds, N greens, N blues */
#define TAG_BYTES_PER_LINE     1673  /* LONG, page */
#define TAG_PAGE_OFFSETS       2306  /* LONG, document: the page directory */
#define TAG_FILE_FORMAT        2311  /* LONG, document */
#define TAG_PCX_VERSION        2312  /* SHORT, page */
#define TAG_OPEN_MODE          2314  /* LONG, document */
#define TAG_PALETTE_AUX        2319  /* LONG, page */
#define TAG_MAX_PAGES          2322  /* LONG, document */
#define TAG_IO_TYPE_CODE       2323  /* LONG, document */
#define TAG_BASE_URL           2324  /* LONG, document: address of UTF-16 text, or 0 (below) */
#define TAG_OPEN_LOCK          2329  /* integer, document: non-zero refuses the open */
#define TAG_FILE_NAME          4104  /* ASCII, document; UTF-16 with flag 0x10 */

/* Private host tags carried by the sub-format records. */
#define TAG_HOST_1685          1685
#define TAG_HOST_1687          1687
#define TAG_HOST_1688          1688

/* ---- Values ---------------------------------------------------------------- */
#define FORMAT_PCX             0x10000
#define FORMAT_DCX             0x50000
#define COMPRESSION_PCX_RLE    50000
#define PLANAR_BY_LINE         5000
#define SUBFORMAT_BINARY       0
#define SUBFORMAT_GRAY8        0x07000000
#define SUBFORMAT_PALETTE8     0x07200000
#define SUBFORMAT_RGB24        0x07300000
#define IO_TYPE_CODE_ZANV      0x5A414E56
#define PCX_NAME_MAX_BYTES     260   /* the most ZanPcxGetName writes, both closing NULs included */

/* What a host needs to recognise the files. A DCX file begins with DCX_MAGIC as a
 * little-endian 32-bit number, followed by its page table; anything else is taken for
 * a PCX file, whose first byte is PCX_MANUFACTURER in every header the driver writes
 * (headers read are not required to carry it). */
#define DCX_MAGIC              0x3ADE68B1u  /* 987654321: the first 4 bytes of a DCX file */
#define PCX_MANUFACTURER       10           /* byte 0 of a PCX header */
#define PCX_HEADER_SIZE        128          /* bytes of a PCX header, at the start of each page */
#define DCX_MAX_TABLE_CAPACITY 16382        /* most page entries of a DCX table (TAG_MAX_PAGES) */

/* Bits of TAG_OPEN_MODE that the document code tests; the rest are the I/O layer's. */
#define OPEN_CREATE            0x10000
#define OPEN_REPLACE           0x20000

/* Page open modes. */
#define PAGE_READ              0
#define PAGE_INSERT            1
#define PAGE_REPLACE           2
#define PAGE_KEEP_RESOLUTION   0x8

/* ---- Records ---------------------------------------------------------------- */
/* One driver instance, bound to at most one file. */
typedef struct PcxDocument PcxDocument;
/* One open page of a document. */
typedef struct PcxPage PcxPage;

/* ---- The I/O function table ---------------------------------------------- */
/* Paths are UTF-16 (16-bit units) for a version-4 table, ANSI text otherwise.
 *
 * The create slot's createFlags: the document's create (ZanPcxDocOpen making a missing
 * file) passes IO_CREATE_NEW unless TAG_OPEN_MODE has OPEN_REPLACE, and 0 with it. With
 * IO_CREATE_NEW set, the slot must fail when the file already exists (as Win32's
 * CREATE_NEW does) instead of emptying it: the open before the create may have failed
 * for a passing reason (a fault, no memory) on a file that exists, and a create that
 * emptied it would lose every page, the close then deleting the pageless file. A table
 * that ignores the bit behaves as it would have without it. */
#define IO_CREATE_NEW          0x8000
typedef int32_t (ZAN_CALL *ZanIoCreateFn)(const void *path, int32_t formatId, int32_t typeCode,
                                          const void *baseUrl, int32_t createFlags);
typedef int32_t (ZAN_CALL *ZanIoRemoveFn)(const void *path, int32_t passThrough);
typedef int32_t (ZAN_CALL *ZanIoOpenFn)(const void *path, int32_t formatId, int32_t typeCode,
                                        const void *baseUrl, int32_t openMode);
typedef int32_t (ZAN_CALL *ZanIoCloseFn)(int32_t handle);
typedef int32_t (ZAN_CALL *ZanIoWriteFn)(int32_t handle, const void *buffer, int32_t count);
typedef int32_t (ZAN_CALL *ZanIoReadFn)(int32_t handle, void *buffer, int32_t count);
typedef int32_t (ZAN_CALL *ZanIoSeekFn)(int32_t handle, int32_t offset, int32_t origin);

/* The 13-slot I/O table, always copied whole. */
typedef struct IOFns {
  uint32_t version;       /* low 16 bits: 4 = UTF-16 paths, anything else ANSI */
  ZanIoCreateFn create;
  ZanIoRemoveFn remove;
  ZanIoOpenFn open;
  ZanIoCloseFn close;
  ZanIoWriteFn write;
  ZanIoReadFn read;
  ZanIoSeekFn seek;
  uint32_t unused[5];     /* never called; zero in every table the driver fills */
} IOFns;

#define IOFNS_SLOT_COUNT 13

/* ---- The DriverFns table ------------------------------------------------- */
/* One slot of the host's entry table; the host casts it to the entry's type. */
typedef void (ZAN_CALL *ZanEntryPoint)(void);

enum {
  SLOT_PCX_NEW = 0,
  SLOT_PCX_NEW2 = 1,
  SLOT_PCX_FREE = 2,
  SLOT_PCX_ERROR = 3,
  SLOT_DOC_OPEN = 4,
  SLOT_DOC_CLOSE = 5,
  SLOT_DOC_TAGS = 6,
  SLOT_DOC_PAGE_COUNT = 7,
  SLOT_DOC_PAGE_CHECK = 8,
  SLOT_DOC_PAGE_MOVE = 9,
  SLOT_DOC_PAGE_DELETE = 10,
  SLOT_PAGE_OPEN = 11,
  SLOT_PAGE_RESET = 12,
  SLOT_PAGE_CLOSE = 13,
  SLOT_PAGE_TAGS = 14,
  SLOT_PAGE_READ = 15,
  SLOT_PAGE_WRITE = 16,
  SLOT_PAGE_GET_DATA = 17,
  SLOT_GET_NAME = 18,
  SLOT_SET_IOFNS = 19,
  SLOT_GET_IOFNS = 20,
  SLOT_GET_FORMAT_COUNT = 21,
  SLOT_GET_FORMAT_NAME = 22,
  SLOT_GET_IOFNS_W = 23,
  SLOT_GET_FORMAT_NAME_W = 24,
  SLOT_SET_IOFNS_W = 25,
  DRIVER_SLOT_COUNT = 26,
  DRIVER_BASE_SLOT_COUNT = 22 /* the number ZanIFSetup reports */
};

/* ---- Entry points -------------------------------------------------------- */
/* Fills slots 0 to 22 of the host's table and stores 22 through count. */
int32_t ZAN_CALL ZanIFSetup(int32_t *count, ZanEntryPoint *fns);
/* As ZanIFSetup, then slots 23 to 25 as far as the host's slot count allows. */
int32_t ZAN_CALL ZanIFSetupEx(int32_t *count, ZanEntryPoint *fns, int32_t slotCount);

/* Creates a document with its own tag list holding the default document tags. */
int32_t ZAN_CALL ZanPcxNew(PcxDocument **out);
/* Creates a document on the host's tag list, which outlives the document. */
int32_t ZAN_CALL ZanPcxNew2(PcxDocument **out, ZantTagList *docTags);
/* Closes what is open and releases the document; always 0. */
int32_t ZAN_CALL ZanPcxFree(PcxDocument *doc);
/* The document's most recent failure code. */
int32_t ZAN_CALL ZanPcxError(PcxDocument *doc);

/* Opens or creates the file the document tags name. */
int32_t ZAN_CALL ZanPcxDocOpen(PcxDocument *doc);
/* Closes the open pages and the file; always 0. */
int32_t ZAN_CALL ZanPcxDocClose(PcxDocument *doc);
/* The document tag list (a 32-bit handle). */
ZantTagList *ZAN_CALL ZanPcxDocTags(PcxDocument *doc);
/* The number of pages. */
int32_t ZAN_CALL ZanPcxDocPageCount(PcxDocument *doc);
/* The number of pages; stores 1 through flag when it is not null. */
int32_t ZAN_CALL ZanPcxDocPageCheck(PcxDocument *doc, int32_t ignored, int32_t *flag);
/* Does nothing; always 0. */
int32_t ZAN_CALL ZanPcxDocPageMove(PcxDocument *doc, int32_t a, int32_t b, int32_t c);
/* Deletes pages first to last of a DCX document (they leave the file at close); always 0. */
int32_t ZAN_CALL ZanPcxDocPageDelete(PcxDocument *doc, int32_t first, int32_t last);

/* Opens page number (from 1) in the given PAGE_ mode. */
int32_t ZAN_CALL ZanPcxPageOpen(PcxDocument *doc, PcxPage **out, int32_t number, int32_t mode);
/* Rewinds a page for reading; always 0. */
int32_t ZAN_CALL ZanPcxPageReset(PcxPage *page);
/* Writes back a written page's header (and palette) and releases the page. */
int32_t ZAN_CALL ZanPcxPageClose(PcxPage *page);
/* The page tag list (a 32-bit handle), owned by the page. */
ZantTagList *ZAN_CALL ZanPcxPageTags(PcxPage *page);
/* Copies up to count coded bytes; the number copied, or -1 (see ZanPcxError). */
int32_t ZAN_CALL ZanPcxPageRead(PcxPage *page, void *buffer, int32_t count);
/* Appends count coded bytes; count, or -1 (see ZanPcxError). */
int32_t ZAN_CALL ZanPcxPageWrite(PcxPage *page, const void *buffer, int32_t count);
/* Reads a tag's values, or for a tag whose data lies in the file, its bytes. */
int32_t ZAN_CALL ZanPcxPageGetData(PcxPage *page, ZantTag *tag, int32_t index, int32_t type,
                                   int32_t count, void *buffer);

/* Copies the localised file-dialog filter list into the caller's buffer, which must
 * hold PCX_NAME_MAX_BYTES bytes; always 0. A longer translated list keeps the whole
 * text and pattern pairs that fit, closed with its final NUL, so the host always gets
 * a well-formed list; when even the first pair does not fit, its text is cut at a
 * character boundary and its pattern kept. */
int32_t ZAN_CALL ZanPcxGetName(char *buffer);
/* Copies the host's 13-slot table into the document; always 0. Also exported as ZanPcxSetIOFnsW. */
int32_t ZAN_CALL ZanPcxSetIOFns(PcxDocument *doc, const IOFns *table);
/* The same function as ZanPcxSetIOFns under its second name. */
int32_t ZAN_CALL ZanPcxSetIOFnsW(PcxDocument *doc, const IOFns *table);
/* The document's table, as the ANSI built-in table while the built-in one serves; always 0. */
int32_t ZAN_CALL ZanPcxGetIOFns(PcxDocument *doc, IOFns *table);
/* The document's table exactly as it is; always 0. */
int32_t ZAN_CALL ZanPcxGetIOFnsW(PcxDocument *doc, IOFns *table);
/* The format entry points pass their "host values" unchanged to the core library's
 * format services (zntiffn_formats.h, included below), after checking that the core
 * library is at least version 51.180. The driver has two formats, index 0 PCX
 * (FORMAT_PCX) and index 1 DCX (FORMAT_DCX); all indexes count from 0.
 *
 * ZanPcxGetFormatCount(what, formatIndex, count): what is ZANT_COUNT_FORMATS (the
 *   driver's formats; formatIndex unused) or ZANT_COUNT_SUBFORMATS (the colour
 *   sub-formats of the format at formatIndex). Returns the number and stores it as
 *   16 bits through count when count is not null; with a core library that is too
 *   old, 0 (and count 0).
 * ZanPcxGetFormatName(formatIndex, subformatIndex, compressionIndex, record, recordSize):
 *   record is the address, as a 32-bit value, of a ZantFormatName the host owns and
 *   recordSize its size in bytes (at least sizeof(ZantFormatName)); the service fills
 *   it with the ids, names, file pattern and the tags the sub-format implies.
 *   0, ZANT_E_NULL, ZANT_E_RANGE, or RC_CORE_TOO_OLD.
 * ZanPcxGetFormatNameW: the same with a ZantFormatNameW record (UTF-16 names); also
 *   RC_NOT_AVAILABLE while the core library's module is not loaded in the process.
 * ZanFormatRecord() turns a record's address into the 32-bit host value. */
/* Hands the format descriptors to the core library's counting service. */
int32_t ZAN_CALL ZanPcxGetFormatCount(int32_t value1, int32_t value2, int16_t *count);
/* Hands the format descriptors to the core library's naming service. */
int32_t ZAN_CALL ZanPcxGetFormatName(int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                     int32_t value5);
/* Hands the format descriptors to the core library's UTF-16 naming service. */
int32_t ZAN_CALL ZanPcxGetFormatNameW(int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                      int32_t value5);

/* ---- The base URL ------------------------------------------------------------ */
/* TAG_BASE_URL is a LONG tag whose value is the address of a NUL-terminated UTF-16
 * text, the base against which a relative TAG_FILE_NAME is resolved as a URL, or 0
 * for none. The driver keeps the address, not a copy: the text must stay unchanged
 * and alive as long as the document is (until ZanPcxFree). ZanPcxSetBaseUrl sets it
 * in a document tag list (the one ZanPcxDocTags gives), creating the tag when the
 * list has none; a null url clears it. 0 or a negative ZANT_E_ code. */
static inline int32_t ZanPcxSetBaseUrl(ZantTagList *docTags, const char16_t *url) {
  ZantTag *tag = TagListFind(docTags, TAG_BASE_URL);
  if (!tag) {
    int32_t rc = TagListAdd(docTags, TagCreate(TAG_BASE_URL, ZANT_TYPE_LONG, 0));
    if (rc != 0) return rc;
    tag = TagListFind(docTags, TAG_BASE_URL);
  }
  return TagSetValue(tag, (int32_t)(intptr_t)url);
}

/* ---- Typed entry points ---------------------------------------------------- */
/* The type of each entry point, for a host that reaches them through the table. */
typedef int32_t (ZAN_CALL *ZanIFSetupFn)(int32_t *count, ZanEntryPoint *fns);
typedef int32_t (ZAN_CALL *ZanIFSetupExFn)(int32_t *count, ZanEntryPoint *fns, int32_t slotCount);
typedef int32_t (ZAN_CALL *ZanPcxNewFn)(PcxDocument **out);
typedef int32_t (ZAN_CALL *ZanPcxNew2Fn)(PcxDocument **out, ZantTagList *docTags);
typedef int32_t (ZAN_CALL *ZanPcxFreeFn)(PcxDocument *doc);
typedef int32_t (ZAN_CALL *ZanPcxErrorFn)(PcxDocument *doc);
typedef int32_t (ZAN_CALL *ZanPcxDocOpenFn)(PcxDocument *doc);
typedef int32_t (ZAN_CALL *ZanPcxDocCloseFn)(PcxDocument *doc);
typedef ZantTagList *(ZAN_CALL *ZanPcxDocTagsFn)(PcxDocument *doc);
typedef int32_t (ZAN_CALL *ZanPcxDocPageCountFn)(PcxDocument *doc);
typedef int32_t (ZAN_CALL *ZanPcxDocPageCheckFn)(PcxDocument *doc, int32_t ignored, int32_t *flag);
typedef int32_t (ZAN_CALL *ZanPcxDocPageMoveFn)(PcxDocument *doc, int32_t a, int32_t b, int32_t c);
typedef int32_t (ZAN_CALL *ZanPcxDocPageDeleteFn)(PcxDocument *doc, int32_t first, int32_t last);
typedef int32_t (ZAN_CALL *ZanPcxPageOpenFn)(PcxDocument *doc, PcxPage **out, int32_t number, int32_t mode);
typedef int32_t (ZAN_CALL *ZanPcxPageResetFn)(PcxPage *page);
typedef int32_t (ZAN_CALL *ZanPcxPageCloseFn)(PcxPage *page);
typedef ZantTagList *(ZAN_CALL *ZanPcxPageTagsFn)(PcxPage *page);
typedef int32_t (ZAN_CALL *ZanPcxPageReadFn)(PcxPage *page, void *buffer, int32_t count);
typedef int32_t (ZAN_CALL *ZanPcxPageWriteFn)(PcxPage *page, const void *buffer, int32_t count);
typedef int32_t (ZAN_CALL *ZanPcxPageGetDataFn)(PcxPage *page, ZantTag *tag, int32_t index, int32_t type,
                                                int32_t count, void *buffer);
typedef int32_t (ZAN_CALL *ZanPcxGetNameFn)(char *buffer);
typedef int32_t (ZAN_CALL *ZanPcxSetIOFnsFn)(PcxDocument *doc, const IOFns *table);
typedef int32_t (ZAN_CALL *ZanPcxGetIOFnsFn)(PcxDocument *doc, IOFns *table);
typedef int32_t (ZAN_CALL *ZanPcxGetFormatCountFn)(int32_t value1, int32_t value2, int16_t *count);
typedef int32_t (ZAN_CALL *ZanPcxGetFormatNameFn)(int32_t value1, int32_t value2, int32_t value3,
                                                  int32_t value4, int32_t value5);

/* A typed view of the DriverFns table: one member per slot, in slot order, each
 * named and typed as its entry point, so that a call with a wrong signature does not
 * compile. DriverFnsViewFill fills it through ZanIFSetupEx. */
typedef struct DriverFnsView {
  ZanPcxNewFn ZanPcxNew;                      /* slot 0 */
  ZanPcxNew2Fn ZanPcxNew2;                    /* slot 1 */
  ZanPcxFreeFn ZanPcxFree;                    /* slot 2 */
  ZanPcxErrorFn ZanPcxError;                  /* slot 3 */
  ZanPcxDocOpenFn ZanPcxDocOpen;              /* slot 4 */
  ZanPcxDocCloseFn ZanPcxDocClose;            /* slot 5 */
  ZanPcxDocTagsFn ZanPcxDocTags;              /* slot 6 */
  ZanPcxDocPageCountFn ZanPcxDocPageCount;    /* slot 7 */
  ZanPcxDocPageCheckFn ZanPcxDocPageCheck;    /* slot 8 */
  ZanPcxDocPageMoveFn ZanPcxDocPageMove;      /* slot 9 */
  ZanPcxDocPageDeleteFn ZanPcxDocPageDelete;  /* slot 10 */
  ZanPcxPageOpenFn ZanPcxPageOpen;            /* slot 11 */
  ZanPcxPageResetFn ZanPcxPageReset;          /* slot 12 */
  ZanPcxPageCloseFn ZanPcxPageClose;          /* slot 13 */
  ZanPcxPageTagsFn ZanPcxPageTags;            /* slot 14 */
  ZanPcxPageReadFn ZanPcxPageRead;            /* slot 15 */
  ZanPcxPageWriteFn ZanPcxPageWrite;          /* slot 16 */
  ZanPcxPageGetDataFn ZanPcxPageGetData;      /* slot 17 */
  ZanPcxGetNameFn ZanPcxGetName;              /* slot 18 */
  ZanPcxSetIOFnsFn ZanPcxSetIOFns;            /* slot 19 */
  ZanPcxGetIOFnsFn ZanPcxGetIOFns;            /* slot 20 */
  ZanPcxGetFormatCountFn ZanPcxGetFormatCount;  /* slot 21 */
  ZanPcxGetFormatNameFn ZanPcxGetFormatName;  /* slot 22 */
  ZanPcxGetIOFnsFn ZanPcxGetIOFnsW;           /* slot 23 */
  ZanPcxGetFormatNameFn ZanPcxGetFormatNameW; /* slot 24 */
  ZanPcxSetIOFnsFn ZanPcxSetIOFnsW;           /* slot 25: the same function as slot 19 */
} DriverFnsView;

/* Fills every member of view with the driver's entry points through setupEx (the
 * driver's ZanIFSetupEx, linked or looked up by name). Returns what setupEx returns. */
static inline int32_t DriverFnsViewFill(ZanIFSetupExFn setupEx, DriverFnsView *view) {
  ZanEntryPoint s[DRIVER_SLOT_COUNT];
  int32_t count = 0, i, rc;
  for (i = 0; i < DRIVER_SLOT_COUNT; ++i) s[i] = 0;
  rc = setupEx(&count, s, DRIVER_SLOT_COUNT);
  view->ZanPcxNew = (ZanPcxNewFn)s[SLOT_PCX_NEW];
  view->ZanPcxNew2 = (ZanPcxNew2Fn)s[SLOT_PCX_NEW2];
  view->ZanPcxFree = (ZanPcxFreeFn)s[SLOT_PCX_FREE];
  view->ZanPcxError = (ZanPcxErrorFn)s[SLOT_PCX_ERROR];
  view->ZanPcxDocOpen = (ZanPcxDocOpenFn)s[SLOT_DOC_OPEN];
  view->ZanPcxDocClose = (ZanPcxDocCloseFn)s[SLOT_DOC_CLOSE];
  view->ZanPcxDocTags = (ZanPcxDocTagsFn)s[SLOT_DOC_TAGS];
  view->ZanPcxDocPageCount = (ZanPcxDocPageCountFn)s[SLOT_DOC_PAGE_COUNT];
  view->ZanPcxDocPageCheck = (ZanPcxDocPageCheckFn)s[SLOT_DOC_PAGE_CHECK];
  view->ZanPcxDocPageMove = (ZanPcxDocPageMoveFn)s[SLOT_DOC_PAGE_MOVE];
  view->ZanPcxDocPageDelete = (ZanPcxDocPageDeleteFn)s[SLOT_DOC_PAGE_DELETE];
  view->ZanPcxPageOpen = (ZanPcxPageOpenFn)s[SLOT_PAGE_OPEN];
  view->ZanPcxPageReset = (ZanPcxPageResetFn)s[SLOT_PAGE_RESET];
  view->ZanPcxPageClose = (ZanPcxPageCloseFn)s[SLOT_PAGE_CLOSE];
  view->ZanPcxPageTags = (ZanPcxPageTagsFn)s[SLOT_PAGE_TAGS];
  view->ZanPcxPageRead = (ZanPcxPageReadFn)s[SLOT_PAGE_READ];
  view->ZanPcxPageWrite = (ZanPcxPageWriteFn)s[SLOT_PAGE_WRITE];
  view->ZanPcxPageGetData = (ZanPcxPageGetDataFn)s[SLOT_PAGE_GET_DATA];
  view->ZanPcxGetName = (ZanPcxGetNameFn)s[SLOT_GET_NAME];
  view->ZanPcxSetIOFns = (ZanPcxSetIOFnsFn)s[SLOT_SET_IOFNS];
  view->ZanPcxGetIOFns = (ZanPcxGetIOFnsFn)s[SLOT_GET_IOFNS];
  view->ZanPcxGetFormatCount = (ZanPcxGetFormatCountFn)s[SLOT_GET_FORMAT_COUNT];
  view->ZanPcxGetFormatName = (ZanPcxGetFormatNameFn)s[SLOT_GET_FORMAT_NAME];
  view->ZanPcxGetIOFnsW = (ZanPcxGetIOFnsFn)s[SLOT_GET_IOFNS_W];
  view->ZanPcxGetFormatNameW = (ZanPcxGetFormatNameFn)s[SLOT_GET_FORMAT_NAME_W];
  view->ZanPcxSetIOFnsW = (ZanPcxSetIOFnsFn)s[SLOT_SET_IOFNS_W];
  return rc;
}

/* ---- Names of the result codes --------------------------------------------- */
/* One result code a host can meet: its constant's name and a short meaning. */
typedef struct ZanResultCode {
  int32_t code;
  const char *name;     /* "RC_SEEK_FAILED" */
  const char *meaning;  /* "a seek failed or fell short of its target" */
} ZanResultCode;

/* The index-th row (from 0) of the table of every code the entry points return, the
 * driver's RC_ codes and the core library's ZANT_E_ codes; null past the last row.
 * RC_NO_MEMORY and ZANT_E_NO_MEMORY share one row. */
static inline const ZanResultCode *ZanPcxResultCodeAt(int32_t index) {
  static const ZanResultCode kCodes[] = {
      {RC_OK, "RC_OK", "success"},
      {RC_SHORT_READ, "RC_SHORT_READ", "a read delivered fewer bytes than asked"},
      {RC_BAD_FORMAT, "RC_BAD_FORMAT", "not a PCX or DCX document the driver accepts"},
      {RC_NO_MEMORY, "RC_NO_MEMORY", "a memory allocation failed"},
      {RC_BAD_PARAMETER, "RC_BAD_PARAMETER", "a page number or argument out of range"},
      {RC_TAG_MISSING, "RC_TAG_MISSING", "a document tag needed for the open is missing"},
      {RC_WRITE_FAILED, "RC_WRITE_FAILED", "a write failed"},
      {RC_CLOSE_FAILED, "RC_CLOSE_FAILED", "closing a file failed"},
      {RC_CREATE_FAILED, "RC_CREATE_FAILED", "creating a file failed"},
      {RC_DISK_FULL, "RC_DISK_FULL", "the disk is full or a write was short"},
      {RC_BAD_HANDLE, "RC_BAD_HANDLE", "the system reports an invalid handle"},
      {RC_ACCESS_DENIED, "RC_ACCESS_DENIED", "access denied, or a write to a URL"},
      {RC_FILE_NOT_FOUND, "RC_FILE_NOT_FOUND", "no such file or path"},
      {RC_OPEN_FAILED, "RC_OPEN_FAILED", "opening the file or URL failed"},
      {RC_SEEK_FAILED, "RC_SEEK_FAILED", "a seek failed or fell short of its target"},
      {RC_NOT_AVAILABLE, "RC_NOT_AVAILABLE", "a function the driver needs is missing"},
      {RC_READ_PAST_END, "RC_READ_PAST_END", "a page read starts at or after the page's end"},
      {RC_TOO_MANY_FILES, "RC_TOO_MANY_FILES", "too many open files, or a related system condition"},
      {RC_DELETE_FAILED, "RC_DELETE_FAILED", "deleting a file failed"},
      {RC_LOCK_VIOLATION, "RC_LOCK_VIOLATION", "the system reports a lock violation"},
      {RC_SHARING_EXCEEDED, "RC_SHARING_EXCEEDED", "the sharing buffer is exceeded"},
      {RC_READ_FAILED, "RC_READ_FAILED", "a read failed"},
      {RC_CORE_TOO_OLD, "RC_CORE_TOO_OLD", "the core library is older than 51.180"},
      {RC_PAGE_RANGE, "RC_PAGE_RANGE", "a page other than 1 asked of a PCX document"},
      {RC_X_RANGE, "RC_X_RANGE", "horizontal position or extent out of range"},
      {RC_Y_RANGE, "RC_Y_RANGE", "vertical position or extent out of range"},
      {ZANT_E_NULL, "ZANT_E_NULL", "a null tag list, tag or buffer"},
      {ZANT_E_RANGE, "ZANT_E_RANGE", "a tag index or count out of range"},
      {ZANT_E_TYPE, "ZANT_E_TYPE", "a tag value type the core library does not know"},
      {ZANT_E_IN_LIST, "ZANT_E_IN_LIST", "the tag already belongs to a list"},
  };
  if (index < 0 || index >= (int32_t)(sizeof kCodes / sizeof kCodes[0])) return 0;
  return &kCodes[index];
}

/* The row of code, or null for a code that is none of them. */
static inline const ZanResultCode *ZanPcxResultCodeFind(int32_t code) {
  const ZanResultCode *row;
  int32_t i;
  for (i = 0; (row = ZanPcxResultCodeAt(i)) != 0; ++i) {
    if (row->code == code) return row;
  }
  return 0;
}

/* The host value that stands for the address of a format record (ILP32). */
static inline int32_t ZanFormatRecord(void *record) { return (int32_t)(intptr_t)record; }

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus)
static_assert(sizeof(void *) == 4, "the driver interface is ILP32");
static_assert(sizeof(IOFns) == 52, "IOFns holds 13 32-bit slots");
static_assert(sizeof(DriverFnsView) == 4 * DRIVER_SLOT_COUNT, "one member per slot");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(void *) == 4, "the driver interface is ILP32");
_Static_assert(sizeof(IOFns) == 52, "IOFns holds 13 32-bit slots");
_Static_assert(sizeof(DriverFnsView) == 4 * DRIVER_SLOT_COUNT, "one member per slot");
#endif

#endif /* ZNPCX_H */
