// temp_files.h: the temporary files the tool makes beside its outputs, removed however it ends.
#ifndef ZANHOST_TEMP_FILES_H
#define ZANHOST_TEMP_FILES_H

#include <string>

namespace zanhost {

// Removes every temporary file still listed when SIGINT or SIGTERM ends the tool, then dies of
// that signal as it would have.
void RemoveTempFilesOnSignals();

// A new empty file beside path, mode 0600 (the user's data is in it before it takes its final
// mode), listed for removal on a signal; throws a Failure. *fd is its open descriptor.
std::string MakeTempBeside(const std::string &path, int *fd);

// Takes a temporary file off the list, once it is renamed or removed.
void ForgetTempFile(const std::string &temp);

// The mode a new file gets under the user's umask.
unsigned NewFileMode();

}  // namespace zanhost

#endif  // ZANHOST_TEMP_FILES_H
