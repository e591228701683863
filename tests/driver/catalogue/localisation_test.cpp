// The localisation library: filter lists as one text, single texts, translations
// cut to the caller's size, and handles that outlive their table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "znloc.h"

namespace {

const char kList[] = "Paintbrush (*.PCX)\0*.pcx\0FAX (*.DCX)\0*.dcx\0";

struct Translations {
  explicit Translations(std::initializer_list<LocTranslation> rows) {
    EXPECT_EQ(LocSetTranslations(rows.begin(), static_cast<int32_t>(rows.size())), 0);
  }
  ~Translations() { LocSetTranslations(nullptr, 0); }
};

std::string Copied(const char *list, int32_t size) {
  std::string buffer(static_cast<size_t>(size) + 4, '#');
  EXPECT_EQ(LocStringCopy(&buffer[0], list, size), &buffer[0]);
  return buffer;
}

}  // namespace

TEST(Localisation, ListsAreLocalisedStringByString) {
  EXPECT_EQ(LocStringLength(kList), 43);
  EXPECT_EQ(Copied(kList, 44), std::string(kList, 44) + "####");

  Translations t({{"FAX (*.DCX)", "T\u00e9l\u00e9copie (*.DCX)"}, {"*.pcx", "*.pcx;*.pcc"}});
  const std::string want("Paintbrush (*.PCX)\0*.pcx;*.pcc\0T\u00e9l\u00e9copie (*.DCX)\0*.dcx\0\0", 58);
  ASSERT_EQ(LocStringLength(kList), 57);
  EXPECT_EQ(Copied(kList, 58), want + "####");
}

TEST(Localisation, AShortBufferGetsAClosedListCutAtACharacter) {
  Translations t({{"FAX (*.DCX)", "T\u00e9l\u00e9copie (*.DCX)"}});
  // 29 bytes: the cut falls inside the first two-byte character, left out whole.
  EXPECT_EQ(Copied(kList, 29), std::string("Paintbrush (*.PCX)\0*.pcx\0T\0\0", 28) + "#" + "####");
  EXPECT_EQ(Copied(kList, 1), std::string("\0####", 5));
}

TEST(Localisation, LooksUpAndConvertsSingleTexts) {
  int32_t size = 0;
  EXPECT_EQ(LocLookup("Can't load file driver", &size), nullptr);
  EXPECT_EQ(size, 23);

  Translations t({{"Can't load file driver", "Dateitreiber nicht ladbar"}});
  LocHandle handle = LocLookup("Can't load file driver", &size);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(size, 26);
  char buffer[32];
  EXPECT_EQ(LocConvert(buffer, handle, size), buffer);
  EXPECT_STREQ(buffer, "Dateitreiber nicht ladbar");
  EXPECT_EQ(LocConvert(buffer, handle, 5), buffer);
  EXPECT_STREQ(buffer, "Date");

  // A handle from a table since replaced is refused, never misread.
  LocSetTranslations(nullptr, 0);
  EXPECT_EQ(LocConvert(buffer, handle, size), nullptr);
  EXPECT_STREQ(buffer, "");
}
