// Reading a DCX table word by word, in large pieces where only the driver can tell.
#include "pcx/table_words.h"

#include <algorithm>
#include <new>

#include "io/builtin.h"
#include "pcx/transfer.h"

namespace {

constexpr int32_t kTablePiece = 64 * 1024;

int32_t Word(const uint8_t *bytes) {
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

TableWords::TableWords(PcxDocument *doc, int32_t fileSize)
    : doc_(doc),
      fileSize_(fileSize),
      pieces_(LocalBuiltinFile(doc) || (doc->builtinIO == 1 && BuiltinIsSeekableUrl(doc->file))) {}

int32_t TableWords::Next(int32_t *word) {
  if (pieces_ && buffer_.size() - at_ < 4) {
    int32_t left = fileSize_ - doc_->position;
    try {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
      at_ = 0;
      if (doc_->position >= 0 && left > 0) {
        size_t had = buffer_.size();
        int32_t piece = std::min(left, kTablePiece);
        buffer_.resize(had + static_cast<size_t>(piece));
        int32_t result = DocReadBytes(doc_, buffer_.data() + had, static_cast<uint32_t>(piece));
        if (result != 0) return result;
      }
    } catch (const std::bad_alloc &) {
      // Without room for a piece the rest goes word by word, after the bytes kept.
      pieces_ = false;
    }
    if (pieces_ && buffer_.size() < 4) {
      doc_->position = AdvancePosition(doc_->position, static_cast<uint32_t>(4 - buffer_.size()));
      return RC_SHORT_READ;  // as the read of a word that the file's end cuts
    }
  }
  if (buffer_.size() - at_ >= 4) {
    *word = Word(&buffer_[at_]);
    at_ += 4;
    return RC_OK;
  }
  uint8_t bytes[4] = {0, 0, 0, 0};
  size_t kept = buffer_.size() - at_;
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(at_), buffer_.end(), bytes);
  buffer_.clear();
  at_ = 0;
  int32_t result = DocReadBytes(doc_, bytes + kept, static_cast<uint32_t>(4 - kept));
  if (result == 0) *word = Word(bytes);
  return result;
}
