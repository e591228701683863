// locations.h: the files a command names, and how each reaches the driver.
//
// A local path goes to the driver as it stands. A "mem:NAME" path is the local file NAME served
// through the "mem:" memory module: the tool hands its bytes to the module before the driver opens
// it, and takes written bytes back to NAME when the command succeeds, so the driver never touches
// the disk. A URL (http:, https:, ftp:) goes to the driver as it stands and can only be read.
#ifndef ZANHOST_LOCATIONS_H
#define ZANHOST_LOCATIONS_H

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zanhost {

// The three kinds of file name.
enum class Where { Local, Memory, Url };

// One file named on the command line.
struct Location {
  std::string shown;   // as the user wrote it, for messages
  Where where = Where::Local;
  std::string disk;    // the local file behind a Local or Memory location
  std::string driver;  // the name handed to the driver
};

// Sorts a command-line file name into its kind.
Location Classify(const std::string &arg);

// Makes an input readable by the driver: a Memory location's file goes into the memory module.
// Throws a Failure with the system's reason when the file cannot be read.
void StageInput(const Location &loc);

// The size of the local file behind a location, or -1 (a URL, or a file that cannot be read).
int64_t LocalSize(const Location &loc);

// Refuses (throws a Failure) when output names the same file, by device and inode, as one of
// the inputs: the command would write over what it reads.
void RefuseWritingOverInputs(const std::string &output, const std::vector<std::string> &inputs);

// A file a command writes. The driver writes to a temporary name (a new file beside the
// target, or a copy of it for an edit in place) or, for "mem:", to a memory file; Commit puts
// the result in place with one rename. Until then the target is untouched, and a target
// object dropped without Commit removes what it wrote. A new file gets the mode the umask
// gives; an edited file keeps its mode and owner.
class OutputTarget {
 public:
  // copyOriginal: the command edits an existing file, so the work starts from a copy of it.
  OutputTarget(const Location &target, bool copyOriginal);
  ~OutputTarget();
  OutputTarget(const OutputTarget &) = delete;
  OutputTarget &operator=(const OutputTarget &) = delete;

  // The name the driver writes to.
  const std::string &DriverName() const { return driverName_; }
  // Moves the written file into place; throws a Failure.
  void Commit();
  bool Committed() const { return committed_; }

 private:
  Location target_;
  std::string driverName_;
  std::string tempDisk_;  // the temporary local file, or empty
  bool edit_ = false;
  struct stat original_ = {};  // the edited file's mode and owner
  bool committed_ = false;
};

// Writes bytes to a local file through a temporary name and a rename; keep, when given, is the
// stat of a file whose mode and owner the new one takes. Throws a Failure.
void WriteFileAtomically(const std::string &path, const void *bytes, size_t size, const struct stat *keep = nullptr);

}  // namespace zanhost

#endif  // ZANHOST_LOCATIONS_H
