/* zntiffn.h: the core tag-list library (libzntiffn.so / zntiffn.dll).
 *
 * Tag lists carry every image and document property between a host and its file
 * drivers: TIFF tag numbers and field types, plus private numbers. A list owns the
 * tags added to it. Every operation that returns int32_t gives 0 on success and a
 * negative ZANT_E_ code on failure; a null list or tag is a failure, never a crash.
 *
 * Value types: 2 ASCII (bytes), 3 SHORT (16-bit), 4 LONG (32-bit), 5 RATIONAL (two
 * int32 per value, numerator first), 7 UTF-16 units. Values read or written in
 * another integer type than the tag's own are converted: a narrower type keeps the
 * low bits, a RATIONAL read as an integer gives numerator / denominator (0 for a
 * zero denominator), an integer written into a RATIONAL tag becomes value / 1.
 *
 * Ownership rule for TagListAdd: it always takes a tag that is in no list. When it
 * refuses such a tag (null list, no memory) it frees the tag, so a caller never
 * leaks one. A tag that already belongs to a list is refused and stays there. */
#ifndef ZNTIFFN_H
#define ZNTIFFN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ZANT_CALL __stdcall
#else
#define ZANT_CALL
#endif

/* A list of tags. */
typedef struct ZantTagList ZantTagList;
/* One tag: number, declared type, flag word and values. */
typedef struct ZantTag ZantTag;

/* Value types. */
#define ZANT_TYPE_ASCII    2
#define ZANT_TYPE_SHORT    3
#define ZANT_TYPE_LONG     4
#define ZANT_TYPE_RATIONAL 5
#define ZANT_TYPE_UNICODE  7

/* Flag bits with a meaning shared with drivers. */
#define ZANT_FLAG_IN_FILE  0x08  /* the tag's value is the file offset of its data */
#define ZANT_FLAG_UNICODE  0x10  /* the tag's text is UTF-16 (type 7 values) */
#define ZANT_FLAG_CHANGED  0x04  /* set by writes; drivers clear it on tags they read */

/* Result codes of the library. */
#define ZANT_OK              0
#define ZANT_E_NULL        (-9001)  /* a null list, tag or buffer */
#define ZANT_E_RANGE       (-9002)  /* an index or count out of range */
#define ZANT_E_TYPE        (-9003)  /* a value type the library does not know */
#define ZANT_E_IN_LIST     (-9004)  /* the tag already belongs to a list */
#define ZANT_E_NO_MEMORY   (-4500)  /* no memory; the same value as the drivers' code */

/* Creates an empty list. */
int32_t ZANT_CALL TagListCreate(ZantTagList **out);
/* Frees a list and every tag added to it. */
int32_t ZANT_CALL TagListFree(ZantTagList *list);
/* Creates a tag holding one value, 0; null when there is no memory or the type is unknown. */
ZantTag *ZANT_CALL TagCreate(int32_t number, int32_t type, int32_t flags);
/* Frees a tag that is in no list (a tag in a list is left alone: ZANT_E_IN_LIST). */
int32_t ZANT_CALL TagFree(ZantTag *tag);
/* Adds a tag to the end of a list, which then owns it (see the ownership rule above). */
int32_t ZANT_CALL TagListAdd(ZantTagList *list, ZantTag *tag);
/* The first tag of the list with this number, or null. */
ZantTag *ZANT_CALL TagListFind(ZantTagList *list, int32_t number);
/* The number of tags in the list (a negative code for a null list). */
int32_t ZANT_CALL TagListCount(ZantTagList *list);
/* The tag at a 0-based index, or null. */
ZantTag *ZANT_CALL TagListAt(ZantTagList *list, int32_t index);

/* The tag's number. */
int32_t ZANT_CALL TagGetNumber(ZantTag *tag, int32_t *number);
/* The tag's declared type. */
int32_t ZANT_CALL TagGetType(ZantTag *tag, int32_t *type);
/* The tag's 32-bit flag word. */
int32_t ZANT_CALL TagGetFlags(ZantTag *tag, int32_t *flags);
/* Replaces the tag's flag word. */
int32_t ZANT_CALL TagSetFlags(ZantTag *tag, int32_t flags);
/* The number of values. */
int32_t ZANT_CALL TagGetCount(ZantTag *tag, int32_t *count);
/* Enlarges (new values 0) or shrinks the tag to count values. */
int32_t ZANT_CALL TagSetCount(ZantTag *tag, int32_t count);
/* Reads count values from value index in the form type names (RATIONAL: two int32 each). */
int32_t ZANT_CALL TagGetValues(ZantTag *tag, int32_t index, int32_t type, int32_t count, void *buffer);
/* Writes count values from value index; index may equal the count, which extends the tag. */
int32_t ZANT_CALL TagSetValues(ZantTag *tag, int32_t index, int32_t type, int32_t count,
                               const void *buffer);
/* The first value as an integer. */
int32_t ZANT_CALL TagGetValue(ZantTag *tag, int32_t *value);
/* Makes the tag hold this single value. */
int32_t ZANT_CALL TagSetValue(ZantTag *tag, int32_t value);

/* The number of UTF-16 units of a text tag: its value count. */
int32_t ZANT_CALL ZantTagUnicodeGetCount(ZantTag *tag, int32_t *count);

#ifdef __cplusplus
}
#endif

/* The format services have a header of their own, which the tag-list operations bring;
 * the PCX run-length codec's (zntiffn_codec.h) is included by what uses the codec. */
#include "zntiffn_formats.h"

#endif /* ZNTIFFN_H */
