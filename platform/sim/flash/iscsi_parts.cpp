// The converged boards' iSCSI factory defaults record and firmware control
// block.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "image_fields.h"
#include "zv/bytes.h"
#include "zvsim/images.h"

namespace zvsim::fixtures {
// Named apart: the simulator's units are compiled in batches.
namespace iscsi_parts {

using detail::put16;
using detail::put32;

constexpr std::size_t kNameField = 224;
// Starts of the four name fields. Each runs for kNameField bytes, so the first covers 0x120 up to
// 0x200.
constexpr std::size_t kNameAt[4] = {0x120, 0x420, 0x720, 0xA20};

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
  zv::read_u32_le(b, at, v);
  return v;
}

}  // namespace iscsi_parts

// Sums at most the record itself, so the 0xFF padding behind it never affects the checksum. A
// sealed record gives 0.
std::uint32_t IscsiFactoryDefaults::sum(std::span<const std::uint8_t> block) {
  std::uint32_t s = 0;
  for (std::size_t at = 0; at + 4 <= std::min(block.size(), kIscsiDefaultsRecord); at += 4)
    s += iscsi_parts::u32(block, at);
  return s;
}

// The record starts as zeros and the rest of the region as 0xFF. With `sealed` unset the checksum
// word at 4 simply stays zero.
Bytes IscsiFactoryDefaults::bytes() const {
  if (size < kIscsiDefaultsRecord) throw std::out_of_range("factory defaults region shorter than its record");
  Bytes b(size, 0xFF);
  std::fill(b.begin(), b.begin() + kIscsiDefaultsRecord, std::uint8_t{0});
  iscsi_parts::put32(b, 0, signature);
  iscsi_parts::put16(b, 0x18, subsystem_vendor);
  iscsi_parts::put16(b, 0x1A, subsystem_device);
  b[0x1C] = version[2];
  b[0x1D] = version[1];
  b[0x1E] = version[0];
  for (std::size_t port = 0; port < 2; ++port)
    for (std::size_t i = 0; i < kIscsiPortBlock; ++i)
      b[0x20 + port * kIscsiPortBlock + i] = static_cast<std::uint8_t>(fill + i + port * 0x40);
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::size_t at = iscsi_parts::kNameAt[n];
    // Names go in after the pattern, and the whole field is cleared first so that no pattern bytes
    // follow a short name. Copying at most 223 characters keeps a terminating zero.
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), iscsi_parts::kNameField, std::uint8_t{0});
    std::copy_n(names[n].begin(), std::min(names[n].size(), iscsi_parts::kNameField - 1),
                b.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (sealed) iscsi_parts::put32(b, 4, 0u - sum(b));
  return b;
}

std::string IscsiFactoryDefaults::hex_words() const {
  const Bytes b = bytes();
  std::string text;
  char line[64];
  // Covers the whole region, padding included, so words behind the record print as FFFFFFFF. One
  // to three bytes left at the end get no line.
  for (std::size_t at = 0; at + 4 <= b.size(); at += 4) {
    std::snprintf(line, sizeof line, "W%04X [0-FFFFFFFFh] = %X\r\n", static_cast<unsigned>(at),
                  static_cast<unsigned>(iscsi_parts::u32(b, at)));
    text += line;
  }
  return text;
}

std::optional<IscsiFactoryDefaults> IscsiFactoryDefaults::parse(std::span<const std::uint8_t> block) {
  if (block.size() < kIscsiDefaultsRecord) return std::nullopt;
  IscsiFactoryDefaults d;
  d.size = block.size();
  d.signature = iscsi_parts::u32(block, 0);
  d.subsystem_vendor = static_cast<std::uint16_t>(block[0x18] | block[0x19] << 8);
  d.subsystem_device = static_cast<std::uint16_t>(block[0x1A] | block[0x1B] << 8);
  d.version = {block[0x1E], block[0x1D], block[0x1C]};
  d.fill = block[0x20];
  for (std::size_t n = 0; n < d.names.size(); ++n) {
    const auto* p = reinterpret_cast<const char*>(block.data() + iscsi_parts::kNameAt[n]);
    d.names[n] = std::string(p, strnlen(p, iscsi_parts::kNameField));
  }
  d.sealed = sum(block) == 0;
  return d;
}

// Places the second port's block at 0x8000. An input longer than kIscsiPortBlock is cut, and a
// shorter one leaves 0xFF behind it.
Bytes iscsi_control_block(std::span<const std::uint8_t> port1, std::span<const std::uint8_t> port2, std::size_t size) {
  if (size < 0x8000 + kIscsiPortBlock) throw std::out_of_range("control block region shorter than two port blocks");
  Bytes b(size, 0xFF);
  std::copy_n(port1.begin(), std::min(port1.size(), kIscsiPortBlock), b.begin());
  std::copy_n(port2.begin(), std::min(port2.size(), kIscsiPortBlock), b.begin() + 0x8000);
  return b;
}

}  // namespace zvsim::fixtures
