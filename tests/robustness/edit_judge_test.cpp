// Every edit of a five-page DCX file (and a PCX page written anew) with the Nth call
// failing, for every N, each run held to the four points of edit_judge.h: through a host's
// own table over the built-in one (a call that fails once, from then on, or moves half
// its bytes), through the platform layer on a local file (by the built-in table, and by its
// functions handed back as a host's), and through the "mem:" module.
#include <tuple>

#include "robustness/edit_judge.h"
#include "robustness/seams.h"

using namespace judge;

namespace {

Place Local() { return Place::Make(Backing::LocalFile, 4, "judged.dcx"); }
Place Mem() { return Place::Make(Backing::MemModule, 4, "judged.dcx"); }
Place On(bool mem) { return mem ? Mem() : Local(); }
Place HandedBack() {
  Place p = Place::Make(Backing::LocalFile, 4, "judged.dcx");
  p.handedBack = true;
  return p;
}

const char *const kWrapperFaults[] = {"once", "and_on", "short"};

const seams::Family kFamilies[] = {
    {"read", PlatformCall::Read, ERROR_READ_FAULT},
    {"write", PlatformCall::Write, ERROR_DISK_FULL},
    {"seek", PlatformCall::Seek, ERROR_GEN_FAILURE},
    {"memory", PlatformCall::Memory, ERROR_NOT_ENOUGH_MEMORY},
};

// (edit, on "mem:" rather than a local file, fault)
using HostCase = std::tuple<Edit, bool, int>;
// (edit, fails from then on rather than once, platform family)
using PlatformCase = std::tuple<Edit, bool, int>;

std::string HostName(const testing::TestParamInfo<HostCase> &info) {
  return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_mem_" : "_local_") +
         kWrapperFaults[std::get<2>(info.param)];
}

std::string PlatformName(const testing::TestParamInfo<PlatformCase> &info) {
  return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_and_on_" : "_once_") +
         kFamilies[std::get<2>(info.param)].name;
}

}  // namespace

class HostTableJudge : public testing::TestWithParam<HostCase> {};
class PlatformJudge : public testing::TestWithParam<PlatformCase> {};
class ModuleJudge : public testing::TestWithParam<std::tuple<Edit, bool>> {};
class HandedBackJudge : public testing::TestWithParam<PlatformCase> {};

TEST_P(HostTableJudge, EveryCallFails) {
  HostWrapper seam(static_cast<HostWrapper::Fault>(std::get<2>(GetParam())));
  JudgeLoop(seam, On(std::get<1>(GetParam())), std::get<0>(GetParam()), true);
}

TEST_P(PlatformJudge, LocalFile) {
  seams::PlatformSeam seam(kFamilies[std::get<2>(GetParam())],
                           std::get<1>(GetParam()) ? seams::Fault::FromThenOn : seams::Fault::Once);
  JudgeLoop(seam, Local(), std::get<0>(GetParam()), false);
}

// The built-in functions as a host's table: the driver's small pieces, gathered by the stream.
TEST_P(HandedBackJudge, LocalFile) {
  seams::PlatformSeam seam(kFamilies[std::get<2>(GetParam())],
                           std::get<1>(GetParam()) ? seams::Fault::FromThenOn : seams::Fault::Once);
  JudgeLoop(seam, HandedBack(), std::get<0>(GetParam()), false);
}

TEST_P(ModuleJudge, MemSlots) {
  bool andOn = std::get<1>(GetParam());
  seams::ModuleTableSeam seam(andOn ? RC_DISK_FULL : RC_WRITE_FAILED, andOn ? seams::Fault::FromThenOn : seams::Fault::Once);
  JudgeLoop(seam, Mem(), std::get<0>(GetParam()), false);
}

INSTANTIATE_TEST_SUITE_P(Edits, HostTableJudge,
                         testing::Combine(testing::ValuesIn(Edits()), testing::Bool(), testing::Range(0, 3)), HostName);
INSTANTIATE_TEST_SUITE_P(Edits, PlatformJudge,
                         testing::Combine(testing::ValuesIn(Edits()), testing::Bool(), testing::Range(0, 4)),
                         PlatformName);
INSTANTIATE_TEST_SUITE_P(Edits, HandedBackJudge,
                         testing::Combine(testing::ValuesIn(Edits()), testing::Bool(), testing::Range(0, 4)),
                         PlatformName);
INSTANTIATE_TEST_SUITE_P(Edits, ModuleJudge, testing::Combine(testing::ValuesIn(Edits()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Edit, bool>> &info) {
                           return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_and_on" : "_once");
                         });
