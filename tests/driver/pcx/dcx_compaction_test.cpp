// The close-time compaction of a DCX file: live pages move over deleted ones.
#include <gtest/gtest.h>

#include <vector>

#include "attached_document.h"
#include "pcx/compaction.h"
#include "pcx/directory.h"

namespace {

using zantest::AttachedDocument;
using zantest::AttachedFile;
using zantest::DcxFile;
using zantest::Directory;
using zantest::GetLE32;
using zantest::kSlotRead;
using zantest::kSlotSeek;
using zantest::kSlotWrite;
using zantest::MemoryIo;
using zantest::PcxImage;
using Bytes = std::vector<uint8_t>;
using Entries = std::vector<int32_t>;

// Pages of distinct bytes and sizes, more than one move piece each for most.
std::vector<Bytes> Pages() {
  return {PcxImage(1, 1, 64, 8, 2000, 1), PcxImage(8, 1, 20, 20, 700, 2), PcxImage(8, 3, 30, 30, 1500, 3),
          PcxImage(4, 1, 50, 5, 3000, 4)};
}

// The offsets at which DcxFile puts the pages.
Entries Offsets(const std::vector<Bytes> &pages, int capacity) {
  Entries offsets;
  int32_t at = 4 + 4 * capacity;
  for (const Bytes &page : pages) {
    offsets.push_back(at);
    at += static_cast<int32_t>(page.size());
  }
  return offsets;
}

bool HoldsAt(const Bytes &file, int32_t offset, const Bytes &page) {
  return offset >= 0 && static_cast<size_t>(offset) + page.size() <= file.size() &&
         std::equal(page.begin(), page.end(), file.begin() + offset);
}

Entries FileTable(int capacity) {
  Entries table;
  for (int i = 0; i < capacity; ++i) table.push_back(static_cast<int32_t>(GetLE32(AttachedFile(), 4 + 4 * i)));
  return table;
}

TEST(CompactDcx, MovesTheLaterPageOverTheDeletedOne) {
  std::vector<Bytes> pages = {Pages()[0], Pages()[1], Pages()[3]};
  Entries at = Offsets(pages, 3);  // A, B, D
  Bytes file = DcxFile(pages, 3);
  const int32_t E = static_cast<int32_t>(file.size());
  auto doc = AttachedDocument(file, 3, at);
  ZanPcxDocPageDelete(doc.get(), 2, 2);
  ASSERT_EQ(RC_OK, CompactDcx(doc.get()));
  EXPECT_EQ((Entries{0, at[0], at[1]}), Directory(doc.get()));
  EXPECT_EQ(at[1] + (E - at[2]), doc->end);
  EXPECT_EQ(nullptr, doc->deletedOffsets);
  EXPECT_TRUE(HoldsAt(AttachedFile(), at[0], pages[0]));
  EXPECT_TRUE(HoldsAt(AttachedFile(), at[1], pages[2]));
  EXPECT_EQ((Entries{at[0], at[1], 0}), FileTable(3));
  // A host table is asked to end the file there by a write of zero bytes; it keeps its
  // length, and the copy of page D past the old end (D is longer than the gap before it,
  // so it went there first, whole, before it moved over its own bytes).
  size_t zeroWrites = 0;
  for (const auto &call : MemoryIo::Get().calls) zeroWrites += call.slot == kSlotWrite && call.count == 0;
  EXPECT_EQ(1u, zeroWrites);
  ASSERT_GT(E - at[2], at[2] - at[1]);
  EXPECT_EQ(static_cast<size_t>(E + (E - at[2])), AttachedFile().size());
  EXPECT_TRUE(HoldsAt(AttachedFile(), E, pages[2]));
}

TEST(CompactDcx, EveryPageDeletedLeavesAnEmptyTable) {
  std::vector<Bytes> pages = Pages();
  auto doc = AttachedDocument(DcxFile(pages, 8), 8, Offsets(pages, 8));
  ZanPcxDocPageDelete(doc.get(), 1, 4);
  ASSERT_EQ(RC_OK, CompactDcx(doc.get()));
  EXPECT_EQ(36, doc->end) << "the end of the table";
  EXPECT_EQ(Entries(8, 0), FileTable(8));
  size_t bigWrites = 0;
  for (const auto &call : MemoryIo::Get().calls) bigWrites += call.slot == kSlotWrite && call.count > 36;
  EXPECT_EQ(0u, bigWrites) << "nothing moves";
}

TEST(CompactDcx, DuplicateEntriesFollowTheirBlock) {
  std::vector<Bytes> pages = {Pages()[0], Pages()[1], Pages()[2]};
  Entries at = Offsets(pages, 6);
  // Pages 2 and 3 share an offset; deleting page 1 moves that block and both entries with it.
  auto doc = AttachedDocument(DcxFile(pages, 6), 6, {at[0], at[1], at[1], at[2]});
  ZanPcxDocPageDelete(doc.get(), 1, 1);
  ASSERT_EQ(RC_OK, CompactDcx(doc.get()));
  Entries dir = Directory(doc.get());
  ASSERT_EQ(4u, dir.size());
  EXPECT_EQ(at[0], dir[1]);
  EXPECT_EQ(at[0], dir[2]);
  EXPECT_TRUE(HoldsAt(AttachedFile(), dir[1], pages[1]));
  EXPECT_TRUE(HoldsAt(AttachedFile(), dir[3], pages[2]));
}

TEST(CompactDcx, EntriesOutsideThePageAreaAreNeitherMovedNorFollowed) {
  std::vector<Bytes> pages = {Pages()[0], Pages()[1], Pages()[2]};
  Entries at = Offsets(pages, 8);
  Bytes file = DcxFile(pages, 8);
  const int32_t past = static_cast<int32_t>(file.size()) + 5000;
  // A page past the end, a negative entry and one inside the table around real pages.
  auto doc = AttachedDocument(file, 8, {at[0], past, at[1], -40, 8, at[2]});
  ZanPcxDocPageDelete(doc.get(), 1, 1);
  ASSERT_EQ(RC_OK, CompactDcx(doc.get()));
  Entries dir = Directory(doc.get());
  EXPECT_EQ((Entries{0, past, at[0], -40, 8, at[0] + int32_t(pages[1].size())}), dir);
  EXPECT_TRUE(HoldsAt(AttachedFile(), dir[2], pages[1]));
  EXPECT_TRUE(HoldsAt(AttachedFile(), dir[5], pages[2]));
  EXPECT_EQ(at[2] - at[1] + at[0] + int32_t(pages[2].size()), doc->end);
}

// Whatever slot call fails, the compaction ends with a code, and every page is whole
// where the directory points, and where the file's table points when it got through.
TEST(CompactDcx, AFailingCallLeavesEveryOtherPageWhereItsEntryPoints) {
  const std::vector<Bytes> pages = Pages();
  const Entries at = Offsets(pages, 5);
  for (uint32_t n = 1;; ++n) {
    MemoryIo::Get().Reset();
    auto doc = AttachedDocument(DcxFile(pages, 5), 5, at);
    ZanPcxDocPageDelete(doc.get(), 2, 2);
    MemoryIo::Get().FailCall(n, kSlotRead | kSlotWrite | kSlotSeek, RC_DISK_FULL);
    int32_t result = CompactDcx(doc.get());
    bool fired = MemoryIo::Get().FaultFired();
    MemoryIo::Get().FailCall(0, 0, 0);
    EXPECT_EQ(nullptr, doc->deletedOffsets);
    Entries dir = Directory(doc.get());
    ASSERT_EQ(4u, dir.size());
    const Bytes live[3] = {pages[0], pages[2], pages[3]};
    int damaged = 0;
    for (int i = 0; i < 3; ++i) damaged += HoldsAt(AttachedFile(), dir[i + 1], live[i]) ? 0 : 1;
    if (!fired) {
      EXPECT_EQ(RC_OK, result);
      EXPECT_EQ(0, damaged);
      EXPECT_GT(n, 10u) << "the fault reached the moves";
      break;
    }
    EXPECT_EQ(damaged, 0) << "call " << n;
    if (result != 0) {
      EXPECT_TRUE(result == RC_DISK_FULL || result == RC_SEEK_FAILED) << result << " at call " << n;
    }
    // The file's table is the one before the close (its first write failed, nothing
    // moved), or lists the live pages only, each at a whole copy.
    Entries table = FileTable(5);
    bool before = table == Entries{at[0], at[1], at[2], at[3], 0};
    for (int i = 0; i < 4; ++i) before = before && HoldsAt(AttachedFile(), at[i], pages[i]);
    bool live3 = table[3] == 0;
    for (int i = 0; i < 3; ++i) live3 = live3 && HoldsAt(AttachedFile(), table[i], live[i]);
    EXPECT_TRUE(before || live3) << "call " << n;
  }
}

}  // namespace
