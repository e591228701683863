// The file's page table between page writes: a host that dies after any page close finds every
// page closed so far listed. A local file of the built-in table, which writes only the words
// that change, must hold the same table at every step as a host's table, which gets it whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/documents.h"
#include "support/memory_io.h"

namespace {

using zantest::MemoryIo;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kCapacity = 16;
constexpr size_t kTableBytes = 4 * (kCapacity + 1);

// One page written with an open mode at a page number.
struct Step {
  int32_t number;
  int32_t mode;
};

// The file's bytes as they stand, for either backing.
Bytes FileBytes(const std::string &name, bool hostTable) {
  return hostTable ? MemoryIo::Get().files[name] : zantest::ReadBytes(name);
}

// Runs the steps in one document (created with openMode 0x10002, or opened for editing with 2)
// and gives the file's table after each page close, then after the document's close.
std::vector<Bytes> TablesAfterEachPage(const std::string &name, bool hostTable, int32_t openMode,
                                       const std::vector<Step> &steps) {
  std::vector<Bytes> tables;
  auto doc = zantest::MakeDocument(name, FORMAT_DCX);
  if (hostTable) zantest::UseMemoryIo(doc.get());
  zantest::SetLong(ZanPcxDocTags(doc.get()), TAG_OPEN_MODE, openMode);
  zantest::SetLong(ZanPcxDocTags(doc.get()), TAG_MAX_PAGES, kCapacity);
  if (ZanPcxDocOpen(doc.get()) != 0) return tables;
  for (size_t i = 0; i < steps.size(); ++i) {
    PcxPage *page = nullptr;
    EXPECT_EQ(ZanPcxPageOpen(doc.get(), &page, steps[i].number, steps[i].mode), 0) << i;
    if (!page) return tables;
    zantest::SetLong(ZanPcxPageTags(page), 256, 24 + static_cast<int32_t>(i));  // ImageWidth
    zantest::SetLong(ZanPcxPageTags(page), 257, 2);                             // ImageLength
    Bytes data(40 + 9 * i, static_cast<uint8_t>(0x40 + i));
    ZanPcxPageWrite(page, data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(ZanPcxPageClose(page), 0) << i;
    Bytes file = FileBytes(name, hostTable);
    file.resize(std::min(file.size(), kTableBytes));
    tables.push_back(file);
  }
  ZanPcxDocClose(doc.get());
  EXPECT_EQ(ZanPcxError(doc.get()), 0);
  tables.push_back(FileBytes(name, hostTable));  // the whole file at the end
  return tables;
}

TEST(TableInStep, EveryPageCloseLeavesTheTableAHostTableGets) {
  struct Case {
    const char *name;
    std::vector<Step> steps;
  } cases[] = {
      {"appended in turn", {{1, PAGE_INSERT}, {2, PAGE_INSERT}, {3, PAGE_INSERT}, {99, PAGE_INSERT}}},
      {"inserted before the last, then appended",
       {{1, PAGE_INSERT}, {2, PAGE_INSERT}, {2, PAGE_INSERT}, {1, PAGE_INSERT}, {99, PAGE_INSERT}}},
      {"replaced, then appended", {{1, PAGE_INSERT}, {2, PAGE_INSERT}, {3, PAGE_INSERT}, {2, PAGE_REPLACE},
                                   {99, PAGE_INSERT}, {1, PAGE_REPLACE}, {99, PAGE_INSERT}}},
      {"written over, then appended", {{1, PAGE_INSERT}, {2, PAGE_INSERT}, {2, 3}, {99, PAGE_INSERT}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo::Get().Reset();
    MemoryIo::Get().endOnEmptyWrite = true;  // as the local file ends where the compaction ends
    const std::string local = zantest::TempPath("step.dcx");
    std::remove(local.c_str());
    const std::vector<Bytes> host = TablesAfterEachPage("step.dcx", true, 0x10002, c.steps);
    const std::vector<Bytes> mine = TablesAfterEachPage(local, false, 0x10002, c.steps);
    ASSERT_EQ(host.size(), c.steps.size() + 1);
    ASSERT_EQ(mine.size(), host.size());
    for (size_t i = 0; i < host.size(); ++i) EXPECT_TRUE(mine[i] == host[i]) << "after step " << i + 1;

    // The same steps again on the finished file, opened for editing: its table was read, not written.
    const Bytes written = host.back();
    MemoryIo::Get().files["step.dcx"] = written;
    ASSERT_TRUE(zantest::WriteBytes(local, written));
    const std::vector<Bytes> hostEdit = TablesAfterEachPage("step.dcx", true, 2, c.steps);
    const std::vector<Bytes> mineEdit = TablesAfterEachPage(local, false, 2, c.steps);
    ASSERT_EQ(mineEdit.size(), hostEdit.size());
    for (size_t i = 0; i < hostEdit.size(); ++i) EXPECT_TRUE(mineEdit[i] == hostEdit[i]) << "edit, after step " << i + 1;
  }
}

}  // namespace
