// File names: local paths, "mem:" paths served by the memory module, URLs; atomic outputs.
#include "locations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "failure.h"
#include "znramn.h"

namespace zanhost {

namespace {

bool StartsWithNoCase(const std::string &s, const char *prefix) {
  size_t n = strlen(prefix);
  return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

// UTF-8 to UTF-16, as the driver turns an 8-bit file name into the name the module sees.
std::u16string ToUtf16(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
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

std::string SystemError(const std::string &what) { return what + " (" + strerror(errno) + ")"; }

bool ReadWholeFile(const std::string &path, std::vector<char> *bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A new empty file beside path, with the permissions a new file there would get.
std::string MakeTempBeside(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string pattern = dir + ".zanhost-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) FailPlain(SystemError("cannot make a temporary file beside the output"), path);
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return name.data();
}

void CopyLocalFile(const std::string &from, const std::string &to) {
  std::vector<char> bytes;
  if (!ReadWholeFile(from, &bytes)) FailPlain(SystemError("cannot read the file to edit"), from);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) FailPlain(SystemError("cannot copy the file to edit"), to);
  struct stat st;
  if (stat(from.c_str(), &st) == 0) chmod(to.c_str(), st.st_mode & 07777);
}

}  // namespace

Location Classify(const std::string &arg) {
  Location loc;
  loc.shown = arg;
  loc.driver = arg;
  if (arg.compare(0, 4, "mem:") == 0) {  // the driver's own rule: exact, letter case included
    loc.where = Where::Memory;
    loc.disk = arg.substr(4);
  } else if (StartsWithNoCase(arg, "http:") || StartsWithNoCase(arg, "https:") || StartsWithNoCase(arg, "ftp:")) {
    loc.where = Where::Url;
  } else {
    loc.disk = arg;
  }
  return loc;
}

void StageInput(const Location &loc) {
  if (loc.where != Where::Memory) return;
  std::vector<char> bytes;
  if (!ReadWholeFile(loc.disk, &bytes)) return;
  if (bytes.size() > 0x7FFFFFFF) FailPlain("the file is too large for the memory module", loc.shown);
  int32_t rc = ZnramnPutFile(ToUtf16(loc.driver).c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
  if (rc < 0) Fail("cannot hand the file to the memory module", rc, loc.shown);
}

OutputTarget::OutputTarget(const Location &target, bool copyOriginal) : target_(target) {
  switch (target.where) {
    case Where::Url:
      FailPlain("a URL can only be read, not written", target.shown);
    case Where::Memory:
      driverName_ = target.driver;
      if (copyOriginal) {
        StageInput(target);
      } else {
        ZnramnRemoveFile(ToUtf16(target.driver).c_str());
      }
      break;
    case Where::Local:
      tempDisk_ = MakeTempBeside(target.disk);
      if (copyOriginal) {
        if (access(target.disk.c_str(), F_OK) != 0) {
          unlink(tempDisk_.c_str());
          tempDisk_.clear();
          FailPlain(SystemError("cannot open the file to edit"), target.shown);
        }
        CopyLocalFile(target.disk, tempDisk_);
      }
      driverName_ = tempDisk_;
      break;
  }
}

OutputTarget::~OutputTarget() {
  if (committed_) return;
  if (!tempDisk_.empty()) unlink(tempDisk_.c_str());
  if (target_.where == Where::Memory) ZnramnRemoveFile(ToUtf16(target_.driver).c_str());
}

void OutputTarget::Commit() {
  if (target_.where == Where::Memory) {
    std::u16string name = ToUtf16(target_.driver);
    int32_t size = ZnramnGetFile(name.c_str(), nullptr, 0);
    if (size < 0) Fail("the driver left no file in the memory module", size, target_.shown);
    std::vector<char> bytes(static_cast<size_t>(size));
    ZnramnGetFile(name.c_str(), bytes.data(), size);
    WriteFileAtomically(target_.disk, bytes.data(), bytes.size());
    ZnramnRemoveFile(name.c_str());
  } else {
    // The driver deletes a file it created when no page reached it.
    if (access(tempDisk_.c_str(), F_OK) != 0) FailPlain("the driver wrote no file", target_.shown);
    if (rename(tempDisk_.c_str(), target_.disk.c_str()) != 0)
      FailPlain(SystemError("cannot move the written file into place"), target_.shown);
  }
  committed_ = true;
}

void WriteFileAtomically(const std::string &path, const void *bytes, size_t size) {
  std::string temp = MakeTempBeside(path);
  FILE *f = fopen(temp.c_str(), "wb");
  bool ok = f && fwrite(bytes, 1, size, f) == size;
  if (f && fclose(f) != 0) ok = false;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    std::string message = SystemError("cannot write the file");
    unlink(temp.c_str());
    FailPlain(message, path);
  }
}

}  // namespace zanhost
