// url.h: streams that read http, https and ftp URLs through the Internet library.
#ifndef ZAN_IO_URL_H
#define ZAN_IO_URL_H

#include <cstdint>

#include "io/stream.h"

// The URL step of the built-in open: true when the stream is now a URL stream
// (urlHandle set, path holding the resolved URL); false to go on with a local file.
bool OpenUrlStream(IoStream *stream, LPCWSTR path, LPCWSTR baseUrl);
// Reads from a URL stream: bytes read, or -1.
int32_t UrlRead(IoStream *stream, void *buffer, int32_t count);
// Positions a URL stream: the new position, or -1.
int32_t UrlSeek(IoStream *stream, int32_t offset, int32_t origin);
// Closes the stream's Internet handles and drops its library reference (part of ReleaseStream).
void ReleaseUrlParts(IoStream *stream);

#endif  // ZAN_IO_URL_H
