// The format catalogue. (Not built yet.)
#include "znpcx.h"

extern "C" int32_t ZAN_CALL ZanPcxGetName(char *buffer) {
  // Two NULs end an empty filter list, so a non-null buffer must have room for at least two bytes.
  if (buffer) buffer[0] = buffer[1] = '\0';
  return RC_OK;
}
extern "C" int32_t ZAN_CALL ZanPcxGetFormatCount(int32_t, int32_t, int16_t *count) {
  // Having no formats counts as success here, whereas both name calls below answer
  // RC_NOT_AVAILABLE whatever their arguments.
  if (count) *count = 0;
  return 0;
}
extern "C" int32_t ZAN_CALL ZanPcxGetFormatName(int32_t, int32_t, int32_t, int32_t, int32_t) {
  return RC_NOT_AVAILABLE;
}
extern "C" int32_t ZAN_CALL ZanPcxGetFormatNameW(int32_t, int32_t, int32_t, int32_t, int32_t) {
  return RC_NOT_AVAILABLE;
}
