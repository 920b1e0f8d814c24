#pragma once
// Field writers of the images the simulator composes and the fixtures build:
// a field beyond its image is a fault of the fixture, not of the system under
// test, so it throws.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "zv/bytes.h"
#include "zvsim/images.h"

namespace zvsim::fixtures::detail {

inline void put16(Bytes& b, std::size_t off, std::uint16_t v) {
  if (!zv::write_le(std::span(b), off, v)) throw std::out_of_range("fixture field beyond its image");
}
inline void put32(Bytes& b, std::size_t off, std::uint32_t v) {
  if (!zv::write_le(std::span(b), off, v)) throw std::out_of_range("fixture field beyond its image");
}
inline void put32be(Bytes& b, std::size_t off, std::uint32_t v) {
  if (!zv::write_be(std::span(b), off, v)) throw std::out_of_range("fixture field beyond its image");
}

}  // namespace zvsim::fixtures::detail
