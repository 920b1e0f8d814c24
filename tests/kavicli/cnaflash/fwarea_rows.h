#pragma once
// Data files and templates of the firmware-area tests, written from readable
// rows, and the nvramdefs trees that hold them. The rows are the tests' own.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tempdir.h"

namespace fwareatest {

using Bytes = std::vector<std::uint8_t>;

struct Row {
  std::string text;  // the whole line, without its end
};

// A numeric field of bits bits with a hexadecimal value text.
inline Row num(const std::string& label, int bits, std::uint32_t value) {
  const std::uint64_t top = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  char line[160];
  std::snprintf(line, sizeof line, "%s [0-%llXh] = %X", label.c_str(), static_cast<unsigned long long>(top), value);
  return {line};
}
// A character field of n characters.
inline Row chars(const std::string& label, int n, const std::string& value) {
  return {label + " [\"" + std::to_string(n) + "\"] = \"" + value + "\""};
}
// n reserved bytes as zero-filled character fields of at most 512.
inline std::vector<Row> reserved(int n) {
  std::vector<Row> rows;
  for (int i = 0; n > 0; ++i) {
    const int k = n > 512 ? 512 : n;
    rows.push_back(chars("Reserved " + std::to_string(i), k, ""));
    n -= k;
  }
  return rows;
}
inline Row comment(const std::string& text) { return {"; " + text}; }

inline std::string text_of(const std::vector<Row>& rows) {
  std::string s;
  for (const Row& r : rows) s += r.text + "\r\n";
  return s;
}

template <typename... More>
std::vector<Row> rows(std::vector<Row> first, More... more) {
  (first.insert(first.end(), more.begin(), more.end()), ...);
  return first;
}

// The little-endian word sum of [from, to) as the regions are sealed: a last
// word that reaches past to takes the bytes that follow in b, and zeros only
// past b's end.
inline std::uint32_t word_sum(const Bytes& b, std::size_t from, std::size_t to) {
  std::uint32_t sum = 0;
  for (std::size_t i = from; i < to; i += 4)
    for (std::size_t k = 0; k < 4 && i + k < b.size(); ++k) sum += std::uint32_t{b[i + k]} << (8 * k);
  return sum;
}

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The preload table of the 8 Gb chips as the tests lay it out: signature,
// checksum, IDs, then the version bytes at 0x18 to 0x1A.
inline std::vector<Row> preload_25xx(std::uint32_t signature, std::uint32_t checksum, std::uint16_t vendor,
                                     std::uint16_t device, int major, int minor, int subminor) {
  std::vector<Row> r = {comment("firmware preload table"),
                        num("Signature", 32, signature),
                        num("Checksum", 32, checksum),
                        num("Subsystem Vendor ID", 16, vendor),
                        num("Subsystem Device ID", 16, device)};
  // Numeric, so that a saved table reads back byte for byte (a character
  // field of zero bytes is saved as blanks).
  for (int i = 0; i < 3; ++i) r.push_back(num("Reserved " + std::to_string(i), 32, 0));
  r.push_back(num("File Version Subminor", 8, static_cast<std::uint32_t>(subminor)));
  r.push_back(num("File Version Minor", 8, static_cast<std::uint32_t>(minor)));
  r.push_back(num("File Version Major", 8, static_cast<std::uint32_t>(major)));
  r.push_back(num("Spare", 8, 0));
  return r;
}

// The image the rows of preload_25xx lay out, with the checksum that seals it.
inline std::uint32_t preload_25xx_seal(std::uint32_t signature, std::uint16_t vendor, std::uint16_t device, int major,
                                       int minor, int subminor) {
  Bytes b(28, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(signature >> (8 * i));
  b[8] = vendor & 0xFF;
  b[9] = vendor >> 8;
  b[10] = device & 0xFF;
  b[11] = device >> 8;
  b[0x18] = static_cast<std::uint8_t>(subminor);
  b[0x19] = static_cast<std::uint8_t>(minor);
  b[0x1A] = static_cast<std::uint8_t>(major);
  return 0u - word_sum(b, 0, b.size());
}

// Region 186 of the Birch boards: the board part with its header, IDs and
// checksum, then the serdes part at 0x800 with its signature (as one field
// or, when split, four one-byte fields), version, entry count and checksum.
struct BoardCfg {
  std::uint32_t header = 0x42434647;
  std::uint16_t vendor = 0;
  std::uint16_t device = 0;
  std::uint32_t serdes = 0x5343465A;
  bool split = false;
  bool second_checksum = true;
  int serdes_at = 0x800;
};
inline std::vector<Row> board_cfg(const BoardCfg& c) {
  std::vector<Row> r = {num("FC Board Config Signature", 32, c.header), num("Subsystem Vendor ID", 16, c.vendor),
                        num("Subsystem Device ID", 16, c.device), num("Board Checksum", 32, 0)};
  const auto pad = reserved(c.serdes_at - 12);
  r.insert(r.end(), pad.begin(), pad.end());
  if (c.split) {
    for (int i = 0; i < 4; ++i) r.push_back(num("Serdes Byte " + std::to_string(i), 8, (c.serdes >> (8 * i)) & 0xFF));
  } else {
    r.push_back(num("Serdes Signature", 32, c.serdes));
  }
  r.push_back(num("Spare", 8, 0));
  r.push_back(num("Serdes Version Subminor", 8, 3));
  r.push_back(num("Serdes Version Minor", 8, 2));
  r.push_back(num("Serdes Version Major", 8, 1));
  if (c.second_checksum) r.push_back(num("Serdes Checksum", 32, 0));
  r.push_back(num("Lane 0 setting", 32, 0x12345678));
  return r;
}

// The serdes table of the 8 Gb and Ebbard chips: signature, minor and major
// at 4 and 5, the entry count at 8 and the checksum at 12.
inline std::vector<Row> serdes_43(std::uint32_t signature, int major, int minor, std::uint16_t entries) {
  return {num("Serdes Signature", 32, signature), num("Serdes Minor", 8, static_cast<std::uint32_t>(minor)),
          num("Serdes Major", 8, static_cast<std::uint32_t>(major)), num("Spare", 16, 0),
          num("No of Serdes Entries", 16, entries), num("Spare", 16, 0), num("Table Checksum", 32, 0)};
}

// A field at a fixed offset; the gaps before it are filled with numeric
// one-byte fields (numeric, so that a template walk never copies them).
struct At {
  int offset;
  std::string label;
  int bits;
  std::uint32_t value;
};
inline std::vector<Row> laid_out(const std::vector<At>& fields) {
  std::vector<Row> r;
  int cursor = 0;
  int pad = 0;
  for (const At& f : fields) {
    for (; cursor + 4 <= f.offset; cursor += 4) r.push_back(num("Pad " + std::to_string(pad++), 32, 0));
    for (; cursor < f.offset; ++cursor) r.push_back(num("Pad " + std::to_string(pad++), 8, 0));
    r.push_back(num(f.label, f.bits, f.value));
    cursor += f.bits / 8;
  }
  return r;
}

// Where a template kind's file lies in the tree: beside the others
// (common), under the subsystem device ID (own maker), or under the vendor
// and then the device ID (another vendor).
enum class Scheme { common, own, other };

// Lays the nine firmware-area templates into <install>/nvramdefs in one
// scheme, each from the rows of its layout.
inline void lay_templates(const std::string& install, Scheme scheme, std::uint16_t vendor, std::uint16_t device) {
  char sub[32] = "";
  if (scheme == Scheme::own) std::snprintf(sub, sizeof sub, "/x%04x", device);
  if (scheme == Scheme::other) std::snprintf(sub, sizeof sub, "/x%04x/x%04x", vendor, device);
  const std::string dir = install + "/nvramdefs" + sub;
  zvtest::make_dirs(dir);
  const auto preload = [](std::uint32_t sig) { return preload_25xx(sig, 0, 0, 0, 0, 0, 0); };
  const struct {
    const char* name;
    std::vector<Row> rows;
  } files[] = {
      {"fwarea.dat", preload(0xCABA3821)},
      {"ebbard_fwarea_a0.dat", preload(0xCABA4821)},
      {"ebbard_fwarea.dat", preload(0xCABA4821)},
      {"serdes_table.dat", serdes_43(0x5343465A, 0, 0, 0)},
      {"serdes_table_32.dat", serdes_43(0x5343465A, 0, 0, 0)},
      {"fwarea83.dat", preload(0xCABA8030)},
      {"serdes_table_birch.dat", board_cfg({})},
      {"pfwa27xx.dat", preload(0x5041554C)},
      {"fbc27xx.dat", board_cfg({.serdes = 0x27534C55, .serdes_at = 0x1200})},
  };
  for (const auto& f : files) zvtest::write_file(dir + "/" + f.name, text_of(f.rows));
}

}  // namespace fwareatest
