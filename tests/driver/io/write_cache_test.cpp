// A local file written through a built-in stream: every read gives what the stream's writes
// made of the file, every seek the position they left, and the file itself holds what a prefix
// of the writes made: all of them outside a gathering and once it ends (on a created file,
// once a write lands before its end), and a failed write is reported by a call the caller sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/builtin.h"
#include "platform/fault_injection.h"
#include "support/scratch_folder.h"

using iotest::Contents;
using iotest::MakeFile;
using iotest::ScratchFolder;
using iotest::Wide;

namespace {

// One call on the stream: a seek, then a read of count bytes, a write of text, or a cut.
struct Step {
  int32_t offset, origin;
  enum { Read, Write, Cut } what;
  int32_t count;
  char fill;  // a write's bytes: count of them
};

// The file as the writes so far make it, and the position they leave.
struct Model {
  std::string bytes;
  int32_t at = 0;
  std::vector<std::string> states{};  // the file after each write, oldest first
};

std::string Bytes(int32_t count, char fill) {
  std::string out(static_cast<size_t>(count), fill);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(fill + i % 7);
  return out;
}

// Runs the steps on handle h, each held to the model; at every step the file holds one of the
// model's states, never an older one than at the step before. Given created, a write that
// begins before the end the file had at the last such write (or cut), as a page close's table
// word does, leaves every byte written so far in the file.
void RunSteps(int32_t h, const std::string &file, Model &m, const std::vector<Step> &steps, bool created = false) {
  size_t seen = 0;
  int32_t settled = static_cast<int32_t>(m.bytes.size());  // every byte up to here is in the file
  for (const Step &s : steps) {
    SCOPED_TRACE(std::to_string(s.offset) + " from " + std::to_string(s.origin) + ", count " +
                 std::to_string(s.count));
    const int32_t size = static_cast<int32_t>(m.bytes.size());
    const int32_t target = s.origin == FILE_BEGIN ? s.offset : s.origin == FILE_CURRENT ? m.at + s.offset : size + s.offset;
    ASSERT_EQ(BuiltinSeek(h, s.offset, s.origin), target);
    m.at = target;
    if (s.what == Step::Read) {
      std::string got(static_cast<size_t>(s.count), '\0');
      const int32_t n = BuiltinRead(h, &got[0], s.count);
      const std::string expected = target < size ? m.bytes.substr(static_cast<size_t>(target), static_cast<size_t>(s.count)) : "";
      ASSERT_EQ(n, static_cast<int32_t>(expected.size()));
      got.resize(static_cast<size_t>(n));
      EXPECT_TRUE(got == expected);
      m.at += n;
    } else {
      if (s.what == Step::Write) {
        const std::string text = Bytes(s.count, s.fill);
        ASSERT_EQ(BuiltinWrite(h, text.data(), s.count), 0);
        const bool beforeTheEnd = s.count > 0 && target < settled;
        if (m.bytes.size() < static_cast<size_t>(target) + text.size()) m.bytes.resize(static_cast<size_t>(target) + text.size(), '\0');
        m.bytes.replace(static_cast<size_t>(target), text.size(), text);
        m.at += s.count;
        if (created && beforeTheEnd) {
          EXPECT_TRUE(Contents(file) == m.bytes) << "bytes still wait after a write before the end";
          settled = static_cast<int32_t>(m.bytes.size());
        }
      } else {
        ASSERT_EQ(BuiltinSetEnd(h), 0);
        m.bytes.resize(static_cast<size_t>(target), '\0');
        settled = target;
      }
      m.states.push_back(m.bytes);
    }
    EXPECT_EQ(BuiltinSeek(h, 0, FILE_CURRENT), m.at);
    const std::string now = Contents(file);
    auto found = std::find(m.states.begin() + static_cast<std::ptrdiff_t>(seen), m.states.end(), now);
    ASSERT_TRUE(found != m.states.end()) << "the file holds no state of the writes made since the last step";
    seen = static_cast<size_t>(found - m.states.begin());
  }
}

// A file of 200000 bytes opened for reading and writing, its model, and the handle.
int32_t OpenSample(const std::string &file, Model &m) {
  m = Model{};
  m.bytes = Bytes(200000, 'a');
  m.states.push_back(m.bytes);
  MakeFile(file, m.bytes);
  return BuiltinOpen(Wide(file).c_str(), FORMAT_DCX, IO_TYPE_CODE_ZANV, nullptr, 2);
}

// A created file, its first write the same 200000 bytes.
int32_t CreateSample(const std::string &file, Model &m) {
  m = Model{};
  m.bytes = Bytes(200000, 'a');
  m.states.push_back("");
  m.states.push_back(m.bytes);
  const int32_t h = BuiltinCreate(Wide(file).c_str(), FORMAT_DCX, IO_TYPE_CODE_ZANV, nullptr, 0);
  if (h > 0 && BuiltinWrite(h, m.bytes.data(), static_cast<int32_t>(m.bytes.size())) != 0) return -1;
  return h;
}

// A compaction's pattern (a piece read here, written a little before) and every other order:
// reads over bytes just written, over a block read before the write, across a block's end and
// larger than one; seeks from the end after writes that grew the file; writes past the end, a
// large one, one elsewhere; a cut under bytes written beyond it.
const std::vector<Step> kSteps = {
    {0, FILE_BEGIN, Step::Write, 8, 'A'},        {3000, FILE_BEGIN, Step::Read, 1024, 0},
    {1000, FILE_BEGIN, Step::Write, 1024, 'B'},  {4024, FILE_BEGIN, Step::Read, 1024, 0},
    {2024, FILE_BEGIN, Step::Write, 1024, 'C'},  {5048, FILE_BEGIN, Step::Read, 1024, 0},
    {3048, FILE_BEGIN, Step::Write, 1024, 'D'},  {3100, FILE_BEGIN, Step::Read, 100, 0},
    {2500, FILE_BEGIN, Step::Read, 1000, 0},
    {10, FILE_BEGIN, Step::Read, 100, 0},        {50, FILE_BEGIN, Step::Write, 20, 'E'},
    {0, FILE_BEGIN, Step::Read, 200, 0},         {65500, FILE_BEGIN, Step::Read, 100, 0},
    {-50, FILE_END, Step::Write, 300, 'F'},      {0, FILE_END, Step::Read, 10, 0},
    {-400, FILE_END, Step::Read, 600, 0},        {10, FILE_END, Step::Write, 5, 'G'},
    {-20, FILE_END, Step::Read, 40, 0},          {70000, FILE_BEGIN, Step::Write, 3000, 'H'},
    {73000, FILE_BEGIN, Step::Write, 5000, 'I'}, {69000, FILE_BEGIN, Step::Read, 70000, 0},
    {100000, FILE_BEGIN, Step::Write, 1, 'J'},   {-1, FILE_CURRENT, Step::Read, 1, 0},
    {150000, FILE_BEGIN, Step::Write, 100, 'K'}, {120000, FILE_BEGIN, Step::Cut, 0, 0},
    {0, FILE_END, Step::Read, 4, 0},             {-4, FILE_END, Step::Read, 10, 0},
    {119990, FILE_BEGIN, Step::Write, 30, 'L'},  {0, FILE_BEGIN, Step::Write, 0, 0},
    {119900, FILE_BEGIN, Step::Read, 200, 0},
};

TEST(WrittenStreams, ReadsSeeTheWritesAndTheFileHoldsAPrefixOfThem) {
  ScratchFolder dir;
  const std::string file = dir / "cache.dcx";
  for (bool gather : {false, true}) {
    SCOPED_TRACE(gather ? "gathering" : "not gathering");
    Model m;
    const int32_t h = OpenSample(file, m);
    ASSERT_GT(h, 0);
    ASSERT_EQ(BuiltinGatherWrites(h, gather), 0);
    if (!gather) {
      // Outside a gathering every write is in the file when its call returns.
      for (const Step &s : kSteps) {
        RunSteps(h, file, m, {s});
        ASSERT_TRUE(Contents(file) == m.bytes);
      }
    } else {
      RunSteps(h, file, m, kSteps);
    }
    ASSERT_EQ(BuiltinGatherWrites(h, false), 0);
    EXPECT_TRUE(Contents(file) == m.bytes);
    EXPECT_EQ(BuiltinClose(h), 0);
    EXPECT_TRUE(Contents(file) == m.bytes);
  }
}

// A created file's appends wait from call to call, yet every call sees them, and a write
// before the end puts everything before it in the file; appends of a page (provisional header,
// data, final header over the first) go on waiting.
TEST(WrittenStreams, ACreatedFileKeepsAppendsUntilAWriteBeforeItsEnd) {
  ScratchFolder dir;
  const std::string file = dir / "created.dcx";
  Model m;
  int32_t h = CreateSample(file, m);
  ASSERT_GT(h, 0);
  RunSteps(h, file, m, kSteps, true);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_TRUE(Contents(file) == m.bytes);

  h = CreateSample(file, m);
  ASSERT_GT(h, 0);
  const std::vector<Step> page = {
      {0, FILE_END, Step::Write, 128, 'h'},  {0, FILE_CURRENT, Step::Write, 3000, 'd'},
      {-3128, FILE_END, Step::Write, 128, 'H'}, {0, FILE_END, Step::Read, 10, 0},
  };
  RunSteps(h, file, m, page, true);
  EXPECT_EQ(Contents(file).size(), 200000u) << "the appended page reached the file before a write before the end";
  RunSteps(h, file, m, {{8, FILE_BEGIN, Step::Write, 4, 'w'}}, true);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_TRUE(Contents(file) == m.bytes);
}

// A PCX file's page: its provisional header goes to the file, its data waits, and the final
// header written before the data (ending at its start, over its first bytes, or short of it)
// puts the whole page in the file when that call returns. Failing, that write is reported by
// the call and every later one, and the file keeps the provisional header alone.
TEST(WrittenStreams, AFinalHeaderBeforeTheDataPutsThePageInTheFile) {
  ScratchFolder dir;
  const std::string file = dir / "page.pcx";
  struct Case {
    int32_t at, count;
  };
  for (const Case &c : {Case{0, 128}, Case{0, 200}, Case{32, 64}}) {
    for (bool fails : {false, true}) {
      SCOPED_TRACE(std::to_string(c.count) + " bytes at " + std::to_string(c.at) + (fails ? ", failing" : ""));
      const int32_t h = BuiltinCreate(Wide(file).c_str(), FORMAT_PCX, IO_TYPE_CODE_ZANV, nullptr, 0);
      ASSERT_GT(h, 0);
      std::string page = Bytes(128, 'h');
      ASSERT_EQ(BuiltinWrite(h, page.data(), 128), 0);
      const std::string data = Bytes(3000, 'd');
      ASSERT_EQ(BuiltinWrite(h, data.data(), 3000), 0);
      page += data;
      const std::string header = Bytes(c.count, 'H');
      ASSERT_EQ(BuiltinSeek(h, c.at, FILE_BEGIN), c.at);
      if (fails) PlatformFaultArm(PlatformCall::Write, 1, ERROR_DISK_FULL, true);
      const int32_t rc = BuiltinWrite(h, header.data(), c.count);
      PlatformFaultDisarm();
      if (fails) {
        EXPECT_EQ(rc, RC_DISK_FULL);
        EXPECT_EQ(BuiltinWrite(h, "x", 1), RC_DISK_FULL);
        EXPECT_TRUE(Contents(file) == Bytes(128, 'h'));
      } else {
        EXPECT_EQ(rc, 0);
        page.replace(static_cast<size_t>(c.at), header.size(), header);
        EXPECT_TRUE(Contents(file) == page) << "the closed page is not in the file";
        EXPECT_EQ(BuiltinSeek(h, 0, FILE_END), static_cast<int32_t>(page.size()));
      }
      EXPECT_EQ(BuiltinClose(h), 0);
      EXPECT_TRUE(Contents(file) == (fails ? Bytes(128, 'h') : page));
    }
  }
}

// Three gathered pieces wait; the call that must write them meets a failed write and says so.
// Failing once, the bytes wait for the next such call, and the file ends as written; failing
// from then on, the close reports it and still releases the stream (the leak checker watches),
// and the file is as before the pieces.
TEST(WrittenStreams, AFailedGatheredWriteIsReportedByTheCallThatMadeIt) {
  ScratchFolder dir;
  const std::string file = dir / "fail.dcx";
  char buffer[16];
  struct Case {
    const char *what;
    int32_t (*call)(int32_t h, char *buffer);
  } cases[] = {
      {"the end of the gathering", [](int32_t h, char *) { return BuiltinGatherWrites(h, false); }},
      {"a read over the bytes", [](int32_t h, char *b) { return BuiltinSeek(h, 1500, FILE_BEGIN) < 0 ? 0 : BuiltinRead(h, b, 16); }},
      {"a seek from the end", [](int32_t h, char *) { return BuiltinSeek(h, 0, FILE_END); }},
      {"a write elsewhere", [](int32_t h, char *) { return BuiltinSeek(h, 9000, FILE_BEGIN) < 0 ? 0 : BuiltinWrite(h, "x", 1); }},
      {"the end of the file", [](int32_t h, char *) { return BuiltinSetEnd(h); }},
      {"a large write", [](int32_t h, char *) {
         static const std::string large(8192, 'z');
         return BuiltinWrite(h, large.data(), static_cast<int32_t>(large.size()));
       }},
      {"the close", [](int32_t h, char *) { return BuiltinClose(h); }},
  };
  for (const Case &c : cases) {
    for (bool repeat : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (repeat ? ", from then on" : ", once"));
      Model m;
      const int32_t h = OpenSample(file, m);
      ASSERT_GT(h, 0);
      ASSERT_EQ(BuiltinWrite(h, "w", 1), 0);  // the reopening for write, and a write that went through
      ASSERT_EQ(BuiltinGatherWrites(h, true), 0);
      const std::string before = Contents(file);
      ASSERT_EQ(BuiltinSeek(h, 1000, FILE_BEGIN), 1000);
      const std::string pieces = Bytes(3072, 'P');
      for (int i = 0; i < 3; ++i) ASSERT_EQ(BuiltinWrite(h, pieces.data() + 1024 * i, 1024), 0);
      PlatformFaultArm(PlatformCall::Write, 1, ERROR_DISK_FULL, repeat);
      const bool closing = c.call == cases[6].call;
      EXPECT_LT(c.call(h, buffer), 0);
      const bool fired = PlatformFaultFired();
      PlatformFaultDisarm();
      EXPECT_TRUE(fired);
      std::string written = before;
      written.replace(1000, pieces.size(), pieces);
      if (closing) {
        // The stream is gone: the bytes that could not be written are lost, and said to be.
        EXPECT_TRUE(Contents(file) == before);
        continue;
      }
      if (!repeat) {
        EXPECT_GE(BuiltinGatherWrites(h, false), 0);
        EXPECT_TRUE(Contents(file).compare(0, 4072, written, 0, 4072) == 0);
        EXPECT_EQ(BuiltinClose(h), 0);
        continue;
      }
      PlatformFaultArm(PlatformCall::Write, 1, ERROR_DISK_FULL, true);
      EXPECT_LT(BuiltinClose(h), 0);
      PlatformFaultDisarm();
      EXPECT_TRUE(Contents(file) == before);
    }
  }
}

}  // namespace
