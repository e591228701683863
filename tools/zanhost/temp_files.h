// temp_files.h: the temporary files the tool makes beside its outputs, none of which outlives
// its run.
//
// A temporary file is anonymous where the file system allows (O_TMPFILE: it has no name until
// it takes the target's, so a killed run leaves nothing). Elsewhere it is named ".zanhost-XXXXXX"
// and holds an exclusive flock for as long as it lives, or, for a new file, ".zanhost-XXXXXX.N"
// under a ".zanhost-XXXXXX" that the run holds locked for the folder: SIGINT and SIGTERM remove
// them, and after SIGKILL the next edit in the folder finds them unlocked and removes them
// (RemoveAbandonedTemps).
#ifndef ZANHOST_TEMP_FILES_H
#define ZANHOST_TEMP_FILES_H

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace zanhost {

// Removes every named temporary file still listed when SIGINT or SIGTERM ends the tool, then
// dies of that signal as it would have.
void RemoveTempFilesOnSignals();

// A new empty file beside a target, mode 0600 (the user's data is in it before it takes its
// final mode), open for reading and writing until it is dropped. Dropped without PutInPlace,
// it is gone.
class TempFile {
 public:
  // anonymousIfPossible: try O_TMPFILE first (the driver reaches such a file only by opening
  // its descriptor's /proc name, which it cannot remove). A named file without ownDescriptor
  // holds no descriptor while it waits: it is "NAME.N" under a locked ".zanhost-" anchor that
  // the run keeps for its folder, so that a command with thousands of outputs stays within
  // the descriptor limit. Throws a Failure.
  TempFile(const std::string &target, bool anonymousIfPossible, bool ownDescriptor = true);
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  // The file's descriptor (for a shared file opened when first asked for, -1 when that fails).
  int fd();
  // A name that reaches the file: its own, or /proc/self/fd/N for an anonymous one.
  const std::string &Path() const { return path_; }
  bool Anonymous() const { return anonymous_; }
  // Whether the file still has its name (the driver removes a new file it wrote no page to).
  bool StillThere() const;
  // Gives the file the target's name with one rename (an anonymous file is first linked to a
  // locked ".zanhost-" name beside it). Throws a Failure with the system's reason.
  void PutInPlace(const std::string &target, const std::string &shown);

 private:
  std::string path_;
  int fd_ = -1;
  bool anonymous_ = false;
  bool named_ = false;  // a name of ours is in the folder and listed for removal
  bool shared_ = false;  // under the folder's anchor, with no descriptor of its own
  struct stat id_ = {};  // a shared file's identity, for StillThere
};

// New files of one command that take their names only when every one is written: each is
// NAME.N under the locked anchor of its folder (as a TempFile without its own descriptor), and
// waits as its anchor, number and identity alone, so that thousands of them take little memory
// and hold no descriptor. Dropped, it removes each file that has not taken its name.
class WaitingFiles {
 public:
  WaitingFiles();
  ~WaitingFiles();
  WaitingFiles(const WaitingFiles &) = delete;
  WaitingFiles &operator=(const WaitingFiles &) = delete;

  // Room for count files.
  void Reserve(size_t count) { files_.reserve(count); }
  // Makes the next file, new and empty, mode 0600, beside target; returns its name. Throws a
  // Failure, or the one its file's making ahead met, in the same words.
  std::string Add(const std::string &target);
  // The next count files are all in the folder of the file added last: one worker thread makes
  // them a few at a time ahead of Add, which takes them in turn. A failure found ahead waits
  // for the Add it belongs to; files made ahead and never taken are removed with the others.
  // Sequential as before when no thread can be started or the folder's names are too long.
  void MakeAhead(size_t count);
  // Gives file k (in the order added) a new file's mode and the name target, with one rename.
  // Throws a Failure: "the driver wrote no file" when the file is gone (the driver removes a
  // new file it wrote no page to).
  void PutInPlace(size_t k, const std::string &target, const std::string &shown);

 private:
  struct Waiting {
    const std::string *anchor;  // its folder's anchor name, alive until the tool ends
    unsigned number;            // 0 once it has taken its name
    dev_t dev;
    ino_t ino;
  };
  std::vector<Waiting> files_;
  class Ahead;
  std::unique_ptr<Ahead> ahead_;  // declared last: stopped and joined first
};

// Removes the ".zanhost-" files in folder (with its trailing '/', or "" for the current one)
// whose lock nobody holds: the copies of runs that were killed.
void RemoveAbandonedTemps(const std::string &folder);

// The folder part of a path, with its trailing '/', or "".
std::string FolderOf(const std::string &path);

// The mode a new file gets under the user's umask.
unsigned NewFileMode();

}  // namespace zanhost

#endif  // ZANHOST_TEMP_FILES_H
