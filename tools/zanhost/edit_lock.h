// edit_lock.h: holding a local file for the whole length of an edit.
//
// An edit takes an exclusive flock on the file before it copies it and keeps it until its copy
// has taken the file's name, so that two zanhost edits of one file run one after the other and
// neither loses the other's pages. Readers take no lock. Programs that change the file without
// this lock (the driver itself takes none) are not held off; an edit that finds the file changed
// since it copied it fails and leaves it as it is.
#ifndef ZANHOST_EDIT_LOCK_H
#define ZANHOST_EDIT_LOCK_H

#include <sys/stat.h>

#include <string>

namespace zanhost {

// How an edit treats other editors and other names of the file.
struct EditRules {
  double waitSeconds = 5;   // how long to wait for another editor's lock
  bool breakLinks = false;  // a file with other hard links may be edited (those keep the old pages)
};

// The real file behind path, symbolic links followed; throws a Failure when it cannot be found.
std::string ResolveLinks(const std::string &path, const std::string &shown);

// The lock on the file an edit works on.
class EditLock {
 public:
  // Opens the file at path (no symbolic link on the way) and locks it, waiting up to
  // waitSeconds for another editor; the file must still bear the name once locked.
  // Throws a Failure: "is being edited by another process" when the wait runs out.
  EditLock(const std::string &path, const std::string &shown, double waitSeconds);
  ~EditLock();
  EditLock(const EditLock &) = delete;
  EditLock &operator=(const EditLock &) = delete;

  int fd() const { return fd_; }
  // The locked file as it was when locked.
  const struct stat &Original() const { return original_; }
  // Throws a Failure when path no longer names the file as it was locked (another inode, size
  // or modification time): something that takes no lock changed or replaced it.
  void CheckUnchanged(const std::string &path, const std::string &shown) const;

 private:
  int fd_ = -1;
  struct stat original_ = {};
};

// The --wait SECONDS and --break-links options of an editing command.
EditRules EditRulesOf(const std::string *waitText, bool breakLinks);

}  // namespace zanhost

#endif  // ZANHOST_EDIT_LOCK_H
