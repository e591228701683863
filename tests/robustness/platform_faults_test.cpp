// The platform layer fails its Nth call of one family (memory, file open, read, write,
// seek, close, delete, text conversion), for N = 1, 2, ... until a run no longer
// reaches the fault: the same operations on local files through the built-in table.
#include <filesystem>

#include "platform/fault_injection.h"
#include "platform/win32.h"
#include "robustness/fault_runs.h"
#include "robustness/seams.h"

using namespace faultrun;

namespace {

using seams::Family;
using seams::PlatformSeam;

// Each row becomes one parameter of the suite, so the eight rows and the six TEST_P bodies below
// give 48 tests; a new row adds six more. The first field ends up in the test name, so it must be
// unique and hold only letters, digits or underscores.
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

// The false flag selects a file on disk, where the host table tests pass true for a target in
// memory.
Target Local(const std::string &name) { return Target{false, zantest::TempPath(name)}; }

class PlatformFaults : public testing::TestWithParam<Family> {};

// Without this generator GoogleTest would number the cases, and a failure would show /3 instead of
// /write.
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
  // Index 1 takes the second of the pages that the DCX test writes in full, passed as a list of
  // one.
  CreateLoop(seam, Local("new.pcx"), FORMAT_PCX, {WrittenPages()[1]});
}

TEST_P(PlatformFaults, EditingTheDcxFixture) {
  PlatformSeam seam(GetParam());
  EditLoop(seam, Local("edit.dcx"), zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")), false);
}

TEST_P(PlatformFaults, CompactingTheEditedDcxAtClose) {
  PlatformSeam seam(GetParam());
  // Only the final true differs from the editing test above: it adds the compaction at close to
  // the same edit.
  EditLoop(seam, Local("edit.dcx"), zantest::ReadBytes(Fixture("pages_mixed_magick.dcx")), true);
}

INSTANTIATE_TEST_SUITE_P(Families, PlatformFaults, testing::ValuesIn(kFamilies), FamilyName);
