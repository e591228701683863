// ZanIFSetup and ZanIFSetupEx: the host's table of entry points.
#include "znpcx.h"

namespace {

template <typename Fn>
ZanEntryPoint Entry(Fn fn) {
  return reinterpret_cast<ZanEntryPoint>(fn);
}

}  // namespace

extern "C" int32_t ZAN_CALL ZanIFSetup(int32_t *count, ZanEntryPoint *fns) {
  const ZanEntryPoint base[] = {
      Entry(ZanPcxNew),           Entry(ZanPcxNew2),          Entry(ZanPcxFree),
      Entry(ZanPcxError),         Entry(ZanPcxDocOpen),       Entry(ZanPcxDocClose),
      Entry(ZanPcxDocTags),       Entry(ZanPcxDocPageCount),  Entry(ZanPcxDocPageCheck),
      Entry(ZanPcxDocPageMove),   Entry(ZanPcxDocPageDelete), Entry(ZanPcxPageOpen),
      Entry(ZanPcxPageReset),     Entry(ZanPcxPageClose),     Entry(ZanPcxPageTags),
      Entry(ZanPcxPageRead),      Entry(ZanPcxPageWrite),     Entry(ZanPcxPageGetData),
      Entry(ZanPcxGetName),       Entry(ZanPcxSetIOFns),      Entry(ZanPcxGetIOFns),
      Entry(ZanPcxGetFormatCount), Entry(ZanPcxGetFormatName),
  };
  static_assert(sizeof base / sizeof base[0] == SLOT_GET_FORMAT_NAME + 1, "slots 0 to 22");
  // A null table or count pointer gets nothing written, rather than a crash.
  if (fns) {
    for (int i = 0; i <= SLOT_GET_FORMAT_NAME; ++i) fns[i] = base[i];
  }
  if (count) *count = DRIVER_BASE_SLOT_COUNT;
  return RC_OK;
}

extern "C" int32_t ZAN_CALL ZanIFSetupEx(int32_t *count, ZanEntryPoint *fns, int32_t slotCount) {
  int32_t result = ZanIFSetup(count, fns);
  if (result != RC_OK || !fns) return result;
  // Slot 25 is the same function as slot 19 under its second name.
  if (slotCount > SLOT_SET_IOFNS_W) fns[SLOT_SET_IOFNS_W] = Entry(ZanPcxSetIOFns);
  if (slotCount > SLOT_GET_IOFNS_W) fns[SLOT_GET_IOFNS_W] = Entry(ZanPcxGetIOFnsW);
  if (slotCount > SLOT_GET_FORMAT_NAME_W) fns[SLOT_GET_FORMAT_NAME_W] = Entry(ZanPcxGetFormatNameW);
  return RC_OK;
}
