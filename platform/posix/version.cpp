// File version information read from the version resource a library's ELF file
// carries (see platform/version_resource.h), answered as Win32 answers it.
//
// The block that GetFileVersionInfoA fills holds the resource as it lies in the
// file, followed by room where VerQueryValueA puts the 8-bit form of text values:
// the text at byte offset o of the resource has its own slot from 3 * o / 2, big
// enough for its UTF-8 form, so answers never overlap and stay valid with the block.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "text_internal.h"
#include "version_resource.h"
#include "win32.h"

namespace {

constexpr size_t kHeader = 6;             // wLength, wValueLength, wType
constexpr size_t kMaxSection = 1u << 20;  // far more than a 16-bit root length needs

size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

uint16_t WordAt(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Bytes of the block for a resource of `length` bytes.
size_t BlockSize(size_t length) { return Align4(length) + Align4(3 * length / 2 + 4); }

bool ReadAt(int fd, void *out, size_t size, uint64_t offset) {
  auto *p = static_cast<uint8_t *>(out);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// The contents of the version section of an ELF file of either class.
template <typename Ehdr, typename Shdr>
DWORD ReadSection(int fd, const Ehdr &header, std::vector<uint8_t> &out) {
  if (header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 ||
      header.e_shstrndx >= header.e_shnum) {
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
  }
  std::vector<Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, sections.data(), sections.size() * sizeof(Shdr), header.e_shoff)) {
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
  }
  const Shdr &names = sections[header.e_shstrndx];
  if (names.sh_type == SHT_NOBITS || names.sh_size > kMaxSection) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  std::vector<char> table(names.sh_size + 1, '\0');
  if (!ReadAt(fd, table.data(), names.sh_size, names.sh_offset)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  for (const Shdr &s : sections) {
    if (s.sh_name >= names.sh_size || strcmp(&table[s.sh_name], platform::kVersionSection) != 0) continue;
    if (s.sh_type == SHT_NOBITS || s.sh_size < kHeader || s.sh_size > kMaxSection) {
      return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    out.resize(s.sh_size);
    if (!ReadAt(fd, out.data(), out.size(), s.sh_offset)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    // The root's own length bounds the resource; what follows is padding.
    size_t length = WordAt(out.data());
    if (length < kHeader || length > out.size()) return ERROR_RESOURCE_DATA_NOT_FOUND;
    out.resize(length);
    return ERROR_SUCCESS;
  }
  return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

// Reads the version resource of the file at path; ERROR_SUCCESS or the error to report.
DWORD ReadResource(LPCSTR path, std::vector<uint8_t> &out) {
  if (!path) return ERROR_INVALID_PARAMETER;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_FILE_NOT_FOUND;
  DWORD error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  unsigned char ident[EI_NIDENT];
  if (ReadAt(fd, ident, sizeof ident, 0) && memcmp(ident, ELFMAG, SELFMAG) == 0 &&
      ident[EI_DATA] == ELFDATA2LSB) {
    if (ident[EI_CLASS] == ELFCLASS32) {
      Elf32_Ehdr header;
      if (ReadAt(fd, &header, sizeof header, 0)) error = ReadSection<Elf32_Ehdr, Elf32_Shdr>(fd, header, out);
    } else if (ident[EI_CLASS] == ELFCLASS64) {
      Elf64_Ehdr header;
      if (ReadAt(fd, &header, sizeof header, 0)) error = ReadSection<Elf64_Ehdr, Elf64_Shdr>(fd, header, out);
    }
  }
  close(fd);
  return error;
}

// One node of the tree, bounded by its parent.
struct Node {
  size_t start = 0, end = 0;  // byte offsets in the resource
  size_t valueLength = 0;     // as stored: bytes for binary values, UTF-16 units for text
  uint16_t type = 0;
  size_t keyEnd = 0;          // offset just after the key's NUL
  size_t Value() const { return Align4(keyEnd); }
  size_t ValueBytes() const { return type == platform::kVersionText ? 2 * valueLength : valueLength; }
};

// Reads the node at `at`, which must lie within [at, limit).
bool ReadNode(const uint8_t *res, size_t at, size_t limit, Node &node) {
  if (at + kHeader > limit) return false;
  size_t length = WordAt(res + at);
  if (length < kHeader || at + length > limit) return false;
  node.start = at;
  node.end = at + length;
  node.valueLength = WordAt(res + at + 2);
  node.type = WordAt(res + at + 4);
  size_t p = at + kHeader;
  while (p + 2 <= node.end && WordAt(res + p) != 0) p += 2;
  if (p + 2 > node.end) return false;
  node.keyEnd = p + 2;
  return true;
}

// True when the node's key is `name` (ASCII letters compared without case).
bool KeyIs(const uint8_t *res, const Node &node, const std::string &name) {
  size_t units = (node.keyEnd - node.start - kHeader) / 2 - 1;
  if (units != name.size()) return false;
  for (size_t i = 0; i < units; ++i) {
    uint16_t u = WordAt(res + node.start + kHeader + 2 * i);
    auto c = static_cast<unsigned char>(name[i]);
    auto lower = [](uint32_t x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
    if (lower(u) != lower(c)) return false;
  }
  return true;
}

// The child of parent whose key is name.
bool FindChild(const uint8_t *res, const Node &parent, const std::string &name, Node &child) {
  size_t at = Align4(parent.Value() + parent.ValueBytes());
  while (at + kHeader <= parent.end) {
    if (!ReadNode(res, at, parent.end, child)) return false;
    if (KeyIs(res, child, name)) return true;
    at = Align4(child.end);
  }
  return false;
}

// The UTF-8 form of `units` UTF-16 units at p, up to the first NUL; an unpaired
// surrogate becomes U+FFFD.
std::string TextValue(const uint8_t *p, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    char16_t u = static_cast<char16_t>(WordAt(p + 2 * i));
    if (u == 0) break;
    text.push_back(u);
  }
  return platform::Utf16ToUtf8Lenient(text.data(), text.size());
}

// Splits "\A\B" into its keys; empty keys (doubled or edge backslashes) drop out.
std::vector<std::string> Keys(LPCSTR path) {
  std::vector<std::string> keys;
  std::string key;
  for (const char *p = path;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (!key.empty()) keys.push_back(key);
      key.clear();
      if (*p == '\0') break;
    } else {
      key.push_back(*p);
    }
  }
  return keys;
}

// Answers one query on a block that GetFileVersionInfoA filled.
BOOL Query(uint8_t *res, LPCSTR subBlock, LPVOID *value, UINT *length) {
  Node node;
  if (!ReadNode(res, 0, WordAt(res), node)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  const size_t resourceLength = node.end;
  for (const std::string &key : Keys(subBlock)) {
    Node child;
    if (!FindChild(res, node, key, child)) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    node = child;
  }
  size_t at = node.Value();
  size_t bytes = node.ValueBytes();
  if (at > node.end) at = node.end;
  if (bytes > node.end - at) bytes = node.end - at;  // a value never runs past its node
  if (node.type == platform::kVersionText) bytes &= ~size_t(1);
  if (node.type != platform::kVersionText) {
    *value = res + at;
    if (length) *length = static_cast<UINT>(bytes);
    return TRUE;
  }
  // A text value is answered in 8-bit form, in its own slot after the resource.
  std::string text = TextValue(res + at, bytes / 2);
  char *slot = reinterpret_cast<char *>(res + Align4(resourceLength) + 3 * at / 2);
  memcpy(slot, text.c_str(), text.size() + 1);
  *value = slot;
  if (length) *length = bytes == 0 ? 0 : static_cast<UINT>(text.size() + 1);
  return TRUE;
}

}  // namespace

extern "C" DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  if (PlatformFaultHit(PlatformCall::Version)) return 0;
  try {
    std::vector<uint8_t> resource;
    DWORD error = ReadResource(path, resource);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return 0;
    }
    return static_cast<DWORD>(BlockSize(resource.size()));
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

extern "C" BOOL WINAPI GetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, LPVOID data) {
  if (PlatformFaultHit(PlatformCall::Version)) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint8_t> resource;
  DWORD error = ERROR_SUCCESS;
  try {
    error = ReadResource(path, resource);
  } catch (const std::bad_alloc &) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  // The answers of VerQueryValueA live in the block, so it must have room for all.
  if (size < BlockSize(resource.size())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(data, resource.data(), resource.size());
  memset(static_cast<uint8_t *>(data) + resource.size(), 0, size - resource.size());
  return TRUE;
}

extern "C" BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID *value, UINT *length) {
  if (PlatformFaultHit(PlatformCall::Version)) return FALSE;
  if (!block || !subBlock || !value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    return Query(static_cast<uint8_t *>(const_cast<void *>(block)), subBlock, value, length);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
