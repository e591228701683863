// The page directory: deletion, inserted slots, the next page start and the DCX table.
#include <gtest/gtest.h>

#include <vector>

#include "attached_document.h"
#include "pcx/compaction.h"
#include "pcx/directory.h"
#include "pcx/page_index.h"
#include "platform/fault_injection.h"
#include "platform/win32.h"

namespace {

using zantest::AttachedDocument;
using zantest::AttachedFile;
using zantest::Directory;
using zantest::GetLE32;
using zantest::kSlotSeek;
using zantest::kSlotsAll;
using zantest::MemoryIo;
using zantest::TagValues;
using Entries = std::vector<int32_t>;

// The offsets ascend, so a test can tell order in the file from order in a list. A is where the
// first page can begin behind a table of 1024 entries: 4 bytes of magic and 4 * 1024 of entries
// make 4100.
constexpr int32_t A = 4100, B = 5000, C = 6000, D = 7000;

// Each case starts from pages A to D. The lists read back with a leading 0 that is not a page, so
// deleting pages 2 to 3 leaves {0, A, D} and records {0, B, C}. A range that starts outside the
// pages deletes nothing, yet still returns RC_OK and sets no error.
TEST(PageDelete, RemovesARangeAndRemembersTheOffsetsInOrder) {
  struct Case {
    int32_t first, last;
    Entries directory, deleted;  // after the deletion; deleted empty: none was created
  };
  const Case cases[] = {
      {2, 3, {0, A, D}, {0, B, C}},
      {3, 99, {0, A, B}, {0, C, D}},  // last beyond the last page
      {3, 1, {0, A, B, D}, {0, C}},   // last below first: page first only
      {1, 4, {0}, {0, A, B, C, D}},
      {5, 5, {0, A, B, C, D}, {}},    // beyond the last page: nothing
      {0, 2, {0, A, B, C, D}, {}},    // below 1: nothing
      {-3, 2, {0, A, B, C, D}, {}},
  };
  for (const Case &c : cases) {
    auto doc = AttachedDocument({}, 1024, {A, B, C, D});
    EXPECT_EQ(RC_OK, ZanPcxDocPageDelete(doc.get(), c.first, c.last));
    EXPECT_EQ(c.directory, Directory(doc.get())) << c.first << ".." << c.last;
    EXPECT_EQ(c.deleted, TagValues(doc->deletedOffsets)) << c.first << ".." << c.last;
    EXPECT_EQ(0, ZanPcxError(doc.get()));
    // Deletion changes only the lists in memory; the pages' bytes stay where they are.
    EXPECT_EQ(0u, MemoryIo::Get().calls.size()) << "the file is not touched";
  }
}

// The deleted list keeps the order of the deletions, not of the offsets: page 4 went first, so D
// stands before A.
TEST(PageDelete, LaterDeletionsAppendToTheSameList) {
  auto doc = AttachedDocument({}, 1024, {A, B, C, D});
  ZanPcxDocPageDelete(doc.get(), 4, 4);
  ZanPcxDocPageDelete(doc.get(), 1, 1);
  EXPECT_EQ((Entries{0, B, C}), Directory(doc.get()));
  EXPECT_EQ((Entries{0, D, A}), TagValues(doc->deletedOffsets));
  EXPECT_EQ(2, ZanPcxDocPageCount(doc.get()));
  // With two pages left this call reports success and leaves their order alone.
  EXPECT_EQ(RC_OK, ZanPcxDocPageMove(doc.get(), 1, 2, 3));
  EXPECT_EQ((Entries{0, B, C}), Directory(doc.get()));
}

TEST(InsertPageSlot, OpensAZeroSlotAndMovesLaterPagesUp) {
  struct Case {
    int32_t at;
    Entries expected;
  };
  // Slot numbers count from 1. With two pages, 3 is the slot behind the last one, while 0 and -1
  // leave the directory as it was.
  const Case cases[] = {
      {1, {0, 0, A, B}}, {2, {0, A, 0, B}}, {3, {0, A, B, 0}}, {0, {0, A, B}}, {-1, {0, A, B}},
  };
  for (const Case &c : cases) {
    auto doc = AttachedDocument({}, 1024, {A, B});
    InsertPageSlot(doc.get(), c.at);
    EXPECT_EQ(c.expected, Directory(doc.get())) << "at " << c.at;
  }
}

// The entries are unsorted and numbered from 1, so the whole list has to be looked at. A stands at
// 3 and at 6, and the result must be strictly above the offset: from A the answer is B, at 7.
TEST(FindNextPageStart, TheSmallestEntryAboveTheOffset) {
  auto doc = AttachedDocument({}, 1024, {C, 0, A, -5, D, A, B});
  int32_t entry = -1;
  EXPECT_EQ(A, FindNextPageStart(doc->pageOffsets, 0, &entry));
  EXPECT_EQ(3, entry) << "of equal values the lowest entry wins";
  EXPECT_EQ(B, FindNextPageStart(doc->pageOffsets, A, &entry));
  EXPECT_EQ(7, entry);
  EXPECT_EQ(C, FindNextPageStart(doc->pageOffsets, B + 1, &entry));
  EXPECT_EQ(1, entry);
  entry = 42;
  // D is the largest entry, so 0 comes back, which here means that nothing was found.
  EXPECT_EQ(0, FindNextPageStart(doc->pageOffsets, D, &entry));
  EXPECT_EQ(42, entry) << "nothing found: the entry number stays";
  EXPECT_EQ(0, FindNextPageStart(nullptr, 0, &entry));
  // Values compare as signed numbers, and a negative entry is not skipped: above -6 the smallest
  // is -5, below the open slot's 0.
  EXPECT_EQ(-5, FindNextPageStart(doc->pageOffsets, -6, &entry));
}

// The index answers as a scan of both lists, whoever changed them: the driver, or a
// host writing the directory tag itself between two lookups.
TEST(NextPageStart, AnswersAsAScanOfBothListsAfterEveryChange) {
  auto doc = AttachedDocument({}, 1024, {C, 0, A, D, B});
  RememberDeletedOffset(doc.get(), A + 10);
  // Works out the answer by a plain scan and compares it with the index. Each offset is asked
  // again in later rounds, so an answer kept from before a change would show up.
  auto expectAsScan = [&](const char *after) {
    for (int lookup = 0; lookup < 3; ++lookup) {  // a scan, then a build, then searches
      for (int32_t offset : {-1, 0, A - 1, A, A + 10, B, C - 1, C, D, D + 100}) {
        int32_t expected = 0;
        for (ZantTag *tag : {doc->pageOffsets, doc->deletedOffsets}) {
          Entries values = TagValues(tag);
          // Starts at 1 to pass over the leading 0. An open slot's 0 does count above offset -1,
          // but it also means "none yet", so the next value replaces it: C, 0, A ends at A.
          for (size_t i = 1; i < values.size(); ++i) {
            if (values[i] > offset && (expected == 0 || values[i] < expected)) expected = values[i];
          }
        }
        EXPECT_EQ(expected, NextPageStart(doc.get(), offset)) << after << ", offset " << offset;
      }
    }
  };
  expectAsScan("at first");
  const int32_t moved = D + 100;
  // Index 2 is the second page entry, the open slot, which becomes 7100. No driver function runs
  // here, so the index has to notice the change by itself: above D the answer turns from 0 to
  // 7100.
  TagSetValues(doc->pageOffsets, 2, ZANT_TYPE_LONG, 1, &moved);  // the host's own change
  expectAsScan("a host's change");
  RememberDeletedOffset(doc.get(), B + 5);
  expectAsScan("a deletion remembered");
  // C and 7100 move from the directory to the deleted list. Both lists count, so the answers must
  // stay the same.
  ZanPcxDocPageDelete(doc.get(), 1, 2);
  expectAsScan("a deletion");
  InsertPageSlot(doc.get(), 1);
  expectAsScan("an inserted slot");
}

TEST(WriteDcxTable, WritesMagicAndExactlyTheCapacityAtOffsetZero) {
  struct Case {
    int32_t capacity;
    Entries entries, table;
  };
  const Case cases[] = {
      {3, {A, B}, {A, B, 0}},
      {3, {A, B, C, D, A}, {A, B, C}},  // more pages than entries: the first three
      {2, {A, 0, B}, {A, 0}},           // an open slot stays a 0
  };
  // The 40 bytes of 0xAB are longer than either table, so a write that goes too far shows.
  // Capacity 3 takes 4 + 3 * 4 = 16 bytes, and byte 16 must still be 0xAB.
  for (const Case &c : cases) {
    auto doc = AttachedDocument(std::vector<uint8_t>(40, 0xAB), c.capacity, c.entries);
    doc->position = 17;  // not at the start: it seeks there first
    EXPECT_EQ(RC_OK, WriteDcxTable(doc.get()));
    const std::vector<uint8_t> &file = AttachedFile();
    ASSERT_EQ(40u, file.size());
    EXPECT_EQ(0x3ADE68B1u, GetLE32(file, 0));
    for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(uint32_t(c.table[i]), GetLE32(file, 4 + 4 * i));
    EXPECT_EQ(0xAB, file[4 + 4 * c.table.size()]) << "nothing beyond the table";
    EXPECT_EQ(4 * (c.capacity + 1), doc->position);
    // The table lies inside the existing file, so the end does not move.
    EXPECT_EQ(40, doc->end);
    EXPECT_EQ(c.entries.size() + 1, Directory(doc.get()).size()) << "the directory is unchanged";
  }
}

TEST(WriteDcxTable, FailuresComeBackAsCodes) {
  {
    auto doc = AttachedDocument({}, 4, {A});
    // Away from offset 0 a seek is needed, and that seek is the call that fails.
    doc->position = 8;
    MemoryIo::Get().FailCall(1, kSlotSeek, RC_SEEK_FAILED);
    EXPECT_EQ(RC_SEEK_FAILED, WriteDcxTable(doc.get()));
  }
  {
    auto doc = AttachedDocument({}, 4, {A});
    PlatformFaultArm(PlatformCall::Memory, 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(RC_NO_MEMORY, WriteDcxTable(doc.get()));
    PlatformFaultDisarm();
    // Running out of memory is met before anything is written, so no part of a table reaches the
    // file.
    EXPECT_TRUE(AttachedFile().empty());
  }
  {
    auto doc = AttachedDocument({}, 4, {A});
    MemoryIo::Get().FailCall(1, kSlotsAll, RC_DISK_FULL);
    EXPECT_EQ(RC_DISK_FULL, WriteDcxTable(doc.get()));
    // After the failed call the document no longer keeps its earlier position; -1 stands in its
    // place.
    EXPECT_EQ(-1, doc->position);
  }
  // A capacity below 1 is refused, and so is 16383, whose table would take 4 * 16384 = 65536
  // bytes. The refusal comes before any write.
  for (int32_t capacity : {0, -1, 16383}) {
    auto doc = AttachedDocument({}, capacity, {A});
    EXPECT_EQ(RC_BAD_PARAMETER, WriteDcxTable(doc.get())) << capacity;
    EXPECT_TRUE(AttachedFile().empty());
  }
}

// The arguments run target, source, length. Equal target and source end the call before a buffer
// is made, and a negative length is refused.
TEST(MoveFileBlock, InPlaceNeedsNoIoAndNoBuffer) {
  auto doc = AttachedDocument(std::vector<uint8_t>(100, 1));
  uint8_t *buffer = nullptr;
  EXPECT_EQ(RC_OK, MoveFileBlock(doc.get(), 50, 50, 40, &buffer));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_EQ(0u, MemoryIo::Get().calls.size());
  EXPECT_EQ(RC_BAD_PARAMETER, MoveFileBlock(doc.get(), 10, 50, -4, &buffer));
}

// Bytes 1000 to 3499 go to 100. The pieces run from front to back, so a write covers only source
// bytes that were already read. The length 2500 splits into 1024 + 1024 + 452.
TEST(MoveFileBlock, OverlappingMoveTowardTheStartCopiesInPiecesOf1024) {
  std::vector<uint8_t> bytes(4000);
  // The pattern repeats every 256 bytes and the move spans 900, not a multiple of 256, so moved
  // bytes differ from those they replace.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  auto doc = AttachedDocument(bytes);
  uint8_t *buffer = nullptr;
  ASSERT_EQ(RC_OK, MoveFileBlock(doc.get(), 100, 1000, 2500, &buffer));
  // The buffer outlives the call and belongs to the caller, who gives it back through
  // ReleaseMoveBuffer, which also clears the pointer.
  ASSERT_NE(nullptr, buffer);
  ReleaseMoveBuffer(&buffer);
  EXPECT_EQ(nullptr, buffer);
  std::vector<uint8_t> expected = bytes;
  std::copy(bytes.begin() + 1000, bytes.begin() + 3500, expected.begin() + 100);
  EXPECT_EQ(expected, AttachedFile());
  std::vector<int32_t> writes;
  for (const auto &call : MemoryIo::Get().calls) {
    if (call.slot == zantest::kSlotWrite) writes.push_back(call.count);
  }
  EXPECT_EQ((std::vector<int32_t>{1024, 1024, 452}), writes);
  // A move does not shorten the file: the old tail stays and the end remains 4000.
  EXPECT_EQ(4000, doc->end);
}

TEST(MoveFileBlock, SeekThatMissesItsTargetFails) {
  auto doc = AttachedDocument(std::vector<uint8_t>(3000, 1));
  uint8_t *buffer = nullptr;
  // The seek answers 12, which is neither the target 0 nor the source 1000, so the position
  // reached has to be compared, not just its sign.
  MemoryIo::Get().FailCall(1, kSlotSeek, 12);  // a seek "succeeding" at the wrong place
  EXPECT_EQ(RC_SEEK_FAILED, MoveFileBlock(doc.get(), 0, 1000, 100, &buffer));
  // With the buffer gone the next call must allocate again, and so it meets the memory fault.
  ReleaseMoveBuffer(&buffer);
  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RC_NO_MEMORY, MoveFileBlock(doc.get(), 0, 1000, 100, &buffer));
  PlatformFaultDisarm();
  EXPECT_EQ(nullptr, buffer);
}

}  // namespace
