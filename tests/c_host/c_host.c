/* c_host: a small host written in C, as a toolkit in C drives the driver: it loads the
 * driver library by path, takes the entry table from ZanIFSetupEx and calls the driver
 * through that table only. For each input file it writes into OUTDIR:
 *   NAME.txt          every page's tags and a hash of its coded bytes
 *   NAME.page1.pcx    page 1 written as a PCX file
 *   NAME.edited.dcx   the pages written into a "mem:" DCX document, which is then edited
 *                     (delete page 1, replace page 1 by the last page, insert page 1 again)
 *   NAME.edited.txt   that DCX read back
 * The outputs of one build are compared byte for byte with those of another.
 * Usage: c_host DRIVER OUTDIR FILE... ; exits 0 when every step succeeded. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader.h"
#include "znpcx.h"
#include "znramn.h"
#include "zntiffn.h"

/* The page tags a copied page takes from its source, as the reference host copies them. */
static const int32_t kCopiedTags[] = {TAG_IMAGE_WIDTH, TAG_IMAGE_LENGTH, TAG_BITS_PER_SAMPLE, TAG_SAMPLES_PER_PIXEL,
                                      TAG_PHOTOMETRIC,  TAG_X_POSITION,   TAG_Y_POSITION,      TAG_PCX_VERSION,
                                      TAG_X_RESOLUTION, TAG_Y_RESOLUTION, TAG_COLOR_MAP};
enum { kCopiedCount = sizeof kCopiedTags / sizeof kCopiedTags[0], kMaxValues = 2 * 768 };

typedef int32_t(ZAN_CALL *NewFn)(PcxDocument **);
typedef int32_t(ZAN_CALL *DocFn)(PcxDocument *);
typedef ZantTagList *(ZAN_CALL *DocTagsFn)(PcxDocument *);
typedef int32_t(ZAN_CALL *PageOpenFn)(PcxDocument *, PcxPage **, int32_t, int32_t);
typedef int32_t(ZAN_CALL *PageFn)(PcxPage *);
typedef ZantTagList *(ZAN_CALL *PageTagsFn)(PcxPage *);
typedef int32_t(ZAN_CALL *PageReadFn)(PcxPage *, void *, int32_t);
typedef int32_t(ZAN_CALL *PageWriteFn)(PcxPage *, const void *, int32_t);
typedef int32_t(ZAN_CALL *PageDeleteFn)(PcxDocument *, int32_t, int32_t);

static ZanEntryPoint fns[DRIVER_SLOT_COUNT];
#define ENTRY(type, slot) ((type)fns[slot])

/* One page as read: its tag values and coded bytes. */
typedef struct Page {
  int32_t counts[kCopiedCount];
  int32_t values[kCopiedCount][kMaxValues];
  unsigned char *data;
  int32_t size;
} Page;

static int Failed(const char *what, const char *file, int32_t rc) {
  fprintf(stderr, "c_host: %s failed on %s: %d\n", what, file, (int)rc);
  return 0;
}

/* The value type a tag is read and written in: rationals as pairs, all else as LONG. */
static int32_t TypeOf(int32_t number) {
  return number == TAG_X_RESOLUTION || number == TAG_Y_RESOLUTION ? ZANT_TYPE_RATIONAL : ZANT_TYPE_LONG;
}

static int32_t ValuesPer(int32_t number) { return TypeOf(number) == ZANT_TYPE_RATIONAL ? 2 : 1; }

/* A document for path with the given format and TAG_OPEN_MODE, or null. */
static PcxDocument *NewDocument(const char *path, int32_t format, int32_t mode) {
  PcxDocument *doc = NULL;
  if (ENTRY(NewFn, SLOT_PCX_NEW)(&doc) != 0) return NULL;
  ZantTagList *tags = ENTRY(DocTagsFn, SLOT_DOC_TAGS)(doc);
  ZantTag *name = TagListFind(tags, TAG_FILE_NAME);
  int32_t count = (int32_t)strlen(path) + 1;
  if (TagSetCount(name, count) != 0 || TagSetValues(name, 0, ZANT_TYPE_ASCII, count, path) != 0 ||
      TagSetValue(TagListFind(tags, TAG_FILE_FORMAT), format) != 0 ||
      TagSetValue(TagListFind(tags, TAG_OPEN_MODE), mode) != 0) {
    ENTRY(DocFn, SLOT_PCX_FREE)(doc);
    return NULL;
  }
  return doc;
}

/* Reads page number of doc into page: 1, 0 on failure, or -rc when the driver refuses to
 * open the page (a page of a peer's file it does not take). */
static int ReadPage(PcxDocument *doc, int32_t number, Page *page, const char *file) {
  PcxPage *p = NULL;
  int32_t rc = ENTRY(PageOpenFn, SLOT_PAGE_OPEN)(doc, &p, number, PAGE_READ);
  if (rc < 0) return rc;
  ZantTagList *tags = ENTRY(PageTagsFn, SLOT_PAGE_TAGS)(p);
  for (int i = 0; i < kCopiedCount; ++i) {
    ZantTag *tag = TagListFind(tags, kCopiedTags[i]);
    int32_t n = 0;
    page->counts[i] = 0;
    if (!tag || TagGetCount(tag, &n) != 0 || n * ValuesPer(kCopiedTags[i]) > kMaxValues) continue;
    if (TagGetValues(tag, 0, TypeOf(kCopiedTags[i]), n, page->values[i]) == 0) page->counts[i] = n;
  }
  page->data = NULL;
  page->size = 0;
  int32_t capacity = 0;
  for (;;) {
    if (page->size + 65536 > capacity) {
      capacity = 2 * capacity + 65536;
      unsigned char *grown = realloc(page->data, (size_t)capacity);
      if (!grown) break;
      page->data = grown;
    }
    int32_t n = ENTRY(PageReadFn, SLOT_PAGE_READ)(p, page->data + page->size, 65536);
    /* A read stops short only at the page's end; one that starts there fails with
     * RC_READ_PAST_END (the end met on a piece boundary). */
    if (n < 0 && ENTRY(DocFn, SLOT_PCX_ERROR)(doc) != RC_READ_PAST_END) {
      ENTRY(PageFn, SLOT_PAGE_CLOSE)(p);
      return Failed("page read", file, n);
    }
    if (n > 0) page->size += n;
    if (n < 65536) {
      ENTRY(PageFn, SLOT_PAGE_CLOSE)(p);
      return 1;
    }
  }
  ENTRY(PageFn, SLOT_PAGE_CLOSE)(p);
  return Failed("memory for a page", file, RC_NO_MEMORY);
}

/* Writes page as page number of doc, opened with mode (PAGE_INSERT, PAGE_REPLACE). */
static int WritePage(PcxDocument *doc, int32_t number, int32_t mode, const Page *page, const char *file) {
  PcxPage *p = NULL;
  int32_t rc = ENTRY(PageOpenFn, SLOT_PAGE_OPEN)(doc, &p, number, mode);
  if (rc != 0) return Failed("page open for writing", file, rc);
  ZantTagList *tags = ENTRY(PageTagsFn, SLOT_PAGE_TAGS)(p);
  for (int i = 0; i < kCopiedCount; ++i) {
    ZantTag *tag = TagListFind(tags, kCopiedTags[i]);
    if (!tag || page->counts[i] == 0) continue;
    if (TagSetCount(tag, page->counts[i]) != 0 ||
        TagSetValues(tag, 0, TypeOf(kCopiedTags[i]), page->counts[i], page->values[i]) != 0) {
      ENTRY(PageFn, SLOT_PAGE_CLOSE)(p);
      return Failed("page tags", file, -1);
    }
  }
  rc = ENTRY(PageWriteFn, SLOT_PAGE_WRITE)(p, page->data, page->size);
  int32_t closed = ENTRY(PageFn, SLOT_PAGE_CLOSE)(p);
  if (rc < 0) return Failed("page write", file, rc);
  return closed == 0 ? 1 : Failed("page close", file, closed);
}

/* FNV-1a over bytes, for the dumps. */
static uint32_t Hash(const unsigned char *bytes, int32_t size) {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

static void FreePages(Page *pages, int32_t count) {
  for (int32_t k = 0; pages && k < count; ++k) free(pages[k].data);
  free(pages);
}

/* Reads every page of path and writes their tags and hashes to dump; the pages read into
 * pages, or -1. A page the driver refuses to open is noted with its result code. */
static int32_t DumpDocument(const char *path, const char *dump, Page **pages) {
  size_t n = strlen(path);
  int32_t format = n > 4 && strcmp(path + n - 4, ".dcx") == 0 ? FORMAT_DCX : FORMAT_PCX;
  PcxDocument *doc = NewDocument(path, format, 0);
  if (!doc) return Failed("document", path, -1) - 1;
  int32_t rc = ENTRY(DocFn, SLOT_DOC_OPEN)(doc);
  int32_t count = rc == 0 ? ENTRY(DocFn, SLOT_DOC_PAGE_COUNT)(doc) : -1;
  FILE *out = fopen(dump, "wb");
  if (rc != 0 || !out) {
    if (out) fclose(out);
    ENTRY(DocFn, SLOT_PCX_FREE)(doc);
    return Failed("document open", path, rc) - 1;
  }
  *pages = calloc((size_t)(count > 0 ? count : 1), sizeof **pages);
  int ok = *pages != NULL;
  fprintf(out, "pages %d\n", (int)count);
  int32_t kept = 0;
  for (int32_t k = 0; ok && k < count; ++k) {
    Page *page = &(*pages)[kept];
    int read = ReadPage(doc, k + 1, page, path);
    if (read < 0) {
      fprintf(out, "page %d: refused, %d\n", (int)(k + 1), read);
      continue;
    }
    ok = read;
    if (!ok) break;
    ++kept;
    fprintf(out, "page %d: %d bytes, hash %08x\n", (int)(k + 1), (int)page->size, (unsigned)Hash(page->data, page->size));
    for (int i = 0; i < kCopiedCount; ++i) {
      int32_t n = page->counts[i] * ValuesPer(kCopiedTags[i]);
      fprintf(out, "  tag %d:", (int)kCopiedTags[i]);
      if (n > 8) {
        fprintf(out, " %d values, hash %08x", (int)n, (unsigned)Hash((const unsigned char *)page->values[i], 4 * n));
      } else {
        for (int32_t v = 0; v < n; ++v) fprintf(out, " %d", (int)page->values[i][v]);
      }
      fprintf(out, "\n");
    }
  }
  fclose(out);
  ENTRY(DocFn, SLOT_DOC_CLOSE)(doc);
  ENTRY(DocFn, SLOT_PCX_FREE)(doc);
  if (!ok) {
    FreePages(*pages, kept);
    *pages = NULL;
  }
  return ok ? kept : -1;
}

/* Opens path (format, TAG_OPEN_MODE mode), runs one step on it, closes it. */
static int Session(const char *path, int32_t format, int32_t mode, int step, const Page *pages, int32_t count) {
  PcxDocument *doc = NewDocument(path, format, mode);
  if (!doc) return Failed("document", path, -1);
  int32_t rc = ENTRY(DocFn, SLOT_DOC_OPEN)(doc);
  int ok = rc == 0 ? 1 : Failed("document open", path, rc);
  if (ok && step == 0) {
    for (int32_t k = 0; ok && k < count; ++k) ok = WritePage(doc, k + 1, PAGE_INSERT, &pages[k], path);
  } else if (ok && step == 1) {
    ok = ENTRY(PageDeleteFn, SLOT_DOC_PAGE_DELETE)(doc, 1, 1) == 0;
  } else if (ok && step == 2) {
    ok = WritePage(doc, 1, PAGE_REPLACE, &pages[count - 1], path);
  } else if (ok && step == 3) {
    ok = WritePage(doc, 1, PAGE_INSERT, &pages[0], path);
  }
  ENTRY(DocFn, SLOT_DOC_CLOSE)(doc);
  ENTRY(DocFn, SLOT_PCX_FREE)(doc);
  return ok;
}

/* The memory file's bytes written to a local file. */
static int SaveMemoryFile(const char *memName, const char *path) {
  ZnramnChar wide[512];
  size_t n = strlen(memName);
  if (n >= 512) return 0;
  for (size_t i = 0; i <= n; ++i) wide[i] = (ZnramnChar)(unsigned char)memName[i];
  int32_t size = ZnramnGetFile(wide, NULL, 0);
  if (size < 0) return Failed("memory file", memName, size);
  unsigned char *bytes = malloc((size_t)size + 1);
  FILE *out = fopen(path, "wb");
  int ok = bytes && out && ZnramnGetFile(wide, bytes, size) == size && fwrite(bytes, 1, (size_t)size, out) == (size_t)size;
  if (out) fclose(out);
  free(bytes);
  ZnramnRemoveFile(wide);
  return ok ? 1 : Failed("saving", path, -1);
}

static int RunFile(const char *outDir, const char *file) {
  const char *base = file;
  for (const char *c = file; *c; ++c) {
    if (*c == '/' || *c == '\\') base = c + 1;
  }
  char dump[1024], pcx[1024], mem[600], edited[1024], editedDump[1024];
  snprintf(dump, sizeof dump, "%s/%s.txt", outDir, base);
  snprintf(pcx, sizeof pcx, "%s/%s.page1.pcx", outDir, base);
  snprintf(mem, sizeof mem, "mem:%s.dcx", base);
  snprintf(edited, sizeof edited, "%s/%s.edited.dcx", outDir, base);
  snprintf(editedDump, sizeof editedDump, "%s/%s.edited.txt", outDir, base);
  Page *pages = NULL, *again = NULL;
  int32_t count = DumpDocument(file, dump, &pages);
  const int32_t create = OPEN_CREATE | OPEN_REPLACE | 2;
  int ok = count > 0;
  ok = ok && Session(pcx, FORMAT_PCX, create, 0, pages, 1);
  ok = ok && Session(mem, FORMAT_DCX, create, 0, pages, count);
  if (ok && count > 1) ok = Session(mem, FORMAT_DCX, 2, 1, pages, count);
  ok = ok && Session(mem, FORMAT_DCX, 2, 2, pages, count);
  ok = ok && Session(mem, FORMAT_DCX, 2, 3, pages, count);
  int32_t editedCount = ok ? DumpDocument(mem, editedDump, &again) : -1;
  ok = ok && editedCount >= 0 && SaveMemoryFile(mem, edited);
  FreePages(pages, count);
  FreePages(again, editedCount);
  return ok;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: c_host DRIVER OUTDIR FILE...\n");
    return 2;
  }
  int32_t(ZAN_CALL * setup)(int32_t *, ZanEntryPoint *, int32_t) = LoadDriverSetup(argv[1]);
  int32_t reported = 0;
  if (!setup || setup(&reported, fns, DRIVER_SLOT_COUNT) != 0) return Failed("setup", argv[1], -1) + 1;
  int failures = 0;
  for (int i = 3; i < argc; ++i) failures += !RunFile(argv[2], argv[i]);
  return failures == 0 ? 0 : 1;
}
