// The built shared libraries, loaded as a host loads them, export what they should.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "driver/entry/driver_names.h"
#include "znpcx.h"

namespace {

// Examines the built libraries from outside in two ways: ExportedFunctions parses the ELF file for
// the full set of exported functions, and dlopen loads the driver so that its functions can be
// called. Only the parse can reveal a name too many, since dlsym answers just for names it is
// given. The driver must match kDriverExports exactly, while the core library need only contain
// the listed names.
std::string BinDir() { return ZAN_BIN_DIR; }

// The names of the defined global functions in a 32-bit ELF file's dynamic symbol table.
std::set<std::string> ExportedFunctions(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file that cannot be opened reads as empty and gives an empty set, so the caller's comparison
  // fails instead of the parse reading past the data.
  if (file.size() < sizeof(Elf32_Ehdr)) return names;
  auto *ehdr = reinterpret_cast<const Elf32_Ehdr *>(file.data());
  // The class byte lies at the same place in 32-bit and 64-bit files, so it can be tested before
  // the 32-bit layouts below are relied on.
  if (ehdr->e_ident[EI_CLASS] != ELFCLASS32) return names;
  auto *sections = reinterpret_cast<const Elf32_Shdr *>(file.data() + ehdr->e_shoff);
  for (int i = 0; i < ehdr->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the index of the section with its strings, and each
    // st_name is an offset into that section.
    const Elf32_Shdr &strings = sections[sections[i].sh_link];
    auto *symbols = reinterpret_cast<const Elf32_Sym *>(file.data() + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf32_Sym);
    for (size_t k = 0; k < count; ++k) {
      const Elf32_Sym &s = symbols[k];
      // An undefined entry is an import from another library, and data symbols are not functions;
      // neither counts as an export. Weak functions do count, as only local binding is dropped
      // below.
      if (s.st_shndx == SHN_UNDEF || ELF32_ST_TYPE(s.st_info) != STT_FUNC) continue;
      if (ELF32_ST_BIND(s.st_info) == STB_LOCAL) continue;
      names.insert(file.data() + strings.sh_offset + s.st_name);
    }
  }
  return names;
}

}  // namespace

TEST(DriverExports, DriverExportsExactlyItsEntryPoints) {
  std::set<std::string> exported = ExportedFunctions(BinDir() + "/libznpcx.so");
  std::set<std::string> sanitizerFree;
  for (const std::string &name : exported) {
    // Sanitizer builds add their own interceptors; they are not the driver's.
    if (name.rfind("__", 0) == 0 || name.rfind("_fini", 0) == 0 || name.rfind("_init", 0) == 0) continue;
    sanitizerFree.insert(name);
  }
  EXPECT_EQ(sanitizerFree, kDriverExports);
}

TEST(DriverExports, HostLoadsTheDriverAndCreatesADocument) {
  // RTLD_NOW resolves every function at once, so an unresolved one fails here and not at its first
  // call.
  void *driver = dlopen((BinDir() + "/libznpcx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(driver, nullptr) << dlerror();
  for (const std::string &name : kDriverExports) EXPECT_NE(dlsym(driver, name.c_str()), nullptr) << name;
  // Internal operations stay inside.
  EXPECT_EQ(dlsym(driver, "InitBuiltinIOFns"), nullptr);
  // A lookup through a handle also searches the libraries the driver depends on, so null means
  // that none of them offers the name either.
  EXPECT_EQ(dlsym(driver, "CreateFileW"), nullptr);
  EXPECT_EQ(dlsym(driver, "ZanPcxSetIOFnsW"), dlsym(driver, "ZanPcxSetIOFns"));

  // The table's pointers lead into the loaded library, so the document must be created and freed
  // before dlclose. A failed ASSERT in the helper leaves only the helper, and the library is still
  // closed.
  CreateDocumentThroughTable(reinterpret_cast<decltype(&ZanIFSetupEx)>(dlsym(driver, "ZanIFSetupEx")));
  dlclose(driver);
}

TEST(DriverExports, CoreLibraryExportsTheTagOperations) {
  std::set<std::string> exported = ExportedFunctions(BinDir() + "/libzntiffn.so");
  for (const char *name : {"TagListCreate", "TagListFree", "TagCreate", "TagFree", "TagListAdd",
                           "TagListFind", "TagListCount", "TagListAt", "TagGetFlags", "TagSetFlags",
                           "TagGetCount", "TagSetCount", "TagGetValues", "TagSetValues", "TagGetValue",
                           "TagSetValue", "ZantTagUnicodeGetCount"}) {
    EXPECT_EQ(exported.count(name), 1u) << name;
  }
}
