/* make_dcx: writes a DCX file holding the pages of PCX files, in order.
 *   make_dcx DRIVER OUT.dcx IN.pcx...
 * Each page's coded scan lines move unchanged: the page tags are copied from the
 * page read to the page written, then its bytes. OUT.dcx must not exist yet. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <znpcx.h>

static DriverFnsView fns;

/* A document for the file name with the open mode given (TAG_OPEN_MODE). */
static int32_t OpenDocument(PcxDocument **doc, const char *name, int32_t format, int32_t mode) {
  int32_t rc = fns.ZanPcxNew(doc), size = (int32_t)strlen(name) + 1;
  if (rc != 0) return rc;
  ZantTagList *tags = fns.ZanPcxDocTags(*doc);
  TagSetCount(TagListFind(tags, TAG_FILE_NAME), size);
  TagSetValues(TagListFind(tags, TAG_FILE_NAME), 0, ZANT_TYPE_ASCII, size, name);
  TagSetValue(TagListFind(tags, TAG_FILE_FORMAT), format);
  TagSetValue(TagListFind(tags, TAG_OPEN_MODE), mode);
  return fns.ZanPcxDocOpen(*doc);
}

/* Copies the values of every tag of from that to also has (a RATIONAL is two LONGs). */
static int32_t CopyTags(ZantTagList *from, ZantTagList *to) {
  int32_t n, count = TagListCount(from), rc = 0;
  for (n = 0; rc == 0 && n < count; ++n) {
    ZantTag *source = TagListAt(from, n), *target;
    int32_t number = 0, type = 0, values = 0;
    TagGetNumber(source, &number);
    TagGetType(source, &type);
    TagGetCount(source, &values);
    if (!(target = TagListFind(to, number)) || type == ZANT_TYPE_ASCII || values < 1) continue;
    int32_t *buffer = malloc(sizeof(int32_t) * 2 * (size_t)values);
    if (!buffer) return RC_NO_MEMORY;
    rc = TagGetValues(source, 0, type, values, buffer);
    if (rc == 0) rc = TagSetCount(target, values);
    if (rc == 0) rc = TagSetValues(target, 0, type, values, buffer);
    free(buffer);
  }
  return rc;
}

/* Appends page 1 of the PCX file in as page number of out. */
static int32_t AppendPage(PcxDocument *out, int32_t number, const char *in) {
  PcxDocument *source = NULL;
  PcxPage *read = NULL, *write = NULL;
  char buffer[4096];
  int32_t got, rc = OpenDocument(&source, in, FORMAT_PCX, 0);
  if (rc == 0) rc = fns.ZanPcxPageOpen(source, &read, 1, PAGE_READ);
  if (rc == 0) rc = fns.ZanPcxPageOpen(out, &write, number, PAGE_INSERT);
  if (rc == 0) rc = CopyTags(fns.ZanPcxPageTags(read), fns.ZanPcxPageTags(write));
  /* A read short of the count ends the page; one at its end fails with RC_READ_PAST_END. */
  while (rc == 0) {
    if ((got = fns.ZanPcxPageRead(read, buffer, sizeof buffer)) < 0) {
      if (fns.ZanPcxError(source) != RC_READ_PAST_END) rc = fns.ZanPcxError(source);
      break;
    }
    if (fns.ZanPcxPageWrite(write, buffer, got) != got) rc = fns.ZanPcxError(out);
    if (got < (int32_t)sizeof buffer) break;
  }
  /* The close writes the page's final header: its result counts. */
  if (write && fns.ZanPcxPageClose(write) != 0 && rc == 0) rc = fns.ZanPcxError(out);
  if (read) fns.ZanPcxPageClose(read);
  if (source) fns.ZanPcxFree(source);
  return rc;
}

int main(int argc, char **argv) {
  PcxDocument *out = NULL;
  ZanIFSetupExFn setupEx;
  void *driver;
  int32_t rc, k;
  if (argc < 4) {
    fprintf(stderr, "usage: make_dcx DRIVER OUT.dcx IN.pcx...\n");
    return 2;
  }
  if (!(driver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL))) {
    fprintf(stderr, "make_dcx: %s\n", dlerror());
    return 1;
  }
  *(void **)&setupEx = dlsym(driver, "ZanIFSetupEx");
  if (!setupEx || DriverFnsViewFill(setupEx, &fns) != 0) return 1;
  /* Read and write (access 2), created when missing. */
  rc = OpenDocument(&out, argv[2], FORMAT_DCX, OPEN_CREATE | 2);
  for (k = 3; rc == 0 && k < argc; ++k) rc = AppendPage(out, k - 2, argv[k]);
  if (out) {
    /* The close rewrites the page table; a failure there shows in the last error. */
    int32_t before = fns.ZanPcxError(out);
    fns.ZanPcxDocClose(out);
    if (rc == 0 && fns.ZanPcxError(out) != before) rc = fns.ZanPcxError(out);
    fns.ZanPcxFree(out);
  }
  if (rc != 0) {
    const ZanResultCode *code = ZanPcxResultCodeFind(rc);
    fprintf(stderr, "make_dcx: %s: %s (%d)\n", argv[2], code ? code->name : "unknown code", rc);
    return 1;
  }
  printf("%s: %d pages\n", argv[2], argc - 3);
  return 0;
}
