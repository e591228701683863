/* memory_io: a host I/O table over memory buffers. The file IN is read into memory,
 * the driver reads it through the table, writes a copy of its first page as a new PCX
 * file into a second buffer, and that buffer is saved as OUT.
 *   memory_io DRIVER IN OUT.pcx */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <znpcx.h>

typedef struct MemoryFile {
  const char *name; /* the path the document names */
  unsigned char *bytes;
  int32_t size, capacity, position;
} MemoryFile;

static MemoryFile files[2] = {{"memory-in", 0, 0, 0, 0}, {"memory-out", 0, 0, 0, 0}};
static MemoryFile *Find(const void *path) {
  int k;
  for (k = 0; k < 2; ++k)
    if (strcmp((const char *)path, files[k].name) == 0) return &files[k];
  return NULL;
}
/* Handles are file numbers from 1; each file has one position. */
#define FILE_OF(handle) (&files[(handle)-1])

/* A version-3 table takes ANSI paths. The create flag IO_CREATE_NEW asks to keep a
 * file that exists: such a create fails. */
static int32_t ZAN_CALL Create(const void *path, int32_t format, int32_t type, const void *base, int32_t flags) {
  MemoryFile *f = Find(path);
  (void)format, (void)type, (void)base;
  if (!f || ((flags & IO_CREATE_NEW) && f->bytes)) return RC_CREATE_FAILED;
  if (!f->bytes && !(f->bytes = malloc(f->capacity = 4096))) return RC_NO_MEMORY;
  f->size = f->position = 0;
  return (int32_t)(f - files) + 1;
}
static int32_t ZAN_CALL Open(const void *path, int32_t format, int32_t type, const void *base, int32_t mode) {
  MemoryFile *f = Find(path);
  (void)format, (void)type, (void)base, (void)mode;
  if (!f || !f->bytes) return RC_FILE_NOT_FOUND;
  f->position = 0;
  return (int32_t)(f - files) + 1;
}
static int32_t ZAN_CALL Remove(const void *path, int32_t value) {
  MemoryFile *f = Find(path);
  (void)value;
  if (!f || !f->bytes) return RC_FILE_NOT_FOUND;
  free(f->bytes), f->bytes = NULL, f->size = 0;
  return 0;
}
static int32_t ZAN_CALL Close(int32_t handle) { return handle > 0 ? 0 : RC_BAD_HANDLE; }/* A write of 0 bytes ends the file at the position; 0 means every byte was written. */
static int32_t ZAN_CALL Write(int32_t handle, const void *buffer, int32_t count) {
  MemoryFile *f = FILE_OF(handle);
  if (count == 0) {
    if (f->position < f->size) f->size = f->position;
    return 0;
  }
  if (f->position > f->capacity - count) {
    int32_t wanted = (f->position + count) * 2;
    unsigned char *grown = realloc(f->bytes, (size_t)wanted);
    if (!grown) return RC_DISK_FULL;
    f->bytes = grown, f->capacity = wanted;
  }
  if (f->position > f->size) memset(f->bytes + f->size, 0, (size_t)(f->position - f->size));
  memcpy(f->bytes + f->position, buffer, (size_t)count);
  f->position += count;
  if (f->position > f->size) f->size = f->position;
  return 0;
}
/* A read gives the bytes it moved: fewer than asked near the end, 0 at the end. */
static int32_t ZAN_CALL Read(int32_t handle, void *buffer, int32_t count) {
  MemoryFile *f = FILE_OF(handle);
  int32_t left = f->position < f->size ? f->size - f->position : 0;
  int32_t moved = count < left ? count : left;
  memcpy(buffer, f->bytes + f->position, (size_t)moved);
  f->position += moved;
  return moved;
}
static int32_t ZAN_CALL Seek(int32_t handle, int32_t offset, int32_t origin) {
  MemoryFile *f = FILE_OF(handle);
  int64_t from = origin == 0 ? 0 : origin == 1 ? f->position : f->size, to = from + offset;
  if (origin < 0 || origin > 2 || to < 0 || to > INT32_MAX) return RC_SEEK_FAILED;
  return f->position = (int32_t)to;
}
static const IOFns kTable = {3, Create, Remove, Open, Close, Write, Read, Seek, {0}};

static DriverFnsView fns;
/* Copies the values of every tag of from that to also has (a RATIONAL is two LONGs). */
static int32_t CopyTags(ZantTagList *from, ZantTagList *to) {
  static int32_t values[2 * 768];
  int32_t n, rc = 0, count, type, number;
  for (n = 0; rc == 0 && n < TagListCount(from); ++n) {
    ZantTag *tag = TagListAt(from, n), *target;
    TagGetNumber(tag, &number), TagGetType(tag, &type), TagGetCount(tag, &count);
    if (!(target = TagListFind(to, number)) || type == ZANT_TYPE_ASCII || count < 1 || count > 768) continue;
    rc = TagGetValues(tag, 0, type, count, values);
    if (rc == 0) rc = TagSetCount(target, count);
    if (rc == 0) rc = TagSetValues(target, 0, type, count, values);
  }
  return rc;
}
static PcxDocument *Document(const char *name, int32_t mode) {
  PcxDocument *doc = NULL;
  if (fns.ZanPcxNew(&doc) != 0) return NULL;
  ZantTagList *tags = fns.ZanPcxDocTags(doc);
  TagSetCount(TagListFind(tags, TAG_FILE_NAME), (int32_t)strlen(name) + 1);
  TagSetValues(TagListFind(tags, TAG_FILE_NAME), 0, ZANT_TYPE_ASCII, (int32_t)strlen(name) + 1, name);
  TagSetValue(TagListFind(tags, TAG_OPEN_MODE), mode);
  fns.ZanPcxSetIOFns(doc, &kTable); /* the driver copies the table */
  return doc;
}

int main(int argc, char **argv) {
  static char data[1 << 20];
  PcxDocument *in, *out;
  PcxPage *read = NULL, *write = NULL;
  ZanIFSetupExFn setupEx;
  void *driver;
  FILE *file;
  int32_t rc, got = 0;
  if (argc != 4 || !(driver = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL))) return 2;
  *(void **)&setupEx = dlsym(driver, "ZanIFSetupEx");
  if (!setupEx || DriverFnsViewFill(setupEx, &fns) != 0 || !(file = fopen(argv[2], "rb"))) return 1;
  files[0].bytes = malloc(files[0].capacity = 1 << 24);
  files[0].size = (int32_t)fread(files[0].bytes, 1, (size_t)files[0].capacity, file);
  fclose(file);
  in = Document("memory-in", 0);
  out = Document("memory-out", OPEN_CREATE | 2);
  rc = in && out ? fns.ZanPcxDocOpen(in) : RC_NO_MEMORY;
  if (rc == 0) rc = fns.ZanPcxDocOpen(out);
  if (rc == 0) rc = fns.ZanPcxPageOpen(in, &read, 1, PAGE_READ);
  if (rc == 0) rc = fns.ZanPcxPageOpen(out, &write, 1, PAGE_INSERT);
  if (rc == 0) rc = CopyTags(fns.ZanPcxPageTags(read), fns.ZanPcxPageTags(write));
  /* One read of more than the page holds takes it whole (past its end is RC_READ_PAST_END). */
  if (rc == 0 && (got = fns.ZanPcxPageRead(read, data, sizeof data)) < 0) rc = fns.ZanPcxError(in);
  if (rc == 0 && (got == (int32_t)sizeof data || fns.ZanPcxPageWrite(write, data, got) != got))
    rc = got == (int32_t)sizeof data ? RC_BAD_PARAMETER : fns.ZanPcxError(out);
  if (write && fns.ZanPcxPageClose(write) != 0 && rc == 0) rc = fns.ZanPcxError(out);
  if (read) fns.ZanPcxPageClose(read);
  if (in) fns.ZanPcxFree(in);
  if (out) fns.ZanPcxFree(out);
  if (rc != 0 || !(file = fopen(argv[3], "wb"))) return fprintf(stderr, "memory_io: failed (%d)\n", rc), 1;
  fwrite(files[1].bytes, 1, (size_t)files[1].size, file);
  printf("%s: %d bytes written through the memory table\n", argv[3], files[1].size);
  return fclose(file) == 0 ? 0 : 1;
}
