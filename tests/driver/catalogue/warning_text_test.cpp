// The warning's texts through the localisation step: translated texts are used,
// long ones are cut at a character boundary within the phrase's 40 bytes and the
// warning's 260, and a translation that would take other arguments is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/version_check.h"
#include "message_boxes.h"
#include "znloc.h"
#include "znpcx.h"

namespace {

const char kLine1[] = "Couldn't load file driver for Paintbrush (*.PCX) files.";
const char kLine2[] = "It requires a ZANTIFF library of version 51.180 or newer.";
const char kLine3[] = "The loaded version of ZANTIFF is version 50.999.";
const char kLine4[] = "You may receive this warning for other file drivers also.";

std::string Repeat(const std::string &piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Makes the check see the given core library version without reading a file: the
// one reading of the process is this one.
void PretendCoreVersion(int32_t major, int32_t minor) {
  std::call_once(coreVersionOnce, [=] {
    coreMajor = major;
    coreMinor = minor;
  });
}

struct Translated {
  const char *what;
  std::vector<LocTranslation> table;
  std::string text;     // the warning expected
  std::string caption;  // the caption expected
};

}  // namespace

TEST(CoreVersionWarning, UsesTranslationsAndCutsThemAtCharacterBoundaries) {
  const std::string head = std::string(kLine1) + "\n" + kLine2 + "\n" + kLine3 + "\n";
  const std::string phraseFormat = "Version %d.%d: " + Repeat("\u00e9", 40);  // 2 bytes each
  const std::string firstLine = "%s: " + Repeat("\u00fc", 200);
  const std::string lastLine = "x" + Repeat("\u20ac", 100);  // 3 bytes each
  const Translated cases[] = {
      // "Version 50.999: " is 16 bytes: 11 two-byte characters fill the phrase to 38.
      {"phrase",
       {{"is version %d.%d", phraseFormat.c_str()},
        {"The loaded version of ZANTIFF %s.", "<%s>"},
        {"Can't load file driver", "Dateitreiber nicht geladen"}},
       std::string(kLine1) + "\n" + kLine2 + "\n<Version 50.999: " + Repeat("\u00e9", 11) + ">\n" +
           kLine4,
       "Dateitreiber nicht geladen"},
      // "Paintbrush (*.PCX): " is 20 bytes: 119 two-byte characters bring it to 258.
      {"first line",
       {{"Couldn't load file driver for %s files.", firstLine.c_str()}},
       "Paintbrush (*.PCX): " + Repeat("\u00fc", 119), "Can't load file driver"},
      {"last line",
       {{"You may receive this warning for other file drivers also.", lastLine.c_str()}},
       head + "x" + Repeat("\u20ac", (259 - head.size() - 1) / 3), "Can't load file driver"},
  };
  for (const Translated &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LocSetTranslations(c.table.data(), static_cast<int32_t>(c.table.size())), 0);
    PretendCoreVersion(50, 999);
    CapturedBoxes boxes;
    EXPECT_EQ(CheckCoreVersion("Paintbrush (*.PCX)"), RC_CORE_TOO_OLD);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, c.text);
    EXPECT_LE(boxes.boxes()[0].text.size(), 259u);
    EXPECT_TRUE(IsWholeUtf8(boxes.boxes()[0].text));
    EXPECT_EQ(boxes.boxes()[0].caption, c.caption);
  }
  LocSetTranslations(nullptr, 0);
}

// Formatting "%s" with a number would read memory the call never passed.
TEST(CoreVersionWarning, RefusesTranslationsThatTakeOtherArguments) {
  const LocTranslation table[] = {
      {"is version %d.%d", "%s"},
      {"It requires a ZANTIFF library of version %d.%d or newer.", "%s needs %s"},
      {"You may receive this warning for other file drivers also.", "%d%ls"},
      {"Couldn't load file driver for %s files.", "Kein Treiber f\u00fcr %s."},
  };
  ASSERT_EQ(LocSetTranslations(table, 4), 0);
  PretendCoreVersion(50, 999);
  CapturedBoxes boxes;
  EXPECT_EQ(CheckCoreVersion("Paintbrush (*.PCX)"), RC_CORE_TOO_OLD);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, std::string("Kein Treiber f\u00fcr Paintbrush (*.PCX).\n") +
                                       kLine2 + "\n" + kLine3 + "\n" + kLine4);
  LocSetTranslations(nullptr, 0);
}

// The format entry points name the driver by the localised first string of the
// PCX filter, and each call that meets an old core library warns anew.
TEST(CoreVersionWarning, NamesTheDriverByItsLocalisedFilterText) {
  const LocTranslation table[] = {{"Paintbrush (*.PCX)", "Paintbrush-Bild (*.PCX)"}};
  ASSERT_EQ(LocSetTranslations(table, 1), 0);
  PretendCoreVersion(51, 179);
  CapturedBoxes boxes;
  EXPECT_EQ(ZanPcxGetFormatName(0, 0, 0, 0, 0), RC_CORE_TOO_OLD);
  EXPECT_EQ(ZanPcxGetFormatNameW(0, 0, 0, 0, 0), RC_CORE_TOO_OLD);
  int16_t count = 5;
  EXPECT_EQ(ZanPcxGetFormatCount(0, 0, &count), 0);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(boxes.boxes().size(), 3u);
  for (const ShownBox &box : boxes.boxes()) {
    EXPECT_EQ(LinesOf(box.text).at(0), "Couldn't load file driver for Paintbrush-Bild (*.PCX) files.");
  }
  LocSetTranslations(nullptr, 0);
}
