// The platform layer fails its Nth call of one family (memory, file open, read, write,
// seek, close, delete, text conversion), for N = 1, 2, ... until a run no longer
// reaches the fault: the same operations on local files through the built-in table.
#include <filesystem>

#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "robustness/fault_runs.h"

using namespace faultrun;

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// One family of platform calls and the error its failing call reports.
struct Family {
  const char *name;
  PlatformCall calls;
  uint32_t error;
};

const Family kFamilies[] = {
    {"memory", PlatformCall::Memory, ERROR_NOT_ENOUGH_MEMORY},
    {"open", PlatformCall::Open, ERROR_SHARING_VIOLATION},
    {"read", PlatformCall::Read, ERROR_READ_FAULT},
    {"write", PlatformCall::Write, ERROR_DISK_FULL},
    {"seek", PlatformCall::Seek, ERROR_GEN_FAILURE},
    {"close", PlatformCall::Close, ERROR_GEN_FAILURE},
    {"delete", PlatformCall::Delete, ERROR_ACCESS_DENIED},
    {"text", PlatformCall::Text, ERROR_NO_UNICODE_TRANSLATION},
};

// The number of file descriptors the process holds (on Windows: its handles).
int OpenDescriptors() {
#if defined(_WIN32)
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return static_cast<int>(handles);
#else
  int n = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    ++n;
  }
  return n;
#endif
}

// The countdown of the platform layer over one family.
class PlatformSeam {
 public:
  // A CloseHandle that fails keeps its stream (its handle stays valid), and the document,
  // having tried once, holds no handle to try again: for the close family one stream and
  // its file per run are excused, and no leak check runs.
  explicit PlatformSeam(const Family &family) : family_(family), closing_(family.calls == PlatformCall::Close) {
    if (closing_ && __lsan_disable) __lsan_disable();
  }
  ~PlatformSeam() {
    if (closing_ && __lsan_enable) __lsan_enable();
  }

  void Begin() { descriptors_ = OpenDescriptors(); }
  void Arm(uint32_t n) {
    PlatformFaultArm(family_.calls, n, family_.error);
    armed_ = true;
    fired_ = false;
  }
  bool Fired() const { return armed_ ? PlatformFaultFired() : fired_; }
  void Disarm() {
    if (!armed_) return;
    fired_ = PlatformFaultFired();
    PlatformFaultDisarm();
    armed_ = false;
  }
  std::string FiredCall() const { return Fired() ? family_.name : "none"; }
  // No file handle and no memory block outlives the run.
  void ExpectReleased() const {
    if (closing_) {
      EXPECT_LE(OpenDescriptors(), descriptors_ + (Fired() ? 1 : 0)) << "file handles left open";
      return;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors_) << "file handles left open";
    if (__lsan_do_recoverable_leak_check) {
      EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory leaked";
    }
  }

 private:
  Family family_;
  bool closing_;
  int descriptors_ = 0;
  bool armed_ = false;
  bool fired_ = false;
};

// Test names carry the family's name.
void PrintTo(const Family &family, std::ostream *out) { *out << family.name; }

Target Local(const std::string &name) { return Target{false, zantest::TempPath(name)}; }

class PlatformFaults : public testing::TestWithParam<Family> {};

std::string FamilyName(const testing::TestParamInfo<Family> &info) { return info.param.name; }

}  // namespace

TEST_P(PlatformFaults, ReadingTheDcxFixture) {
  PlatformSeam seam(GetParam());
  ReadLoop(seam, Local("mixed.dcx"), FORMAT_DCX, zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")));
}

TEST_P(PlatformFaults, ReadingThePcxFixture) {
  PlatformSeam seam(GetParam());
  ReadLoop(seam, Local("palette.pcx"), FORMAT_PCX, zantest::ReadBytes(Fixture("peer_8bit.pcx")));
}

TEST_P(PlatformFaults, CreatingADcxOfThreePages) {
  PlatformSeam seam(GetParam());
  CreateLoop(seam, Local("new.dcx"), FORMAT_DCX, WrittenPages());
}

TEST_P(PlatformFaults, CreatingAPcxWithItsPaletteBlock) {
  PlatformSeam seam(GetParam());
  CreateLoop(seam, Local("new.pcx"), FORMAT_PCX, {WrittenPages()[1]});
}

TEST_P(PlatformFaults, EditingTheDcxFixture) {
  PlatformSeam seam(GetParam());
  EditLoop(seam, Local("edit.dcx"), zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")), false);
}

TEST_P(PlatformFaults, CompactingTheEditedDcxAtClose) {
  PlatformSeam seam(GetParam());
  EditLoop(seam, Local("edit.dcx"), zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")), true);
}

INSTANTIATE_TEST_SUITE_P(Families, PlatformFaults, testing::ValuesIn(kFamilies), FamilyName);
