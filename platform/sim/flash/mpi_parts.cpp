// The MPI configuration table and the E-port DCB sections, in the layout of
// the installation's MPI templates (install/nvramdefs).
#include <stdexcept>

#include "image_fields.h"
#include "zv/bytes.h"
#include "zvsim/images.h"

namespace zvsim::fixtures {
// Named apart: the simulator's units are compiled in batches.
namespace mpi_parts {

using detail::put16;
using detail::put32;

// Start and length of each section. They adjoin and end at kTableEnd: 0xB00 + 0x600 = 0x1100. The
// first holds the header, and port p uses entry p + 1.
constexpr std::size_t kSections[3][2] = {{0x000, 0x500}, {0x500, 0x600}, {0xB00, 0x600}};
constexpr std::size_t kTableEnd = 0x1100;
constexpr std::size_t kEPortSection = 1024;

// Expects n to be a multiple of four and the range to lie within b, as the result of the read is
// not checked.
std::uint32_t word_sum(const Bytes& b, std::size_t at, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = at; i < at + n; i += 4) {
    std::uint32_t w = 0;
    zv::read_u32_le(std::span(b), i, w);
    sum += w;
  }
  return sum;
}

// The checksum is the second word of its section. It is cleared before summing, so a section can
// be sealed again after a change.
void seal(Bytes& b, std::size_t at, std::size_t n) {
  put32(b, at + 4, 0);
  put32(b, at + 4, 0u - word_sum(b, at, n));
}

// Packs {1, 2, 3} as 0x00010203, which put32 stores as the bytes 03 02 01 00.
std::uint32_t version_word(const std::array<std::uint8_t, 3>& v) {
  return std::uint32_t{v[0]} << 16 | std::uint32_t{v[1]} << 8 | v[2];
}

// Fills the first 32 bytes except the word at 4, which is left for seal. The four size and offset
// arguments are stored as given, without a check against the region.
void header(Bytes& b, std::uint32_t signature, std::size_t header, std::size_t data, std::size_t port0,
            std::size_t port1, std::uint16_t vendor, std::uint16_t device, const std::array<std::uint8_t, 3>& v) {
  put32(b, 0, signature);
  put32(b, 8, static_cast<std::uint32_t>(header));
  put32(b, 12, static_cast<std::uint32_t>(data));
  put32(b, 16, static_cast<std::uint32_t>(port0));
  put32(b, 20, static_cast<std::uint32_t>(port1));
  put16(b, 24, vendor);
  put16(b, 26, device);
  put32(b, 28, version_word(v));
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
  zv::read_u32_le(b, at, v);
  return v;
}

}  // namespace mpi_parts

// The header gives 0xC00 as the data length, the two port sections of 0x600 together. Bytes from
// kTableEnd on are filled with `tail` and belong to no checksum.
Bytes MpiTable::bytes() const {
  if (size < mpi_parts::kTableEnd) throw std::out_of_range("MPI table shorter than its sections");
  Bytes b(size, 0);
  for (std::size_t i = mpi_parts::kTableEnd; i < size; ++i) b[i] = tail;
  mpi_parts::header(b, signature, 0x500, 0xC00, 0x500, 0xB00, subsystem_vendor, subsystem_device, version);
  b[32] = data_byte;
  for (std::size_t p = 0; p < 2; ++p) {
    const std::size_t at = mpi_parts::kSections[p + 1][0];
    const MpiPortDcb& d = ports[p];
    // The port number takes a full word at the start of its section. The next word is the
    // section's checksum, so the settings begin at offset 8.
    mpi_parts::put32(b, at, d.port_number);
    b[at + 8] = d.dcbx_pause;
    b[at + 9] = d.cos_mask;
    b[at + 10] = d.strict_cos;
    b[at + 11] = d.mode_refresh;
    b[at + 12] = d.bw_percent;
  }
  // Sealing follows all the field writes. With `sums` unset the three checksum words stay zero.
  if (sums)
    for (const auto& s : mpi_parts::kSections) mpi_parts::seal(b, s[0], s[1]);
  return b;
}

std::optional<MpiTable> MpiTable::parse(std::span<const std::uint8_t> block) {
  if (block.size() < mpi_parts::kTableEnd) return std::nullopt;
  MpiTable t;
  t.size = block.size();
  t.signature = mpi_parts::u32(block, 0);
  const std::uint32_t v = mpi_parts::u32(block, 28);
  t.version = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  // Vendor and device were written as two 16-bit fields at 24 and 26, so in one little-endian word
  // the vendor is the low half and the device the high half.
  t.subsystem_vendor = static_cast<std::uint16_t>(mpi_parts::u32(block, 24));
  t.subsystem_device = static_cast<std::uint16_t>(mpi_parts::u32(block, 24) >> 16);
  t.data_byte = block[32];
  for (std::size_t p = 0; p < 2; ++p) {
    const std::size_t at = mpi_parts::kSections[p + 1][0];
    MpiPortDcb& d = t.ports[p];
    d.port_number = static_cast<std::uint8_t>(mpi_parts::u32(block, at));
    d.dcbx_pause = block[at + 8];
    d.cos_mask = block[at + 9];
    d.strict_cos = block[at + 10];
    d.mode_refresh = block[at + 11];
    d.bw_percent = block[at + 12];
  }
  // One byte stands for the whole tail, so a tail of mixed bytes is not reproduced by bytes(). A
  // block that ends at kTableEnd gives 0.
  t.tail = block.size() > mpi_parts::kTableEnd ? block[mpi_parts::kTableEnd] : 0;
  // word_sum takes a Bytes, so the span is copied once for the three sums.
  const Bytes copy(block.begin(), block.end());
  t.sums = true;
  for (const auto& s : mpi_parts::kSections) t.sums = t.sums && mpi_parts::word_sum(copy, s[0], s[1]) == 0;
  return t;
}

// Uses the same header as the MPI table, but as a single section: 32 header bytes and 992 of data,
// with both port offsets at 32. The one checksum covers all 1024 bytes, and the region behind them
// stays zero.
Bytes EPortDcb::bytes() const {
  if (size < mpi_parts::kEPortSection) throw std::out_of_range("E-port region shorter than its DCB section");
  Bytes b(size, 0);
  mpi_parts::header(b, signature, 32, mpi_parts::kEPortSection - 32, 32, 32, subsystem_vendor, subsystem_device, version);
  b[32] = port_number;
  b[33] = flags;
  b[34] = fcoe_cos;
  b[35] = iscsi_cos;
  b[36] = allow;
  b[37] = group1_bw;
  for (std::size_t i = 0; i < groups.size(); ++i) b[38 + i] = groups[i];
  mpi_parts::seal(b, 0, mpi_parts::kEPortSection);
  return b;
}

// Fails only on a short block. Neither the signature nor the checksum is tested, and the result
// has nothing to show that the sum was wrong.
std::optional<EPortDcb> EPortDcb::parse(std::span<const std::uint8_t> block) {
  if (block.size() < mpi_parts::kEPortSection) return std::nullopt;
  EPortDcb e;
  e.size = block.size();
  e.signature = mpi_parts::u32(block, 0);
  const std::uint32_t v = mpi_parts::u32(block, 28);
  e.version = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  e.subsystem_vendor = static_cast<std::uint16_t>(mpi_parts::u32(block, 24));
  e.subsystem_device = static_cast<std::uint16_t>(mpi_parts::u32(block, 24) >> 16);
  e.port_number = block[32];
  e.flags = block[33];
  e.fcoe_cos = block[34];
  e.iscsi_cos = block[35];
  e.allow = block[36];
  e.group1_bw = block[37];
  for (std::size_t i = 0; i < e.groups.size(); ++i) e.groups[i] = block[38 + i];
  return e;
}

}  // namespace zvsim::fixtures
