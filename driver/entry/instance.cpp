// The driver instance: creation with its default document tags, and release.
#include <cstring>

#include "entry/document.h"
#include "io/dispatch.h"
#include "pcx/header.h"
#include "platform/win32.h"

namespace {

// One default document tag: number, type and the value ZanPcxNew sets.
struct DefaultTag {
  int32_t number;
  int32_t type;
  bool hasValue;
  int32_t value;
};

// The default document tags, in the order they are created.
constexpr DefaultTag kDefaultDocTags[] = {
    {TAG_FILE_NAME, ZANT_TYPE_ASCII, false, 0},
    {TAG_FILE_FORMAT, ZANT_TYPE_LONG, true, FORMAT_PCX},
    {TAG_IO_TYPE_CODE, ZANT_TYPE_LONG, true, IO_TYPE_CODE_ZANV},
    {TAG_BASE_URL, ZANT_TYPE_LONG, true, 0},
    {TAG_OPEN_MODE, ZANT_TYPE_LONG, true, OPEN_CREATE | 2},
    {TAG_MAX_PAGES, ZANT_TYPE_LONG, true, 1024},
};

}  // namespace

extern "C" int32_t ZAN_CALL ZanPcxNew(PcxDocument **out) {
  if (!out) return RC_BAD_PARAMETER;  // nowhere to hand the document to
  ZantTagList *list = nullptr;
  int32_t result = TagListCreate(&list);
  if (result != 0) return result;
  for (const DefaultTag &tag : kDefaultDocTags) {
    // A tag the list refuses is freed by TagListAdd itself.
    result = TagListAdd(list, TagCreate(tag.number, tag.type, 0));
    if (result != 0) {
      TagListFree(list);
      return result;
    }
  }
  for (const DefaultTag &tag : kDefaultDocTags) {
    if (tag.hasValue) TagSetValue(TagListFind(list, tag.number), tag.value);
  }
  result = ZanPcxNew2(out, list);
  if (result != 0) {
    TagListFree(list);
    return result;
  }
  (*out)->ownsTags = 1;
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanPcxNew2(PcxDocument **out, ZantTagList *docTags) {
  if (!out) return RC_BAD_PARAMETER;  // nowhere to hand the document to
  auto *doc = static_cast<PcxDocument *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PcxDocument)));
  if (!doc) return RC_NO_MEMORY;
  doc->file = -1;
  doc->pages.next = doc->pages.prev = &doc->pages;
  doc->docTags = docTags;
  doc->header = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, kPcxHeaderSize));
  if (!doc->header) {
    HeapFree(GetProcessHeap(), 0, doc);
    return RC_NO_MEMORY;
  }
  AsHeader(doc->header)->Encoding = 0;
  doc->pageOffsets = TagCreate(TAG_PAGE_OFFSETS, ZANT_TYPE_LONG, 0);
  // A type the core knows fails only for lack of memory; the host knows this code,
  // not the core library's own for the null tag TagListAdd would then be given.
  int32_t result = doc->pageOffsets ? TagListAdd(docTags, doc->pageOffsets) : RC_NO_MEMORY;
  if (result != 0) {
    HeapFree(GetProcessHeap(), 0, doc->header);
    HeapFree(GetProcessHeap(), 0, doc);
    return result;
  }
  doc->formatTag = TagListFind(docTags, TAG_FILE_FORMAT);
  doc->builtinIO = 1;
  InitBuiltinIOFns(&doc->io);
  *out = doc;
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanPcxFree(PcxDocument *doc) {
  if (!doc) return RC_OK;
  ZanPcxDocClose(doc);
  if (doc->spareTags) TagListFree(doc->spareTags);
  if (doc->spareRecord) HeapFree(GetProcessHeap(), 0, doc->spareRecord);
  if (doc->docTags && doc->ownsTags == 1) TagListFree(doc->docTags);
  HeapFree(GetProcessHeap(), 0, doc);
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanPcxError(PcxDocument *doc) { return doc ? doc->lastError : RC_BAD_PARAMETER; }

extern "C" ZantTagList *ZAN_CALL ZanPcxDocTags(PcxDocument *doc) { return doc ? doc->docTags : nullptr; }
