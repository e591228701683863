// A new driver instance: its default document tags, and who owns the tag list.
#include <gtest/gtest.h>

#include "entry/document.h"
#include "io/dispatch.h"
#include "znpcx.h"

namespace {

// Creates documents through ZanPcxNew, which supplies its own tag list, and ZanPcxNew2, which
// takes the host's, then compares result codes, tags and record fields. The ownsTags field tells
// who releases the list: at 1 ZanPcxFree does it, at 0 the host calls TagListFree once the
// document is gone. The refusal tests pass null for the list or for the out pointer and check that
// no document is handed out and no tag added.
int32_t ValueOf(ZantTagList *list, int32_t number) {
  // Preset to a number no test expects, so a lookup that writes nothing also fails the caller's
  // comparison; a preset of 0 would match the value expected of TAG_BASE_URL.
  int32_t value = -12345;
  EXPECT_EQ(TagGetValue(TagListFind(list, number), &value), 0) << "tag " << number;
  return value;
}

}  // namespace

TEST(DriverInstance, NewDocumentHasTheDefaultTags) {
  PcxDocument *doc = nullptr;
  ASSERT_EQ(ZanPcxNew(&doc), RC_OK);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ZanPcxError(doc), 0);
  ZantTagList *tags = ZanPcxDocTags(doc);
  ASSERT_EQ(TagListCount(tags), 7);
  const int32_t order[] = {TAG_FILE_NAME, TAG_FILE_FORMAT, TAG_IO_TYPE_CODE, TAG_BASE_URL,
                           TAG_OPEN_MODE, TAG_MAX_PAGES,   TAG_PAGE_OFFSETS};
  for (int i = 0; i < 7; ++i) {
    int32_t number = 0;
    TagGetNumber(TagListAt(tags, i), &number);
    EXPECT_EQ(number, order[i]) << "position " << i;
  }
  EXPECT_EQ(ValueOf(tags, TAG_FILE_FORMAT), 0x10000);
  EXPECT_EQ(ValueOf(tags, TAG_IO_TYPE_CODE), 0x5A414E56);
  EXPECT_EQ(ValueOf(tags, TAG_BASE_URL), 0);
  EXPECT_EQ(ValueOf(tags, TAG_OPEN_MODE), 0x10002);
  EXPECT_EQ(ValueOf(tags, TAG_MAX_PAGES), 1024);
  int32_t type = 0;
  TagGetType(TagListFind(tags, TAG_FILE_NAME), &type);
  EXPECT_EQ(type, ZANT_TYPE_ASCII);
  EXPECT_EQ(ZanPcxDocPageCount(doc), 0);
  // The record's state after creation.
  EXPECT_EQ(doc->file, -1);
  // A ring whose head points to itself both ways is an empty page list, in agreement with the page
  // count of 0.
  EXPECT_EQ(doc->pages.next, &doc->pages);
  EXPECT_EQ(doc->pages.prev, &doc->pages);
  EXPECT_EQ(doc->ownsTags, 1);
  EXPECT_EQ(doc->builtinIO, 1);
  EXPECT_EQ(doc->io.version, 4u);
  // Compared by address: the record points at the tag inside the list, not at a copy of it.
  EXPECT_EQ(doc->formatTag, TagListFind(tags, TAG_FILE_FORMAT));
  EXPECT_EQ(doc->pageOffsets, TagListFind(tags, TAG_PAGE_OFFSETS));
  ASSERT_NE(doc->header, nullptr);
  EXPECT_EQ(doc->header[2], 0);  // Encoding
  EXPECT_EQ(ZanPcxFree(doc), RC_OK);  // frees the list too: ASan would report a leak otherwise
}

TEST(DriverInstance, HostListOutlivesTheDocument) {
  ZantTagList *list = nullptr;
  ASSERT_EQ(TagListCreate(&list), 0);
  ASSERT_EQ(TagListAdd(list, TagCreate(TAG_FILE_FORMAT, ZANT_TYPE_LONG, 0)), 0);
  PcxDocument *doc = nullptr;
  // A host's list does not get the seven defaults. One tag from the host plus the added
  // TAG_PAGE_OFFSETS gives the count of 2 checked after the free.
  ASSERT_EQ(ZanPcxNew2(&doc, list), RC_OK);
  EXPECT_EQ(doc->ownsTags, 0);
  EXPECT_EQ(ZanPcxDocTags(doc), list);
  EXPECT_EQ(ZanPcxFree(doc), RC_OK);
  // The list is alive and still holds the directory the document added.
  EXPECT_EQ(TagListCount(list), 2);
  EXPECT_NE(TagListFind(list, TAG_PAGE_OFFSETS), nullptr);
  EXPECT_EQ(TagListFree(list), 0);
}

TEST(DriverInstance, ListWithoutFileFormatHasNoFormatTag) {
  ZantTagList *list = nullptr;
  ASSERT_EQ(TagListCreate(&list), 0);
  PcxDocument *doc = nullptr;
  ASSERT_EQ(ZanPcxNew2(&doc, list), RC_OK);
  EXPECT_EQ(doc->formatTag, nullptr);
  EXPECT_EQ(ZanPcxDocPageCount(doc), 0);
  EXPECT_EQ(ZanPcxFree(doc), RC_OK);
  EXPECT_EQ(TagListFree(list), 0);
}

TEST(DriverInstance, RefusedDirectoryLeavesNothingAndKeepsTheOutPointer) {
  PcxDocument *sentinel = reinterpret_cast<PcxDocument *>(uintptr_t(0x1234));
  PcxDocument *doc = sentinel;
  // The code comes back as ZANT_E_NULL rather than one of the RC_ values, and the caller's pointer
  // must stay as it was.
  EXPECT_EQ(ZanPcxNew2(&doc, nullptr), ZANT_E_NULL);
  EXPECT_EQ(doc, sentinel);
}

TEST(DriverInstance, FreeAfterCloseIsHarmless) {
  PcxDocument *doc = nullptr;
  ASSERT_EQ(ZanPcxNew(&doc), RC_OK);
  EXPECT_EQ(ZanPcxDocClose(doc), RC_OK);
  // Closing does not release the record, so a second close and then the free still get a valid
  // pointer.
  EXPECT_EQ(ZanPcxDocClose(doc), RC_OK);
  EXPECT_EQ(ZanPcxFree(doc), RC_OK);
}

TEST(DriverInstance, NullOutPointerIsRefused) {
  EXPECT_EQ(ZanPcxNew(nullptr), RC_BAD_PARAMETER);
  ZantTagList *list = nullptr;
  ASSERT_EQ(TagListCreate(&list), 0);
  EXPECT_EQ(ZanPcxNew2(nullptr, list), RC_BAD_PARAMETER);
  EXPECT_EQ(TagListCount(list), 0);  // no directory tag was added to the host's list
  EXPECT_EQ(TagListFree(list), 0);
}
