#ifndef QUORVANE_TESTING_RECORD_BUILDER_H_
#define QUORVANE_TESTING_RECORD_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace testing_support {

// A fixed-length binary record (PCBOARD.SYS, a USERS.SYS or user-file
// record) built field by field at the offsets the BBS uses. Bytes no field
// covers hold a pattern that differs from offset to offset, so that a
// writer that touches them, or a field read one byte off, shows. A field
// that does not fit its width or the record throws std::logic_error: the
// test is wrong, not the door.
class Record {
 public:
  explicit Record(size_t width) : bytes_(width, '\0') {
    for (size_t i = 0; i < width; ++i) {
      bytes_[i] = static_cast<char>(0x80 + i % 97);
    }
  }
  explicit Record(std::string bytes) : bytes_(std::move(bytes)) {}

  // Text left-aligned in a field of `width`, padded with blanks.
  Record& Text(size_t offset, size_t width, const std::string& text) {
    return Padded(offset, width, text, ' ');
  }
  // Text padded with NULs, as some BBS programs leave their fields.
  Record& NulText(size_t offset, size_t width, const std::string& text) {
    return Padded(offset, width, text, '\0');
  }
  Record& Raw(size_t offset, const std::string& bytes) {
    if (offset + bytes.size() > bytes_.size()) {
      throw std::logic_error("field past the record at " +
                             std::to_string(offset));
    }
    bytes_.replace(offset, bytes.size(), bytes);
    return *this;
  }
  // A 16-bit integer, low byte first.
  Record& Int(size_t offset, int value) {
    uint16_t bits = static_cast<uint16_t>(value);
    return Raw(offset,
               {static_cast<char>(bits & 0xff), static_cast<char>(bits >> 8)});
  }
  Record& Code(size_t offset, uint8_t code) {
    return Raw(offset, std::string(1, static_cast<char>(code)));
  }

  const std::string& bytes() const { return bytes_; }

 private:
  Record& Padded(size_t offset, size_t width, const std::string& text,
                 char pad) {
    if (text.size() > width) {
      throw std::logic_error("text wider than its field: " + text);
    }
    return Raw(offset, text + std::string(width - text.size(), pad));
  }

  std::string bytes_;
};

}  // namespace testing_support

#endif  // QUORVANE_TESTING_RECORD_BUILDER_H_
