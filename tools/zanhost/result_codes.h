// result_codes.h: names and meanings of the result codes a host meets.
#ifndef ZANHOST_RESULT_CODES_H
#define ZANHOST_RESULT_CODES_H

#include <cstdint>

namespace zanhost {

// The constant's name of a result code of the driver, the core library or the codec, or null.
const char *ResultName(int32_t code);
// A short meaning of that code, or null.
const char *ResultMeaning(int32_t code);

}  // namespace zanhost

#endif  // ZANHOST_RESULT_CODES_H
