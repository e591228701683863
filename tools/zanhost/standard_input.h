// standard_input.h: "-" as an input, the standard input kept in a temporary file.
#ifndef ZANHOST_STANDARD_INPUT_H
#define ZANHOST_STANDARD_INPUT_H

#include <string>

namespace zanhost {

// arg, or for "-" a local file holding the standard input: a DCX needs seeking, so the input is
// first copied whole into a temporary file (mode 0600, removed when the tool ends or a signal
// ends it). The first "-" copies; later ones (check reads its input twice) get the same file.
// Throws a Failure.
std::string InputPath(const std::string &arg);

}  // namespace zanhost

#endif  // ZANHOST_STANDARD_INPUT_H
