// URL streams. (Not built yet: no path is taken as a URL.)
#include "io/url.h"

bool OpenUrlStream(IoStream *, LPCWSTR, LPCWSTR) { return false; }
int32_t UrlRead(IoStream *, void *, int32_t) { return -1; }
int32_t UrlSeek(IoStream *, int32_t, int32_t) { return -1; }
void ReleaseUrlParts(IoStream *) {}
