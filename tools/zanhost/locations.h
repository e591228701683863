// locations.h: the files a command names, and how each reaches the driver.
//
// Names are sorted by the driver's own list of prefixes (io/io_prefixes.h), in the driver's
// order: module prefixes first (exact), then URL schemes (letter case aside), then local paths.
// A local path goes to the driver as it stands. A "mem:NAME" path is the local file NAME served
// through the memory module, which the tool links: the tool hands its bytes to the module before
// the driver opens it, and takes written bytes back to NAME when the command succeeds, so the
// driver never touches the disk. A name with the prefix of any other module is the module's own:
// it goes to the driver as it stands and never becomes a local file; an edit of it runs in place
// through the driver, since the tool can make no copy of it. A URL (http:, https:, ftp:) goes to
// the driver as it stands and can only be read.
#ifndef ZANHOST_LOCATIONS_H
#define ZANHOST_LOCATIONS_H

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit_lock.h"
#include "folder_entries.h"
#include "temp_files.h"

namespace zanhost {

// The four kinds of file name.
enum class Where { Local, Memory, Module, Url };

// One file named on the command line.
struct Location {
  std::string shown;   // as the user wrote it, for messages
  Where where = Where::Local;
  std::string disk;    // the local file behind a Local or Memory location; empty otherwise
  std::string driver;  // the name handed to the driver
  std::string module;  // the library serving a Module location
};

// Sorts a command-line file name into its kind. withDriverName false: a local file's driver
// name is left as the path, for a name the driver never opens (DriverPathOf may hold a
// descriptor for it).
Location Classify(const std::string &arg, bool withDriverName = true);
Location Classify(std::string &&arg, bool withDriverName = true);

// Makes an input readable by the driver: a Memory location's file goes into the memory module.
// Throws a Failure with the system's reason when the file cannot be read.
void StageInput(const Location &loc);

// The size of the local file behind a location, or -1 (a URL, or a file that cannot be read).
int64_t LocalSize(const Location &loc);

// Refuses (throws a Failure) when output names the same file, by device and inode, as one of
// the inputs: the command would write over what it reads. Given listed, a name its folder's
// listing does not hold is taken to name no file, and not looked up.
void RefuseWritingOverInputs(const std::string &output, const std::vector<std::string> &inputs,
                             FolderEntries *listed = nullptr);

// A file a command writes. The driver writes to a temporary file (a new file beside the
// target, or a copy of it for an edit in place) or, for "mem:", to a memory file; Commit puts
// the result in place with one rename. Until then the target is untouched, and a target
// object dropped without Commit removes what it wrote. A new file gets the mode the umask
// gives; an edited file keeps its mode and owner.
//
// An edit of a local file (directly or through "mem:") holds the file's edit lock from before
// the copy until after the rename (edit_lock.h), edits the file a symbolic link names (the copy
// lies beside that file), refuses a file with other hard links unless rules.breakLinks says
// that only this name is to get the new pages, and removes the copies killed runs left in the
// folder. A module's file is written by the driver in place.
class OutputTarget {
 public:
  // copyOriginal: the command edits an existing file, so the work starts from a copy of it.
  OutputTarget(const Location &target, bool copyOriginal, const EditRules &rules = EditRules());
  ~OutputTarget();
  OutputTarget(const OutputTarget &) = delete;
  OutputTarget &operator=(const OutputTarget &) = delete;

  // The name the driver writes to.
  const std::string &DriverName() const { return driverName_; }
  // Moves the written file into place; throws a Failure.
  void Commit();
  bool Committed() const { return committed_; }

 private:
  // Locks and checks the local file an edit works on; original_ and realDisk_ come from here.
  void HoldEditedFile(const EditRules &rules);

  Location target_;
  std::string driverName_;
  std::string realDisk_;             // the local file that takes the result
  std::unique_ptr<EditLock> lock_;   // an edit's hold on that file
  std::unique_ptr<TempFile> temp_;   // the file the driver writes, for a local target
  bool edit_ = false;
  struct stat original_ = {};  // the edited file's mode and owner
  bool committed_ = false;
};

// Writes bytes to a local file through a temporary name and a rename; keep, when given, is the
// stat of a file whose mode and owner the new one takes. Throws a Failure.
void WriteFileAtomically(const std::string &path, const void *bytes, size_t size, const struct stat *keep = nullptr);
// The same with the bytes written by write to the temporary file's descriptor; write returns
// false with errno set when it fails.
void WriteFileAtomically(const std::string &path, const struct stat *keep, const std::function<bool(int fd)> &write);

}  // namespace zanhost

#endif  // ZANHOST_LOCATIONS_H
