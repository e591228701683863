// Edit scripts under faults, each run held to the exact pages it may leave (script_faults.h):
// the host table failing once, from a call on, or moving half a transfer; the platform
// layer failing once or from a call on, C++ allocations included, on local files; and
// "mem:" documents with the module's own slots or its allocations failing.
#include "robustness/script_faults.h"
#include "robustness/seams.h"

using namespace scriptfaults;
using seams::Fault;
using seams::Family;

namespace {

std::string ScriptName(const testing::TestParamInfo<Script> &info) { return info.param.name; }

Place HostTable() {
  MemoryIo::Get().endOnEmptyWrite = true;
  return Place::Make(Backing::HostTable, 4, "edit");
}

const Family kNew{"new", PlatformCall::New, ERROR_NOT_ENOUGH_MEMORY};

}  // namespace

class ScriptFaults : public testing::TestWithParam<Script> {};

TEST_P(ScriptFaults, HostTableFailsOnce) {
  seams::HostTableSeam seam(RC_WRITE_FAILED);
  ScriptLoop(seam, HostTable(), GetParam());
}

TEST_P(ScriptFaults, HostTableFailsFromThenOn) {
  seams::HostTableSeam seam(RC_DISK_FULL, Fault::FromThenOn);
  ScriptLoop(seam, HostTable(), GetParam());
}

TEST_P(ScriptFaults, HostTableMovesHalfATransfer) {
  seams::HostTableSeam seam(RC_DISK_FULL, Fault::Short);
  ScriptLoop(seam, HostTable(), GetParam());
}

TEST_P(ScriptFaults, AllocationsFailOnceOnALocalFile) {
  seams::PlatformSeam seam(kNew);
  ScriptLoop(seam, Place::Make(Backing::LocalFile, 4, "edit"), GetParam());
}

TEST_P(ScriptFaults, AllocationsFailFromThenOnOnALocalFile) {
  seams::PlatformSeam seam(kNew, Fault::FromThenOn);
  ScriptLoop(seam, Place::Make(Backing::LocalFile, 4, "edit"), GetParam());
}

TEST_P(ScriptFaults, WritesFailFromThenOnOnALocalFile) {
  seams::PlatformSeam seam({"write", PlatformCall::Write, ERROR_DISK_FULL}, Fault::FromThenOn);
  ScriptLoop(seam, Place::Make(Backing::LocalFile, 4, "edit"), GetParam());
}

TEST_P(ScriptFaults, ModuleSlotsFailOnceOnMem) {
  seams::ModuleTableSeam seam(RC_WRITE_FAILED, Fault::Once);
  ScriptLoop(seam, Place::Make(Backing::MemModule, 4, "edit"), GetParam());
}

TEST_P(ScriptFaults, ModuleSlotsFailFromThenOnOnMem) {
  seams::ModuleTableSeam seam(RC_DISK_FULL, Fault::FromThenOn);
  ScriptLoop(seam, Place::Make(Backing::MemModule, 3, "edit"), GetParam());
}

TEST_P(ScriptFaults, AllocationsFailOnceOnMem) {
  seams::ModuleTableSeam::Wrap();  // the module loaded before the loop: its own start-up is not counted
  seams::PlatformSeam seam(kNew);
  ScriptLoop(seam, Place::Make(Backing::MemModule, 4, "edit"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFaults, testing::ValuesIn(Scripts()), ScriptName);
