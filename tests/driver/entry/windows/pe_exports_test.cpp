// The built DLLs, loaded as a Windows host loads them, export what they should, and the
// core library carries the version resource the driver's check reads.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/entry/driver_names.h"
#include "znpcx.h"

namespace {

// Checks the built DLLs in two ways: by parsing the export directory straight from the file's
// bytes, and by loading the library and asking Windows for addresses. Exports turns a file into a
// map from name to target, which shows missing, surplus, shared and forwarded exports without
// running any code of the DLL. The loading tests then confirm that the loader resolves the same
// names, and the last test reads the version resource from the file.
std::string BinDir() { return ZAN_BIN_DIR; }

// A little-endian number of the file at offset, 0 past its end.
uint32_t Read32(const std::vector<char> &file, size_t at) {
  if (at + 4 > file.size()) return 0;
  uint32_t v = 0;
  // Goes from the highest byte down, so the bytes 50 45 00 00 give 0x00004550. The cast to uint8_t
  // keeps a char of 0x80 or more from being sign-extended over the bytes already gathered.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[at + i]);
  return v;
}
uint16_t Read16(const std::vector<char> &file, size_t at) {
  return at + 2 > file.size() ? 0 : static_cast<uint16_t>(Read32(file, at) & 0xFFFF);
}

// The export names of a 32-bit PE file, each with the address (RVA) it leads to; a
// forwarded export leads into the export directory itself and is marked by its text.
std::map<std::string, std::string> Exports(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> names;
  uint32_t pe = Read32(file, 0x3C);
  // The optional header starts 24 bytes in, after the 4-byte signature and the 20-byte file
  // header. A missing file, or a 64-bit one, yields an empty map.
  if (Read32(file, pe) != 0x00004550 || Read16(file, pe + 24) != 0x10B) return names;  // "PE\0\0", PE32
  size_t optional = pe + 24;
  uint32_t exportRva = Read32(file, optional + 96), exportSize = Read32(file, optional + 100);
  uint16_t sectionCount = Read16(file, pe + 6);
  size_t sections = optional + Read16(file, pe + 20);
  // Turns an RVA into a file offset, since sections lie at different places in memory and on disk.
  // With a section at va 0x1000 and raw 0x400, RVA 0x1010 becomes 0x410.
  auto offsetOf = [&](uint32_t rva) -> size_t {
    for (uint16_t i = 0; i < sectionCount; ++i) {
      size_t s = sections + 40 * i;
      uint32_t va = Read32(file, s + 12), size = Read32(file, s + 8), raw = Read32(file, s + 20);
      if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    // An RVA in no section maps to the end of the file, where Read32 gives 0; a DLL without
    // exports therefore has a name count of 0.
    return file.size();
  };
  size_t dir = offsetOf(exportRva);
  uint32_t count = Read32(file, dir + 24);
  size_t functions = offsetOf(Read32(file, dir + 28)), namePointers = offsetOf(Read32(file, dir + 32)),
         ordinals = offsetOf(Read32(file, dir + 36));
  for (uint32_t i = 0; i < count; ++i) {
    size_t name = offsetOf(Read32(file, namePointers + 4 * i));
    if (name >= file.size()) break;
    // Names and ordinals run in parallel, but functions do not: entry i of the ordinals holds the
    // index into the function table.
    uint32_t rva = Read32(file, functions + 4 * Read16(file, ordinals + 2 * i));
    std::string target = std::to_string(rva);
    if (rva >= exportRva && rva < exportRva + exportSize) target = std::string(&file[offsetOf(rva)]);
    names[std::string(&file[name])] = target;
  }
  return names;
}

}  // namespace

TEST(DriverExports, DriverExportsExactlyItsEntryPointsUndecorated) {
  std::map<std::string, std::string> exported = Exports(BinDir() + "/ZNPCX.dll");
  std::set<std::string> names;
  for (const auto &entry : exported) names.insert(entry.first);
  EXPECT_EQ(names, kDriverExports);
  EXPECT_EQ(exported["ZanPcxSetIOFnsW"], exported["ZanPcxSetIOFns"]);
}

TEST(DriverExports, HostLoadsTheDriverAndCreatesADocument) {
  HMODULE driver = LoadLibraryA((BinDir() + "/ZNPCX.dll").c_str());
  ASSERT_NE(driver, nullptr) << GetLastError();
  for (const std::string &name : kDriverExports) EXPECT_NE(GetProcAddress(driver, name.c_str()), nullptr) << name;
  EXPECT_EQ(GetProcAddress(driver, "InitBuiltinIOFns"), nullptr);
  // The @4 suffix is the stdcall decoration for 4 bytes of arguments; hosts look up the plain
  // name.
  EXPECT_EQ(GetProcAddress(driver, "ZanPcxNew@4"), nullptr);
  EXPECT_EQ(GetProcAddress(driver, "ZanPcxSetIOFnsW"), GetProcAddress(driver, "ZanPcxSetIOFns"));

  CreateDocumentThroughTable(
      reinterpret_cast<decltype(&ZanIFSetupEx)>(reinterpret_cast<void (*)()>(GetProcAddress(driver, "ZanIFSetupEx"))));
  FreeLibrary(driver);
}

TEST(DriverExports, CoreLibraryExportsTheTagOperationsUnderBothNames) {
  std::map<std::string, std::string> core = Exports(BinDir() + "/zntiffn.dll");
  std::map<std::string, std::string> second = Exports(BinDir() + "/ZANTIFFN.dll");
  for (const char *name : {"TagListCreate", "TagListFree", "TagCreate", "TagFree", "TagListAdd",
                           "TagListFind", "TagListCount", "TagListAt", "TagGetFlags", "TagSetFlags",
                           "TagGetCount", "TagSetCount", "TagGetValues", "TagSetValues", "TagGetValue",
                           "TagSetValue", "ZantTagUnicodeGetCount", "GetFormatNameProcExW"}) {
    EXPECT_EQ(core.count(name), 1u) << name;
    EXPECT_EQ(second[name], std::string("zntiffn.") + name);
  }
  // Equal sizes rule out a further name in one DLL that the list above does not mention.
  EXPECT_EQ(second.size(), core.size());
  // Through the forwarder a host reaches the core library's own function.
  HMODULE forwarder = LoadLibraryA((BinDir() + "/ZANTIFFN.dll").c_str());
  ASSERT_NE(forwarder, nullptr);
  // GetProcAddress follows a forwarder to its target, so both lookups must end at the same
  // address.
  EXPECT_EQ(GetProcAddress(forwarder, "GetFormatNameProcExW"),
            GetProcAddress(GetModuleHandleA("zntiffn.dll"), "GetFormatNameProcExW"));
  FreeLibrary(forwarder);
}

TEST(CoreVersionResource, FileVersionIs51_180_0_0InTheFixedInfoAndTheStringTable) {
  std::string path = BinDir() + "/zntiffn.dll";
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
  // The upper half holds the major and the lower half the minor number: 51 and 180 give
  // 0x003300B4.
  EXPECT_EQ(fixed->dwFileVersionMS, (51u << 16) | 180u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  WORD *translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);
  char *text = nullptr;
  // The block's name is the translation pair in hexadecimal: language 0409, then 04b0, which is
  // 1200. The returned pointer leads into block, which must outlive it.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<void **>(&text), &length));
  EXPECT_STREQ(text, "51.180.0.0");
}
