// A folder listed once for the many names a command is about to make in it.
#include "folder_entries.h"

#include <dirent.h>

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

bool FolderEntries::MayExist(std::string_view path) {
  const size_t base = path.rfind('/') + 1;  // 0 without a folder
  if (!last_ || lastFolder_.size() != base || path.compare(0, base, lastFolder_) != 0) {
    lastFolder_.assign(path, 0, base);
    last_ = &ListingOf(lastFolder_);
  }
  name_.assign(path, base, std::string::npos);
  const bool dots = name_.size() <= 2 && name_.find_first_not_of('.') == std::string::npos;  // "", ".", ".."
  if (dots || !Folded(name_)) return true;
  return !last_->whole || last_->names.count(name_) != 0;
}

}  // namespace zanhost
