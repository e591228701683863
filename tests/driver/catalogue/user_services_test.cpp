// The user services of the platform layer: bounded formatting, message boxes on
// standard error, and character steps through UTF-8 text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "message_boxes.h"
#include "platform/win32.h"

TEST(Wsprintf, FormatsTheDirectivesTheDriverUses) {
  char out[1100];
  struct Case {
    int length;  // what wsprintfA returned
    std::string got, want;
  };
  // All calls write to the same buffer, so the text is copied into the Case at once, before the
  // next call overwrites it. The wanted text stays empty until expect fills it in.
  auto format = [&](auto... args) {
    int n = wsprintfA(out, args...);
    return Case{n, out, ""};
  };
  auto expect = [](Case c, const char *want) {
    c.want = want;
    return c;
  };
  // The last row covers three edges: "%%" gives one percent sign, the precision cuts "xyz" to
  // "xy", and a lone "%" at the end writes nothing.
  const Case cases[] = {
      expect(format("\\StringFileInfo\\%04x%04x\\FileVersion", 0x409, 0x4b0),
             "\\StringFileInfo\\040904b0\\FileVersion"),
      expect(format("is version %d.%d", 51, -7), "is version 51.-7"),
      expect(format("%i %d", INT32_MIN, 0), "-2147483648 0"),
      expect(format("%s|%s", "abc", "\xc3\xa9z"), "abc|\xc3\xa9z"),
      expect(format("%s", static_cast<const char *>(nullptr)), "(null)"),
      expect(format("[%5d][%-4s][%03d]", 42, "ab", 7), "[   42][ab  ][007]"),
      expect(format("%u %X %#x %lx", 4000000000u, 0xABu, 0x1fu, 0xffffffffu), "4000000000 AB 0x1f ffffffff"),
      expect(format("%c%%%.2s%", 'Q', "xyz"), "Q%xy"),
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.got, c.want);
    // The returned length counts bytes without the NUL: "abc|" plus a two-byte character and z
    // gives 7.
    EXPECT_EQ(c.length, static_cast<int>(c.want.size()));
  }
}

TEST(Wsprintf, WritesAtMost1024CharactersNulIncluded) {
  std::string longText(2000, 'a');
  char out[1100];
  memset(out, '#', sizeof out);
  // The 2000 letters use up the room, so the number after them is dropped. 1023 characters and the
  // NUL fill bytes 0 to 1023, which makes byte 1024 the first that must keep its '#'.
  EXPECT_EQ(wsprintfA(out, "%s%d", longText.c_str(), 5), 1023);
  EXPECT_EQ(std::string(out), std::string(1023, 'a'));
  EXPECT_EQ(out[1024], '#');
  // Padding is bounded the same way.
  EXPECT_EQ(wsprintfA(out, "%9999d", 1), 1023);
  EXPECT_EQ(out[1024], '#');
}

TEST(MessageBox, ShowsCaptionAndTextOnStandardErrorAndAnswersOk) {
  testing::internal::CaptureStderr();
  int answer = MessageBoxA(nullptr, "line one\nline two", "Caption", MB_OK | MB_ICONEXCLAMATION);
  std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDOK);
  // The style flags leave no trace in the output; only the caption in brackets and the text are
  // printed.
  EXPECT_EQ(shown, "[Caption]\nline one\nline two\n");
}

TEST(MessageBox, ACaptureReceivesTheBoxInstead) {
  testing::internal::CaptureStderr();
  {
    CapturedBoxes boxes;
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", 0x30), IDOK);
    // This has to stop the test on failure, since the lines below index the first box.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "text");
    EXPECT_EQ(boxes.boxes()[0].caption, "caption");
    EXPECT_EQ(boxes.boxes()[0].style, 0x30u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CharNext, StepsOverWholeCharacters) {
  // A hex escape swallows every hex digit after it. The z ends the escape before it, which a
  // letter from a to f would not do.
  const char text[] = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x80z\xe2\x82";
  std::vector<size_t> steps;
  // The loop ends only if each step moves at least one byte before the NUL, so malformed bytes
  // must advance too.
  for (const char *p = text; *p;) {
    const char *next = CharNextA(p);
    steps.push_back(static_cast<size_t>(next - p));
    p = next;
  }
  // a, é, €, 😀, a stray continuation byte, z, a cut-off sequence byte by byte
  EXPECT_EQ(steps, (std::vector<size_t>{1, 2, 3, 4, 1, 1, 1, 1}));
  // sizeof counts the closing NUL, so this points at it: at the end of a text CharNextA stays
  // where it is.
  EXPECT_EQ(CharNextA(text + sizeof text - 1), text + sizeof text - 1);
}
