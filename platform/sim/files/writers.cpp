// The forms of the host's files, from their readable parts.
#include <algorithm>
#include <cstdio>

#include "zv/bytes.h"
#include "zvsim/host_files.h"

namespace zvsim {
namespace {

// Builds texts and file images in memory and returns them by value; nothing here opens or writes a
// file. Adapter bindings become a string of key=value items, with LUN lists packed as hex bit
// masks. Configuration entries are packed into a binary table, which module_file can place after a
// module's strings. gzip_stored wraps bytes in a gzip stream without compressing them and takes
// its trailer checksum from crc32. The path check stands apart and returns a reason for refusal.
std::string hex_bytes(std::span<const std::uint8_t> b) {
  std::string s;
  char two[3];
  for (std::uint8_t v : b) {
    std::snprintf(two, sizeof two, "%02x", v);
    s += two;
  }
  return s;
}

// 32 bytes for the block of 256 LUNs from base: the first byte covers LUNs
// base+255 down to base+248, the highest in the top bit.
std::array<std::uint8_t, 32> lun_mask(const std::vector<std::uint16_t>& luns, unsigned base) {
  std::array<std::uint8_t, 32> m{};
  for (std::uint16_t l : luns) {
    if (l < base || l > base + 255) continue;
    const unsigned i = l - base;
    // LUN base sets the low bit of the last byte; base+9 gives i = 9, so bit 1 of m[30]. A
    // repeated LUN sets the same bit again.
    m[31 - i / 8] = static_cast<std::uint8_t>(m[31 - i / 8] | (1u << (i % 8)));
  }
  return m;
}

// Lets binding_text leave out a block with no LUNs instead of writing a mask of zeros.
bool block_has(const std::vector<std::uint16_t>& luns, unsigned base) {
  return std::any_of(luns.begin(), luns.end(), [base](std::uint16_t l) { return l >= base && l <= base + 255; });
}

// Entry names are 16 bytes with their NUL; next counts the whole entry.
constexpr std::size_t kEntryHead = 24;
constexpr char kMagicName[] = "\a<CoNfIg\aNaMe>\a";
constexpr char kMagicValue[] = "\a<cOnFiG\avAlUe>\a";
constexpr char kIdentityName[] = "\a<cOnFiG\aiD>\a";
constexpr char kEndName[] = "\a<EnD\acOnFiG>\a";
static_assert(sizeof kMagicName == 16 && sizeof kMagicValue == 17);

std::uint32_t round8(std::size_t n) { return static_cast<std::uint32_t>((n + 7) / 8 * 8); }

void put_entry(std::vector<std::uint8_t>& t, const std::string& name, std::int32_t next, const std::string& value,
               std::size_t room) {
  const std::size_t at = t.size();
  // The new bytes are zero, which supplies the NULs and the padding after a short name or value.
  t.resize(at + kEntryHead + room, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 15), t.begin() + static_cast<std::ptrdiff_t>(at));
  zv::write_le(std::span<std::uint8_t>(t), at + 16, static_cast<std::uint32_t>(next));
  // At least one NUL stays after the value. Room 0 is handled apart because room - 1 would wrap
  // around.
  std::copy_n(value.begin(), std::min(value.size(), room == 0 ? 0 : room - 1),
              t.begin() + static_cast<std::ptrdiff_t>(at + kEntryHead));
}

}  // namespace

std::string binding_text(const std::vector<BoundAdapter>& adapters) {
  std::string s;
  char head[96];
  for (const BoundAdapter& a : adapters) {
    std::snprintf(head, sizeof head, "scsi-zva%u-adapter-port=", a.slot);
    s += head + hex_bytes(a.adapter_port) + "\\;";
    for (const BoundTarget& t : a.targets) {
      std::snprintf(head, sizeof head, "scsi-zva%u-tgt-%u-di-%u-", a.slot, t.target, t.device);
      const std::string item = head;
      s += item + "node=" + hex_bytes(t.node) + "\\;";
      s += item + "port=" + hex_bytes(t.port) + "\\;";
      if (t.port_id) s += item + "pid=" + hex_bytes(*t.port_id) + "\\;";
      // Sixteen blocks cover LUNs 0 to 4095. Block 0 has a key of its own, later ones carry their
      // first LUN in the key: LUN 300 goes under lun_preferred-256= as bit 44.
      for (unsigned block = 0; block < 16; ++block) {
        if (!block_has(t.preferred, 256 * block)) continue;
        s += item + (block == 0 ? std::string("preferred=") : "lun_preferred-" + std::to_string(256 * block) + "=") +
             hex_bytes(lun_mask(t.preferred, 256 * block)) + "\\;";
      }
      for (unsigned block = 0; block < 16; ++block) {
        if (!block_has(t.disabled, 256 * block)) continue;
        s += item + (block == 0 ? std::string("lun-disabled=") : "lun_disabled-" + std::to_string(256 * block) + "=") +
             hex_bytes(lun_mask(t.disabled, 256 * block)) + "\\;";
      }
      const std::uint8_t control[1] = {t.control};
      s += item + "control=" + hex_bytes(control) + "\\;";
    }
  }
  return s;
}

std::vector<std::uint8_t> option_table(const std::string& identity, const std::vector<TableEntry>& entries) {
  std::vector<std::uint8_t> t;
  // The readers look for the magic entry with next 64.
  put_entry(t, kMagicName, 64, kMagicValue, 64 - kEntryHead);
  if (!identity.empty()) {
    // Counts the NUL before rounding: 15 characters fit in 16 bytes (next 40), 16 characters need
    // 24 (next 48).
    const std::uint32_t room = std::max<std::uint32_t>(16, round8(identity.size() + 1));
    put_entry(t, kIdentityName, static_cast<std::int32_t>(kEntryHead + room), identity, room);
  }
  for (const TableEntry& e : entries) {
    // The entry's room is a minimum: a value of 20 characters with room 16 gets 21 bytes, and next
    // becomes 45.
    const std::size_t room = std::max<std::size_t>(e.room, e.value.size() + 1);
    put_entry(t, e.name, static_cast<std::int32_t>(kEntryHead + room), e.value, room);
  }
  put_entry(t, kEndName, 0, "", 8);
  return t;
}

// Must count as module_file lays the strings out, one NUL after each: "ab" and an empty string end
// at 4.
std::uint64_t strings_end(const std::vector<std::string>& strings) {
  std::uint64_t n = 0;
  for (const std::string& s : strings) n += s.size() + 1;
  return n;
}

std::vector<std::uint8_t> module_file(const ModuleFile& m) {
  std::vector<std::uint8_t> out;
  for (const std::string& s : m.strings) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  if (m.table) {
    // The reader checked that the strings end before the table starts.
    out.resize(static_cast<std::size_t>(std::max<std::uint64_t>(out.size(), m.table_at)), 0);
    out.insert(out.end(), m.table->begin(), m.table->end());
  }
  // The size is a minimum too: shorter output is padded with zeros, longer output is kept whole.
  if (out.size() < m.size) out.resize(static_cast<std::size_t>(m.size), 0);
  return out;
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : data) {
    c ^= b;
    // The subtraction gives all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::vector<std::uint8_t> gzip_stored(std::span<const std::uint8_t> data) {
  // Header: magic, deflate, no flags, no time, no extra flags, Unix.
  std::vector<std::uint8_t> out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  std::size_t at = 0;
  // The body must run once even for empty data, since a deflate stream needs a final block. 70000
  // bytes make blocks of 65535 and 4465.
  do {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 0xFFFF);
    const bool last = at + n == data.size();
    out.push_back(last ? 1 : 0);  // stored block, final or not
    const std::uint16_t len = static_cast<std::uint16_t>(n);
    // A stored block's length is followed by its complement, both low byte first.
    for (std::uint16_t v : {len, static_cast<std::uint16_t>(~len)}) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  // The gzip trailer holds the checksum and then the uncompressed size modulo 2^32, both
  // little-endian.
  for (std::uint32_t v : {crc32(data), static_cast<std::uint32_t>(data.size())})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// An empty result means the path is accepted. Only the text is examined; nothing is looked up on
// the host.
std::string refuse_host_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return "expected a system path such as \"/etc/modules.conf\"";
  if (path.size() > 1024) return "longer than 1024 characters";
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return "a control character";
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // The path "/" alone ends up here as well, since nothing follows its slash.
    if (part.empty()) return "an empty part (\"//\" or a trailing \"/\")";
    if (part == "." || part == "..") return "a \".\" or \"..\" part";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (path == "/etc/hba.conf") return "/etc/hba.conf is not laid: its loader reads the real one";
  // Plain comparison is enough once dot parts and doubled slashes are refused. The prefix includes
  // its slash, so "/var/tmp/zvsim2" passes.
  if (path == "/var/tmp/zvsim" || path.substr(0, 15) == "/var/tmp/zvsim/")
    return "/var/tmp/zvsim is the simulator's own state";
  return {};
}

}  // namespace zvsim
