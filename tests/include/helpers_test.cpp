// The helpers of the public headers: the typed entry table, the base URL setter and
// the tables that name every result code.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "znpcx.h"
#include "zntiffn_codec.h"

// Defined in a C source, hence the C linkage. A nonzero result is the number of the step that
// failed.
extern "C" int DriveThroughViewFromC(void);

namespace {

// Every "#define NAME (value)" of a public header whose name begins with one of the prefixes.
std::map<std::string, int32_t> DefinedCodes(const std::string &header, const std::string &prefixes) {
  // The header is read as text at run time, so a code that was added there but left out of the
  // name table is still found.
  std::ifstream in(std::string(ZAN_INCLUDE_DIR) + "/" + header);
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, int32_t> codes;
  // The prefixes are regex alternatives in a group that doesn't capture, so group 1 is the whole
  // name and group 2 the number. A define whose value is another name doesn't match.
  const std::regex define("#define\\s+((?:" + prefixes + ")\\w*)\\s+\\(?(-?\\d+)\\)?");
  std::string s = text.str();
  for (std::sregex_iterator it(s.begin(), s.end(), define), end; it != end; ++it)
    codes[(*it)[1]] = std::stoi((*it)[2]);
  return codes;
}

// Checks both directions: each row must name a code of the header with the same value, and each
// code must have a row.
template <typename Row>
void ExpectEveryCodeNamed(const std::map<std::string, int32_t> &codes, const Row *(*at)(int32_t)) {
  std::set<std::string> named;
  // A null row is what ends the loop, so the function passed in must return null past its last
  // row.
  for (int32_t i = 0; const Row *row = at(i); ++i) {
    named.insert(row->name);
    ASSERT_NE(row->meaning, nullptr);
    EXPECT_GT(std::string(row->meaning).size(), 4u) << row->name;
    auto found = codes.find(row->name);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(found, codes.end()) << row->name << " is no code of the header";
    EXPECT_EQ(found->second, row->code) << row->name;
  }
  for (const auto &code : codes) EXPECT_TRUE(named.count(code.first)) << code.first << " has no name";
}

}  // namespace

TEST(PublicHeaders, DriverFnsViewHoldsEveryEntryPointInItsSlot) {
  ZanEntryPoint slots[DRIVER_SLOT_COUNT] = {};
  int32_t count = 0;
  ASSERT_EQ(ZanIFSetupEx(&count, slots, DRIVER_SLOT_COUNT), 0);
  DriverFnsView view;
  // Cleared first, so a member that the fill leaves out is null and differs from its slot.
  memset(&view, 0, sizeof view);
  ASSERT_EQ(DriverFnsViewFill(ZanIFSetupEx, &view), 0);
  // The view lies member by member over the slots.
  EXPECT_EQ(memcmp(&view, slots, sizeof view), 0);
  EXPECT_EQ(view.ZanPcxPageOpen, &ZanPcxPageOpen);
  EXPECT_EQ(view.ZanPcxGetFormatNameW, &ZanPcxGetFormatNameW);
  // Both names lead to the same function.
  EXPECT_EQ(view.ZanPcxSetIOFnsW, view.ZanPcxSetIOFns);
}

TEST(PublicHeaders, CHostDrivesTheDriverThroughTheHelpers) { EXPECT_EQ(DriveThroughViewFromC(), 0); }

TEST(PublicHeaders, BaseUrlHelperCreatesTheTagWhenTheListLacksIt) {
  static const char16_t kBase[] = u"ftp://host/folder/";
  ZantTagList *list = nullptr;
  ASSERT_EQ(TagListCreate(&list), 0);
  ASSERT_EQ(ZanPcxSetBaseUrl(list, kBase), 0);
  int32_t value = 0;
  ASSERT_EQ(TagGetValue(TagListFind(list, TAG_BASE_URL), &value), 0);
  // The tag holds the address converted to 32 bits, not the text itself.
  EXPECT_EQ(value, static_cast<int32_t>(reinterpret_cast<intptr_t>(kBase)));
  // A null URL sets the value to 0 and reuses the existing tag, so the list still has one.
  ASSERT_EQ(ZanPcxSetBaseUrl(list, nullptr), 0);
  ASSERT_EQ(TagGetValue(TagListFind(list, TAG_BASE_URL), &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(TagListCount(list), 1);
  TagListFree(list);
  EXPECT_EQ(ZanPcxSetBaseUrl(nullptr, kBase), ZANT_E_NULL);
}

TEST(PublicHeaders, EveryResultCodeHasANameAndMeaning) {
  std::map<std::string, int32_t> codes = DefinedCodes("znpcx.h", "RC_");
  for (const auto &code : DefinedCodes("zntiffn.h", "ZANT_E_")) {
    // The core library's no-memory code is the driver's: one row names both.
    if (code.second != RC_NO_MEMORY) codes.insert(code);
  }
  // One table names the codes of both headers, so they are merged before the check.
  ExpectEveryCodeNamed(codes, ZanPcxResultCodeAt);
  ExpectEveryCodeNamed(DefinedCodes("zntiffn_codec.h", "PCX_RLE_OK|PCX_RLE_NEED|PCX_RLE_E_"), PcxRleResultCodeAt);
  // The two no-memory codes are equal, so looking up the core library's finds the driver's name.
  EXPECT_STREQ(ZanPcxResultCodeFind(ZANT_E_NO_MEMORY)->name, "RC_NO_MEMORY");
  // -1 is neither a known code nor a valid index, and both lookups answer null.
  EXPECT_EQ(ZanPcxResultCodeFind(-1), nullptr);
  EXPECT_EQ(ZanPcxResultCodeAt(-1), nullptr);
}

// A core-library code that the header says reaches ZanPcxError does, and has a name.
TEST(PublicHeaders, PageBeyondTheDocumentGivesTheCoreRangeCode) {
  PcxDocument *doc = nullptr;
  ASSERT_EQ(ZanPcxNew(&doc), 0);
  const std::string name = std::string(ZAN_TEST_FIXTURES) + "/pages_mixed_magick.dcx";
  ZantTag *file = TagListFind(ZanPcxDocTags(doc), TAG_FILE_NAME);
  // The extra one is for the terminating zero. Setting the count first fixes the length, as a
  // write by itself is only known to extend a tag.
  ASSERT_EQ(TagSetCount(file, int32_t(name.size()) + 1), 0);
  ASSERT_EQ(TagSetValues(file, 0, ZANT_TYPE_ASCII, int32_t(name.size()) + 1, name.c_str()), 0);
  ASSERT_EQ(TagSetValue(TagListFind(ZanPcxDocTags(doc), TAG_OPEN_MODE), 0), 0);
  ASSERT_EQ(ZanPcxDocOpen(doc), 0);
  ASSERT_EQ(ZanPcxDocPageCount(doc), 3);
  PcxPage *page = nullptr;
  // The file has three pages, so page 5 is out of range. The call returns the code and the
  // document keeps it for ZanPcxError.
  EXPECT_EQ(ZanPcxPageOpen(doc, &page, 5, PAGE_READ), ZANT_E_RANGE);
  EXPECT_EQ(ZanPcxError(doc), ZANT_E_RANGE);
  EXPECT_STREQ(ZanPcxResultCodeFind(ZanPcxError(doc))->name, "ZANT_E_RANGE");
  ZanPcxFree(doc);
}
