// temp_folder.h: a new folder of a test's own under the system's temporary folder.
#ifndef ZAN_TESTS_SUPPORT_TEMP_FOLDER_H
#define ZAN_TESTS_SUPPORT_TEMP_FOLDER_H

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace zantest {

// Makes an empty folder named prefix and a random number; its path, or "" on failure.
inline std::string MakeTempFolder(const std::string &prefix) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return "";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = base / (prefix + std::to_string(random()));
    if (std::filesystem::create_directory(path, error)) return path.string();
  }
  return "";
}

}  // namespace zantest

#endif  // ZAN_TESTS_SUPPORT_TEMP_FOLDER_H
