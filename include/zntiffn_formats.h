/* zntiffn_formats.h: the core library's format services.
 *
 * A file driver describes its formats in a table of FormatDescriptor records and
 * hands it, with a callback that reports the tags a sub-format implies, to these
 * services; a host reaches them through the driver's format entry points, whose
 * first arguments (the host values) are passed on unchanged. With them a host
 * learns how many formats a driver has, and for each choice of format,
 * sub-format and compression its names, ids and implied tags.
 *
 * The records are read as they lie in memory: little-endian, 32-bit pointers. */
#ifndef ZNTIFFN_FORMATS_H
#define ZNTIFFN_FORMATS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ZANT_CALL
#if defined(_WIN32)
#define ZANT_CALL __stdcall
#else
#define ZANT_CALL
#endif
#endif

#define ZANT_MAX_SUBFORMATS   16  /* sub-format slots of a FormatDescriptor */
#define ZANT_MAX_COMPRESSIONS 16  /* compression slots of a SubformatDescriptor */
#define ZANT_SUBFORMAT_PAIRS  8   /* (tag, value) pairs of a SubformatTags record */

/* One compression a sub-format offers. */
typedef struct CompressionSlot {
  const char *name;     /* display name */
  int32_t compression;  /* Compression tag value */
} CompressionSlot;

/* One colour sub-format of a format (144 bytes). */
typedef struct SubformatDescriptor {
  int32_t firstEntry;        /* 1 on the first entry of each format, else 0 */
  const char *name;          /* display name */
  int32_t subformatId;
  int32_t compressionCount;  /* valid slots of compressions */
  CompressionSlot compressions[ZANT_MAX_COMPRESSIONS];  /* unused slots are zero */
} SubformatDescriptor;

/* One format of a driver (2332 bytes). */
typedef struct FormatDescriptor {
  uint16_t recordKind;       /* 1 */
  uint16_t marker;           /* 0xFFFF */
  int32_t filterSize;        /* bytes of filter, both closing NULs included */
  const char *filter;        /* file-dialog filter: display text, NUL, pattern, NUL, NUL */
  int32_t formatId;
  int32_t descriptorVersion; /* 1 */
  int32_t formatWord;        /* format-specific, not interpreted here */
  int32_t subformatCount;    /* valid slots of subformats */
  SubformatDescriptor subformats[ZANT_MAX_SUBFORMATS];  /* unused slots are zero */
} FormatDescriptor;

/* The choice the services hand to a driver's callback. */
typedef struct SubformatSelection {
  int32_t size;              /* bytes of this record */
  int32_t formatIndex;       /* index in the driver's table */
  int32_t subformatIndex;    /* index in the format's subformats */
  int32_t compressionIndex;  /* index in the sub-format's compressions */
  int32_t formatId;          /* offset 16 */
  int32_t subformatId;       /* offset 20 */
  int32_t compression;       /* offset 24: the chosen Compression value */
} SubformatSelection;

/* The tags a chosen sub-format implies, filled by the driver's callback (68 bytes). */
typedef struct SubformatTags {
  int32_t count;                              /* valid pairs */
  int32_t pairs[ZANT_SUBFORMAT_PAIRS][2];     /* (tag number, value) */
} SubformatTags;

/* A driver's callback: fills tags for selection; ignored is passed as 0. 0 or a
 * negative code, which the service passes on. */
typedef int32_t (ZANT_CALL *SubformatTagsFn)(const SubformatSelection *selection,
                                                    int32_t ignored, SubformatTags *tags);

/* What CoreFormatName tells of one choice. Names are NUL-terminated, cut to fit. */
typedef struct ZantFormatName {
  int32_t formatId;
  int32_t subformatId;
  int32_t compression;       /* Compression tag value */
  int32_t subformatCount;    /* sub-formats of the format */
  int32_t compressionCount;  /* compressions of the sub-format */
  SubformatTags tags;        /* from the driver's callback; count 0 without one */
  char formatName[64];       /* the filter's display text */
  char pattern[32];          /* the filter's file pattern */
  char subformatName[32];
  char compressionName[32];
} ZantFormatName;

/* As ZantFormatName, with the names in UTF-16 (for GetFormatNameProcExW). */
typedef struct ZantFormatNameW {
  int32_t formatId;
  int32_t subformatId;
  int32_t compression;
  int32_t subformatCount;
  int32_t compressionCount;
  SubformatTags tags;
  uint16_t formatName[64];
  uint16_t pattern[32];
  uint16_t subformatName[32];
  uint16_t compressionName[32];
} ZantFormatNameW;

/* What CoreFormatCount counts. */
#define ZANT_COUNT_FORMATS    0  /* the formats of the table */
#define ZANT_COUNT_SUBFORMATS 1  /* the sub-formats of the format at index formatIndex */

/* Counts formats or sub-formats of a driver's table of descriptorCount records.
 * The number is returned and, when count is not null, stored there as 16 bits.
 * ZANT_E_NULL for a null table with records; ZANT_E_RANGE for another what, an
 * index outside the table or a record with more slots than it holds. */
int32_t ZANT_CALL CoreFormatCount(int32_t what, int32_t formatIndex, int16_t *count,
                                          int32_t descriptorCount, const FormatDescriptor *table);

/* Describes the choice (formatIndex, subformatIndex, compressionIndex), all
 * 0-based, in the ZantFormatName record at address info of infoSize bytes (at
 * least its size), calling fill for the implied tags. 0; ZANT_E_NULL for a null
 * record or table; ZANT_E_RANGE for an index out of range or a short record;
 * fill's negative result unchanged. */
int32_t ZANT_CALL CoreFormatName(int32_t formatIndex, int32_t subformatIndex,
                                         int32_t compressionIndex, int32_t info, int32_t infoSize,
                                         int32_t descriptorCount, const FormatDescriptor *table,
                                         SubformatTagsFn fill);

/* As CoreFormatName into a ZantFormatNameW record; recordVersion must be 1.
 * Drivers look this service up at run time in the module "ZANTIFFN.DLL", a second
 * name of this library (on Linux libzantiffn.so, a link beside libzntiffn.so). */
int32_t ZANT_CALL GetFormatNameProcExW(int32_t formatIndex, int32_t subformatIndex,
                                               int32_t compressionIndex, int32_t info,
                                               int32_t infoSize, int32_t descriptorCount,
                                               const FormatDescriptor *table, SubformatTagsFn fill,
                                               int32_t recordVersion);

/* The type a driver gives the address of GetFormatNameProcExW. */
typedef int32_t (ZANT_CALL *GetFormatNameProcExWFn)(int32_t, int32_t, int32_t, int32_t,
                                                           int32_t, int32_t,
                                                           const FormatDescriptor *,
                                                           SubformatTagsFn, int32_t);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifdef __cplusplus
#define ZANT_FORMATS_ASSERT static_assert
#else
#define ZANT_FORMATS_ASSERT _Static_assert
#endif
ZANT_FORMATS_ASSERT(sizeof(SubformatDescriptor) == 144, "SubformatDescriptor is 144 bytes");
ZANT_FORMATS_ASSERT(sizeof(FormatDescriptor) == 2332, "FormatDescriptor is 2332 bytes");
ZANT_FORMATS_ASSERT(offsetof(SubformatSelection, formatId) == 16, "format id at 16");
ZANT_FORMATS_ASSERT(offsetof(SubformatSelection, subformatId) == 20, "sub-format id at 20");
ZANT_FORMATS_ASSERT(offsetof(SubformatSelection, compression) == 24, "compression at 24");
ZANT_FORMATS_ASSERT(sizeof(SubformatTags) == 68, "SubformatTags holds a count and 8 pairs");
#undef ZANT_FORMATS_ASSERT
#endif

#endif /* ZNTIFFN_FORMATS_H */
