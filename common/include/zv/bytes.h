#pragma once
// Bounded access to untrusted bytes (images, driver answers, files, frames).
// Every read checks its offset and width against the buffer without overflow;
// a parser never does pointer arithmetic on a length it read from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zv {

inline bool in_bounds(std::size_t size, std::size_t off, std::size_t len) {
  return off <= size && len <= size - off;
}

template <typename T>
inline bool read_le(std::span<const std::uint8_t> b, std::size_t off, T& out) {
  if (!in_bounds(b.size(), off, sizeof(T))) return false;
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (static_cast<T>(b[off + i]) << (8 * i)));
  out = v;
  return true;
}

template <typename T>
inline bool read_be(std::span<const std::uint8_t> b, std::size_t off, T& out) {
  if (!in_bounds(b.size(), off, sizeof(T))) return false;
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | b[off + i]);
  out = v;
  return true;
}

template <typename T>
inline bool write_le(std::span<std::uint8_t> b, std::size_t off, T v) {
  if (!in_bounds(b.size(), off, sizeof(T))) return false;
  for (std::size_t i = 0; i < sizeof(T); ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return true;
}

template <typename T>
inline bool write_be(std::span<std::uint8_t> b, std::size_t off, T v) {
  if (!in_bounds(b.size(), off, sizeof(T))) return false;
  for (std::size_t i = 0; i < sizeof(T); ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
  return true;
}

inline bool read_u8(std::span<const std::uint8_t> b, std::size_t off, std::uint8_t& out) { return read_le(b, off, out); }
inline bool read_u16_le(std::span<const std::uint8_t> b, std::size_t off, std::uint16_t& out) { return read_le(b, off, out); }
inline bool read_u32_le(std::span<const std::uint8_t> b, std::size_t off, std::uint32_t& out) { return read_le(b, off, out); }
inline bool read_u64_le(std::span<const std::uint8_t> b, std::size_t off, std::uint64_t& out) { return read_le(b, off, out); }
inline bool read_u16_be(std::span<const std::uint8_t> b, std::size_t off, std::uint16_t& out) { return read_be(b, off, out); }
inline bool read_u32_be(std::span<const std::uint8_t> b, std::size_t off, std::uint32_t& out) { return read_be(b, off, out); }

// The sub-range [off, off + len) or an empty span when it does not fit.
inline std::span<const std::uint8_t> sub(std::span<const std::uint8_t> b, std::size_t off, std::size_t len) {
  if (!in_bounds(b.size(), off, len)) return {};
  return b.subspan(off, len);
}

// A cursor that stops at the first read past the end and stays failed, so a
// parser can read a whole record and check once.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : buf_(b) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return ok_ ? buf_.size() - pos_ : 0; }
  void seek(std::size_t off) {
    if (off > buf_.size()) ok_ = false; else pos_ = off;
  }
  void skip(std::size_t n) {
    if (!ok_ || !in_bounds(buf_.size(), pos_, n)) { ok_ = false; return; }
    pos_ += n;
  }
  std::uint8_t u8() { return take_le<std::uint8_t>(); }
  std::uint16_t u16le() { return take_le<std::uint16_t>(); }
  std::uint32_t u32le() { return take_le<std::uint32_t>(); }
  std::uint64_t u64le() { return take_le<std::uint64_t>(); }
  std::uint16_t u16be() { return take_be<std::uint16_t>(); }
  std::uint32_t u32be() { return take_be<std::uint32_t>(); }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!ok_ || !in_bounds(buf_.size(), pos_, n)) { ok_ = false; return {}; }
    auto s = buf_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  template <typename T> T take_le() {
    T v{};
    if (!ok_ || !read_le(buf_, pos_, v)) { ok_ = false; return T{}; }
    pos_ += sizeof(T);
    return v;
  }
  template <typename T> T take_be() {
    T v{};
    if (!ok_ || !read_be(buf_, pos_, v)) { ok_ = false; return T{}; }
    pos_ += sizeof(T);
    return v;
  }
  std::span<const std::uint8_t> buf_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Copies a fixed-width text field into a C string of size dst_size, stopping
// at the field's first NUL; the result is always terminated.
inline void copy_field(char* dst, std::size_t dst_size, const char* field, std::size_t field_size) {
  if (dst_size == 0) return;
  std::size_t n = 0;
  while (n < field_size && n + 1 < dst_size && field[n] != '\0') ++n;
  std::memcpy(dst, field, n);
  dst[n] = '\0';
}

}  // namespace zv
