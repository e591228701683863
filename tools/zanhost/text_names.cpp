// File names as the driver takes them.
#include "text_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace zanhost {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0; *cp gets its code point.
size_t SequenceAt(const std::string &s, size_t i, uint32_t *cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t extra;
  uint32_t min;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    *cp = c & 0x1F, extra = 1, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    *cp = c & 0x0F, extra = 2, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    *cp = c & 0x07, extra = 3, min = 0x10000;
  } else {
    return 0;
  }
  if (i + extra >= s.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (next & 0x3F);
  }
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
  return extra + 1;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool IsUtf8(const std::string &s) {
  uint32_t cp;
  for (size_t i = 0, n; i < s.size(); i += n)
    if ((n = SequenceAt(s, i, &cp)) == 0) return false;
  return true;
}

std::u16string ToUtf16(const std::string &s) {
  std::u16string out;
  uint32_t cp = 0;
  for (size_t i = 0, n; i < s.size(); i += n) {
    n = SequenceAt(s, i, &cp);
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string DriverPathOf(const std::string &path) {
  if (IsUtf8(path)) return path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A UTF-8 name in a folder whose name is not: the folder's descriptor leads to it, whether the
  // file exists yet or not (temporary files, which the driver may remove and create again).
  const int fd = IsUtf8(base) ? open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path;  // the driver's open fails, and the reason is looked up under the true name
  return IsUtf8(base) ? FdPath(fd) + "/" + base : FdPath(fd);
}

std::string MemoryName(const std::string &disk) {
  if (IsUtf8(disk) && disk.find('%') == std::string::npos) return "mem:" + disk;
  std::string out = "mem:";
  uint32_t cp;
  for (size_t i = 0, n; i < disk.size(); i += n) {
    n = SequenceAt(disk, i, &cp);
    if (n == 0 || disk[i] == '%') {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(disk[i]));
      out += hex;
      n = 1;
    } else {
      out.append(disk, i, n);
    }
  }
  return out;
}

std::string ValidUtf8(const std::string &s) {
  std::string out;
  uint32_t cp;
  for (size_t i = 0, n; i < s.size(); i += n) {
    n = SequenceAt(s, i, &cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      n = 1;
    } else {
      out.append(s, i, n);
    }
  }
  return out;
}

}  // namespace zanhost
