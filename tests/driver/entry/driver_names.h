// driver_names.h: what a host sees of the built driver library, on either system.
#ifndef ZAN_TESTS_DRIVER_ENTRY_DRIVER_NAMES_H
#define ZAN_TESTS_DRIVER_ENTRY_DRIVER_NAMES_H

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "znpcx.h"

// The 28 names the driver exports.
inline const std::set<std::string> kDriverExports = {
    "ZanIFSetup",          "ZanIFSetupEx",        "ZanPcxNew",           "ZanPcxNew2",
    "ZanPcxFree",          "ZanPcxError",         "ZanPcxDocOpen",       "ZanPcxDocClose",
    "ZanPcxDocTags",       "ZanPcxDocPageCount",  "ZanPcxDocPageCheck",  "ZanPcxDocPageMove",
    "ZanPcxDocPageDelete", "ZanPcxPageOpen",      "ZanPcxPageReset",     "ZanPcxPageClose",
    "ZanPcxPageTags",      "ZanPcxPageRead",      "ZanPcxPageWrite",     "ZanPcxPageGetData",
    "ZanPcxGetName",       "ZanPcxSetIOFns",      "ZanPcxSetIOFnsW",     "ZanPcxGetIOFns",
    "ZanPcxGetIOFnsW",     "ZanPcxGetFormatCount", "ZanPcxGetFormatName", "ZanPcxGetFormatNameW"};

// Fills a table through the loaded driver's setupEx, as a host does, and creates and
// frees a document through it.
inline void CreateDocumentThroughTable(decltype(&ZanIFSetupEx) setupEx) {
  ASSERT_NE(setupEx, nullptr);
  ZanEntryPoint fns[DRIVER_SLOT_COUNT] = {};
  int32_t count = 0;
  ASSERT_EQ(setupEx(&count, fns, DRIVER_SLOT_COUNT), RC_OK);
  auto pcxNew = reinterpret_cast<decltype(&ZanPcxNew)>(fns[SLOT_PCX_NEW]);
  auto pcxFree = reinterpret_cast<decltype(&ZanPcxFree)>(fns[SLOT_PCX_FREE]);
  auto docTags = reinterpret_cast<decltype(&ZanPcxDocTags)>(fns[SLOT_DOC_TAGS]);
  PcxDocument *doc = nullptr;
  ASSERT_EQ(pcxNew(&doc), RC_OK);
  int32_t format = 0;
  EXPECT_EQ(TagGetValue(TagListFind(docTags(doc), TAG_FILE_FORMAT), &format), 0);
  EXPECT_EQ(format, FORMAT_PCX);
  EXPECT_EQ(pcxFree(doc), RC_OK);
}

#endif  // ZAN_TESTS_DRIVER_ENTRY_DRIVER_NAMES_H
