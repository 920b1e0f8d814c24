// The firmware-area regions of the Fibre Channel and converged boards: the
// firmware preload table, the serdes table and the FC board configuration,
// each with its signature, version bytes and sealing checksums.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "image_fields.h"
#include "zvsim/images.h"

namespace zvsim::fixtures {
// Named apart: the simulator's units are compiled in batches.
namespace fwarea_parts {

using detail::put16;
using detail::put32;

// Stores at `at` the word that makes [from, to) sum to 0.
void seal(Bytes& b, std::size_t at, std::size_t from, std::size_t to) {
  // Clear the word first: it lies inside the summed range of each caller here, so an old value
  // would be counted into the new checksum.
  put32(b, at, 0);
  std::uint32_t sum = 0;
  // Words are read little-endian and the sum wraps modulo 2^32. One to three bytes left over at
  // the end are not counted. The top byte is widened to unsigned before its shift, since a set
  // high bit would not fit in an int.
  for (std::size_t i = from; i + 3 < to; i += 4)
    sum += b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<std::uint32_t>(b[i + 3]) << 24;
  // Storing the negated sum brings the range to zero: if the other words add up to 0x10, the word
  // becomes 0xFFFFFFF0. This needs `at` to be a multiple of four bytes from `from`, or the stored
  // value would straddle two summed words.
  put32(b, at, 0u - sum);
}

void need(std::size_t size, std::size_t least) {
  if (size < least) throw std::invalid_argument("firmware-area region too small for its layout");
}

// The Dorrit board configuration's fixed places, shared by the region
// builders and the installation's template of the region.
constexpr std::uint32_t kBoardHeader = 0x42434647;
constexpr std::uint32_t kDorritSerdesSignature = 0x27534C55;
constexpr std::size_t kDorritSerdesAt = 0x1200;
constexpr std::size_t kDorritCountAt = 0x1216;
// Port n's (0-3) BB-credit and training byte; its host FEC byte is four on.
constexpr std::size_t board_port_at(std::size_t n) { return 818 + 960 * n; }

}  // namespace fwarea_parts

// Builds a zeroed region in which the layout decides only the signature and three offsets; the
// writes after the switch are common to all layouts. The version is stored last element first, so
// {1, 2, 3} becomes the bytes 03 02 01.
Bytes preload_table(FwAreaLayout layout, const std::array<std::uint8_t, 3>& version, std::uint16_t vendor,
                    std::uint16_t device, std::size_t size) {
  using namespace fwarea_parts;
  std::uint32_t signature = 0;
  // The defaults serve the birch and dorrit layouts: version in bytes 5 to 7, checksum at 8. An
  // idsAt of 0 means that the layout carries no vendor and device words, as offset 0 belongs to
  // the signature.
  std::size_t versionAt = 5, checksumAt = 8, idsAt = 0;
  switch (layout) {
    case FwAreaLayout::fc25xx: signature = 0xCABA3821; versionAt = 0x18; checksumAt = 4; break;
    case FwAreaLayout::ebbard: signature = 0xCABA4821; versionAt = 0x30; checksumAt = 4; break;
    case FwAreaLayout::birch:
    case FwAreaLayout::birch_fc: signature = 0xCABA8030; idsAt = 0x29F8; break;
    case FwAreaLayout::dorrit: signature = 0x5041554C; idsAt = 0x10; break;
  }
  // The region must reach past the ID words where there are any: birch needs 0x29F8 + 4 = 0x29FC
  // bytes, while the other layouts fall back to 0x40.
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
  // Sealing comes last because the checksum covers the whole region, and any later write would
  // break the zero sum.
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

// Lays out two separately sealed parts: the board header from 0 up to serdesAt, and the serdes
// part from there to the end of the region. The Dorrit flag moves the second part and changes its
// signature, while the header fields keep their places.
Bytes fc_board_config(bool dorrit, const std::array<std::uint8_t, 3>& serdes, std::uint16_t entries,
                      std::uint16_t vendor, std::uint16_t device, std::size_t size) {
  using namespace fwarea_parts;
  const std::size_t serdesAt = dorrit ? kDorritSerdesAt : 0x800;
  const std::size_t countAt = dorrit ? kDorritCountAt : 0x80A;
  need(size, serdesAt + 0x40);
  Bytes b(size, 0);
  put32(b, 0, kBoardHeader);
  b[5] = serdes[2];
  b[6] = serdes[1];
  b[7] = serdes[0];
  put16(b, 12, vendor);
  put16(b, 14, device);
  put32(b, serdesAt, dorrit ? kDorritSerdesSignature : 0x5343465A);
  put16(b, countAt, entries);
  // The two checksums cover ranges that do not overlap, so neither seal disturbs the other.
  // Without the Dorrit flag the serdes checksum sits at 0x80C, right behind the two-byte entry
  // count at 0x80A.
  seal(b, 8, 0, serdesAt);
  seal(b, countAt + 2, serdesAt, size);
  return b;
}

Bytes bbcr_board_config(const std::array<BoardPortSettings, 4>& ports, const std::array<std::uint8_t, 3>& serdes,
                        std::uint16_t entries, std::uint16_t vendor, std::uint16_t device, std::size_t size) {
  using namespace fwarea_parts;
  // The least size is far above the last field written here, so a region that satisfies
  // fc_board_config can still be refused.
  need(size, 0xEE00);
  Bytes b(size, 0);
  put32(b, 0, kBbcrBoardSignature);
  b[5] = serdes[2];
  b[6] = serdes[1];
  b[7] = serdes[0];
  put16(b, 12, vendor);
  put16(b, 14, device);
  for (std::size_t n = 0; n < ports.size(); ++n) {
    const BoardPortSettings& p = ports[n];
    const std::size_t at = board_port_at(n);
    // The high nibble holds the low four bits of bb_scn and the flags share the low nibble. With
    // bb_scn 3, bbcr_enable set and fec clear, the byte is 0x30 | 0x08 | 0x04 = 0x3C; with fec set
    // as well it is 0x3D.
    b[at] = static_cast<std::uint8_t>((p.bb_scn & 0x0F) << 4 | (p.bbcr_enable ? 0x08 : 0) | (p.fec ? 0x01 : 0) |
                                      0x04);  // bit 2: another setting of the port, set
    if (p.fec) b[at + 4] |= 0x02;
  }
  put32(b, kDorritSerdesAt, kDorritSerdesSignature);
  put16(b, kDorritCountAt, entries);
  // This range takes in the port bytes, the last of them at 818 + 960 * 3 + 4 = 3702, so it has to
  // be sealed after the loop.
  seal(b, 8, 0, kDorritSerdesAt);
  seal(b, 0x1208, kDorritSerdesAt, size);
  return b;
}

// Writes the region as text, one line per field in offset order. The running offset `at` is the
// only link between a line and its place, so a field added, dropped or resized shifts those after
// it until the next reserved_to fills up to a fixed offset.
std::string dorrit_board_template(const std::string& title) {
  using namespace fwarea_parts;
  std::string t = "; " + title + "\r\n";
  std::size_t at = 0;
  // A numeric field of bytes bytes: only its place counts, a numeric
  // template value is never written into the region.
  const auto field = [&](const std::string& label, std::size_t bytes, std::uint32_t value) {
    static constexpr const char* kRange[] = {"", "FF", "FFFF", "", "FFFFFFFF"};
    char line[96];
    std::snprintf(line, sizeof line, "%s [0-%sh] = %X\r\n", label.c_str(), kRange[bytes], value);
    t += line;
    at += bytes;
  };
  // Fills the gap up to `to` with the widest naturally aligned fields that fit. From 16 to 818 it
  // emits four-byte fields up to 816 and then one of two bytes; from 819 to 822 it emits one byte
  // and then two. Nothing is emitted if `at` is already there.
  const auto reserved_to = [&](std::size_t to) {
    while (at < to) {
      char label[32];
      std::snprintf(label, sizeof label, "Reserved 0x%04zX", at);
      field(label, at % 4 == 0 && to - at >= 4 ? 4 : at % 2 == 0 && to - at >= 2 ? 2 : 1, 0);
    }
  };
  field("FC Board Config Signature", 4, kBoardHeader);
  field("Serdes Version", 4, 0);
  field("Board Checksum", 4, 0);
  field("Subsystem Vendor ID", 2, 0);
  field("Subsystem Device ID", 2, 0);
  for (std::size_t n = 0; n < 4; ++n) {
    const std::string port = " port " + std::to_string(n + 1);
    reserved_to(board_port_at(n));
    field("BB_SC_N enable and training" + port, 1, 0);
    reserved_to(board_port_at(n) + 4);
    field("HostFECsupport" + port, 1, 0);
  }
  reserved_to(kDorritSerdesAt);
  field("Serdes Signature", 4, kDorritSerdesSignature);
  reserved_to(kDorritCountAt);
  field("No of Serdes Entries", 2, 0);
  field("Serdes Checksum", 4, 0);
  return t;
}

Bytes pep_board_config(const std::array<std::uint8_t, 4>& version, std::uint16_t vendor, std::uint16_t device,
                       std::size_t size) {
  using namespace fwarea_parts;
  need(size, 0x20);
  Bytes b(size, 0);
  put32(b, 0, kPepBoardCfgSignature);
  // The four version bytes are stored in reverse: version[0] lands at offset 7 and version[3] at
  // offset 4, next to the signature.
  for (std::size_t i = 0; i < 4; ++i) b[7 - i] = version[i];
  put16(b, 12, vendor);
  put16(b, 14, device);
  seal(b, 8, 0, size);
  return b;
}

Bytes flash_jump_table(std::uint32_t signature, const std::array<std::uint8_t, 3>& version, std::uint16_t vendor,
                       std::uint16_t device, std::size_t size) {
  using namespace fwarea_parts;
  need(size, 0x40);
  Bytes b(size, 0);
  put32(b, 0, signature);
  // Here the version keeps its array order, unlike in the board configurations, and the IDs and
  // checksum lie at 8, 10 and 12.
  for (std::size_t i = 0; i < 3; ++i) b[4 + i] = version[i];
  put16(b, 8, vendor);
  put16(b, 10, device);
  seal(b, 12, 0, size);
  return b;
}

}  // namespace zvsim::fixtures

namespace zvsim::fixtures {
namespace board_parts {

// Offsets of the eight identity words. The first stands apart from the other seven, so a base and
// a stride cannot replace the table as they do for the other layout.
constexpr std::size_t kK7xIdentity[8] = {0x17C, 0x194, 0x198, 0x19C, 0x1A0, 0x1A4, 0x1A8, 0x1AC};
constexpr std::size_t kBirchIdentity = 0x1800;

// Reads a little-endian word without a bounds check; callers test the block's size before they get
// here.
std::uint32_t word(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t sum(std::span<const std::uint8_t> b, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i + 3 < n; i += 4) s += word(b, i);
  return s;
}

}  // namespace board_parts

// Composes the image in a zeroed buffer and computes the checksum as the last step. A size of 0
// means exactly the image; a larger one leaves zeros behind it, which the checksum does not cover.
Bytes BoardConfig::bytes() const {
  using namespace board_parts;
  const std::size_t image = image_size();
  Bytes b(size != 0 ? size : image, 0);
  fwarea_parts::need(b.size(), image);
  const std::size_t table = k7x ? 0x800 : 0x400;
  // Each address has a slot of eight bytes, of which six are used, in reverse order: macs[slot][0]
  // goes to byte 5 of the slot.
  for (std::size_t slot = 0; slot < macs.size(); ++slot)
    for (std::size_t i = 0; i < 6; ++i) b[table + 8 * slot + i] = macs[slot][5 - i];
  if (k7x) {
    for (std::size_t i = 0; i < 8; ++i) detail::put32(b, kK7xIdentity[i], identity[i]);
    if (magic) detail::put32(b, 0x128, 0x12345678);
    detail::put32(b, 0x1F0, memory_type);
    // The checksum word is still zero when the sum is taken, so the negated sum can be stored
    // without clearing it first.
    detail::put32(b, 0xFFC, 0u - sum(b, image));
  } else {
    for (std::size_t i = 0; i < 8; ++i) detail::put32(b, kBirchIdentity + 4 * i, identity[i]);
    b[0x40] = exclusivity;
    detail::put32(b, 0x1C, 0u - sum(b, image));
  }
  return b;
}

// Mirrors bytes() field by field but rejects only a block that is too short. The checksum is not
// looked at; sealed() answers that separately.
std::optional<BoardConfig> BoardConfig::parse(std::span<const std::uint8_t> block, bool k7x) {
  using namespace board_parts;
  BoardConfig c;
  c.k7x = k7x;
  if (block.size() < c.image_size()) return std::nullopt;
  c.size = block.size();
  const std::size_t table = k7x ? 0x800 : 0x400;
  for (std::size_t slot = 0; slot < c.macs.size(); ++slot)
    for (std::size_t i = 0; i < 6; ++i) c.macs[slot][5 - i] = block[table + 8 * slot + i];
  if (k7x) {
    for (std::size_t i = 0; i < 8; ++i) c.identity[i] = word(block, kK7xIdentity[i]);
    // Any other word reads as false, so bytes() would write a zero back in its place.
    c.magic = word(block, 0x128) == 0x12345678;
    c.memory_type = word(block, 0x1F0);
  } else {
    for (std::size_t i = 0; i < 8; ++i) c.identity[i] = word(block, kBirchIdentity + 4 * i);
    c.exclusivity = block[0x40];
  }
  return c;
}

bool BoardConfig::sealed(std::span<const std::uint8_t> block, bool k7x) {
  // These lengths have to match the range bytes() seals, so a change to image_size() must be
  // repeated here.
  const std::size_t image = k7x ? 0x1000 : 0x5000;
  return block.size() >= image && board_parts::sum(block, image) == 0;
}

}  // namespace zvsim::fixtures

namespace zvsim::fixtures {

Bytes FeatureMask::bytes() const {
  Bytes b(size, 0);
  fwarea_parts::need(b.size(), 16);
  // Only the low two bits of the mask are kept, in bits 22 and 23 of the word at 12. A mask of 3
  // gives 0x00C00000, which is byte 14 set to 0xC0.
  detail::put32(b, 12, static_cast<std::uint32_t>(mask & 3) << 22);
  return b;
}

std::optional<FeatureMask> FeatureMask::parse(std::span<const std::uint8_t> block) {
  if (block.size() < 16) return std::nullopt;
  FeatureMask m;
  m.mask = static_cast<std::uint8_t>(board_parts::word(block, 12) >> 22 & 3);
  m.size = block.size();
  return m;
}

Bytes FeatureConfigArea::bytes() const {
  Bytes b(size, 0);
  fwarea_parts::need(b.size(), 256);
  detail::put32(b, 0, signature);
  detail::put32(b, 4, control);
  // The checksum is the last word of the 256 bytes and still zero while they are summed.
  detail::put32(b, 252, 0u - board_parts::sum(b, 256));
  return b;
}

std::optional<FeatureConfigArea> FeatureConfigArea::parse(std::span<const std::uint8_t> block) {
  if (block.size() < 256) return std::nullopt;
  FeatureConfigArea a;
  a.signature = board_parts::word(block, 0);
  a.control = board_parts::word(block, 4);
  a.size = block.size();
  // A wrong checksum is reported in the result instead of failing the parse.
  a.sealed = board_parts::sum(block, 256) == 0;
  return a;
}

Bytes UserInfoArea::bytes() const {
  Bytes b(size, 0);
  fwarea_parts::need(b.size(), 32);
  detail::put32(b, 0, signature);
  detail::put16(b, 8, subsystem_vendor);
  detail::put16(b, 12, subsystem_device);
  // An owner of 16 or more characters fills the field with no terminating zero, which is why parse
  // bounds its length with strnlen.
  std::copy_n(owner.begin(), std::min<std::size_t>(owner.size(), 16), b.begin() + 16);
  detail::put32(b, 4, 0u - board_parts::sum(b, 32));
  return b;
}

std::optional<UserInfoArea> UserInfoArea::parse(std::span<const std::uint8_t> block) {
  if (block.size() < 32) return std::nullopt;
  UserInfoArea a;
  a.signature = board_parts::word(block, 0);
  a.subsystem_vendor = static_cast<std::uint16_t>(block[8] | block[9] << 8);
  a.subsystem_device = static_cast<std::uint16_t>(block[12] | block[13] << 8);
  const auto* text = reinterpret_cast<const char*>(block.data() + 16);
  a.owner.assign(text, strnlen(text, 16));
  a.size = block.size();
  a.sealed = board_parts::sum(block, 32) == 0;
  return a;
}

namespace npar_parts {
constexpr std::size_t kRecord = 12;
std::uint16_t sum16(std::span<const std::uint8_t> b, std::size_t n) {
  std::uint16_t s = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) s = static_cast<std::uint16_t>(s + (b[i] | b[i + 1] << 8));
  return s;
}
}  // namespace npar_parts

Bytes NparConfigArea::bytes() const {
  Bytes b(size, 0);
  fwarea_parts::need(b.size(), records.size() * npar_parts::kRecord);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t at = i * npar_parts::kRecord;
    detail::put32(b, at, kNparSignature);
    b[at + 4] = records[i].port;
    b[at + 5] = records[i].mask;
    detail::put16(b, at + 6, records[i].max_bw);
    detail::put16(b, at + 8, records[i].min_bw);
    // The sum runs from the start of the area, not of the record. Earlier records already sum to
    // zero, so only this one counts, provided that records are sealed in ascending order. A sum of
    // 0x1234 stores 0xEDCC.
    detail::put16(b, at + 10, static_cast<std::uint16_t>(0u - npar_parts::sum16(b, at + 12)));
  }
  return b;
}

std::optional<NparConfigArea> NparConfigArea::parse(std::span<const std::uint8_t> block) {
  NparConfigArea a;
  // Starts from an empty list so that the check at the end sees only records read from the block.
  a.records.clear();
  a.size = block.size();
  for (std::size_t at = 0; at + npar_parts::kRecord <= block.size(); at += npar_parts::kRecord) {
    // The list ends at the first record without the signature; whatever follows is ignored.
    if (board_parts::word(block, at) != kNparSignature) break;
    a.records.push_back({block[at + 4], block[at + 5], static_cast<std::uint16_t>(block[at + 6] | block[at + 7] << 8),
                         static_cast<std::uint16_t>(block[at + 8] | block[at + 9] << 8)});
    a.sealed = a.sealed && npar_parts::sum16(block, at + npar_parts::kRecord) == 0;
  }
  if (a.records.empty()) return std::nullopt;
  return a;
}

}  // namespace zvsim::fixtures
