// file_bytes.h: the bytes of one memory file, in a block that grows in place where it can.
#ifndef ZNRAMN_FILE_BYTES_H
#define ZNRAMN_FILE_BYTES_H

#include <cstddef>
#include <cstdint>

namespace znramn {

// A block of its own rather than a vector, so that a file that grows past its room (the
// driver's compaction copies pages past the end) costs no second copy of the whole file: a
// large file's pages move to a larger mapping (Linux), a small one's block is realloc'd. Every
// change that needs memory returns false and leaves the bytes as they were when it cannot get it.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes &) = delete;
  FileBytes &operator=(const FileBytes &) = delete;

  uint8_t *data() { return data_; }
  const uint8_t *data() const { return data_; }
  size_t size() const { return size_; }
  // Room for at least capacity bytes; the size stays.
  bool Reserve(size_t capacity);
  // Room for at least size bytes, by doubling where that fits, for a file that keeps growing.
  bool Grow(size_t size);
  // Ends the file at size: a larger size zero-fills the new bytes.
  bool Resize(size_t size);
  // The bytes become a copy of size bytes at from.
  bool Assign(const void *from, size_t size);
  // The bytes a writer put into the room past the end become part of the file.
  void Extend(size_t count) { size_ += count; }
  // The room past the end.
  size_t Room() const { return capacity_ - size_; }

 private:
#if defined(__linux__)
  bool ReserveMapped(size_t capacity);
  bool mapped_ = false;  // data_ is a mapping of capacity_ bytes, not a malloc block
#endif
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace znramn

#endif  // ZNRAMN_FILE_BYTES_H
