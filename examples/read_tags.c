/* read_tags: prints every page of a PCX or DCX file with its tags.
 *   read_tags DRIVER FILE
 * DRIVER is the driver's path (pkg-config --variable=driver znpcx, or znpcx_DRIVER in
 * CMake). The host loads it with dlopen, takes its entry points with ZanIFSetupEx and
 * calls it through that table only; tags are read with the core library. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <znpcx.h>

static DriverFnsView fns;

static const char *TypeName(int32_t type) {
  switch (type) {
    case ZANT_TYPE_ASCII: return "ASCII";
    case ZANT_TYPE_SHORT: return "SHORT";
    case ZANT_TYPE_LONG: return "LONG";
    case ZANT_TYPE_RATIONAL: return "RATIONAL";
    default: return "other";
  }
}

static const char *TagName(int32_t number) {
  static const struct { int32_t number; const char *name; } kNames[] = {
      {TAG_IMAGE_WIDTH, "ImageWidth"}, {TAG_IMAGE_LENGTH, "ImageLength"},
      {TAG_BITS_PER_SAMPLE, "BitsPerSample"}, {TAG_COMPRESSION, "Compression"},
      {TAG_PHOTOMETRIC, "PhotometricInterpretation"}, {TAG_SAMPLES_PER_PIXEL, "SamplesPerPixel"},
      {TAG_X_RESOLUTION, "XResolution"}, {TAG_Y_RESOLUTION, "YResolution"},
      {TAG_PLANAR_CONFIG, "PlanarConfiguration"}, {TAG_X_POSITION, "XPosition"},
      {TAG_Y_POSITION, "YPosition"}, {TAG_COLOR_MAP, "ColorMap"},
      {TAG_BYTES_PER_LINE, "BytesPerLine"}, {TAG_PCX_VERSION, "PcxVersion"},
      {TAG_PALETTE_AUX, "PaletteAux"}};
  size_t k;
  for (k = 0; k < sizeof kNames / sizeof kNames[0]; ++k)
    if (kNames[k].number == number) return kNames[k].name;
  return "-";
}

/* One line per tag: number, name, type, count and the first values (RATIONAL as n/d). */
static void PrintTags(ZantTagList *tags) {
  int32_t n, i, count = TagListCount(tags);
  for (n = 0; n < count; ++n) {
    ZantTag *tag = TagListAt(tags, n);
    int32_t number = 0, type = 0, values = 0, shown;
    int32_t v[8] = {0};
    TagGetNumber(tag, &number);
    TagGetType(tag, &type);
    TagGetCount(tag, &values);
    printf("  %d %s %s x%d:", number, TagName(number), TypeName(type), values);
    if (type == ZANT_TYPE_RATIONAL) {
      if (TagGetValues(tag, 0, ZANT_TYPE_RATIONAL, 1, v) == 0) printf(" %d/%d", v[0], v[1]);
    } else if (type != ZANT_TYPE_ASCII) {
      shown = values < 8 ? values : 8;
      if (shown > 0 && TagGetValues(tag, 0, ZANT_TYPE_LONG, shown, v) == 0)
        for (i = 0; i < shown; ++i) printf(" %d", v[i]);
      if (values > shown) printf(" ...");
    }
    printf("\n");
  }
}

/* Opens the file read-only and prints its pages: 0 or the failing result code. */
static int32_t PrintFile(const char *name) {
  PcxDocument *doc = NULL;
  int32_t rc = fns.ZanPcxNew(&doc), pages, n, format = 0;
  if (rc != 0) return rc;
  ZantTagList *docTags = fns.ZanPcxDocTags(doc);
  ZantTag *file = TagListFind(docTags, TAG_FILE_NAME);
  int32_t size = (int32_t)strlen(name) + 1;
  TagSetCount(file, size);
  TagSetValues(file, 0, ZANT_TYPE_ASCII, size, name);
  TagSetValue(TagListFind(docTags, TAG_OPEN_MODE), 0); /* read only, no create */
  rc = fns.ZanPcxDocOpen(doc);
  if (rc == 0) {
    TagGetValue(TagListFind(docTags, TAG_FILE_FORMAT), &format);
    pages = fns.ZanPcxDocPageCount(doc);
    printf("%s: %s, %d page%s\n", name, format == FORMAT_DCX ? "DCX" : "PCX", pages, pages == 1 ? "" : "s");
    for (n = 1; rc == 0 && n <= pages; ++n) {
      PcxPage *page = NULL;
      rc = fns.ZanPcxPageOpen(doc, &page, n, PAGE_READ);
      if (rc != 0) break;
      printf("page %d\n", n);
      PrintTags(fns.ZanPcxPageTags(page));
      fns.ZanPcxPageClose(page);
    }
  }
  fns.ZanPcxFree(doc);
  return rc;
}

int main(int argc, char **argv) {
  void *driver;
  ZanIFSetupExFn setupEx;
  int32_t rc;
  if (argc != 3) {
    fprintf(stderr, "usage: read_tags DRIVER FILE\n");
    return 2;
  }
  driver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!driver) {
    fprintf(stderr, "read_tags: %s\n", dlerror());
    return 1;
  }
  *(void **)&setupEx = dlsym(driver, "ZanIFSetupEx");
  if (!setupEx || DriverFnsViewFill(setupEx, &fns) != 0) return 1;
  rc = PrintFile(argv[2]);
  if (rc != 0) {
    const ZanResultCode *code = ZanPcxResultCodeFind(rc);
    fprintf(stderr, "read_tags: %s: %s (%d)\n", argv[2], code ? code->name : "unknown code", rc);
    return 1;
  }
  return 0;
}
