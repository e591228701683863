/* loader.h: how the C host loads the driver library and finds its setup entry. */
#ifndef ZAN_TESTS_C_HOST_LOADER_H
#define ZAN_TESTS_C_HOST_LOADER_H

#include "znpcx.h"

/* Loads the driver library at path and returns its ZanIFSetupEx, or null. */
int32_t(ZAN_CALL *LoadDriverSetup(const char *path))(int32_t *, ZanEntryPoint *, int32_t);

#endif /* ZAN_TESTS_C_HOST_LOADER_H */
