// Binding a path prefix to a module library, and the built-in functions passing
// create, open, remove, close, write, read and seek on to the module's table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide_text.h"
#include "io/builtin.h"
#include "io/modules.h"
#include "driver/io/fake_module.h"
#include "driver/io/module_row.h"
#include "support/temp_folder.h"
#include "platform/fault_injection.h"
#include "platform/win32.h"

namespace {

// ASCII UTF-16 text as 8-bit text, for messages and test names.
std::string Narrow(const WCHAR *text) {
  WideString wide = text;
  return std::string(wide.begin(), wide.end());
}

// The probe of the library bound to the "mem:" row.
FakeProbe &Probe() {
  FARPROC get = GetProcAddress(MemRow().library, "FakeModuleProbe");
  if (!get) {
    ADD_FAILURE() << "no probe in the bound library";
    static FakeProbe none;
    return none;
  }
  return *reinterpret_cast<FakeProbeFn>(reinterpret_cast<void (*)()>(get))();
}

std::vector<uint8_t> Bytes(const void *data, size_t n) {
  const uint8_t *first = static_cast<const uint8_t *>(data);
  return std::vector<uint8_t>(first, first + n);
}
std::vector<uint8_t> LastPath() { return Bytes(Probe().path, static_cast<size_t>(Probe().pathBytes)); }
std::vector<uint8_t> Utf16Bytes(const WideString &text) { return Bytes(text.data(), 2 * text.size()); }
std::vector<uint8_t> AnsiBytes(const std::string &text) { return Bytes(text.data(), text.size()); }

// Whether the module library of that name is loaded (the test's own libraries lie beside it).
bool LibraryIsLoaded(const char *name) { return GetModuleHandleA(name) != nullptr; }

// Runs the case in a fresh empty folder, so that ordinary "mem:..." paths are local files there.
class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = zantest::MakeTempFolder("zanmem");
    ASSERT_FALSE(folder_.empty());
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string folder_;
};

// At load the table holds the rows of the one list (io/io_prefixes.h), "mem:" first, unbound.
TEST(ModuleTable, HoldsTheListedRowsAtLoad) {
  EXPECT_EQ(&MemRow(), &ioModules[0]);
  EXPECT_EQ(WideString(MemRow().libraryName), WIDE("znramn"));
  struct Row {
    const WCHAR *prefix, *library;
  };
#define LISTED_ROW(prefix, library) Row{WIDE(prefix), WIDE(library)},
  const Row listed[] = {ZAN_IO_MODULES(LISTED_ROW)};
#undef LISTED_ROW
  ASSERT_EQ(sizeof listed / sizeof listed[0], size_t(kBuiltinIoModules));
  for (int32_t i = 0; i < kBuiltinIoModules; ++i) {
    EXPECT_EQ(WideString(ioModules[i].prefix), WideString(listed[i].prefix));
    EXPECT_EQ(WideString(ioModules[i].libraryName), WideString(listed[i].library));
    EXPECT_EQ(ioModules[i].loadFailed, 0);
    EXPECT_EQ(ioModules[i].library, nullptr);
    EXPECT_EQ(ioModules[i].table, nullptr);
  }
  EXPECT_EQ(ioModules[kBuiltinIoModules].prefix, nullptr);
}

// A registered prefix is served by its own library, bound on first use like "mem:".
TEST(ModuleTable, RegisteredPrefixIsServedByItsLibrary) {
  IoModuleEntry *fax = RegisterIoModule(WIDE("fax:"), WIDE("zanmod_v4"));
  ASSERT_NE(fax, nullptr);
  EXPECT_EQ(FindIoModule(WIDE("fax:page.dcx")), fax);
  EXPECT_EQ(FindIoModule(WIDE("mem:page.dcx")), &MemRow());
  EXPECT_EQ(FindIoModule(WIDE("FAX:page.dcx")), nullptr);
  IoStream stream{};
  ASSERT_EQ(BindIoModule(&stream, WIDE("fax:page.dcx")), fax);
  EXPECT_EQ(stream.moduleRow, fax);
  EXPECT_NE(fax->table, nullptr);
  // The "mem:" row is left as it was.
  EXPECT_EQ(MemRow().library, nullptr);
}

TEST(ModuleTable, RegistrationRefusesDuplicatesEmptyTextsAndAFullTable) {
  EXPECT_EQ(RegisterIoModule(WIDE("mem:"), WIDE("other")), nullptr);
  EXPECT_EQ(RegisterIoModule(WIDE(""), WIDE("other")), nullptr);
  EXPECT_EQ(RegisterIoModule(nullptr, WIDE("other")), nullptr);
  EXPECT_EQ(RegisterIoModule(WIDE("tape:"), WIDE("")), nullptr);
  EXPECT_EQ(RegisterIoModule(WIDE("tape:"), nullptr), nullptr);
  static const WCHAR *const kPrefixes[] = {WIDE("a:"), WIDE("b:"), WIDE("c:"), WIDE("d:"), WIDE("e:"), WIDE("f:"), WIDE("g:"), WIDE("h:"), WIDE("i:")};
  int32_t added = 0;
  for (const WCHAR *prefix : kPrefixes) added += RegisterIoModule(prefix, WIDE("zanmod_v4")) != nullptr;
  EXPECT_EQ(added, kIoModuleCapacity);
  EXPECT_EQ(FindIoModule(WIDE("i:x")), nullptr);  // the ninth was refused
  EXPECT_NE(FindIoModule(WIDE("h:x")), nullptr);
  EXPECT_EQ(FindIoModule(WIDE("mem:x")), &MemRow());
}

TEST(ModuleTable, PrefixMustBeginThePathExactly) {
  uint64_t loads = PlatformCallCount(PlatformCall::Module);
  struct Case {
    const WCHAR *path;
    bool served;
  };
  for (const Case &c : {Case{WIDE("mem:fax.dcx"), true}, Case{WIDE("mem:"), true}, Case{WIDE("mem:mem:"), true},
                        Case{WIDE("MEM:fax.dcx"), false}, Case{WIDE("Mem:fax.dcx"), false}, Case{WIDE("memfax.dcx"), false},
                        Case{WIDE("mem"), false}, Case{WIDE("me"), false}, Case{WIDE(""), false}, Case{WIDE("/tmp/mem:fax"), false},
                        Case{WIDE(" mem:fax"), false}}) {
    EXPECT_EQ(FindIoModule(c.path), c.served ? &MemRow() : nullptr) << Narrow(c.path);
  }
  EXPECT_EQ(FindIoModule(nullptr), nullptr);
  // Finding a row loads nothing.
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), loads);
}

// A test name from the library name: "zanmod_v4" becomes "v4".
template <typename Case>
std::string LibraryTestName(const ::testing::TestParamInfo<Case> &info) {
  return Narrow(info.param.library).substr(7);
}

// An accepted table: the library, the path form the table asks for, and the
// export that must have handed it over.
struct AcceptedCase {
  const WCHAR *library;
  bool widePaths;
  char getter;
};

// Cases print as their library's name, so that test names stay the same from run to run.
void PrintTo(const AcceptedCase &c, std::ostream *out) { *out << Narrow(c.library); }

class AcceptedModule : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedModule, ReceivesEveryCallWithItsArgumentsUnchanged) {
  const AcceptedCase &c = GetParam();
  UseMemModule(c.library);
  // The error mode is SEM_NOOPENFILEERRORBOX while loading, then the caller's again.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  IoStream stream{};
  ASSERT_EQ(BindIoModule(&stream, WIDE("mem:x")), &MemRow());
  EXPECT_EQ(stream.moduleRow, &MemRow());
  EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_FAILCRITICALERRORS));
  EXPECT_EQ(Probe().errorModeAtLoad, static_cast<uint32_t>(SEM_NOOPENFILEERRORBOX));
  EXPECT_EQ(Probe().getterUsed, c.getter);
  EXPECT_EQ(MemRow().loadFailed, 0);

  auto path = [&](const WideString &wide, const std::string &ansi) {
    return c.widePaths ? Utf16Bytes(wide) : AnsiBytes(ansi);
  };
  const WCHAR *baseUrl = WIDE("http://example.org/");
  // Open: the whole path, prefix included; every bit of the open mode.
  int32_t h = BuiltinOpen(WIDE("mem:fax\u00e9.dcx"), FORMAT_DCX, IO_TYPE_CODE_ZANV, baseUrl, 0x7FF300F2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(Probe().calls[kOpen], 1);
  EXPECT_EQ(LastPath(), path(WIDE("mem:fax\u00e9.dcx"), "mem:fax\xc3\xa9.dcx"));
  EXPECT_EQ(Probe().formatId, FORMAT_DCX);
  EXPECT_EQ(Probe().typeCode, IO_TYPE_CODE_ZANV);
  EXPECT_EQ(Probe().baseUrl, baseUrl);
  EXPECT_EQ(Probe().flags, 0x7FF300F2);
  EXPECT_EQ(WideString(StreamOf(h)->path), WIDE("mem:fax\u00e9.dcx"));

  // The stream's handle is the driver's; the module sees its own handle, 7.
  char buffer[8] = {};
  EXPECT_EQ(BuiltinRead(h, buffer, 5), 5);
  EXPECT_STREQ(buffer, "zzzzz");
  EXPECT_EQ(Probe().handle, 7);
  Probe().handle = 0;
  EXPECT_EQ(BuiltinWrite(h, "abc", 3), 0);
  EXPECT_EQ(Probe().handle, 7);
  EXPECT_EQ(Probe().count, 3);
  Probe().handle = 0;
  EXPECT_EQ(BuiltinSeek(h, 12, 2), 12);
  EXPECT_EQ(Probe().handle, 7);
  EXPECT_EQ(Probe().origin, 2);
  Probe().handle = 0;
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Probe().handle, 7);

  // Create: path, base URL and every create flag.
  h = BuiltinCreate(WIDE("mem:new.pcx"), FORMAT_PCX, 0x41424344, baseUrl, 0x48001);
  ASSERT_GT(h, 0);
  EXPECT_EQ(LastPath(), path(WIDE("mem:new.pcx"), "mem:new.pcx"));
  EXPECT_EQ(Probe().formatId, FORMAT_PCX);
  EXPECT_EQ(Probe().typeCode, 0x41424344);
  EXPECT_EQ(Probe().baseUrl, baseUrl);
  EXPECT_EQ(Probe().flags, 0x48001);
  EXPECT_EQ(BuiltinClose(h), 0);

  EXPECT_EQ(BuiltinRemove(WIDE("mem:gone"), 0x5A5A), 0);
  EXPECT_EQ(LastPath(), path(WIDE("mem:gone"), "mem:gone"));
  EXPECT_EQ(Probe().passThrough, 0x5A5A);
  EXPECT_EQ(Probe().calls[kClose], 2);
}

INSTANTIATE_TEST_SUITE_P(Tables, AcceptedModule,
                         ::testing::Values(AcceptedCase{WIDE("zanmod_v4"), true, 'W'},
                                           AcceptedCase{WIDE("zanmod_v4_high_half"), true, 'W'},
                                           AcceptedCase{WIDE("zanmod_v3_ansi_export"), false, 'A'},
                                           AcceptedCase{WIDE("zanmod_v5"), false, 'W'},
                                           AcceptedCase{WIDE("zanmod_both_exports"), true, 'W'}),
                         LibraryTestName<AcceptedCase>);

// A refused or absent table leaves "mem:" an ordinary path for good, loading nothing more.
struct UnservedCase {
  const WCHAR *library;
  const char *file;       // the library's name, to see whether it stays loaded
  bool staysLoaded;
  int32_t loadFailed;
};

void PrintTo(const UnservedCase &c, std::ostream *out) { *out << Narrow(c.library); }

class UnservedModule : public InScratchFolder, public ::testing::WithParamInterface<UnservedCase> {};

TEST_P(UnservedModule, LeavesThePrefixAnOrdinaryPath) {
  const UnservedCase &c = GetParam();
  UseMemModule(c.library);
  IoStream stream{};
  EXPECT_EQ(BindIoModule(&stream, WIDE("mem:x")), nullptr);
  EXPECT_EQ(stream.moduleRow, nullptr);
  EXPECT_EQ(MemRow().loadFailed, c.loadFailed);
  EXPECT_EQ(MemRow().table, nullptr);
  EXPECT_EQ(MemRow().library != nullptr, c.staysLoaded);
  if (c.file) {
    EXPECT_EQ(LibraryIsLoaded(c.file), c.staysLoaded);
  }

  uint64_t calls = PlatformCallCount(PlatformCall::Module);
  EXPECT_EQ(BuiltinOpen(WIDE("mem:absent"), FORMAT_DCX, 0, nullptr, 0), RC_OPEN_FAILED);
  // Local files of such names are reached as any other.
  int32_t h = BuiltinCreate(WIDE("mem:local"), FORMAT_DCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(BuiltinWrite(h, "local", 5), 0);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(access((folder_ + "/mem:local").c_str(), F_OK), 0);
  h = BuiltinOpen(WIDE("mem:local"), FORMAT_DCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  char buffer[8] = {};
  EXPECT_EQ(BuiltinRead(h, buffer, 8), 5);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(BuiltinRemove(WIDE("mem:local"), 0), 0);
  EXPECT_EQ(access((folder_ + "/mem:local").c_str(), F_OK), -1);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), calls);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnservedModule,
    ::testing::Values(UnservedCase{WIDE("zanmod_v2"), "zanmod_v2", false, 1},
                      UnservedCase{WIDE("zanmod_v2_high_half"), "zanmod_v2_high_half", false, 1},
                      UnservedCase{WIDE("zanmod_no_export"), "zanmod_no_export", true, 0},
                      UnservedCase{WIDE("zanmod_no_table"), "zanmod_no_table", true, 0},
                      UnservedCase{WIDE("zanmod_missing"), nullptr, false, 1}),
    LibraryTestName<UnservedCase>);

TEST(ModuleLoading, MissingLibraryIsTriedOnceOnly) {
  UseMemModule(WIDE("zanmod_missing"));
  uint64_t calls = PlatformCallCount(PlatformCall::Module);
  EXPECT_EQ(BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_OPEN_FAILED);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), calls + 1);  // LoadLibraryW alone
  EXPECT_EQ(MemRow().loadFailed, 1);
  EXPECT_EQ(BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_OPEN_FAILED);
  EXPECT_EQ(BuiltinRemove(WIDE("mem:a"), 0), RC_FILE_NOT_FOUND);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), calls + 1);
}

TEST(ModuleLoading, RefusedTableIsLookedUpOnceAndReleased) {
  UseMemModule(WIDE("zanmod_v2"));
  uint64_t calls = PlatformCallCount(PlatformCall::Module);
  EXPECT_EQ(BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_OPEN_FAILED);
  // LoadLibraryW and the lookup of "RIOGetIOFuncsW", found at once.
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), calls + 2);
  EXPECT_FALSE(LibraryIsLoaded("zanmod_v2"));
  EXPECT_EQ(BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_OPEN_FAILED);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), calls + 2);
}

TEST(ModuleLoading, FirstUseFromManyThreadsLoadsOnce) {
  UseMemModule(WIDE("zanmod_v2"));
  uint64_t calls = PlatformCallCount(PlatformCall::Module);
  std::atomic<int> waiting{8};
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Start together, so that the first bindings overlap.
      --waiting;
      while (waiting.load() > 0) {
      }
      if (BindIoModule(nullptr, WIDE("mem:x"))) ++served;
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(served.load(), 0);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Module), calls + 2);
  EXPECT_EQ(MemRow().loadFailed, 1);
}

TEST(ModuleForwarding, CreateOrOpenWithoutAHandleFails) {
  UseMemModule(WIDE("zanmod_v4"));
  ASSERT_NE(BindIoModule(nullptr, WIDE("mem:x")), nullptr);
  // 0 and negatives are failures; the module's own code is not passed on, but the
  // create maps the thread's last error.
  for (int32_t refusal : {0, -1, RC_ACCESS_DENIED}) {
    Probe().result[kCreate] = refusal;
    Probe().result[kOpen] = refusal;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(BuiltinCreate(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_CREATE_FAILED);
    EXPECT_EQ(BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 2), RC_OPEN_FAILED);
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(BuiltinCreate(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_ACCESS_DENIED);
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 2), RC_OPEN_FAILED);
  }
  EXPECT_EQ(Probe().calls[kCreate], 6);
  EXPECT_EQ(Probe().calls[kOpen], 6);
  EXPECT_EQ(Probe().calls[kClose], 0);
  // The stream records were freed: the leak checker reports any that was not.
}

TEST(ModuleForwarding, NoMemoryForThePathGivesTheModuleItsHandleBack) {
  UseMemModule(WIDE("zanmod_v4"));
  ASSERT_NE(BindIoModule(nullptr, WIDE("mem:x")), nullptr);
  // The stream record is the first allocation, the copy of its path the second.
  PlatformFaultArm(PlatformCall::Memory, 2, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(BuiltinCreate(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_NO_MEMORY);
  EXPECT_TRUE(PlatformFaultFired());
  EXPECT_EQ(Probe().calls[kClose], 1);
  PlatformFaultArm(PlatformCall::Memory, 2, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), RC_OPEN_FAILED);
  EXPECT_TRUE(PlatformFaultFired());
  EXPECT_EQ(Probe().calls[kClose], 2);
  EXPECT_EQ(Probe().handle, 7);
}

TEST(ModuleForwarding, SlotResultsReachTheCallerUnchanged) {
  UseMemModule(WIDE("zanmod_v4"));
  int32_t h = BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  for (int slot : {kRead, kSeek}) Probe().overrideResult[slot] = 1;
  for (int32_t result : {-1, RC_READ_FAILED, -99999, 3}) {
    for (int slot : {kRemove, kWrite, kRead, kSeek}) Probe().result[slot] = result;
    char buffer[4];
    EXPECT_EQ(BuiltinRead(h, buffer, 4), result);
    EXPECT_EQ(BuiltinWrite(h, buffer, 4), result);
    EXPECT_EQ(BuiltinSeek(h, 0, 0), result);
    EXPECT_EQ(BuiltinRemove(WIDE("mem:a"), 0), result);
  }
  // A failed module close still ends the stream: the leak checker sees it freed.
  Probe().result[kClose] = RC_CLOSE_FAILED;
  EXPECT_EQ(BuiltinClose(h), RC_CLOSE_FAILED);
  EXPECT_EQ(Probe().calls[kClose], 1);
}

// Kept reachable: a stream whose module cannot close it stays allocated for good.
IoStream *unclosable = nullptr;

TEST(ModuleForwarding, WithoutCloseSlotTheHandleStaysValid) {
  UseMemModule(WIDE("zanmod_no_close"));
  int32_t h = BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  unclosable = StreamOf(h);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(BuiltinClose(h), RC_NOT_AVAILABLE);
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(BuiltinClose(h), RC_BAD_HANDLE);
  char buffer[4];
  EXPECT_EQ(BuiltinRead(h, buffer, 4), 4);
  EXPECT_EQ(Probe().handle, 7);
  EXPECT_EQ(BuiltinSeek(h, 9, 0), 9);
}

TEST(ModuleForwarding, EmptySlotsAnswerNotAvailableOrTheMappedError) {
  UseMemModule(WIDE("zanmod_open_only"));
  int32_t h = BuiltinOpen(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  unclosable = StreamOf(h);
  struct Case {
    DWORD lastError;
    int32_t expected;
    int32_t expectedCreate;
  };
  for (const Case &c : {Case{ERROR_SUCCESS, RC_NOT_AVAILABLE, RC_CREATE_FAILED},
                        Case{ERROR_ALREADY_EXISTS, RC_NOT_AVAILABLE, RC_CREATE_FAILED},
                        Case{ERROR_INVALID_HANDLE, RC_BAD_HANDLE, RC_BAD_HANDLE}}) {
    char buffer[4];
    SetLastError(c.lastError);
    EXPECT_EQ(BuiltinRead(h, buffer, 4), c.expected);
    SetLastError(c.lastError);
    EXPECT_EQ(BuiltinWrite(h, buffer, 4), c.expected);
    SetLastError(c.lastError);
    EXPECT_EQ(BuiltinSeek(h, 0, 0), c.expected);
    SetLastError(c.lastError);
    EXPECT_EQ(BuiltinClose(h), c.expected);
    SetLastError(c.lastError);
    EXPECT_EQ(BuiltinRemove(WIDE("mem:a"), 0), c.expected);
    SetLastError(c.lastError);
    EXPECT_EQ(BuiltinCreate(WIDE("mem:a"), FORMAT_DCX, 0, nullptr, 0), c.expectedCreate);
  }
  EXPECT_EQ(Probe().calls[kOpen], 1);
}

}  // namespace
