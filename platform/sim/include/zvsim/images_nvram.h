#pragma once
// Builders and readers of the formats a port keeps besides its flash
// regions: the NVRAM image, PCI vital product data, and the NVRAM defaults
// block inside a BIOS image. Offsets are the simulator's own.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zvsim::fixtures {

using Bytes = std::vector<std::uint8_t>;

// ---- NVRAM image ------------------------------------------------------------

inline constexpr std::size_t kNvramImageSize = 512;

// 512 bytes of little-endian fields, zero elsewhere; the last 32-bit word
// makes the 128 words sum to 0.
struct NvramImage {
  std::array<std::uint8_t, 4> id{'K', 'X', 'C', ' '};  // at 0
  std::uint16_t version = 1;                            // at 4
  std::uint16_t frame_size = 2048;                      // at 0x0c
  std::uint16_t execution_throttle = 16;                // at 0x0e
  std::array<std::uint8_t, 8> port_name{};              // at 0x14
  std::array<std::uint8_t, 8> node_name{};              // at 0x1c
  std::uint8_t data_rate = 2;                           // bits 13 to 15 of the word at 0x34
  std::array<std::uint8_t, 6> enode_mac{};              // at 0x40: a converged FCoE port's ENode MAC
  std::uint16_t host_parameters = 0;                    // at 0x100; bit 3 boot from SAN (FCoE ports)
  std::uint16_t subsystem_vendor = 0;                   // at 0x1f8
  std::uint16_t subsystem_device = 0;                   // at 0x1fa
  std::optional<std::uint32_t> checksum;                // written instead of the right one
  bool operator==(const NvramImage&) const = default;
  Bytes bytes() const;
  // nullopt when shorter than 512 bytes; the checksum is kept only when it
  // is not the right one.
  static std::optional<NvramImage> parse(std::span<const std::uint8_t> b);
  // The image as an NVRAM text template (".dat", lines ending in CR LF): a
  // comment line with the title, the identifier as a text item, then every
  // further 16-bit word as a numeric item, its value the image's, the
  // subsystem IDs and the checksum words under the labels the template
  // readers look for.
  std::string template_text(const std::string& title) const;
};

// ---- Vital product data -------------------------------------------------------

struct VpdKeyword {
  std::string name;  // two characters
  Bytes value;
  static VpdKeyword text(const std::string& name, const std::string& value);
  bool operator==(const VpdKeyword&) const = default;
};

// The identifier string (tag 0x82), the read-only keywords (0x90) closed
// by "RV", the read-write keywords (0x91) and the end tag 0x78, then fill
// to size.
struct VpdImage {
  std::string id;
  std::vector<VpdKeyword> read_only;
  std::vector<VpdKeyword> read_write;
  bool rv = true;
  std::uint8_t rv_length = 1;  // the checksum byte and reserved zeros
  std::optional<std::uint8_t> rv_checksum;  // written instead of the right one
  bool end = true;
  std::size_t size = 512;
  std::uint8_t fill = 0;
  bool operator==(const VpdImage&) const = default;
  Bytes bytes() const;
  // nullopt when a header runs past the end or the areas do not parse.
  static std::optional<VpdImage> parse(std::span<const std::uint8_t> b);
  // Whether the bytes from the start through the "RV" checksum byte sum to 0.
  static bool checksum_ok(std::span<const std::uint8_t> b);
  // The value of a keyword in either area.
  static std::optional<Bytes> keyword(std::span<const std::uint8_t> b, const std::string& name);
};

// ---- NVRAM defaults inside a BIOS image ----------------------------------------

// "ME" at `at` from the image's start, then the 512-byte block (an NVRAM
// image, so its first four bytes are "KXC ").
struct BiosDefaults {
  std::size_t at = 0x100;
  Bytes block;
  bool operator==(const BiosDefaults&) const = default;
};

// Puts the marker and block into the image starting at image_at of chain
// and makes that image's bytes sum to 0 again.
void put_bios_defaults(Bytes& chain, std::size_t image_at, const BiosDefaults& d);
// The first block inside the image at image_at (by its length byte).
std::optional<BiosDefaults> find_bios_defaults(std::span<const std::uint8_t> chain, std::size_t image_at);
// Whether the bytes of the image at image_at (by its length byte) sum to 0.
bool rom_image_sum_ok(std::span<const std::uint8_t> chain, std::size_t image_at);

}  // namespace zvsim::fixtures
