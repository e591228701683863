// The standard input spooled to a temporary file, once per run.
#include "standard_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "failure.h"
#include "temp_files.h"

namespace zanhost {

namespace {

// The spooled copy, a locked temporary file that its destructor removes when the tool ends
// normally (a signal's handler removes it otherwise).
struct Spool {
  std::unique_ptr<TempFile> file;
};

Spool &TheSpool() {
  static Spool spool;
  return spool;
}

}  // namespace

std::string InputPath(const std::string &arg) {
  if (arg != "-") return arg;
  Spool &spool = TheSpool();
  if (spool.file) return spool.file->Path();
  const char *folder = getenv("TMPDIR");
  spool.file = std::make_unique<TempFile>(std::string(folder && *folder ? folder : "/tmp") + "/stdin", false);
  const int fd = spool.file->fd();
  char piece[1 << 16];
  for (;;) {
    const size_t n = fread(piece, 1, sizeof piece, stdin);
    if (n > 0 && write(fd, piece, n) != ssize_t(n))
      FailSystem("cannot keep the standard input in a temporary file", spool.file->Path());
    if (n < sizeof piece) break;
  }
  if (ferror(stdin)) FailSystem("cannot read the standard input", "-");
  return spool.file->Path();
}

}  // namespace zanhost
