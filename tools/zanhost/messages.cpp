// Confirmations and notes.
#include "messages.h"

#include <cstdio>

namespace zanhost {

namespace {

// Keeps one process-wide quiet flag, off at the start, which SetQuiet changes and Say and Note
// check before each line they print.
bool &QuietFlag() {
  static bool quiet = false;
  return quiet;
}

}  // namespace

void SetQuiet(bool quiet) { QuietFlag() = quiet; }
bool Quiet() { return QuietFlag(); }

void Say(const std::string &line) {
  if (!Quiet()) printf("%s\n", line.c_str());
}

void Note(const std::string &text) {
  if (!Quiet()) fprintf(stderr, "zanhost: note: %s\n", text.c_str());
}

}  // namespace zanhost
