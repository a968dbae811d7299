// Bounds-checked cursor over a byte buffer for the formats we parse ourselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "../image.hpp"

namespace vemra::commands::decoders {

// Every read that would go past the end throws DecodeError naming the format, so parsers need no
// length checks of their own; the span only views the caller's bytes, which must outlive the
// Reader.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> in, const char* format) : in_(in), format_(format) {}

  std::size_t pos() const { return pos_; }
  std::size_t left() const { return in_.size() - pos_; }
  bool at_end() const { return pos_ >= in_.size(); }
  // pos may equal the size, which leaves the cursor at the end.
  void seek(std::size_t pos) {
    if (pos > in_.size()) truncated();
    pos_ = pos;
  }
  void skip(std::size_t n) {
    if (n > left()) truncated();
    pos_ += n;
  }
  // The next n bytes, consumed.
  std::span<const std::uint8_t> take(std::size_t n) {
    if (n > left()) truncated();
    auto s = in_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  std::uint8_t u8() { return take(1)[0]; }
  // Returns the next byte without moving; at the end it throws just as a read does.
  std::uint8_t peek() const {
    if (at_end()) truncated();
    return in_[pos_];
  }
  std::uint16_t u16le() {
    auto b = take(2);
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::uint32_t u32le() {
    auto b = take(4);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
  // The same four bytes read as two's complement, so FF FF FF FF gives -1.
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  std::uint32_t u32be() {
    auto b = take(4);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
  }
  [[noreturn]] void truncated() const { throw DecodeError(std::string(format_) + " data ends early"); }

 private:
  std::span<const std::uint8_t> in_;
  const char* format_;
  std::size_t pos_ = 0;
};

// A buffer shorter than n gives false rather than a comparison past its end.
inline bool starts_with(std::span<const std::uint8_t> in, const char* sig, std::size_t n) {
  return in.size() >= n && std::memcmp(in.data(), sig, n) == 0;
}

}  // namespace vemra::commands::decoders
