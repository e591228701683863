// seams.h: the places where the fault loops make a call fail.
//
// A Seam notes what the process holds before a run (Begin), arms the Nth call of its kind
// to fail (Arm), tells whether the run reached it (Fired), disarms (Disarm), names the call
// that failed (FiredCall), and checks after the run that everything the run took was given
// back (ExpectReleased). Each fails its calls in one of three ways (Fault): the Nth call
// only; the Nth and every later one ("the disk stays full"); or, for reads and writes, the
// Nth moving half its bytes (a short read returns them, a short write then fails).
// - HostTableSeam: the in-memory host table (MemoryIo), over every slot.
// - PlatformSeam: one family of the platform layer, C++ allocations (PlatformCall::New)
//   included, for local files, "mem:" files and the core library.
// - ModuleTableSeam: the "mem:" module's own table, wrapped so that its slots fail.
#ifndef ZAN_TESTS_ROBUSTNESS_SEAMS_H
#define ZAN_TESTS_ROBUSTNESS_SEAMS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "io/modules.h"
#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "support/memory_io.h"

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace seams {

using zantest::MemoryIo;

enum class Fault { Once, FromThenOn, Short };

inline const char *SlotName(uint32_t slot) {
  switch (slot) {
    case zantest::kSlotCreate: return "create";
    case zantest::kSlotRemove: return "remove";
    case zantest::kSlotOpen: return "open";
    case zantest::kSlotClose: return "close";
    case zantest::kSlotWrite: return "write";
    case zantest::kSlotRead: return "read";
    case zantest::kSlotSeek: return "seek";
  }
  return "?";
}

// The countdown of the in-memory table over every slot (reads and writes for Short).
class HostTableSeam {
 public:
  explicit HostTableSeam(int32_t code, Fault fault = Fault::Once) : code_(code), fault_(fault) {
    MemoryIo::Get().Reset();
  }

  void Begin() {}
  void Arm(uint32_t n) {
    MemoryIo &io = MemoryIo::Get();
    io.calls.clear();
    if (fault_ == Fault::Short) {
      io.ShortCall(n, code_);
    } else {
      io.FailCall(n, zantest::kSlotsAll, code_, fault_ == Fault::FromThenOn);
    }
    n_ = n;
    fired_ = false;
    armed_ = true;
  }
  bool Fired() const { return armed_ ? MemoryIo::Get().FaultFired() : fired_; }
  void Disarm() {
    if (!armed_) return;
    armed_ = false;
    fired_ = MemoryIo::Get().FaultFired();
    // ZAN_FAULT_DUMP=n prints the slot calls of run n.
    const char *dump = getenv("ZAN_FAULT_DUMP");
    if (dump && strtoul(dump, nullptr, 10) == n_) {
      for (const zantest::IoCall &call : MemoryIo::Get().calls) {
        printf("  %-6s handle %d count %d offset %d origin %d -> %d\n", SlotName(call.slot), call.handle, call.count,
               call.offset, call.origin, call.result);
      }
    }
    MemoryIo::Get().FailCall(0, 0, 0);
  }
  // The slot of the call that failed first: the Nth call, of reads and writes for Short.
  uint32_t FiredSlot() const {
    if (!Fired()) return 0;
    uint32_t slots = fault_ == Fault::Short ? zantest::kSlotRead | zantest::kSlotWrite : zantest::kSlotsAll;
    uint32_t seen = 0;
    for (const zantest::IoCall &call : MemoryIo::Get().calls) {
      if ((call.slot & slots) && ++seen == n_) return call.slot;
    }
    return 0;
  }
  std::string FiredCall() const {
    if (!Fired()) return "none";
    std::string name = SlotName(FiredSlot());
    return fault_ == Fault::FromThenOn ? name + " and on" : fault_ == Fault::Short ? "short " + name : name;
  }
  // True when the fault also refused the removal of a file the run created.
  bool StopsRemoval() const { return fault_ == Fault::FromThenOn && Fired(); }
  // Every stream the run opened is closed again. A close that the table refuses leaves its
  // stream to the table: the driver has tried to close it, and a handle is not retried.
  void ExpectReleased() {
    int32_t left = MemoryIo::Get().OpenStreams() - abandoned_;
    bool closeFailed = FiredSlot() == zantest::kSlotClose || (fault_ == Fault::FromThenOn && Fired());
    if (closeFailed) {
      EXPECT_LE(left, 1);
      abandoned_ += left;
    } else {
      EXPECT_EQ(left, 0) << "streams left open";
    }
  }

 private:
  int32_t code_;
  Fault fault_;
  uint32_t n_ = 0;
  bool fired_ = false;
  bool armed_ = false;
  int32_t abandoned_ = 0;  // streams whose close the table refused
};

// One family of platform calls and the error its failing call reports.
struct Family {
  const char *name;
  PlatformCall calls;
  uint32_t error;
};

// Test names carry the family's name.
inline void PrintTo(const Family &family, std::ostream *out) { *out << family.name; }

// The number of file descriptors the process holds (on Windows: its handles).
inline int OpenDescriptors() {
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
  // having tried once, holds no handle to try again: when closes fail one stream and its
  // file per run are excused, and no leak check runs.
  explicit PlatformSeam(const Family &family, Fault fault = Fault::Once)
      : family_(family), fault_(fault), closing_(family.calls == PlatformCall::Close) {
    if (closing_ && __lsan_disable) __lsan_disable();
  }
  ~PlatformSeam() {
    if (closing_ && __lsan_enable) __lsan_enable();
  }

  void Begin() { descriptors_ = OpenDescriptors(); }
  void Arm(uint32_t n) {
    PlatformFaultArm(family_.calls, n, family_.error, fault_ == Fault::FromThenOn);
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
  std::string FiredCall() const {
    if (!Fired()) return "none";
    return fault_ == Fault::FromThenOn ? std::string(family_.name) + " and on" : family_.name;
  }
  // True when the fault also refused the removal of a file the run created: the name
  // the removal needs is built in memory.
  bool StopsRemoval() const {
    return fault_ == Fault::FromThenOn && family_.calls == PlatformCall::New && Fired();
  }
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
  Fault fault_;
  bool closing_;
  int descriptors_ = 0;
  bool armed_ = false;
  bool fired_ = false;
};

// The "mem:" module's table behind a wrapper whose slots fail on a countdown: the module
// stays what it is, the driver meets the failures a module can report.
class ModuleTableSeam {
 public:
  ModuleTableSeam(int32_t code, Fault fault) {
    State().code = code;
    State().repeat = fault == Fault::FromThenOn;
  }
  ~ModuleTableSeam() {
    if (State().wrapped) FindIoModule(WIDE("mem:x"))->table = State().real;
  }

  // Binds "mem:" (loading the module) and puts the wrapper in its row's place.
  static void Wrap() {
    if (State().wrapped) return;
    IoModuleEntry *row = BindIoModule(nullptr, WIDE("mem:x"));
    ASSERT_NE(row, nullptr) << "the mem: module does not load";
    State().real = row->table;
    static IOFns wrapper;
    wrapper = *State().real;
    wrapper.create = Create, wrapper.remove = Remove, wrapper.open = Open, wrapper.close = Close;
    wrapper.write = Write, wrapper.read = Read, wrapper.seek = Seek;
    row->table = &wrapper;
    State().wrapped = true;
  }

  void Begin() { Wrap(); }
  void Arm(uint32_t n) {
    State().countdown = n;
    State().fired = false;
    State().firedSlot = "";
  }
  bool Fired() const { return State().fired; }
  void Disarm() { State().countdown = 0; }
  std::string FiredCall() const {
    if (!Fired()) return "none";
    return "module " + State().firedSlot + (State().repeat ? " and on" : "");
  }
  bool StopsRemoval() const { return State().repeat && Fired(); }
  // The module's handles are the driver's to close; one whose close failed is the module's.
  void ExpectReleased() const {}

 private:
  struct Countdown {
    const IOFns *real = nullptr;
    bool wrapped = false;
    uint32_t countdown = 0;
    int32_t code = 0;
    bool repeat = false;
    bool fired = false;
    std::string firedSlot;
  };
  static Countdown &State() {
    static Countdown state;
    return state;
  }
  static bool Hit(const char *slot) {
    Countdown &s = State();
    if (s.countdown == 0 || --s.countdown > 0) return false;
    if (s.repeat) s.countdown = 1;
    if (!s.fired) s.firedSlot = slot;
    s.fired = true;
    return true;
  }
  static int32_t ZAN_CALL Create(const void *path, int32_t f, int32_t t, const void *b, int32_t flags) {
    return Hit("create") ? State().code : State().real->create(path, f, t, b, flags);
  }
  static int32_t ZAN_CALL Remove(const void *path, int32_t p) {
    return Hit("remove") ? State().code : State().real->remove(path, p);
  }
  static int32_t ZAN_CALL Open(const void *path, int32_t f, int32_t t, const void *b, int32_t mode) {
    return Hit("open") ? State().code : State().real->open(path, f, t, b, mode);
  }
  static int32_t ZAN_CALL Close(int32_t h) { return Hit("close") ? State().code : State().real->close(h); }
  static int32_t ZAN_CALL Write(int32_t h, const void *buffer, int32_t count) {
    return Hit("write") ? State().code : State().real->write(h, buffer, count);
  }
  static int32_t ZAN_CALL Read(int32_t h, void *buffer, int32_t count) {
    return Hit("read") ? State().code : State().real->read(h, buffer, count);
  }
  static int32_t ZAN_CALL Seek(int32_t h, int32_t offset, int32_t origin) {
    return Hit("seek") ? State().code : State().real->seek(h, offset, origin);
  }
};

}  // namespace seams

#endif  // ZAN_TESTS_ROBUSTNESS_SEAMS_H
