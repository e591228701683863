// Temporary files beside the outputs: anonymous where the file system allows, else named and
// locked; their removal when a signal ends the tool, and of those a killed run left.
#include "temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "failure.h"

namespace zanhost {

namespace {

constexpr char kTempStem[] = ".zanhost-";

// The named files a signal must remove. Changed only with the signals blocked, so that the
// handler never sees the list half-changed. A set: a command with thousands of outputs forgets
// each one without a search through all the others. Never destroyed: objects destroyed at exit
// (the spooled standard input) still forget their files here, and a signal may come then too.
std::set<std::string> &Listed() {
  static auto *files = new std::set<std::string>;
  return *files;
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

void ForgetTempFile(const std::string &temp) {
  SignalsBlocked blocked;
  Listed().erase(temp);
}

bool SameInode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether name still names the file open as fd.
bool Names(const std::string &name, int fd) {
  struct stat byName, byFd;
  return lstat(name.c_str(), &byName) == 0 && fstat(fd, &byFd) == 0 && SameInode(byName, byFd);
}

// A new ".zanhost-XXXXXX" file in folder, locked and listed; its descriptor in *fd. A sweep
// of another run may take the name between mkstemp and flock: then it is made again.
std::string MakeNamedLocked(const std::string &folder, const std::string &shown, int *fd) {
  for (;;) {
    std::string pattern = folder + kTempStem + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    SignalsBlocked blocked;
    *fd = mkostemp(name.data(), O_CLOEXEC);
    if (*fd < 0) FailSystem("cannot make a temporary file beside the output", shown);
    Listed().emplace(name.data());
    if (flock(*fd, LOCK_EX) == 0 && Names(name.data(), *fd)) return name.data();
    close(*fd);
    ForgetTempFile(name.data());
  }
}

// A name of ours for a file not yet named: a fresh ".zanhost-" name that is taken by the link
// itself, so that no other file is ever replaced.
std::string LinkUnderTempName(int fd, const std::string &folder, const std::string &shown) {
  const std::string from = "/proc/self/fd/" + std::to_string(fd);
  for (unsigned attempt = 0;; ++attempt) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, "%06x", unsigned(getpid() * 2654435761u + attempt) & 0xFFFFFFu);
    const std::string name = folder + kTempStem + suffix;
    SignalsBlocked blocked;
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Listed().insert(name);
      return name;
    }
    if (errno != EEXIST || attempt > 1000) FailSystem("cannot give the written file a name beside the output", shown);
  }
}

// The run's lock for the shared temporary files of one folder: a locked ".zanhost-XXXXXX"
// file whose name they share (NAME.1, NAME.2, ...). A command with thousands of outputs then
// holds one descriptor, not one per file (the descriptor limit is often 1024), and a sweep
// tells a shared file abandoned by its lock. Every NAME.N is the run's: the files are not
// listed one by one, a signal removes NAME.1 to NAME.last. Held until the tool ends.
struct Anchor {
  std::string name;
  std::atomic<unsigned> last{0};  // the numbers handed out; read by the signal handler
  // A worker making files ahead (WaitingFiles::MakeAhead) holds making while it counts and
  // makes one; the signal handler sets ending, then waits for making to drop before it reads
  // last, so that no file is made behind its back.
  std::atomic<bool> making{false};
  std::atomic<bool> ending{false};
};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the signal handler reads the count");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler waits on a flag");

// Changed only with the signals blocked, as Listed().
std::map<std::string, Anchor> &Anchors() {
  static auto *anchors = new std::map<std::string, Anchor>;
  return *anchors;
}

// Writes the decimal digits of n at out; returns the end. Safe in a signal handler.
char *PutNumber(char *out, unsigned n) {
  char digits[16];
  int k = 0;
  do digits[k++] = char('0' + n % 10); while ((n /= 10) != 0);
  while (k > 0) *out++ = digits[--k];
  return out;
}

// The name of shared file n under anchor, in one allocation (three a page otherwise), with the
// digits the signal handler writes.
std::string SharedName(const std::string &anchor, unsigned n) {
  char digits[16];
  const char *const end = PutNumber(digits, n);
  std::string name;
  name.reserve(anchor.size() + 1 + size_t(end - digits));
  name.append(anchor).append(1, '.').append(digits, size_t(end - digits));
  return name;
}

extern "C" void RemoveAndDie(int signal) {
  // Nothing here allocates: the signal may have come in the middle of malloc.
  for (auto &[folder, anchor] : Anchors()) {
    anchor.ending.store(true);
    while (anchor.making.load()) {
    }
    char name[PATH_MAX + 16];
    if (anchor.name.size() >= PATH_MAX) continue;
    memcpy(name, anchor.name.c_str(), anchor.name.size());
    name[anchor.name.size()] = '.';
    for (unsigned n = 1, last = anchor.last.load(); n <= last; ++n) {
      *PutNumber(name + anchor.name.size() + 1, n) = '\0';
      unlink(name);  // gone already when it took its target's name
    }
  }
  for (const std::string &f : Listed()) unlink(f.c_str());
  ::signal(signal, SIG_DFL);
  raise(signal);
}

extern "C" void RemoveAnchors() {
  for (const auto &[folder, anchor] : Anchors()) {
    unlink(anchor.name.c_str());
    ForgetTempFile(anchor.name);
  }
}

Anchor &AnchorIn(const std::string &folder, const std::string &shown) {
  auto it = Anchors().find(folder);
  if (it != Anchors().end()) return it->second;
  int fd = -1;  // kept open, and so locked, for the rest of the run
  std::string name = MakeNamedLocked(folder, shown, &fd);
  if (Anchors().empty()) atexit(RemoveAnchors);
  SignalsBlocked blocked;
  Anchor &anchor = Anchors()[folder];
  anchor.name = std::move(name);
  return anchor;
}

// A shared file just made, and still open.
struct SharedFile {
  const Anchor *anchor;
  unsigned number;
  int fd;
  struct stat id;
  std::string name;
};

// A new shared file under the anchor of its folder. Its number is counted before the file
// exists, so that a signal never misses it.
SharedFile MakeShared(const std::string &folder, const std::string &shown) {
  Anchor &anchor = AnchorIn(folder, shown);
  for (;;) {
    SharedFile file{&anchor, ++anchor.last, -1, {}, {}};
    file.name = SharedName(anchor.name, file.number);
    const std::string &name = file.name;
    file.fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0 && errno == EEXIST) continue;
    if (file.fd < 0) FailSystem("cannot make a temporary file beside the output", shown);
    if (fstat(file.fd, &file.id) == 0) return file;
    close(file.fd);
    unlink(name.c_str());
    FailSystem("cannot make a temporary file beside the output", shown);
  }
}

// Gives the file called name a mode, leaving a symbolic link there alone: in one call where the
// kernel has fchmodat2 (Linux 6.6; this C library's fchmodat takes four for it), else through a
// descriptor of its own.
void ChangeModeByName(const std::string &name, unsigned mode) {
#ifndef SYS_fchmodat2
  constexpr long SYS_fchmodat2 = 452;  // one number on every architecture
#endif
  if (syscall(SYS_fchmodat2, AT_FDCWD, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOSYS) return;
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  fchmod(fd, mode);
  close(fd);
}

// Whether a ".zanhost-" file in a sweep is a killed run's: a file of its own whose lock nobody
// holds, or a shared file whose anchor is gone or unlocked.
bool Abandoned(const std::string &name, int fd) {
  const size_t dot = name.rfind('.');
  const size_t stem = name.rfind(kTempStem);
  if (dot == std::string::npos || stem == std::string::npos || dot < stem + sizeof kTempStem - 1)
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
  const int anchor = open(name.substr(0, dot).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (anchor < 0) return errno == ENOENT;
  const bool unlocked = flock(anchor, LOCK_EX | LOCK_NB) == 0;
  close(anchor);
  return unlocked;
}

}  // namespace

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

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

TempFile::TempFile(const std::string &target, bool anonymousIfPossible, bool ownDescriptor) {
  const std::string folder = FolderOf(target);
  if (!anonymousIfPossible && !ownDescriptor) {
    SharedFile file = MakeShared(folder, target);
    close(file.fd);
    path_ = std::move(file.name);
    id_ = file.id;
    shared_ = true;
    named_ = true;
    return;
  }
  if (anonymousIfPossible) {
    fd_ = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Locked from the start: once linked for the rename, a sweep must leave it alone.
    if (fd_ >= 0 && flock(fd_, LOCK_EX) == 0) {
      anonymous_ = true;
      path_ = "/proc/self/fd/" + std::to_string(fd_);
      return;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  path_ = MakeNamedLocked(folder, target, &fd_);
  named_ = true;
}

TempFile::~TempFile() {
  if (named_) {
    unlink(path_.c_str());
    if (!shared_) ForgetTempFile(path_);
  }
  if (fd_ >= 0) close(fd_);
}

bool TempFile::StillThere() const {
  struct stat byName;
  if (shared_) return lstat(path_.c_str(), &byName) == 0 && SameInode(byName, id_);
  return anonymous_ || Names(path_, fd_);
}

int TempFile::fd() {
  if (fd_ < 0 && shared_) {
    // Opened only when asked for, and closed when the file takes its name.
    fd_ = open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat byFd;
    if (fd_ >= 0 && (fstat(fd_, &byFd) != 0 || !SameInode(byFd, id_))) {
      close(fd_);
      fd_ = -1;
    }
  }
  return fd_;
}

void TempFile::PutInPlace(const std::string &target, const std::string &shown) {
  if (anonymous_) {
    // Start writing the data out now: a file system that flushes a file renamed over another
    // (ext4) then has little left to do in the rename, and the named moment stays short.
    sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    path_ = LinkUnderTempName(fd_, FolderOf(target), shown);
    anonymous_ = false;
    named_ = true;
  }
  if (rename(path_.c_str(), target.c_str()) != 0) FailSystem("cannot move the written file into place", shown);
  if (!shared_) ForgetTempFile(path_);
  named_ = false;
  if (shared_ && fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

// The files of one anchor made ahead of their Add by a worker thread, handed over in order
// through a small ring, so that memory stays flat however many there are. The worker neither
// allocates nor throws: it writes each name in a buffer of its own and hands on the file's
// number and identity, or the error code that its making met (the main thread tells it in the
// words of MakeShared, for the page it belongs to).
class WaitingFiles::Ahead {
 public:
  struct Made {
    unsigned number;
    int error;  // 0, or the errno MakeShared would have told
    dev_t dev;
    ino_t ino;
  };

  Ahead(Anchor &anchor, size_t count) : anchor_(anchor), count_(count) {
    memcpy(name_, anchor.name.c_str(), anchor.name.size());
    name_[anchor.name.size()] = '.';
    // The worker takes no SIGINT or SIGTERM: their handler runs on the main thread and waits
    // for a file the worker is making.
    sigset_t set, old;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  ~Ahead() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    space_.notify_one();
    thread_.join();
    for (size_t k = taken_; k < made_; ++k) {
      const Made &m = ring_[k % kDepth];
      if (m.error == 0) unlink(NameOf(m.number));
    }
  }

  static bool Fits(const Anchor &anchor) { return anchor.name.size() < PATH_MAX; }
  const Anchor &anchor() const { return anchor_; }
  size_t Left() const { return count_ - taken_; }

  // The next file, once made.
  Made Take() {
    Made m;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      ready_.wait(hold, [this] { return made_ > taken_; });
      m = ring_[taken_++ % kDepth];
      if (made_ - taken_ != kDepth / 2) return m;
    }
    space_.notify_one();  // a full ring has room again
    return m;
  }

 private:
  static constexpr size_t kDepth = 8;

  const char *NameOf(unsigned number) {
    *PutNumber(name_ + anchor_.name.size() + 1, number) = '\0';
    return name_;
  }

  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(mutex_);
        if (made_ - taken_ == kDepth) space_.wait(hold, [this] { return stop_ || made_ - taken_ <= kDepth / 2; });
        if (stop_ || made_ == count_) return;
      }
      const Made m = MakeOne();
      {
        std::lock_guard<std::mutex> hold(mutex_);
        ring_[made_++ % kDepth] = m;
      }
      ready_.notify_one();
      if (m.error != 0) return;  // no file after a failure, as when made in turn
    }
  }

  // One file as MakeShared makes it.
  Made MakeOne() {
    Made m = {};
    for (;;) {
      anchor_.making.store(true);
      if (anchor_.ending.load()) {
        anchor_.making.store(false);
        m.error = EINTR;  // the run is ending on a signal
        return m;
      }
      m.number = ++anchor_.last;
      const char *name = NameOf(m.number);
      const int fd = open(name, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) {
        anchor_.making.store(false);
        continue;
      }
      struct stat id;
      if (fd >= 0 && fstat(fd, &id) == 0) {
        close(fd);
        anchor_.making.store(false);
        m.dev = id.st_dev;
        m.ino = id.st_ino;
        return m;
      }
      if (fd >= 0) {
        close(fd);
        unlink(name);
      }
      m.error = errno;
      anchor_.making.store(false);
      return m;
    }
  }

  Anchor &anchor_;
  const size_t count_;
  char name_[PATH_MAX + 16];  // the anchor's name and a dot, then a number: the worker's alone
  std::mutex mutex_;
  std::condition_variable space_, ready_;
  size_t made_ = 0, taken_ = 0;  // under mutex_ (taken_ read alone by the main thread, its writer)
  bool stop_ = false;
  Made ring_[kDepth];
  std::thread thread_;  // last: started once the rest is ready
};

WaitingFiles::WaitingFiles() = default;

WaitingFiles::~WaitingFiles() {
  for (const Waiting &w : files_)
    if (w.number != 0) unlink(SharedName(*w.anchor, w.number).c_str());
}

std::string WaitingFiles::Add(const std::string &target) {
  if (ahead_) {
    const Ahead::Made m = ahead_->Take();
    const Anchor &anchor = ahead_->anchor();
    if (ahead_->Left() == 0) ahead_.reset();
    if (m.error != 0) {
      ahead_.reset();
      errno = m.error;
      FailSystem("cannot make a temporary file beside the output", target);
    }
    files_.push_back({&anchor.name, m.number, m.dev, m.ino});
    return SharedName(anchor.name, m.number);
  }
  SharedFile file = MakeShared(FolderOf(target), target);
  close(file.fd);
  files_.push_back({&file.anchor->name, file.number, file.id.st_dev, file.id.st_ino});
  return std::move(file.name);
}

void WaitingFiles::MakeAhead(size_t count) {
  if (count == 0 || files_.empty() || ahead_) return;
  for (auto &[folder, anchor] : Anchors()) {
    if (&anchor.name != files_.back().anchor) continue;
    if (!Ahead::Fits(anchor)) return;
    try {
      ahead_ = std::make_unique<Ahead>(anchor, count);
    } catch (const std::system_error &) {
      // no thread: made in turn
    }
    return;
  }
}

void WaitingFiles::PutInPlace(size_t k, const std::string &target, const std::string &shown) {
  Waiting &w = files_.at(k);
  const std::string name = SharedName(*w.anchor, w.number);
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || st.st_dev != w.dev || st.st_ino != w.ino)
    FailPlain("the driver wrote no file", shown);
  ChangeModeByName(name, NewFileMode());
  if (rename(name.c_str(), target.c_str()) != 0) FailSystem("cannot move the written file into place", shown);
  w.number = 0;
}

void RemoveAbandonedTemps(const std::string &folder) {
  DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent *entry = readdir(dir)) {
    if (strncmp(entry->d_name, kTempStem, sizeof kTempStem - 1) == 0) names.push_back(folder + entry->d_name);
  }
  closedir(dir);
  for (const std::string &name : names) {
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A live run holds its file's lock, or its folder's anchor; an unlocked one is a killed
    // run's copy.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Abandoned(name, fd) && Names(name, fd))
      unlink(name.c_str());
    close(fd);
  }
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
