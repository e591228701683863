// Temporary files beside the outputs, and their removal when a signal ends the tool.
#include "temp_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "failure.h"

namespace zanhost {

namespace {

// The files a signal must remove. Changed only with the signals blocked, so that the handler
// never sees the list half-changed. A set: a command with thousands of outputs forgets each
// one without a search through all the others.
std::set<std::string> &Listed() {
  static std::set<std::string> files;
  return files;
}

const int kSignals[] = {SIGINT, SIGTERM};

// Blocks the signals for its lifetime.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

extern "C" void RemoveAndDie(int signal) {
  for (const std::string &f : Listed()) unlink(f.c_str());
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void RemoveTempFilesOnSignals() {
  for (int s : kSignals) {
    struct sigaction old = {};
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(s, &action, nullptr);
  }
}

std::string MakeTempBeside(const std::string &path, int *fd) {
  size_t slash = path.rfind('/');
  std::string pattern = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ".zanhost-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  SignalsBlocked blocked;
  *fd = mkstemp(name.data());
  if (*fd < 0) FailSystem("cannot make a temporary file beside the output", path);
  Listed().emplace(name.data());
  return name.data();
}

void ForgetTempFile(const std::string &temp) {
  SignalsBlocked blocked;
  Listed().erase(temp);
}

unsigned NewFileMode() {
  // The umask is read once: the tool never changes it, and a command may make thousands of files.
  static const unsigned mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~unsigned(mask);
  }();
  return mode;
}

}  // namespace zanhost
