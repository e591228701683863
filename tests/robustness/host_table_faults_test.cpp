// The host's I/O table fails its Nth call, for N = 1, 2, ... until a run no longer
// reaches the fault: reading fixtures, creating documents and editing a DCX file.
#include "robustness/fault_runs.h"
#include "robustness/seams.h"

using namespace faultrun;

namespace {

using seams::HostTableSeam;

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
