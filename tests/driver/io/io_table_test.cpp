// The I/O table: the built-in tables, the entry points that exchange tables with
// the host, and what the dispatch functions hand to a host's table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "entry/document.h"
#include "io/builtin.h"
#include "io/dispatch.h"
#include "platform/fault_injection.h"
#include "support/scratch_folder.h"

using iotest::Contents;
using iotest::Exists;
using iotest::ScratchFolder;

namespace {

// One call received by the recording table.
struct Call {
  std::string slot;
  std::string ansiPath;     // the path as bytes, for ANSI tables
  WideString widePath;  // the path as units, for UTF-16 tables
  const void *path;
  int32_t a, b;  // format id and type code, handle and count, ...
  const void *base;
  int32_t last;  // create flags, open mode, pass-through, origin
};

// The slots carry no context: the recording lives here (one test case per process).
std::vector<Call> calls;
bool recordWide = false;

void RecordPath(Call &call, const void *path) {
  call.path = path;
  if (!path) return;
  if (recordWide) {
    call.widePath = static_cast<const WCHAR *>(path);
  } else {
    call.ansiPath = static_cast<const char *>(path);
  }
}

int32_t ZAN_CALL HostCreate(const void *path, int32_t format, int32_t type, const void *base, int32_t flags) {
  Call c{"create", {}, {}, nullptr, format, type, base, flags};
  RecordPath(c, path);
  calls.push_back(c);
  return 77;
}
int32_t ZAN_CALL HostOpen(const void *path, int32_t format, int32_t type, const void *base, int32_t mode) {
  Call c{"open", {}, {}, nullptr, format, type, base, mode};
  RecordPath(c, path);
  calls.push_back(c);
  return 0;  // a host may use 0 as a handle
}
int32_t ZAN_CALL HostRemove(const void *path, int32_t passThrough) {
  Call c{"remove", {}, {}, nullptr, 0, 0, nullptr, passThrough};
  RecordPath(c, path);
  calls.push_back(c);
  return -4242;
}
int32_t ZAN_CALL HostClose(int32_t handle) {
  calls.push_back({"close", {}, {}, nullptr, handle, 0, nullptr, 0});
  return -11;
}
int32_t ZAN_CALL HostWrite(int32_t handle, const void *buffer, int32_t count) {
  calls.push_back({"write", {}, {}, buffer, handle, count, nullptr, 0});
  return -12;
}
int32_t ZAN_CALL HostRead(int32_t handle, void *buffer, int32_t count) {
  calls.push_back({"read", {}, {}, buffer, handle, count, nullptr, 0});
  return 5;
}
int32_t ZAN_CALL HostSeek(int32_t handle, int32_t offset, int32_t origin) {
  calls.push_back({"seek", {}, {}, nullptr, handle, offset, nullptr, origin});
  return 123;
}

IOFns HostTable(uint32_t version) {
  IOFns t;
  memset(&t, 0, sizeof t);
  t.version = version;
  t.create = HostCreate;
  t.remove = HostRemove;
  t.open = HostOpen;
  t.close = HostClose;
  t.write = HostWrite;
  t.read = HostRead;
  t.seek = HostSeek;
  return t;
}

// The 13 slots as numbers, for whole-table comparisons.
std::vector<uint32_t> Slots(const IOFns &t) {
  std::vector<uint32_t> out(IOFNS_SLOT_COUNT);
  memcpy(out.data(), &t, sizeof t);
  return out;
}

uint32_t Slot(void *fn) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn)); }

struct DocumentDeleter {
  void operator()(PcxDocument *doc) const { ZanPcxFree(doc); }
};
using Document = std::unique_ptr<PcxDocument, DocumentDeleter>;

Document NewDocument() {
  PcxDocument *doc = nullptr;
  EXPECT_EQ(ZanPcxNew(&doc), 0);
  return Document(doc);
}

const WCHAR kWidePath[] = WIDE("dir/caf\u00e9-\U0001F600.pcx");
const char kAnsiPath[] = "dir/caf\xC3\xA9-\xF0\x9F\x98\x80.pcx";  // the process's ANSI code page is UTF-8
const WCHAR kBaseUrl[] = WIDE("http://example.test/base/");

}  // namespace

TEST(IoTable, BuiltinTablesSlotBySlot) {
  IOFns wide, ansi;
  memset(&wide, 0xAB, sizeof wide);
  memset(&ansi, 0xAB, sizeof ansi);
  InitBuiltinIOFns(&wide);
  InitBuiltinIOFnsA(&ansi);
  const std::vector<uint32_t> zeros(5, 0);
  EXPECT_EQ(Slots(wide),
            (std::vector<uint32_t>{4, Slot((void *)BuiltinCreate), Slot((void *)BuiltinRemove),
                                   Slot((void *)BuiltinOpen), Slot((void *)BuiltinClose), Slot((void *)BuiltinWrite),
                                   Slot((void *)BuiltinRead), Slot((void *)BuiltinSeek), 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slots(ansi),
            (std::vector<uint32_t>{3, Slot((void *)BuiltinCreateA), Slot((void *)BuiltinRemoveA),
                                   Slot((void *)BuiltinOpenA), Slot((void *)BuiltinClose), Slot((void *)BuiltinWrite),
                                   Slot((void *)BuiltinRead), Slot((void *)BuiltinSeek), 0, 0, 0, 0, 0}));
}

TEST(IoTable, NewDocumentHandsOutAnsiTableThroughGetIOFns) {
  Document doc = NewDocument();
  ASSERT_TRUE(doc);
  IOFns expectedAnsi, expectedWide, got;
  InitBuiltinIOFnsA(&expectedAnsi);
  InitBuiltinIOFns(&expectedWide);
  memset(&got, 0xCD, sizeof got);
  EXPECT_EQ(ZanPcxGetIOFns(doc.get(), &got), 0);
  EXPECT_EQ(Slots(got), Slots(expectedAnsi));
  memset(&got, 0xCD, sizeof got);
  EXPECT_EQ(ZanPcxGetIOFnsW(doc.get(), &got), 0);
  EXPECT_EQ(Slots(got), Slots(expectedWide));

  // Setting the built-in table itself ends the special case for good.
  EXPECT_EQ(ZanPcxSetIOFns(doc.get(), &expectedWide), 0);
  EXPECT_EQ(doc->builtinIO, 0);
  EXPECT_EQ(ZanPcxGetIOFns(doc.get(), &got), 0);
  EXPECT_EQ(Slots(got), Slots(expectedWide));
}

TEST(IoTable, HostTableIsCopiedWholeAndNotKept) {
  Document doc = NewDocument();
  ASSERT_TRUE(doc);
  IOFns host = HostTable(0x00010004);
  for (int i = 0; i < 5; ++i) host.unused[i] = 0x1000u + i;  // copied, never called
  const std::vector<uint32_t> given = Slots(host);
  EXPECT_EQ(ZanPcxSetIOFnsW(doc.get(), &host), 0);
  host.read = nullptr;  // the driver took a copy at once
  IOFns got;
  EXPECT_EQ(ZanPcxGetIOFns(doc.get(), &got), 0);
  EXPECT_EQ(Slots(got), given);
  EXPECT_EQ(ZanPcxGetIOFnsW(doc.get(), &got), 0);
  EXPECT_EQ(Slots(got), given);
  EXPECT_EQ(Slots(doc->io), given);

  // One function under two names; every entry returns 0 even for absent arguments.
  EXPECT_EQ(reinterpret_cast<void *>(&ZanPcxSetIOFnsW), reinterpret_cast<void *>(&ZanPcxSetIOFns));
  EXPECT_EQ(ZanPcxSetIOFns(nullptr, &host), 0);
  EXPECT_EQ(ZanPcxSetIOFns(doc.get(), nullptr), 0);
  EXPECT_EQ(ZanPcxGetIOFns(nullptr, &got), 0);
  EXPECT_EQ(ZanPcxGetIOFnsW(doc.get(), nullptr), 0);
}

// Only the low-order half of the version counts, and only 4 means UTF-16.
TEST(IoTable, DispatchHandsPathsInTheTablesForm) {
  struct Case {
    uint32_t version;
    bool wide;
  };
  const Case cases[] = {{4, true}, {0x00010004, true}, {3, false}, {5, false}, {0x00040003, false}, {0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "version 0x" << std::hex << c.version);
    const IOFns table = HostTable(c.version);
    calls.clear();
    recordWide = c.wide;
    EXPECT_EQ(IoCreate(&table, kWidePath, FORMAT_DCX, IO_TYPE_CODE_ZANV, kBaseUrl, 0x8003), 77);
    EXPECT_EQ(IoOpen(&table, kWidePath, FORMAT_PCX, 0x41424344, kBaseUrl, 0x7FF32), 0);
    EXPECT_EQ(IoRemove(&table, kWidePath, -9), -4242);
    ASSERT_EQ(calls.size(), 3u);
    for (const Call &call : calls) {
      SCOPED_TRACE(call.slot);
      if (c.wide) {
        EXPECT_EQ(call.path, static_cast<const void *>(kWidePath));  // the driver's own text
        EXPECT_EQ(call.widePath, kWidePath);
      } else {
        EXPECT_EQ(call.ansiPath, kAnsiPath);
      }
    }
    // Every other argument passes unchanged; the base URL stays the document's UTF-16 text.
    EXPECT_EQ(calls[0].a, FORMAT_DCX);
    EXPECT_EQ(calls[0].b, IO_TYPE_CODE_ZANV);
    EXPECT_EQ(calls[0].base, static_cast<const void *>(kBaseUrl));
    EXPECT_EQ(calls[0].last, 0x8003);
    EXPECT_EQ(calls[1].a, FORMAT_PCX);
    EXPECT_EQ(calls[1].b, 0x41424344);
    EXPECT_EQ(calls[1].base, static_cast<const void *>(kBaseUrl));
    EXPECT_EQ(calls[1].last, 0x7FF32);
    EXPECT_EQ(calls[2].last, -9);

    // Handle calls go straight through, results unchanged, whatever the version.
    calls.clear();
    char buffer[8];
    EXPECT_EQ(IoClose(&table, 0), -11);
    EXPECT_EQ(IoWrite(&table, 3, buffer, 8), -12);
    EXPECT_EQ(IoRead(&table, 4, buffer, 6), 5);
    EXPECT_EQ(IoSeek(&table, 5, -769, 2), 123);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].a, 0);
    EXPECT_EQ(calls[1].path, buffer);
    EXPECT_EQ(calls[1].a, 3);
    EXPECT_EQ(calls[1].b, 8);
    EXPECT_EQ(calls[2].a, 4);
    EXPECT_EQ(calls[2].b, 6);
    EXPECT_EQ(calls[3].b, -769);
    EXPECT_EQ(calls[3].last, 2);
  }
}

TEST(IoTable, NullBaseUrlAndNullPathStayNull) {
  recordWide = false;
  const IOFns table = HostTable(3);
  calls.clear();
  IoOpen(&table, nullptr, 0, 0, nullptr, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, nullptr);
  EXPECT_EQ(calls[0].base, nullptr);
}

// An ANSI table never gets an absent path: without memory for the conversion the
// call fails before its slot runs.
TEST(IoTable, ConversionWithoutMemoryFailsTheCall) {
  struct Case {
    PlatformCall family;
    uint32_t version;
    bool slotCalled;
  };
  const Case cases[] = {
      {PlatformCall::Memory, 3, false},
      {PlatformCall::Text, 3, false},
      {PlatformCall::Memory, 4, true},  // nothing to convert
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "version " << c.version << " family " << uint32_t(c.family));
    recordWide = c.version == 4;
    const IOFns table = HostTable(c.version);
    using Op = int32_t (*)(const IOFns *);
    const Op ops[] = {
        [](const IOFns *t) { return IoCreate(t, kWidePath, 0, 0, nullptr, 0); },
        [](const IOFns *t) { return IoOpen(t, kWidePath, 0, 0, kBaseUrl, 0); },
        [](const IOFns *t) { return IoRemove(t, kWidePath, 0); },
    };
    for (Op op : ops) {
      calls.clear();
      PlatformFaultArm(c.family, 1, ERROR_NOT_ENOUGH_MEMORY, true);
      int32_t result = op(&table);
      PlatformFaultDisarm();
      EXPECT_EQ(calls.size(), c.slotCalled ? 1u : 0u);
      if (!c.slotCalled) {
        EXPECT_EQ(result, RC_NO_MEMORY);
      }
    }
  }
}

// The ANSI built-in functions on real files, with a UTF-8 (ANSI) name.
TEST(IoTable, AnsiBuiltinFunctionsReachLocalFiles) {
  ScratchFolder dir;
  const std::string file = dir / "caf\xC3\xA9.pcx";
  int32_t h = BuiltinCreateA(file.c_str(), FORMAT_PCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(BuiltinWrite(h, "ansi", 4), 0);
  EXPECT_EQ(BuiltinClose(h), 0);
  EXPECT_EQ(Contents(file), "ansi");

  h = BuiltinOpenA(file.c_str(), FORMAT_PCX, 0, nullptr, 0);  // a null base URL stays null
  ASSERT_GT(h, 0);
  char buffer[8] = {};
  EXPECT_EQ(BuiltinRead(h, buffer, 8), 4);
  EXPECT_STREQ(buffer, "ansi");
  EXPECT_EQ(BuiltinClose(h), 0);

  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(BuiltinOpenA(file.c_str(), FORMAT_PCX, 0, nullptr, 0), RC_NO_MEMORY);
  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(BuiltinRemoveA(file.c_str(), 0), RC_NO_MEMORY);
  PlatformFaultArm(PlatformCall::Memory, 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(BuiltinCreateA((dir / "new.pcx").c_str(), FORMAT_PCX, 0, nullptr, 0), RC_NO_MEMORY);
  PlatformFaultDisarm();
  EXPECT_FALSE(Exists(dir / "new.pcx"));
  EXPECT_TRUE(Exists(file));

  EXPECT_EQ(BuiltinRemoveA(file.c_str(), 0), 0);
  EXPECT_FALSE(Exists(file));
}

// A document on the ANSI built-in table (as a host gets it from ZanPcxGetIOFns)
// reaches the same files as on the UTF-16 one.
TEST(IoTable, DispatchThroughAnsiBuiltinTable) {
  ScratchFolder dir;
  IOFns ansi;
  InitBuiltinIOFnsA(&ansi);
  const WideString path = iotest::Wide(dir / "\xC3\xA9t\xC3\xA9.pcx");
  int32_t h = IoCreate(&ansi, path.c_str(), FORMAT_PCX, 0, nullptr, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(IoWrite(&ansi, h, "abc", 3), 0);
  EXPECT_EQ(IoClose(&ansi, h), 0);
  h = IoOpen(&ansi, path.c_str(), FORMAT_PCX, 0, nullptr, 2);
  ASSERT_GT(h, 0);
  EXPECT_EQ(IoSeek(&ansi, h, 0, 2), 3);
  EXPECT_EQ(IoWrite(&ansi, h, "d", 1), 0);
  EXPECT_EQ(IoClose(&ansi, h), 0);
  EXPECT_EQ(Contents(dir / "\xC3\xA9t\xC3\xA9.pcx"), "abcd");
  EXPECT_EQ(IoRemove(&ansi, path.c_str(), 0), 0);
}
