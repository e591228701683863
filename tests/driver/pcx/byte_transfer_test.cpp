// Byte transfer at the document's position: counts reaching the slots, position and end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "attached_document.h"
#include "pcx/transfer.h"

namespace {

using zantest::AttachedDocument;
using zantest::AttachedFile;
using zantest::kSlotRead;
using zantest::kSlotWrite;
using zantest::MemoryIo;

TEST(ByteTransfer, ZeroCountsReachTheReadSlotButNotTheWriteSlot) {
  auto doc = AttachedDocument({1, 2, 3});
  uint8_t buffer[4];
  EXPECT_EQ(RC_OK, DocWriteBytes(doc.get(), buffer, 0));
  EXPECT_EQ(0u, MemoryIo::Get().CallCount(kSlotWrite));
  EXPECT_EQ(RC_OK, DocReadBytes(doc.get(), buffer, 0));
  ASSERT_EQ(1u, MemoryIo::Get().CallCount(kSlotRead));
  EXPECT_EQ(0, MemoryIo::Get().calls.back().count);
  EXPECT_EQ(0, doc->position);
}

TEST(ByteTransfer, ShortReadAdvancesPositionByTheCountAsked) {
  auto doc = AttachedDocument({1, 2, 3, 4, 5});
  uint8_t buffer[8] = {};
  EXPECT_EQ(RC_OK, DocReadBytes(doc.get(), buffer, 2));
  EXPECT_EQ(2, doc->position);
  EXPECT_EQ(RC_SHORT_READ, DocReadBytes(doc.get(), buffer, 8));
  EXPECT_EQ(10, doc->position);
  EXPECT_EQ(3, buffer[0]);
  EXPECT_EQ(5, buffer[2]);
}

TEST(ByteTransfer, WritesRaiseEndOnlyBeyondIt) {
  auto doc = AttachedDocument(std::vector<uint8_t>(10, 0));
  const uint8_t bytes[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(RC_OK, DocWriteBytes(doc.get(), bytes, 6));  // 0..6: inside the data
  EXPECT_EQ(6, doc->position);
  EXPECT_EQ(10, doc->end);
  EXPECT_EQ(RC_OK, DocWriteBytes(doc.get(), bytes, 6));  // 6..12: beyond it
  EXPECT_EQ(12, doc->position);
  EXPECT_EQ(12, doc->end);
  EXPECT_EQ(12u, AttachedFile().size());
}

TEST(ByteTransfer, FailedSlotCallsLeavePositionAtMinusOne) {
  auto doc = AttachedDocument(std::vector<uint8_t>(10, 0));
  uint8_t buffer[4] = {};
  MemoryIo::Get().FailCall(1, kSlotRead, RC_READ_FAILED);
  EXPECT_EQ(RC_READ_FAILED, DocReadBytes(doc.get(), buffer, 4));
  EXPECT_EQ(-1, doc->position);
  doc->position = 0;
  MemoryIo::Get().FailCall(1, kSlotWrite, RC_DISK_FULL);
  EXPECT_EQ(RC_DISK_FULL, DocWriteBytes(doc.get(), buffer, 4));
  EXPECT_EQ(-1, doc->position);
  EXPECT_EQ(10, doc->end);
}

// Slots of a host whose transfers move half the bytes asked (all of a single byte) and
// return the count moved, as POSIX read and write may; every count asked is logged.
std::vector<int32_t> askedCounts;
int32_t Half(int32_t count) { return count > 1 ? count / 2 : count; }
int32_t ZAN_CALL HalfWrite(int32_t handle, const void *buffer, int32_t count) {
  askedCounts.push_back(count);
  int32_t r = MemoryIo::Get().Table().write(handle, buffer, Half(count));
  return r < 0 ? r : Half(count);
}
int32_t ZAN_CALL HalfRead(int32_t handle, void *buffer, int32_t count) {
  askedCounts.push_back(count);
  return MemoryIo::Get().Table().read(handle, buffer, Half(count));
}
// Slots that claim one byte more than they were asked for.
int32_t ZAN_CALL OverWrite(int32_t handle, const void *buffer, int32_t count) {
  int32_t r = MemoryIo::Get().Table().write(handle, buffer, count);
  return r < 0 ? r : count + 1;
}
int32_t ZAN_CALL OverRead(int32_t handle, void *buffer, int32_t count) {
  int32_t r = MemoryIo::Get().Table().read(handle, buffer, count);
  return r < 0 ? r : count + 1;
}

TEST(ByteTransfer, ShortWritesAreWrittenOnUntilEveryByteIsIn) {
  auto doc = AttachedDocument({7, 7});
  ASSERT_TRUE(SeekTo(doc.get(), 2));
  doc->io.write = &HalfWrite;
  askedCounts.clear();
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(RC_OK, DocWriteBytes(doc.get(), bytes, 10));
  EXPECT_EQ((std::vector<int32_t>{10, 5, 3, 2, 1}), askedCounts);  // each call asks for the rest
  EXPECT_EQ((std::vector<uint8_t>{7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), AttachedFile());
  EXPECT_EQ(12, doc->position);
  EXPECT_EQ(12, doc->end);
}

TEST(ByteTransfer, ShortReadsAreAskedAgainAndOnlyNothingReadIsTheEnd) {
  std::vector<uint8_t> file(12);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(40 + i);
  auto doc = AttachedDocument(file);
  doc->io.read = &HalfRead;
  askedCounts.clear();
  std::vector<uint8_t> buffer(10);
  EXPECT_EQ(RC_OK, DocReadBytes(doc.get(), buffer.data(), 10));
  EXPECT_EQ((std::vector<int32_t>{10, 5, 3, 2, 1}), askedCounts);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 10), buffer);
  EXPECT_EQ(10, doc->position);
  // Two bytes are left: they come, and the read that brings none is the end.
  askedCounts.clear();
  EXPECT_EQ(RC_SHORT_READ, DocReadBytes(doc.get(), buffer.data(), 8));
  EXPECT_EQ((std::vector<int32_t>{8, 6}), askedCounts);
  EXPECT_EQ(50, buffer[0]);
  EXPECT_EQ(51, buffer[1]);
}

TEST(ByteTransfer, ResultsAboveTheCountAreFailures) {
  auto doc = AttachedDocument(std::vector<uint8_t>(10, 0));
  uint8_t buffer[4] = {};
  doc->io.write = &OverWrite;
  EXPECT_EQ(RC_WRITE_FAILED, DocWriteBytes(doc.get(), buffer, 4));
  EXPECT_EQ(-1, doc->position);
  doc->position = 0;
  doc->io.read = &OverRead;
  EXPECT_EQ(RC_READ_FAILED, DocReadBytes(doc.get(), buffer, 4));
  EXPECT_EQ(-1, doc->position);
  // Also the write of nothing that ends a file.
  EXPECT_EQ(RC_WRITE_FAILED, EndFileAt(doc.get(), 6));
  EXPECT_EQ(10, doc->end);
}

// Slots that only record the counts they get (the buffer is never touched).
std::vector<int32_t> slotCounts;
int32_t ZAN_CALL CountingRead(int32_t, void *, int32_t count) {
  slotCounts.push_back(count);
  return count;
}
int32_t ZAN_CALL CountingWrite(int32_t, const void *, int32_t count) {
  slotCounts.push_back(count);
  return 0;
}

TEST(ByteTransfer, CountsOfTwoGigabytesOrMoreGoInPiecesBelowTheSignedLimit) {
  auto doc = AttachedDocument({});
  doc->io.read = &CountingRead;
  doc->io.write = &CountingWrite;
  // The counting slots never touch the bytes, so no 2 GiB buffer is needed; a low address
  // keeps the driver's stepping through the pieces from wrapping round the address space.
  auto *buffer = reinterpret_cast<uint8_t *>(uintptr_t{0x10000});
  const uint32_t count = 0x80000000u + 0x8000u * 2 + 5;  // three pieces, then the rest
  slotCounts.clear();
  EXPECT_EQ(RC_OK, DocReadBytes(doc.get(), buffer, count));
  const std::vector<int32_t> expected = {0x8000, 0x8000, 0x8000, 0x7FFFFFFF - 0x8000 + 6};
  EXPECT_EQ(expected, slotCounts);
  slotCounts.clear();
  EXPECT_EQ(RC_OK, DocWriteBytes(doc.get(), buffer, count));
  EXPECT_EQ(expected, slotCounts);
  // Just below the limit: one call, straight from the caller's buffer.
  slotCounts.clear();
  EXPECT_EQ(RC_OK, DocReadBytes(doc.get(), buffer, 0x7FFFFFFF));
  EXPECT_EQ(std::vector<int32_t>{0x7FFFFFFF}, slotCounts);
}

}  // namespace
