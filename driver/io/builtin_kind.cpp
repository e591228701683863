// What kind of stream a built-in handle stands for.
#include "io/builtin.h"
#include "io/stream.h"

bool BuiltinIsLocalFile(int32_t handle) {
  if (handle <= 0) return false;
  const IoStream *stream = StreamOf(handle);
  return !stream->moduleRow && !stream->urlHandle;
}

bool BuiltinIsSeekableUrl(int32_t handle) {
  if (handle <= 0) return false;
  const IoStream *stream = StreamOf(handle);
  return !stream->moduleRow && stream->urlHandle && stream->emulatedSeek != 1;
}
