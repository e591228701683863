// messages.h: what the tool says on success (a confirmation, a note), silenced by -q.
#ifndef ZANHOST_MESSAGES_H
#define ZANHOST_MESSAGES_H

#include <string>

namespace zanhost {

// -q: nothing is printed on success; failures are still told.
void SetQuiet(bool quiet);
bool Quiet();

// Prints a line on the standard output, unless quiet.
void Say(const std::string &line);
// Prints a note (not a failure) on the standard error, unless quiet.
void Note(const std::string &text);

}  // namespace zanhost

#endif  // ZANHOST_MESSAGES_H
