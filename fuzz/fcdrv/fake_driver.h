#pragma once
// A driver for programs that script the driver's answers (the fuzz targets
// and a test): it stands in for the platform's invocation, defined in the
// program so it takes the place of the management library's, and hands each
// record to the program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>

#include "ports/zv_api_records.h"

namespace fake {

// Called with the callback id and the whole record of each invocation.
extern std::function<void(std::uint64_t id, std::span<std::uint8_t> record)> answer;

// The one open port every fuzz target talks to: handle 1.
zv_priv_db* open_port();

inline void check(bool ok) {
  if (!ok) std::abort();
}

// The fuzz input, taken front to back; what runs out reads as zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
  template <typename T>
  T take() {
    T v{};
    const std::size_t n = sizeof v < left_ ? sizeof v : left_;
    std::memcpy(&v, data_, n);
    data_ += n;
    left_ -= n;
    return v;
  }
  // Up to n bytes.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    const std::size_t k = n < left_ ? n : left_;
    std::span<const std::uint8_t> s(data_, k);
    data_ += k;
    left_ -= k;
    return s;
  }
  bool empty() const { return left_ == 0; }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

}  // namespace fake
