// Names and meanings of result codes, and the one-line form of a failure.
#include "result_codes.h"

#include <cerrno>
#include <cstring>

#include "failure.h"
#include "znpcx.h"
#include "zntiffn_codec.h"

namespace zanhost {

namespace {

struct Named {
  const char *name = nullptr;
  const char *meaning = nullptr;
};

// The name and meaning of code from the public headers' tables: the driver's and core
// library's codes first, then the codec's.
Named Lookup(int32_t code) {
  if (const ZanResultCode *row = ZanPcxResultCodeFind(code)) return {row->name, row->meaning};
  for (int32_t i = 0; const PcxRleResultCode *row = PcxRleResultCodeAt(i); ++i)
    if (row->code == code) return {row->name, row->meaning};
  return {};
}

}  // namespace

const char *ResultName(int32_t code) { return Lookup(code).name; }

const char *ResultMeaning(int32_t code) { return Lookup(code).meaning; }

void FailSystem(std::string what, std::string file) {
  throw Failure{std::move(what), 0, std::move(file), strerror(errno)};
}

std::string DescribeFailure(const Failure &f) {
  std::string line = f.file.empty() ? f.what : f.file + ": " + f.what;
  if (!f.reason.empty()) {
    line += ": " + f.reason;
    if (f.code != 0) {
      const char *name = ResultName(f.code);
      line += std::string(" (") + (name ? name : "unknown result") + ", " + std::to_string(f.code) + ")";
    }
  } else if (f.code != 0) {
    const char *name = ResultName(f.code);
    line += std::string(": ") + (name ? name : "unknown result") + " (" + std::to_string(f.code) + ")";
    if (const char *meaning = ResultMeaning(f.code)) line += std::string(": ") + meaning;
  }
  return line;
}

}  // namespace zanhost
