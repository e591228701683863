// Names and meanings of result codes.
#include "result_codes.h"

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

}  // namespace zanhost
