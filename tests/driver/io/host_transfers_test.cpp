// Host slots as real hosts write them: reads and writes that move part of what is asked
// and return the count moved, as POSIX read and write may (every edit holds the same file
// as with whole transfers, and reads the same pages), and a write slot that refuses a
// null buffer.
#include <gtest/gtest.h>

#include <vector>

#include "support/edit_pages.h"

namespace {

using editpages::Backing;
using editpages::MakePage;
using editpages::Page;
using editpages::Place;
using editpages::Step;
using zantest::MemoryIo;

int32_t shortResults = 0;  // slot results below the count asked

int32_t Half(int32_t count) { return count > 1 ? count / 2 : count; }

int32_t ZAN_CALL HalfWrite(int32_t handle, const void *buffer, int32_t count) {
  int32_t r = MemoryIo::Get().Table().write(handle, buffer, Half(count));
  if (r < 0) return r;
  shortResults += Half(count) < count ? 1 : 0;
  return Half(count);
}

int32_t ZAN_CALL HalfRead(int32_t handle, void *buffer, int32_t count) {
  int32_t r = MemoryIo::Get().Table().read(handle, buffer, Half(count));
  shortResults += r >= 0 && r < count ? 1 : 0;
  return r;
}

// A write slot that refuses a null buffer, whatever the count.
int32_t ZAN_CALL BufferCheckingWrite(int32_t handle, const void *buffer, int32_t count) {
  if (!buffer) return RC_BAD_PARAMETER;
  return MemoryIo::Get().Table().write(handle, buffer, count);
}

Step Insert(int32_t n, const Page &page, int32_t pieces = 2) {
  Step step;
  step.kind = Step::kInsert, step.n = n, step.page = page, step.pieces = pieces;
  return step;
}
Step Replace(int32_t n, const Page &page) {
  Step step = Insert(n, page);
  step.kind = Step::kReplace;
  return step;
}
Step Delete(int32_t first, int32_t last) {
  Step step;
  step.kind = Step::kDelete, step.n = first, step.last = last;
  return step;
}
Step Read(int32_t n) {
  Step step;
  step.kind = Step::kRead, step.n = n, step.piece = 900;
  return step;
}

// Runs the steps in one document opened for reading and writing (created when missing),
// through the host table with the given write and read slots, keeping the model: 0, or
// the first failure.
int32_t RunDocument(const Place &place, int32_t format, const std::vector<Step> &steps, ZanIoWriteFn write,
                    ZanIoReadFn read, std::vector<Page> &model) {
  zantest::DocumentPtr doc;
  int32_t rc = place.Document(format, OPEN_CREATE | 2, &doc);
  if (rc != 0) return rc;
  IOFns table = MemoryIo::Get().Table();
  table.write = write;
  table.read = read;
  ZanPcxSetIOFns(doc.get(), &table);
  rc = ZanPcxDocOpen(doc.get());
  for (const Step &step : steps) {
    if (rc != 0) break;
    rc = editpages::RunStep(doc.get(), step, model);
    editpages::ApplyStep(model, step, format);
  }
  ZanPcxDocClose(doc.get());
  // Reads end at their page's end; any other failure, the close's included, counts.
  int32_t error = ZanPcxError(doc.get());
  return rc != 0 ? rc : error == RC_READ_PAST_END ? 0 : error;
}

// The file that the sessions leave, each session one document; every session must succeed.
std::vector<uint8_t> FileAfter(int32_t format, const std::vector<std::vector<Step>> &sessions, bool halves,
                               std::vector<Page> &model) {
  MemoryIo::Get().Reset();
  MemoryIo::Get().endOnEmptyWrite = true;  // the host ends a file at a write of 0 bytes
  const Place place = Place::Make(Backing::HostTable, 4, format == FORMAT_DCX ? "short.dcx" : "short.pcx");
  model.clear();
  const IOFns plain = MemoryIo::Get().Table();
  for (const auto &steps : sessions) {
    EXPECT_EQ(0, RunDocument(place, format, steps, halves ? &HalfWrite : plain.write, halves ? &HalfRead : plain.read,
                             model));
  }
  EXPECT_EQ("", editpages::Differences(editpages::ReadAll(place, format), model));
  return place.Bytes();
}

TEST(ShortTransfers, DcxEditsAndTheCompactionLeaveTheFileOfWholeTransfers) {
  const std::vector<std::vector<Step>> sessions = {
      {Insert(1, MakePage(editpages::kPalette8, 80, 56, 4600, 1)),
       Insert(2, MakePage(editpages::kBilevel, 96, 64, 2100, 2)),
       Insert(3, MakePage(editpages::kPalette8, 112, 72, 8500, 3)),
       Insert(4, MakePage(editpages::kRgb, 90, 60, 5200, 4)),
       Insert(5, MakePage(editpages::kPalette4, 100, 70, 3300, 5))},
      // A replace, deletes at the head and the tail, an insert, and the compaction at close.
      {Read(3), Replace(3, MakePage(editpages::kPalette8, 100, 64, 6100, 6)), Delete(1, 1), Delete(4, 4),
       Insert(2, MakePage(editpages::kPalette4, 88, 60, 2900, 7)), Read(1), Read(4)},
  };
  std::vector<Page> whole, halved;
  shortResults = 0;
  const std::vector<uint8_t> expected = FileAfter(FORMAT_DCX, sessions, false, whole);
  const std::vector<uint8_t> got = FileAfter(FORMAT_DCX, sessions, true, halved);
  EXPECT_GT(shortResults, 100);  // the halving slots served the edits
  EXPECT_EQ(4u, halved.size());
  EXPECT_TRUE(expected == got) << "the file differs: " << got.size() << " bytes where " << expected.size();
}

TEST(ShortTransfers, APcxPageWithItsPaletteBlockIsWrittenAndReadWhole) {
  const std::vector<std::vector<Step>> sessions = {
      {Insert(1, MakePage(editpages::kPalette8, 120, 80, 9000, 8))},
      {Read(1), Insert(1, MakePage(editpages::kPalette8, 64, 40, 2600, 9), 3), Read(1)},
  };
  std::vector<Page> whole, halved;
  shortResults = 0;
  const std::vector<uint8_t> expected = FileAfter(FORMAT_PCX, sessions, false, whole);
  const std::vector<uint8_t> got = FileAfter(FORMAT_PCX, sessions, true, halved);
  EXPECT_GT(shortResults, 20);
  EXPECT_TRUE(expected == got) << "the file differs: " << got.size() << " bytes where " << expected.size();
}

TEST(HostWriteSlot, RefusingANullBufferStillEndsTheFileAfterDeletedTailPages) {
  MemoryIo::Get().Reset();
  MemoryIo::Get().endOnEmptyWrite = true;
  const Place place = Place::Make(Backing::HostTable, 4, "tail.dcx");
  const IOFns plain = MemoryIo::Get().Table();
  std::vector<Page> model;
  ASSERT_EQ(0, RunDocument(place, FORMAT_DCX,
                           {Insert(1, MakePage(editpages::kPalette8, 80, 56, 4600, 1)),
                            Insert(2, MakePage(editpages::kBilevel, 96, 64, 2100, 2)),
                            Insert(3, MakePage(editpages::kRgb, 90, 60, 5200, 3))},
                           plain.write, plain.read, model));
  // The close ends the file after page 2 with a write of 0 bytes.
  EXPECT_EQ(0, RunDocument(place, FORMAT_DCX, {Delete(3, 3)}, &BufferCheckingWrite, plain.read, model));
  EXPECT_EQ("", editpages::Differences(editpages::ReadAll(place, FORMAT_DCX), model));
}

}  // namespace
