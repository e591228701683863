// scratch_folder.h: a folder of real files for one test, and small file helpers.
#ifndef ZAN_TESTS_IO_SCRATCH_FOLDER_H
#define ZAN_TESTS_IO_SCRATCH_FOLDER_H

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win32.h"
#include "support/temp_folder.h"

namespace iotest {

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() : path_(zantest::MakeTempFolder("zan_io_")) {}
  ~ScratchFolder() {
    std::error_code ignored;
    // Read-only files and folders must not stop the clean-up.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  // The folder's path, "" when it could not be made.
  const std::string &Path() const { return path_; }
  // A path inside the folder (name may hold further folders).
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// UTF-8 text as UTF-16 (enough for the ASCII and simple non-ASCII names of the tests).
inline WideString Wide(const std::string &text) {
  WideString out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<WCHAR>(cp));
    }
  }
  return out;
}

// A path in the system's own form (on Windows with '\\' between its parts), as a
// full path made by the system reads.
inline std::string NativePath(const std::string &path) {
  return std::filesystem::path(path).make_preferred().string();
}

// The whole content of a file ("" when it cannot be read).
inline std::string Contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a file with the given content, then sets its permission bits.
inline void MakeFile(const std::string &path, const std::string &content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
}

inline bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace iotest

#endif  // ZAN_TESTS_IO_SCRATCH_FOLDER_H
