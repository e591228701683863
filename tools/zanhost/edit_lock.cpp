// The lock an edit holds on its file, and the look at whether the file is still the one copied.
#include "edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "failure.h"

namespace zanhost {

namespace {

bool SameInode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Monotonic time, so that setting the system clock neither shortens nor stretches a wait.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

std::string ResolveLinks(const std::string &path, const std::string &shown) {
  char *real = realpath(path.c_str(), nullptr);
  if (!real) FailSystem("cannot open the file to edit", shown);
  std::string out = real;
  free(real);
  return out;
}

EditLock::EditLock(const std::string &path, const std::string &shown, double waitSeconds) {
  // Set once, outside the loop, so that going round again for a replaced file does not restart the
  // wait.
  const double until = Now() + waitSeconds;
  for (;;) {
    fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) FailSystem("cannot open the file to edit", shown);
    // Tries about every 10 ms until the deadline; a wait of 0 makes a single try. An error other
    // than EWOULDBLOCK ends the loop at once.
    int locked;
    while ((locked = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK && Now() < until) usleep(10000);
    if (locked != 0) {
      // close may change errno, so the reason is kept for the message.
      const int error = errno;
      close(fd_);
      fd_ = -1;
      if (error == EWOULDBLOCK) FailPlain(shown + " is being edited by another process");
      errno = error;
      FailSystem("cannot lock the file to edit", shown);
    }
    // The editor we waited for has put its copy in the file's place: lock that one instead.
    struct stat byName;
    if (fstat(fd_, &original_) != 0) FailSystem("cannot open the file to edit", shown);
    // If path led to inode 10 when opened but leads to 11 once the lock is held, the lock guards a
    // file that has lost its name, so the next round opens 11.
    if (stat(path.c_str(), &byName) == 0 && SameInode(byName, original_)) return;
    close(fd_);
    fd_ = -1;
  }
}

EditLock::~EditLock() {
  if (fd_ >= 0) close(fd_);
}

// A replaced file shows in its inode, one written in place in its size or modification time. The
// nanoseconds count too, since two writes may fall within one second.
void EditLock::CheckUnchanged(const std::string &path, const std::string &shown) const {
  struct stat now;
  if (stat(path.c_str(), &now) != 0 || !SameInode(now, original_) || now.st_size != original_.st_size ||
      now.st_mtim.tv_sec != original_.st_mtim.tv_sec || now.st_mtim.tv_nsec != original_.st_mtim.tv_nsec)
    FailPlain("was changed by another program during the edit (one that takes no lock); it is left as that "
              "program made it, and this edit is not saved", shown);
}

EditRules EditRulesOf(const std::string *waitText, bool breakLinks) {
  EditRules rules;
  rules.breakLinks = breakLinks;
  if (waitText) {
    const std::string &t = *waitText;
    char *end = nullptr;
    errno = 0;
    // The character test comes first because strtod would also take signs, leading spaces, "1e3"
    // and "inf". "1.2.3" passes that test, but strtod stops at the second dot and *end refuses it.
    // The -1 marks text refused before strtod runs.
    const double seconds = t.empty() || t.find_first_not_of("0123456789.") != std::string::npos
                               ? -1 : strtod(t.c_str(), &end);
    if (seconds < 0 || errno != 0 || !end || *end || !std::isfinite(seconds) || seconds > 86400)
      FailPlain("--wait takes a number of seconds from 0 to 86400, not \"" + t + "\"");
    rules.waitSeconds = seconds;
  }
  return rules;
}

}  // namespace zanhost
