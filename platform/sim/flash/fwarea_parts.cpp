// The firmware-area regions of the Fibre Channel and converged boards: the
// firmware preload table, the serdes table and the FC board configuration,
// each with its signature, version bytes and sealing checksums.
#include <algorithm>
#include <stdexcept>

#include "image_fields.h"
#include "zvsim/images.h"

namespace zvsim::fixtures {
// Named apart: the simulator's units are compiled in batches.
namespace fwarea_parts {

using detail::put16;
using detail::put32;

// Stores at `at` the word that makes [from, to) sum to 0.
void seal(Bytes& b, std::size_t at, std::size_t from, std::size_t to) {
  put32(b, at, 0);
  std::uint32_t sum = 0;
  for (std::size_t i = from; i + 3 < to; i += 4)
    sum += b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<std::uint32_t>(b[i + 3]) << 24;
  put32(b, at, 0u - sum);
}

void need(std::size_t size, std::size_t least) {
  if (size < least) throw std::invalid_argument("firmware-area region too small for its layout");
}

}  // namespace fwarea_parts

Bytes preload_table(FwAreaLayout layout, const std::array<std::uint8_t, 3>& version, std::uint16_t vendor,
                    std::uint16_t device, std::size_t size) {
  using namespace fwarea_parts;
  std::uint32_t signature = 0;
  std::size_t versionAt = 5, checksumAt = 8, idsAt = 0;
  switch (layout) {
    case FwAreaLayout::fc25xx: signature = 0xCABA3821; versionAt = 0x18; checksumAt = 4; break;
    case FwAreaLayout::ebbard: signature = 0xCABA4821; versionAt = 0x30; checksumAt = 4; break;
    case FwAreaLayout::birch:
    case FwAreaLayout::birch_fc: signature = 0xCABA8030; idsAt = 0x29F8; break;
    case FwAreaLayout::dorrit: signature = 0x5041554C; idsAt = 0x10; break;
  }
  need(size, std::max<std::size_t>(0x40, idsAt + 4));
  Bytes b(size, 0);
  put32(b, 0, signature);
  b[versionAt] = version[2];
  b[versionAt + 1] = version[1];
  b[versionAt + 2] = version[0];
  if (idsAt != 0) {
    put16(b, idsAt, vendor);
    put16(b, idsAt + 2, device);
  }
  seal(b, checksumAt, 0, size);
  return b;
}

Bytes serdes_table(const std::array<std::uint8_t, 2>& version, std::uint16_t entries, std::size_t size) {
  using namespace fwarea_parts;
  need(size, 0x40);
  Bytes b(size, 0);
  put32(b, 0, 0x5343465A);
  b[4] = version[1];
  b[5] = version[0];
  put16(b, 8, entries);
  seal(b, 12, 0, size);
  return b;
}

Bytes fc_board_config(bool dorrit, const std::array<std::uint8_t, 3>& serdes, std::uint16_t entries,
                      std::uint16_t vendor, std::uint16_t device, std::size_t size) {
  using namespace fwarea_parts;
  const std::size_t serdesAt = dorrit ? 0x1200 : 0x800;
  const std::size_t countAt = dorrit ? 0x1216 : 0x80A;
  need(size, serdesAt + 0x40);
  Bytes b(size, 0);
  put32(b, 0, 0x42434647);
  b[5] = serdes[2];
  b[6] = serdes[1];
  b[7] = serdes[0];
  put16(b, 12, vendor);
  put16(b, 14, device);
  put32(b, serdesAt, dorrit ? 0x27534C55 : 0x5343465A);
  put16(b, countAt, entries);
  seal(b, 8, 0, serdesAt);
  seal(b, countAt + 2, serdesAt, size);
  return b;
}

Bytes bbcr_board_config(const std::array<BoardPortSettings, 4>& ports, std::uint16_t vendor, std::uint16_t device,
                        std::size_t size) {
  using namespace fwarea_parts;
  need(size, 0xEE00);
  Bytes b(size, 0);
  put32(b, 0, kBbcrBoardSignature);
  put16(b, 12, vendor);
  put16(b, 14, device);
  for (std::size_t n = 0; n < ports.size(); ++n) {
    const BoardPortSettings& p = ports[n];
    const std::size_t at = 818 + 960 * n;
    b[at] = static_cast<std::uint8_t>((p.bb_scn & 0x0F) << 4 | (p.bbcr_enable ? 0x08 : 0) | (p.fec ? 0x01 : 0) |
                                      0x04);  // bit 2: another setting of the port, set
    if (p.fec) b[at + 4] |= 0x02;
  }
  seal(b, 8, 0, 0x1200);
  seal(b, 0x1208, 0x1200, 0xEE00);
  return b;
}

}  // namespace zvsim::fixtures
