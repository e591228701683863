/* znloc.h: the localisation library (libznloc.so / znloc.dll).
 *
 * File drivers ask this library for the localised form of their built-in English
 * texts. Nothing is translated until a host registers a translation table with
 * LocSetTranslations; until then every text is its own localised form.
 *
 * Two kinds of text are served:
 * - a text list (LocStringLength, LocStringCopy): one or more NUL-terminated
 *   strings closed by an empty string, as a file-dialog filter list is
 *   ("Paintbrush (*.PCX)\0*.pcx\0\0"). Each string of the list is localised on its
 *   own and the list is measured up to its closing NUL. A plain string passed
 *   here must therefore end in two NULs.
 * - a single NUL-terminated text (LocLookup, LocConvert).
 *
 * Sizes are in bytes. Every call is safe from any thread. Plain C. */
#ifndef ZNLOC_H
#define ZNLOC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ZNLOC_CALL __stdcall
#else
#define ZNLOC_CALL
#endif

/* A translation found by LocLookup; valid until the next LocSetTranslations. */
typedef struct LocText *LocHandle;

/* One row of a host's translation table: a built-in text and its localised form. */
typedef struct LocTranslation {
  const char *text;         /* the built-in text, NUL-terminated */
  const char *translation;  /* its localised form, NUL-terminated */
} LocTranslation;

/* Replaces the translation table with a copy of count rows (0 rows: translate
 * nothing). Rows with a null text or translation are skipped; for a text given
 * twice the first row counts. 0, or -1 for a negative count, more than 65535
 * rows, a null table with rows, or no memory (the former table then stays). */
int32_t ZNLOC_CALL LocSetTranslations(const LocTranslation *table, int32_t count);

/* The length n of the localised form of a text list, every string's NUL
 * included but not the NUL that closes the list: n + 1 bytes hold the list.
 * 0 for a null text. */
int32_t ZNLOC_CALL LocStringLength(const char *list);

/* Writes the localised form of a text list into buffer, size bytes at most; the
 * result always ends in its closing NUL (a list cut short ends in two NULs when
 * size allows). Returns buffer (null for a null buffer). */
char *ZNLOC_CALL LocStringCopy(char *buffer, const char *list, int32_t size);

/* The translation of a single text, or null when there is none. In both cases
 * *size receives the bytes of what LocConvert would give, its NUL included (the
 * built-in text's own size without a translation); size may be null. */
LocHandle ZNLOC_CALL LocLookup(const char *text, int32_t *size);

/* Writes the translation that handle names into buffer, size bytes at most and
 * always NUL-terminated (a longer translation is cut, at a UTF-8 character
 * boundary). Returns buffer; null for a null buffer, a size below 1 or a handle
 * the current table does not hold (the buffer is then left empty when it can be). */
char *ZNLOC_CALL LocConvert(char *buffer, LocHandle handle, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZNLOC_H */
