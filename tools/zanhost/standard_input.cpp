// The standard input spooled to a temporary file, once per run.
#include "standard_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "failure.h"
#include "temp_files.h"

namespace zanhost {

namespace {

// The spooled copy; its destructor removes it when the tool ends normally.
struct Spool {
  std::string path;
  ~Spool() {
    if (path.empty()) return;
    unlink(path.c_str());
    ForgetTempFile(path);
  }
};

Spool &TheSpool() {
  static Spool spool;
  return spool;
}

}  // namespace

std::string InputPath(const std::string &arg) {
  if (arg != "-") return arg;
  Spool &spool = TheSpool();
  if (!spool.path.empty()) return spool.path;
  const char *folder = getenv("TMPDIR");
  int fd = -1;
  spool.path = MakeTempBeside(std::string(folder && *folder ? folder : "/tmp") + "/stdin", &fd);
  char piece[1 << 16];
  for (;;) {
    const size_t n = fread(piece, 1, sizeof piece, stdin);
    if (n > 0 && write(fd, piece, n) != ssize_t(n)) {
      close(fd);
      FailSystem("cannot keep the standard input in a temporary file", spool.path);
    }
    if (n < sizeof piece) break;
  }
  const bool bad = ferror(stdin);
  close(fd);
  if (bad) FailSystem("cannot read the standard input", "-");
  return spool.path;
}

}  // namespace zanhost
