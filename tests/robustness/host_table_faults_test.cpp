// The host's I/O table fails its Nth call, for N = 1, 2, ... until a run no longer
// reaches the fault: reading fixtures, creating documents and editing a DCX file.
#include "robustness/fault_runs.h"

using namespace faultrun;

namespace {

const char *SlotName(uint32_t slot) {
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

// The countdown of the in-memory table over every slot.
class HostTableSeam {
 public:
  explicit HostTableSeam(int32_t code) : code_(code) { MemoryIo::Get().Reset(); }

  void Begin() {}
  void Arm(uint32_t n) {
    MemoryIo::Get().calls.clear();
    MemoryIo::Get().FailCall(n, zantest::kSlotsAll, code_);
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
  // The slot of the call that failed.
  uint32_t FiredSlot() const {
    const std::vector<zantest::IoCall> &calls = MemoryIo::Get().calls;
    return Fired() && n_ <= calls.size() ? static_cast<uint32_t>(calls[n_ - 1].slot) : 0u;
  }
  std::string FiredCall() const { return Fired() ? SlotName(FiredSlot()) : "none"; }
  // Every stream the run opened is closed again. A close that the table refuses leaves its
  // stream to the table: the driver has tried to close it, and a handle is not retried.
  void ExpectReleased() {
    int32_t left = MemoryIo::Get().OpenStreams() - abandoned_;
    if (FiredSlot() == zantest::kSlotClose) {
      EXPECT_LE(left, 1);
      abandoned_ += left;
    } else {
      EXPECT_EQ(left, 0) << "streams left open";
    }
  }

 private:
  int32_t code_;
  uint32_t n_ = 0;
  bool fired_ = false;
  bool armed_ = false;
  int32_t abandoned_ = 0;  // streams whose close the table refused
};

Target Memory(const std::string &name) { return Target{true, name}; }

}  // namespace

TEST(HostTableFaults, ReadingTheDcxFixture) {
  HostTableSeam seam(RC_READ_FAILED);
  ReadLoop(seam, Memory("mixed.dcx"), FORMAT_DCX, zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")));
}

TEST(HostTableFaults, ReadingThePcxFixture) {
  HostTableSeam seam(RC_READ_FAILED);
  ReadLoop(seam, Memory("palette.pcx"), FORMAT_PCX, zantest::ReadBytes(Fixture("peer_8bit.pcx")));
}

TEST(HostTableFaults, CreatingADcxOfThreePages) {
  HostTableSeam seam(RC_DISK_FULL);
  CreateLoop(seam, Memory("new.dcx"), FORMAT_DCX, WrittenPages());
}

TEST(HostTableFaults, CreatingAPcxWithItsPaletteBlock) {
  HostTableSeam seam(RC_DISK_FULL);
  CreateLoop(seam, Memory("new.pcx"), FORMAT_PCX, {WrittenPages()[1]});
}

TEST(HostTableFaults, EditingTheDcxFixture) {
  HostTableSeam seam(RC_WRITE_FAILED);
  EditLoop(seam, Memory("edit.dcx"), zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")), false);
}

TEST(HostTableFaults, CompactingTheEditedDcxAtClose) {
  HostTableSeam seam(RC_WRITE_FAILED);
  EditLoop(seam, Memory("edit.dcx"), zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")), true);
}
