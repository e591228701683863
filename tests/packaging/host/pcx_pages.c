/* A small host built against the installed files alone: it loads the driver with
 * dlopen, fills the typed entry table, and lists the pages of a file read directly
 * and once more through the "mem:" module, lists the driver's formats, then names the
 * libraries it runs with.
 *   pcx_pages FILE
 * ZNPCX_DRIVER, the driver's path, comes from the CMake package or from pkg-config. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "znpcx.h"
#include "znramn.h"

static DriverFnsView fns;

static int32_t TagValue(ZantTagList *tags, int32_t number) {
  int32_t value = 0;
  TagGetValue(TagListFind(tags, number), &value);
  return value;
}

/* Prints the pages of the file name: 0 or the failure's code. */
static int32_t ListPages(const char *name) {
  PcxDocument *doc = NULL;
  int32_t rc = fns.ZanPcxNew(&doc), count, n;
  if (rc != 0) return rc;
  ZantTag *file = TagListFind(fns.ZanPcxDocTags(doc), TAG_FILE_NAME);
  TagSetCount(file, (int32_t)strlen(name) + 1);
  TagSetValues(file, 0, ZANT_TYPE_ASCII, (int32_t)strlen(name) + 1, name);
  TagSetValue(TagListFind(fns.ZanPcxDocTags(doc), TAG_OPEN_MODE), 0); /* read only */
  rc = fns.ZanPcxDocOpen(doc);
  count = rc == 0 ? fns.ZanPcxDocPageCount(doc) : 0;
  if (rc == 0) printf("%s: %d pages\n", TagValue(fns.ZanPcxDocTags(doc), TAG_FILE_FORMAT) == FORMAT_DCX ? "DCX" : "PCX", count);
  for (n = 1; rc == 0 && n <= count; ++n) {
    PcxPage *page = NULL;
    rc = fns.ZanPcxPageOpen(doc, &page, n, PAGE_READ);
    if (rc != 0) break;
    ZantTagList *tags = fns.ZanPcxPageTags(page);
    printf("page %d: %d x %d, %d bits x %d\n", n, TagValue(tags, TAG_IMAGE_WIDTH), TagValue(tags, TAG_IMAGE_LENGTH),
           TagValue(tags, TAG_BITS_PER_SAMPLE), TagValue(tags, TAG_SAMPLES_PER_PIXEL));
    fns.ZanPcxPageClose(page);
  }
  if (rc != 0) printf("failed: %s\n", ZanPcxResultCodeFind(rc) ? ZanPcxResultCodeFind(rc)->name : "?");
  fns.ZanPcxFree(doc);
  return rc;
}

/* The driver's formats through the core library's services, which it finds by its two
 * names beside itself: the count after the version check, the DCX name in UTF-16. */
static void ListFormats(void) {
  int16_t count = 0;
  ZantFormatNameW name;
  int32_t rc;
  memset(&name, 0, sizeof name);
  fns.ZanPcxGetFormatCount(ZANT_COUNT_FORMATS, 0, &count);
  rc = fns.ZanPcxGetFormatNameW(1, 0, 0, ZanFormatRecord(&name), (int32_t)sizeof name);
  printf("formats: %d; format 1 in UTF-16: %d, id 0x%x\n", count, rc, (unsigned)name.formatId);
}

/* Names every library of ours that is loaded, by its path. */
static int NameLibrary(struct dl_phdr_info *info, size_t size, void *data) {
  const char *slash = strrchr(info->dlpi_name, '/');
  (void)size;
  (void)data;
  if (slash && (strncmp(slash, "/libzn", 6) == 0 || strncmp(slash, "/libwininet", 11) == 0))
    printf("loaded %s\n", info->dlpi_name);
  return 0;
}

int main(int argc, char **argv) {
  static const char16_t kMemName[] = u"mem:fixture";
  void *driver;
  ZanIFSetupExFn setupEx;
  FILE *in;
  static char bytes[1 << 20];
  size_t size;
  if (argc != 2) return 2;
  driver = dlopen(ZNPCX_DRIVER, RTLD_NOW | RTLD_LOCAL);
  if (!driver) {
    printf("cannot load %s\n", ZNPCX_DRIVER);
    return 1;
  }
  *(void **)&setupEx = dlsym(driver, "ZanIFSetupEx");
  if (!setupEx || DriverFnsViewFill(setupEx, &fns) != 0) return 1;
  if (ListPages(argv[1]) != 0) return 1;
  ListFormats();

  in = fopen(argv[1], "rb");
  if (!in) return 1;
  size = fread(bytes, 1, sizeof bytes, in);
  fclose(in);
  ZnramnPutFile(kMemName, bytes, (int32_t)size);
  if (ListPages("mem:fixture") != 0) return 1;
  ZnramnRemoveFile(kMemName);
  dl_iterate_phdr(NameLibrary, NULL);
  return 0;
}
