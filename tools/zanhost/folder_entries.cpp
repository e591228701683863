// A folder listed once for the many names a command is about to make in it.
#include "folder_entries.h"

#include <dirent.h>

#include "temp_files.h"

namespace zanhost {

namespace {

// name in ASCII lower case; false for a name with other bytes, whose folding the file system
// may do otherwise.
bool Folded(std::string &name) {
  for (char &c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}

}  // namespace

const FolderEntries::Listing &FolderEntries::ListingOf(const std::string &folder) {
  auto [it, fresh] = folders_.try_emplace(folder);
  if (!fresh) return it->second;
  Listing &listing = it->second;
  DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return listing;
  listing.whole = true;
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!Folded(name) || listing.names.size() >= limit_) {
      // A name this listing cannot match safely, or too many to keep: every name may exist.
      listing.whole = false;
      listing.names.clear();
      break;
    }
    listing.names.insert(std::move(name));
  }
  closedir(dir);
  return listing;
}

bool FolderEntries::MayExist(const std::string &path) {
  const std::string folder = FolderOf(path);
  std::string name = path.substr(folder.size());
  if (name.empty() || name == "." || name == ".." || !Folded(name)) return true;
  const Listing &listing = ListingOf(folder);
  return !listing.whole || listing.names.count(name) != 0;
}

}  // namespace zanhost
