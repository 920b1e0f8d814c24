#pragma once
// Binary images for tests (flash contents, and the NVRAM, VPD and layout
// images that grow here), built by naming what goes where.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zvsim::fixtures {

class ImageBuilder {
 public:
  explicit ImageBuilder(std::size_t size, std::uint8_t fill = 0xFF) : bytes_(size, fill) {}

  // Each write must fit the image; a fixture that does not is a broken test.
  ImageBuilder& u8(std::size_t off, std::uint8_t v) { return le(off, v, 1); }
  ImageBuilder& u16le(std::size_t off, std::uint16_t v) { return le(off, v, 2); }
  ImageBuilder& u32le(std::size_t off, std::uint32_t v) { return le(off, v, 4); }
  ImageBuilder& u64le(std::size_t off, std::uint64_t v) { return le(off, v, 8); }
  ImageBuilder& bytes(std::size_t off, std::span<const std::uint8_t> b);
  ImageBuilder& text(std::size_t off, const std::string& s);

  const std::vector<std::uint8_t>& data() const { return bytes_; }
  void write(const std::string& path) const;

 private:
  ImageBuilder& le(std::size_t off, std::uint64_t v, std::size_t width);
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zvsim::fixtures
