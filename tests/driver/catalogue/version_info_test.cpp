// Version information read from a library's file, answered as Win32 answers it,
// and hostile version resources answered without reading outside the block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/version_resource.h"
#include "platform/win32.h"

namespace {

const std::string kCorePath = std::string(ZAN_BIN_DIR) + "/libzntiffn.so";

// The block of a file's version information, as GetFileVersionInfoA fills it.
std::vector<uint8_t> InfoOf(const std::string &path) {
  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  if (size == 0 || !GetFileVersionInfoA(path.c_str(), handle, size, block.data())) block.clear();
  return block;
}

std::string TextAnswer(const std::vector<uint8_t> &block, const char *query) {
  void *value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), query, &value, &length)) return "<no answer>";
  EXPECT_EQ(length, length ? strlen(static_cast<char *>(value)) + 1 : 0);
  return static_cast<char *>(value);
}

// A path in the test's own temporary folder holding bytes.
std::string FileWith(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Copies a resource into a block laid out as GetFileVersionInfoA lays it out.
template <size_t N>
std::vector<uint8_t> BlockOf(const std::array<uint8_t, N> &resource) {
  std::vector<uint8_t> block(((N + 3) & ~size_t(3)) + ((3 * N / 2 + 4 + 3) & ~size_t(3)), 0);
  memcpy(block.data(), resource.data(), N);
  return block;
}

void PutWord(std::vector<uint8_t> &block, size_t at, uint16_t value) {
  block[at] = static_cast<uint8_t>(value);
  block[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

TEST(VersionInfo, AnswersTheCoreLibrarysQueries) {
  std::vector<uint8_t> block = InfoOf(kCorePath);
  ASSERT_FALSE(block.empty());

  void *value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  uint16_t translation[2];
  memcpy(translation, value, 4);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 0x04B0);

  EXPECT_EQ(TextAnswer(block, "\\StringFileInfo\\040904b0\\FileVersion"), "51.180.0.0");
  EXPECT_EQ(TextAnswer(block, "\\stringfileinfo\\040904B0\\fileversion"), "51.180.0.0");
  EXPECT_EQ(TextAnswer(block, "\\StringFileInfo\\040704b0\\FileVersion"), "<no answer>");
  EXPECT_EQ(TextAnswer(block, "\\StringFileInfo\\040904b0\\ProductName"), "<no answer>");

  // The root answers with the fixed file information.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, 52u);
  uint32_t fixed[13];
  memcpy(fixed, value, sizeof fixed);
  EXPECT_EQ(fixed[0], 0xFEEF04BDu);
  EXPECT_EQ(fixed[2], (51u << 16) | 180u);
}

TEST(VersionInfo, FilesWithoutAResourceHaveNoSize) {
  std::ifstream core(kCorePath, std::ios::binary);
  std::vector<uint8_t> elf((std::istreambuf_iterator<char>(core)), std::istreambuf_iterator<char>());
  ASSERT_GT(elf.size(), 4096u);
  struct Case {
    const char *what;
    std::string path;
    DWORD error;
  };
  const Case cases[] = {
      {"missing file", testing::TempDir() + "no-such-library.so", ERROR_FILE_NOT_FOUND},
      {"not ELF", FileWith("text.so", {'h', 'e', 'l', 'l', 'o'}), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"cut short", FileWith("cut.so", std::vector<uint8_t>(elf.begin(), elf.begin() + 4096)),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DWORD handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeA(c.path.c_str(), &handle), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(VersionInfo, ABlockTooSmallForTheAnswersIsRefused) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(kCorePath.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> block(size - 1);
  EXPECT_FALSE(GetFileVersionInfoA(kCorePath.c_str(), handle, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Lengths in a resource are input: none may carry a query outside its node.
TEST(VersionInfo, HostileLengthsStayInsideTheResource) {
  constexpr auto resource = platform::VersionResource("1.2");
  const size_t kStringFileInfo = 92, kString = 152, kVar = 224;  // node offsets for "1.2"
  struct Case {
    const char *what;
    size_t at;
    uint16_t value;
    const char *fileVersion;  // what the FileVersion query answers
  };
  const Case cases[] = {
      {"value longer than its node", kString + 2, 500, "1.2"},
      {"node longer than its parent", kString, 400, "<no answer>"},
      {"node shorter than its header", kString, 2, "<no answer>"},
      {"parent of length zero", kStringFileInfo, 0, "<no answer>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = BlockOf(resource);
    PutWord(block, c.at, c.value);
    EXPECT_EQ(TextAnswer(block, "\\StringFileInfo\\040904b0\\FileVersion"), c.fileVersion);
  }
  // A binary value claiming more bytes than its node holds is cut to the node.
  std::vector<uint8_t> block = BlockOf(resource);
  PutWord(block, kVar + 2, 9000);
  void *value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  EXPECT_EQ(length, 4u);
}
