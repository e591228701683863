// folder_entries.h: which of many new names may already name a file, from one listing of each
// folder instead of a stat for every name.
#ifndef ZANHOST_FOLDER_ENTRIES_H
#define ZANHOST_FOLDER_ENTRIES_H

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zanhost {

class FolderEntries {
 public:
  // limit: a folder of more entries than this is not kept, and every name in it may exist.
  explicit FolderEntries(size_t limit) : limit_(limit) {}
  // False only when the path's folder was listed whole and holds no entry of its name, in any
  // letter case (a folder may ignore case): then no file has that name as the listing was made.
  bool MayExist(std::string_view path);

 private:
  struct Listing {
    bool whole = false;
    std::unordered_set<std::string> names;  // in ASCII lower case
  };
  const Listing &ListingOf(const std::string &folder);
  std::map<std::string, Listing> folders_;
  size_t limit_;
  // The folder asked for last, and its listing: the names of one command share their folder.
  std::string lastFolder_;
  const Listing *last_ = nullptr;
  std::string name_;  // the name looked for, folded
};

}  // namespace zanhost

#endif  // ZANHOST_FOLDER_ENTRIES_H
