// Reads a host description. Each object kind has one reader below; a reader
// takes every key it knows and the object then refuses any other, so a typo
// in a description fails instead of silently giving a default.
#include "zvsim/host.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "diag_records.h"
#include "zv/host.h"
#include "zv/maker.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

namespace zvsim {
namespace {

using json = nlohmann::json;

// Used when the adapter gives neither a flash_size nor a flash image with any bytes in it.
constexpr std::uint64_t kDefaultFlashSize = 0x200000;
// A description is a test fixture; a larger flash is a mistake in it.
constexpr std::uint64_t kMaxFlashSize = 0x10000000;
constexpr std::size_t kNodeText = 127;  // 128-byte fields, zero-terminated
// A port without a host_no gets this plus its position in fc_ports.
constexpr std::uint64_t kFirstDefaultHostNo = 10;

// "8.7.0": up to four numbers 0 to 255 joined by dots, missing parts 0.
// out is written only when the whole text reads.
bool parse_dotted(const std::string& s, Version4& out) {
  // Works on a local copy and cuts one piece per turn. "8.7" stores 8 and 7 and leaves {8, 7, 0,
  // 0}. A trailing dot yields an empty piece and fails, and a fifth piece fails on part >= 4
  // before it could be stored past the array.
  Version4 v{};
  std::size_t part = 0, start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string piece = s.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    unsigned value = 0;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (part >= 4 || piece.empty() || ec != std::errc() || p != piece.data() + piece.size() || value > 255)
      return false;
    v[part++] = static_cast<std::uint8_t>(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  out = v;
  return true;
}

const json& empty_object() {
  static const json j = json::object();
  return j;
}

// One object of the description and the path that names it in messages.
class Obj {
 public:
  // Only pointers to the JSON value and to the origin text are kept. Both must outlive this object
  // and the children it makes, which pass the same origin on. parse_host holds the root and the
  // origin for the whole read.
  Obj(const json& j, std::string path, const std::string& origin) : j_(&j), path_(std::move(path)), origin_(&origin) {
    if (!j.is_object()) fail_here("expected an object");
  }

  const std::string& path() const { return path_; }
  // Builds the dotted name shown in messages: path "adapters[0]" with key "pci" gives
  // "adapters[0].pci", and the top level adds no dot.
  std::string field(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  [[noreturn]] void fail(const char* key, const std::string& what) const {
    throw DescriptionError(*origin_ + ": " + field(key) + ": " + what);
  }
  [[noreturn]] void fail_here(const std::string& what) const {
    throw DescriptionError(*origin_ + ": " + (path_.empty() ? "(top level)" : path_) + ": " + what);
  }

  // Does not mark the key as used. A reader that only tests a key with has and never reads it will
  // see done refuse that key as unknown.
  bool has(const char* key) const { return j_->contains(key); }

  // Marks the key as known even when it is absent, which is harmless because done looks only at
  // keys that are present. A JSON null is returned as a value, not as absent, so it fails the
  // caller's type check and gives no default.
  const json* get(const char* key) {
    used_.insert(key);
    auto it = j_->find(key);
    return it == j_->end() ? nullptr : &*it;
  }

  template <typename T>
  T number(const char* key, T def) {
    const json* v = get(key);
    return v == nullptr ? def : to_number<T>(*v, key);
  }
  template <typename T>
  T number(const char* key) {
    const json* v = get(key);
    if (v == nullptr) fail(key, "missing");
    return to_number<T>(*v, key);
  }

  std::string text(const char* key, const std::string& def, std::size_t max = std::string::npos) {
    const json* v = get(key);
    if (v == nullptr) return def;
    if (!v->is_string()) fail(key, "expected a text");
    std::string s = v->get<std::string>();
    if (s.size() > max) fail(key, "longer than " + std::to_string(max) + " characters");
    if (s.find('\0') != std::string::npos) fail(key, "contains a NUL character");
    return s;
  }
  // For a required text. An empty string that is really there passes, so callers that need content
  // check for it themselves.
  std::string text(const char* key) {
    if (!has(key)) {
      used_.insert(key);
      fail(key, "missing");
    }
    return text(key, "");
  }

  template <std::size_t N>
  std::array<std::uint8_t, N> hex_bytes(const char* key, const std::array<std::uint8_t, N>& def, bool required) {
    const json* v = get(key);
    // def is returned only for an optional key, so callers that pass required = true may give any
    // array of the right size.
    if (v == nullptr) {
      if (required) fail(key, "missing");
      return def;
    }
    std::array<std::uint8_t, N> out{};
    if (!v->is_string() || !parse_hex_bytes(v->get<std::string>(), out))
      fail(key, "expected " + std::to_string(N) + " hexadecimal bytes such as \"" + example<N>() + "\"");
    return out;
  }

  // Four version bytes: "8.7.0" (missing parts 0) or a 32-bit number stored little-endian.
  Version4 version(const char* key, const Version4& def) {
    const json* v = get(key);
    if (v == nullptr) return def;
    Version4 out{};
    // The dot decides the form. "8" has none and is read as a number, giving {8, 0, 0, 0}. 0x0708
    // gives {8, 7, 0, 0}, since the lowest byte comes first, which is the same as "8.7".
    if (v->is_string() && v->get<std::string>().find('.') != std::string::npos) {
      if (!parse_dotted(v->get<std::string>(), out)) fail(key, "expected up to four numbers 0 to 255 joined by dots");
      return out;
    }
    std::uint32_t n = to_number<std::uint32_t>(*v, key);
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (8 * i));
    return out;
  }

  // A list of at most N numbers into the front of out; the rest keep theirs.
  template <typename T, std::size_t N>
  void numbers(const char* key, std::array<T, N>& out) {
    const json* v = get(key);
    if (v == nullptr) return;
    if (!v->is_array() || v->size() > N) fail(key, "expected a list of at most " + std::to_string(N) + " numbers");
    for (std::size_t i = 0; i < v->size(); ++i) out[i] = to_number<T>((*v)[i], key);
  }

  // An object of numbers by number, such as {"0x10": 5}.
  template <typename K, typename T>
  std::vector<std::pair<K, T>> number_map(const char* key) {
    const json* v = get(key);
    std::vector<std::pair<K, T>> out;
    if (v == nullptr) return out;
    if (!v->is_object()) fail(key, "expected an object of numbers by number");
    // JSON keys are texts, so the key is wrapped as a JSON string to pass through the same number
    // parser: {"0x10": 5} gives the pair (16, 5). Keys "16" and "0x10" together give two pairs
    // with key 16, as nothing merges them here.
    for (auto it = v->begin(); it != v->end(); ++it)
      out.emplace_back(to_number<K>(json(it.key()), key), to_number<T>(it.value(), key));
    return out;
  }

  // A list of numbers; an absent one reads as empty.
  template <typename T>
  std::vector<T> numbers(const char* key) {
    std::vector<T> out;
    for (const json& e : list(key)) out.push_back(to_number<T>(e, key));
    return out;
  }

  // A list of names such as "20:00:02:5a:1e:00:00:01".
  template <std::size_t N>
  std::vector<std::array<std::uint8_t, N>> hex_bytes_list(const char* key) {
    std::vector<std::array<std::uint8_t, N>> out;
    for (const json& e : list(key)) {
      std::array<std::uint8_t, N> b{};
      if (!e.is_string() || !parse_hex_bytes(e.get<std::string>(), b))
        fail(key, "expected names of " + std::to_string(N) + " hexadecimal bytes such as \"" + example<N>() + "\"");
      out.push_back(b);
    }
    return out;
  }

  std::vector<std::string> texts(const char* key, std::size_t max) {
    std::vector<std::string> out;
    for (const json& e : list(key)) {
      if (!e.is_string()) fail(key, "expected texts");
      std::string t = e.get<std::string>();
      if (t.size() > max || t.find('\0') != std::string::npos)
        fail(key, "expected texts of at most " + std::to_string(max) + " characters");
      out.push_back(std::move(t));
    }
    return out;
  }

  // A nested object; an absent one reads as empty.
  Obj object(const char* key) {
    const json* v = get(key);
    // Only an absent key gets the empty object. A value of another type, null included, fails in
    // the child's constructor. The child has its own record of used keys, so its reader must call
    // done on it separately.
    return Obj(v == nullptr ? empty_object() : *v, field(key), *origin_);
  }

  std::vector<Obj> objects(const char* key, bool required) {
    const json* v = get(key);
    std::vector<Obj> out;
    if (v == nullptr) {
      if (required) fail(key, "missing");
      return out;
    }
    if (!v->is_array()) fail(key, "expected a list");
    // The index goes into the path, so a message can name "adapters[0].functions[1]". The children
    // point into the same JSON tree; no values are copied.
    for (std::size_t i = 0; i < v->size(); ++i)
      out.emplace_back((*v)[i], field(key) + "[" + std::to_string(i) + "]", *origin_);
    return out;
  }

  // The elements of a list; an absent one reads as empty.
  const json& list(const char* key) {
    static const json kEmpty = json::array();
    const json* v = get(key);
    if (v == nullptr) return kEmpty;
    if (!v->is_array()) fail(key, "expected a list");
    return *v;
  }

  // Refuses keys no reader took.
  void done() const {
    // Has to come after the last read of the object, since a key not yet asked for counts as
    // unknown.
    for (auto it = j_->begin(); it != j_->end(); ++it)
      if (used_.count(it.key()) == 0) fail(it.key().c_str(), "unknown field");
  }

 private:
  template <typename T>
  T to_number(const json& v, const char* key) const {
    std::uint64_t n = 0;
    // The unsigned test must come first: the library also answers true to is_number_integer for
    // unsigned values. Parsed non-negative integers are stored as unsigned, so what reaches the
    // second test is negative. Fractions match neither and end at the last branch.
    if (v.is_number_unsigned()) {
      n = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
      fail(key, "must not be negative");
    } else if (v.is_string()) {
      std::string s = v.get<std::string>();
      int base = 10;
      std::size_t skip = 0;
      // Without the prefix the base is 10 even with leading zeros, so "010" is 10. "0x" alone is
      // too short to count as a prefix, is read as decimal and fails at the x.
      if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        skip = 2;
      }
      auto [p, ec] = std::from_chars(s.data() + skip, s.data() + s.size(), n, base);
      if (s.size() == skip || ec != std::errc() || p != s.data() + s.size())
        fail(key, "expected a number (decimal, or hexadecimal with 0x)");
    } else {
      fail(key, "expected a number");
    }
    // The value is held in 64 bits until here so that one too large is refused and not cut: 300
    // for an 8-bit field fails, where the cast alone would give 44.
    if (n > std::numeric_limits<T>::max())
      fail(key, std::to_string(n) + " does not fit in " + std::to_string(8 * sizeof(T)) + " bits");
    return static_cast<T>(n);
  }

  template <std::size_t N>
  static bool parse_hex_bytes(const std::string& s, std::array<std::uint8_t, N>& out) {
    // Colons are dropped first and the digits then read in pairs, so "025a1e000001" and
    // "02:5a:1e:00:00:01" give the same six bytes. A colon at the start, at the end or inside a
    // byte is refused, and the digit count must be exactly 2 * N.
    std::string digits;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == ':') {
        // Separators only between whole bytes.
        if (digits.size() % 2 != 0 || digits.empty() || i + 1 == s.size()) return false;
        continue;
      }
      digits.push_back(s[i]);
    }
    if (digits.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
      // Checking the end pointer catches a pair such as "5g", where from_chars succeeds after one
      // digit.
      auto [p, ec] = std::from_chars(digits.data() + 2 * i, digits.data() + 2 * i + 2, out[i], 16);
      if (ec != std::errc() || p != digits.data() + 2 * i + 2) return false;
    }
    return true;
  }

  template <std::size_t N>
  static const char* example() {
    // The choice is between the two lengths read here, a 6-byte MAC and an 8-byte world wide name;
    // another N would need an example of its own.
    return N == 6 ? "02:5a:1e:00:00:01" : "20:00:02:5a:1e:00:00:01";
  }

  const json* j_;
  std::string path_;
  const std::string* origin_;
  std::set<std::string> used_;
};

// The serial number names the adapter's files in the state directory.
bool safe_file_name(const std::string& s) {
  // A slash is not among the permitted characters and a leading dot is refused, which rules out
  // "." and "..", so the serial stays a single name within its directory.
  if (s.empty() || s.size() > kNodeText || s[0] == '.') return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// A file the description names, relative to it; it must be a regular file.
std::string image_file(Obj& o, const char* key, const std::string& base_dir, std::uint64_t& size) {
  std::string name = o.text(key);
  // With base_dir "/srv/hosts", "img/a.bin" becomes "/srv/hosts/img/a.bin". An absolute name, or
  // any name when there is no base directory, is used as it stands. An empty name gets no prefix,
  // so stat refuses it and the directory is not tried.
  std::string path = (name.empty() || name[0] == '/' || base_dir.empty()) ? name : base_dir + "/" + name;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) o.fail(key, "cannot read \"" + path + "\"");
  size = static_cast<std::uint64_t>(st.st_size);
  return path;
}

// An image file that must fit a memory of max bytes; empty when not given.
std::string memory_image(Obj& o, const char* key, const std::string& base_dir, std::size_t max) {
  if (!o.has(key)) return {};
  std::uint64_t size = 0;
  std::string path = image_file(o, key, base_dir, size);
  // Only the upper limit is checked: a file of exactly max bytes passes, and so does a shorter
  // one.
  if (size > max) o.fail(key, "larger than its memory's " + std::to_string(max) + " bytes");
  return path;
}

// "DDDD:BB:DD" (a slot) or "DDDD:BB:DD.F" (a function), hexadecimal.
bool parse_pci(const std::string& s, bool with_function, PciAddress& out) {
  unsigned domain = 0, bus = 0, device = 0, function = 0;
  char tail = 0;
  // The final %c is there to catch trailing text. "0000:05:00.1x" converts five items, not four,
  // and a function address given where a slot is wanted converts the dot as a fourth item, not the
  // expected three. For a slot the function number stays 0.
  int n = with_function ? std::sscanf(s.c_str(), "%4x:%2x:%2x.%1x%c", &domain, &bus, &device, &function, &tail)
                        : std::sscanf(s.c_str(), "%4x:%2x:%2x%c", &domain, &bus, &device, &tail);
  if (n != (with_function ? 4 : 3) || device > 0x1f || function > 7) return false;
  out = {static_cast<std::uint16_t>(domain), static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(device),
         static_cast<std::uint8_t>(function)};
  return true;
}

bool parse_driver(const std::string& s, Driver& out) {
  static const std::map<std::string, Driver> kDrivers = {{"fc", Driver::fc}, {"nic", Driver::nic}, {"iscsi", Driver::iscsi}};
  auto it = kDrivers.find(s);
  if (it == kDrivers.end()) return false;
  out = it->second;
  return true;
}

// Each key defaults to what n already holds, so calls can be layered. An adapter's "node" changes
// the adapter's defaults, a function's "node" changes its copy of those, and a virtual port's
// "node" changes its copy of the function's.
void read_node(Obj o, NodeData& n) {
  n.wwnn = o.hex_bytes("wwnn", n.wwnn, false);
  n.manufacturer = o.text("manufacturer", n.manufacturer, kNodeText);
  n.model = o.text("model", n.model, kNodeText);
  n.serial_num = o.text("serial_num", n.serial_num, kNodeText);
  n.driver_version = o.text("driver_version", n.driver_version, kNodeText);
  n.running_fw_version = o.text("firmware_version", n.running_fw_version, kNodeText);
  n.running_bootcode_version = o.text("bootcode_version", n.running_bootcode_version, kNodeText);
  n.port_count = o.number("port_count", n.port_count);
  n.interface_type = o.number("interface_type", n.interface_type);
  n.flash_versions_valid = o.number("flash_versions_valid", n.flash_versions_valid);
  n.flash_fw_version = o.version("flash_fw_version", n.flash_fw_version);
  n.flash_bios_version = o.version("flash_bios_version", n.flash_bios_version);
  n.flash_fcode_version = o.version("flash_fcode_version", n.flash_fcode_version);
  n.flash_efi_version = o.version("flash_efi_version", n.flash_efi_version);
  o.done();
}

// Returns whether the description named the port's OS device number.
bool read_port(Obj o, PortData& p) {
  // Presence is asked separately because the value alone cannot tell a number that was given from
  // the default. read_fc_port uses the answer to decide whether to derive the number from the host
  // number.
  bool os_name = o.has("os_device_name");
  std::uint32_t id = o.number("port_id", p.port_id);
  if (id > 0xFFFFFF) o.fail("port_id", "a port address has 24 bits");
  p.port_id = id;
  p.port_type = o.number("port_type", p.port_type);
  p.port_state = o.number("port_state", p.port_state);
  p.topology = o.number("topology", p.topology);
  p.disc_port_cnt = o.number("disc_port_cnt", p.disc_port_cnt);
  p.disc_tgt_cnt = o.number("disc_tgt_cnt", p.disc_tgt_cnt);
  p.disc_port_name_type = o.number("disc_port_name_type", p.disc_port_name_type);
  p.supported_fc4_types = o.number("supported_fc4_types", p.supported_fc4_types);
  p.active_fc4_types = o.number("active_fc4_types", p.active_fc4_types);
  p.fabric_name = o.hex_bytes("fabric_name", p.fabric_name, false);
  p.supported_speed = o.number("supported_speed", p.supported_speed);
  p.speed = o.number("speed", p.speed);
  p.os_device_name = o.number("os_device_name", p.os_device_name);
  p.link_state2 = o.number("link_state2", p.link_state2);
  p.link_state3 = o.number("link_state3", p.link_state3);
  p.link_state1 = o.number("link_state1", p.link_state1);
  p.link_state6 = o.number("link_state6", p.link_state6);
  o.done();
  return os_name;
}

// The PCI IDs and the bus address are not keys here, so done refuses them in "chip". They come
// from the function itself, and the two cannot disagree. The slot and port numbers set beforehand
// can be replaced.
void read_chip(Obj o, ChipData& c) {
  c.pci_slot_num = o.number("pci_slot_num", c.pci_slot_num);
  c.io_addr = o.number("io_addr", c.io_addr);
  c.io_addr_len = o.number("io_addr_len", c.io_addr_len);
  c.mem_addr = o.number("mem_addr", c.mem_addr);
  c.mem_addr_len = o.number("mem_addr_len", c.mem_addr_len);
  c.chip_revision = o.number("chip_revision", c.chip_revision);
  c.interrupt_level = o.number("interrupt_level", c.interrupt_level);
  c.pcie_link_cap = o.number("pcie_link_cap", c.pcie_link_cap);
  c.pcie_link_stat = o.number("pcie_link_stat", c.pcie_link_stat);
  c.flash_block_size = o.number("flash_block_size", c.flash_block_size);
  c.port_num = o.number("port_num", c.port_num);
  o.done();
}

void read_firmware(Obj o, FirmwareData& f) {
  f.flash_update_caps = o.number("flash_update_caps", f.flash_update_caps);
  f.outage = o.number("outage", f.outage);
  f.mpi_version = o.version("mpi_version", f.mpi_version);
  f.edc_version = o.version("edc_version", f.edc_version);
  f.pep_version = o.version("pep_version", f.pep_version);
  f.version = o.version("version", f.version);
  f.attributes = o.number("attributes", f.attributes);
  o.done();
}

void read_identity(Obj o, HostIdentity& id) {
  // At most what uname's fields hold, and one line each in the published file.
  auto field = [&o](const char* key, std::string& v) {
    // The limit follows the platform's own structure, less one byte for the terminating zero. A
    // line end has to be refused because publish_identity writes one key=value line per field and
    // does no escaping.
    v = o.text(key, v, sizeof(utsname{}.sysname) - 1);
    if (v.find_first_of("\r\n") != std::string::npos) o.fail(key, "contains a line end");
  };
  field("sysname", id.sysname);
  field("nodename", id.nodename);
  field("release", id.release);
  field("version", id.version);
  field("machine", id.machine);
  o.done();
}

void read_fc_driver(Obj o, FcDriverData& d) {
  d.version = o.text("version", d.version, kNodeText);
  d.num_of_bus = o.number("num_of_bus", d.num_of_bus);
  d.targets_per_bus = o.number("targets_per_bus", d.targets_per_bus);
  d.luns_per_target = o.number("luns_per_target", d.luns_per_target);
  d.max_transfer_len = o.number("max_transfer_len", d.max_transfer_len);
  d.max_data_segments = o.number("max_data_segments", d.max_data_segments);
  d.dma_bit_addresses = o.number("dma_bit_addresses", d.dma_bit_addresses);
  d.io_map_type = o.number("io_map_type", d.io_map_type);
  d.attributes = o.number("attributes", d.attributes);
  o.numbers("internal_flags", d.internal_flags);
  o.done();
}

// The table's header and entries must fit the flash; the library reads the
// table from one 4 KiB block.
constexpr std::size_t kFltHeaderBytes = 8;
constexpr std::size_t kFltEntryBytes = 16;
constexpr std::size_t kFltBlockBytes = 4096;

// Needs the final flash size, since both the regions and the table itself are checked against it.
// "at" and "regions" are required once a layout is given, though the list may be empty.
FlashLayout read_flash_layout(Obj o, std::uint64_t flash_size) {
  FlashLayout l;
  l.at = o.number<std::uint64_t>("at");
  for (Obj& r : o.objects("regions", true)) {
    FlashLayoutRegion region;
    region.code = r.number<std::uint8_t>("code");
    region.attributes = r.number("attributes", region.attributes);
    region.start = r.number<std::uint32_t>("start");
    region.size = r.number<std::uint32_t>("size");
    // The start is tested first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. In a flash of 0x200000 bytes, a region at 0x1F0000 may have 0x10000 bytes;
    // one byte more is refused.
    if (region.start > flash_size || region.size > flash_size - region.start)
      r.fail("size", "the region runs past the adapter's flash");
    r.done();
    l.regions.push_back(region);
  }
  // With 8 bytes of header and 16 per entry, 255 regions take 4088 bytes and pass, while 256 take
  // 4104 and fail.
  const std::size_t bytes = kFltHeaderBytes + kFltEntryBytes * l.regions.size();
  if (bytes > kFltBlockBytes) o.fail("regions", "more than a 4 KiB table holds");
  if (l.at > flash_size || bytes > flash_size - l.at) o.fail("at", "the table runs past the adapter's flash");
  o.done();
  return l;
}

// The counters of a port or of a remote port, among the object's other keys.
void read_counters(Obj& o, Counters& c) {
  // Keys and widths come from the record table, so c[i] and kCounterFields[i] must describe the
  // same counter. A field that is not 8 bytes wide is read as 32 bits, which makes a larger value
  // an error and not a silent cut. done is left to the caller, which has further keys to read.
  for (std::size_t i = 0; i < kCounterCount; ++i) {
    const rec::CounterField& f = rec::kCounterFields[i];
    c[i] = f.width == 8 ? o.number<std::uint64_t>(f.key, c[i])
                        : o.number<std::uint32_t>(f.key, static_cast<std::uint32_t>(c[i]));
  }
}

void read_bbcr(Obj o, BbcrData& b) {
  b.status = o.number("status", b.status);
  b.state = o.number("state", b.state);
  b.configured_bbscn = o.number("configured_bbscn", b.configured_bbscn);
  b.negotiated_bbscn = o.number("negotiated_bbscn", b.negotiated_bbscn);
  b.offline_reason_code = o.number("offline_reason_code", b.offline_reason_code);
  b.mbx1 = o.number("mbx1", b.mbx1);
  o.done();
}

void read_stats(Obj o, StatsData& s) {
  read_counters(o, s.port);
  // The list is optional, but an entry in it needs a wwpn to say which remote port its counters
  // belong to.
  for (Obj& r : o.objects("remote", false)) {
    RemoteCounters remote;
    remote.wwpn = r.hex_bytes("wwpn", Wwn{}, true);
    read_counters(r, remote.counters);
    r.done();
    s.remote.push_back(remote);
  }
  o.numbers("private", s.private_words);
  read_bbcr(o.object("bbcr"), s.bbcr);
  o.done();
}

void read_loopback(Obj o, LoopbackData& l) {
  l.completion_status = o.number("completion_status", l.completion_status);
  l.crc_errors = o.number("crc_errors", l.crc_errors);
  l.disparity_errors = o.number("disparity_errors", l.disparity_errors);
  l.frame_length_errors = o.number("frame_length_errors", l.frame_length_errors);
  l.last_error_iteration = o.number("last_error_iteration", l.last_error_iteration);
  l.command_sent = o.number("command_sent", l.command_sent);
  l.need_reset = o.number("need_reset", l.need_reset);
  o.done();
}

void read_diag(Obj o, DiagData& d) {
  read_loopback(o.object("loopback"), d.loopback);
  o.numbers("dport_result", d.dport_result);
  o.done();
}

void read_board(Obj o, BoardData& b) {
  b.int_temp = o.number("int_temp", b.int_temp);
  b.frac_temp = o.number("frac_temp", b.frac_temp);
  b.beacon = o.number("beacon", b.beacon);
  b.serdes_regs = o.number_map<std::uint32_t, std::uint32_t>("serdes_regs");
  b.trace_length = o.number("trace_length", b.trace_length);
  b.fw_dump_length = o.number("fw_dump_length", b.fw_dump_length);
  b.fw_dump_piece = o.number("fw_dump_piece", b.fw_dump_piece);
  // The upper limit is taken from the record's buffer while the message spells it out as 0x40000,
  // so a change of the buffer needs the message changed too.
  if (b.fw_dump_piece == 0 || b.fw_dump_piece > sizeof rec::FwDump::buffer)
    o.fail("fw_dump_piece", "expected 1 to 0x40000 bytes");
  o.done();
}

void read_transceiver(Obj o, Transceiver& t) {
  t.vendor = o.text("vendor", t.vendor, 16);
  t.part = o.text("part", t.part, 16);
  t.revision = o.text("revision", t.revision, 4);
  t.serial = o.text("serial", t.serial, 16);
  t.date = o.text("date", t.date, 8);
  // Read as unsigned because to_number refuses negative values, then limited to 127 so that the
  // cast to the signed byte keeps the value. 200 would fit the unsigned byte but is stopped by the
  // check.
  const auto temperature = o.number<std::uint8_t>("temperature", static_cast<std::uint8_t>(t.temperature));
  if (temperature > 127) o.fail("temperature", "expected 0 to 127 degrees");
  t.temperature = static_cast<std::int8_t>(temperature);
  // The page holds these in units ten times finer, in 16 bits.
  const auto tenth = [&o](const char* key, std::uint16_t def) {
    const auto v = o.number<std::uint16_t>(key, def);
    // 6553 times ten is 65530, which fits 16 bits; 6554 would give 65540 and overflow.
    if (v > 6553) o.fail(key, "expected at most 6553");
    return v;
  };
  t.vcc_mv = tenth("vcc_mv", t.vcc_mv);
  t.bias_ua = o.number("bias_ua", t.bias_ua);
  t.tx_power_uw = tenth("tx_power_uw", t.tx_power_uw);
  t.rx_power_uw = tenth("rx_power_uw", t.rx_power_uw);
  o.done();
}

void read_cna(Obj o, CnaData& c) {
  c.vlan_id = o.number("vlan_id", c.vlan_id);
  c.vn_port_mac = o.hex_bytes("vn_port_mac", c.vn_port_mac, false);
  c.fabric_param = o.number("fabric_param", c.fabric_param);
  o.done();
}

void read_qos(Obj o, QosData& q) {
  q.vendor = o.number("vendor", q.vendor);
  for (Obj& e : o.objects("entries", false)) {
    QosEntry entry;
    entry.type = e.number("type", entry.type);
    entry.val = e.number("val", entry.val);
    entry.status = e.number("status", entry.status);
    entry.wwpn = e.hex_bytes("wwpn", entry.wwpn, true);
    e.done();
    q.entries.push_back(entry);
  }
  o.done();
}

// What an adapter gives its functions unless they say otherwise.
struct AdapterDefaults {
  std::uint16_t vendor_id = zv::kMakerPciVendorId;
  // Optional, unlike the other IDs, because a device ID has no sensible default: read_function has
  // to see that the adapter gave none and then demand one from the function.
  std::optional<std::uint16_t> device_id;
  std::uint16_t sub_vendor_id = zv::kMakerPciVendorId;
  std::uint16_t sub_system_id = 0;
  std::optional<PciAddress> slot_address;
  NodeData node;
};

// What parse_host gathers while reading. os_name_given runs parallel to host.adapters and to the
// functions of each, so the two outer vectors must grow together; read_adapter appends to both at
// its end.
struct Loading {
  Host host;
  // Per adapter and function: whether the port named its OS device number.
  std::vector<std::vector<bool>> os_name_given;
};

// index is the position in the adapter's list of functions, while fc_index counts only the Fibre
// Channel ones before this one. The adapter a is still being filled, but its serial and slot are
// set before the first call. os_name_given is written only for a Fibre Channel function and keeps
// the caller's false otherwise.
PciFunction read_function(Obj o, const Adapter& a, const AdapterDefaults& d, std::size_t index,
                          std::uint16_t fc_index, const std::string& base_dir, bool& os_name_given) {
  PciFunction f;
  // Without an id the second function of adapter "A1" is called "A1/1".
  f.id = o.text("id", a.serial + "/" + std::to_string(index));
  if (!parse_driver(o.text("driver"), f.driver)) o.fail("driver", "expected \"fc\", \"nic\" or \"iscsi\"");
  f.vendor_id = o.number("vendor", d.vendor_id);
  // This check makes the fallback 0 on the next line unreachable: if the adapter has no device ID,
  // the function must have its own.
  if (!d.device_id && !o.has("device")) o.fail("device", "missing (give it for the adapter or the function)");
  f.device_id = o.number("device", d.device_id.value_or(0));
  f.sub_vendor_id = o.number("subsystem_vendor", d.sub_vendor_id);
  f.sub_system_id = o.number("subsystem", d.sub_system_id);
  if (o.has("pci")) {
    if (!parse_pci(o.text("pci"), true, f.address)) o.fail("pci", "expected a PCI function such as \"0000:05:00.1\"");
  } else if (d.slot_address) {
    // The function number defaults to the list position, so the second function in slot 0000:05:00
    // becomes 0000:05:00.1. The key "function" is read only on this path; next to a full "pci"
    // address it stays unread and done refuses it.
    f.address = *d.slot_address;
    std::uint8_t fn = o.number<std::uint8_t>("function", static_cast<std::uint8_t>(index));
    if (fn > 7) o.fail("function", "a PCI function number is 0 to 7");
    f.address.function = fn;
  } else {
    o.fail("pci", "missing (give the adapter's slot or the function's own location)");
  }
  f.interface_name = o.text("interface", "");
  if (f.driver == Driver::fc) {
    // Starts from the adapter's node values, then applies the function's own "node".
    f.node = d.node;
    read_node(o.object("node"), f.node);
    // Read after "node" and required, so the function's own wwnn replaces whatever the node data
    // held.
    f.node.wwnn = o.hex_bytes("wwnn", f.node.wwnn, true);
    f.port.wwpn = o.hex_bytes("wwpn", f.port.wwpn, true);
    os_name_given = read_port(o.object("port"), f.port);
    ChipData& c = f.chip;
    c.vendor_id = f.vendor_id;
    c.device_id = f.device_id;
    c.sub_vendor_id = f.sub_vendor_id;
    c.sub_system_id = f.sub_system_id;
    c.pci_domain_num = f.address.domain;
    c.pci_bus_num = f.address.bus;
    // Packs device and function into the usual PCI form, five bits and three: device 3, function 1
    // gives 3 << 3 | 1 = 25.
    c.pci_dev_func = static_cast<std::uint16_t>(f.address.device << 3 | f.address.function);
    c.pci_slot_num = a.slot;
    c.port_num = fc_index;
    // Comes after the assignments above because read_chip uses the present values as its defaults.
    read_chip(o.object("chip"), c);
    // The firmware query reports the running version the node names.
    parse_dotted(f.node.running_fw_version, f.firmware.version);
    // An explicit "version" here replaces the one parsed from the node. The parse result is
    // ignored on purpose of order: a running version that is not plain dotted numbers leaves the
    // initial value, and this call may still set it.
    read_firmware(o.object("firmware"), f.firmware);
    read_stats(o.object("stats"), f.stats);
    read_diag(o.object("diag"), f.diag);
    read_board(o.object("board"), f.board);
    read_cna(o.object("cna"), f.cna);
    read_qos(o.object("qos"), f.qos);
    f.nvram_image = memory_image(o, "nvram_image", base_dir, kNvramSize);
    f.vpd_image = memory_image(o, "vpd_image", base_dir, kVpdSize);
    // The two page images are read below in either case, but once a transceiver is accepted both
    // keys are known to be absent, so the image paths stay empty.
    if (o.has("transceiver")) {
      if (o.has("sfp_a0_image") || o.has("sfp_a2_image"))
        o.fail("transceiver", "give either the transceiver or its page images");
      read_transceiver(o.object("transceiver"), f.transceiver.emplace());
    }
    f.sfp_a0_image = memory_image(o, "sfp_a0_image", base_dir, kSfpPageSize);
    f.sfp_a2_image = memory_image(o, "sfp_a2_image", base_dir, kSfpPageSize);
  } else if (o.has("mac")) {
    // Optional for functions that are not Fibre Channel. A Fibre Channel function never reads this
    // key, so giving it one fails in done; likewise "wwpn" or "chip" on the other kinds.
    f.mac = o.hex_bytes("mac", Mac{}, true);
  }
  o.done();
  return f;
}

// The order matters: the serial is needed for default function ids, the flash size for checking
// the layout, and the adapter's IDs, slot and node before any function can inherit them. The
// adapter joins the host only at the end, so a search through l.host.adapters sees just the
// earlier ones.
void read_adapter(Obj o, const std::string& base_dir, Loading& l) {
  Adapter a;
  a.serial = o.text("serial");
  if (!safe_file_name(a.serial))
    o.fail("serial", "use letters, digits, '.', '_' and '-' (not first), at most 127 characters");
  for (const Adapter& other : l.host.adapters)
    if (other.serial == a.serial) o.fail("serial", "\"" + a.serial + "\" is already another adapter's");
  a.model = o.text("model");
  if (a.model.size() > kNodeText) o.fail("model", "longer than 127 characters");
  a.manufacturer = o.text("manufacturer", "Zelvor", kNodeText);
  a.firmware_version = o.text("firmware_version", "", kNodeText);
  a.slot = o.number<std::uint16_t>("slot", 0);

  // Stays 0 when no image is given, and the lines below take 0 as "no size to go by".
  std::uint64_t image_size = 0;
  if (o.has("flash_image")) a.flash_image = image_file(o, "flash_image", base_dir, image_size);
  a.fru_image = memory_image(o, "fru_image", base_dir, kFruSize);
  a.fru_status = o.number<std::uint8_t>("fru_status", 0);
  // A 1 MiB image without flash_size makes a 1 MiB flash. With flash_size 0x200000 the same image
  // is accepted as shorter than the flash, but a 4 MiB image is refused.
  a.flash_size = o.number<std::uint64_t>("flash_size", image_size != 0 ? image_size : kDefaultFlashSize);
  if (a.flash_size == 0 || a.flash_size > kMaxFlashSize) o.fail("flash_size", "expected 1 byte to 256 MiB");
  if (image_size > a.flash_size) o.fail("flash_image", "larger than the adapter's flash_size");
  if (o.has("flash_layout")) a.flash_layout = read_flash_layout(o.object("flash_layout"), a.flash_size);

  AdapterDefaults d;
  d.vendor_id = o.number("vendor", d.vendor_id);
  if (o.has("device")) d.device_id = o.number<std::uint16_t>("device");
  d.sub_vendor_id = o.number("subsystem_vendor", d.sub_vendor_id);
  d.sub_system_id = o.number("subsystem", d.sub_system_id);
  if (o.has("pci")) {
    PciAddress slot;
    if (!parse_pci(o.text("pci"), false, slot)) o.fail("pci", "expected a PCI slot such as \"0000:05:00\"");
    d.slot_address = slot;
  }
  std::vector<Obj> functions = o.objects("functions", true);
  if (functions.empty()) o.fail("functions", "an adapter has at least one PCI function");
  // The Fibre Channel functions are counted before any is read, because the count is the default
  // port_count that goes to every one of them. A driver that is missing or not a text is simply
  // not counted here; read_function reports it.
  std::uint16_t fc_functions = 0;
  for (Obj& f : functions) {
    const json* driver = f.get("driver");
    if (driver != nullptr && driver->is_string() && *driver == "fc") ++fc_functions;
  }
  // What the adapter's Fibre Channel ports report unless the adapter's or the
  // function's "node" says otherwise.
  d.node.manufacturer = a.manufacturer;
  d.node.model = a.model;
  d.node.serial_num = a.serial;
  d.node.running_fw_version = a.firmware_version;
  d.node.port_count = fc_functions;
  // Applied over the values just set, so the adapter's "node" wins over its model, serial and
  // firmware version, and a function's "node" can still win over this.
  read_node(o.object("node"), d.node);

  std::vector<bool> os_names;
  std::uint16_t fc_index = 0;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    bool os_name = false;
    // Taken before the move on the next line, as the moved object's path can no longer be relied
    // on.
    const std::string path = functions[i].field("id");
    a.functions.push_back(read_function(std::move(functions[i]), a, d, i, fc_index, base_dir, os_name));
    const std::string& id = a.functions.back().id;
    // The new function is already in the list and matches itself, hence more than one. Ids must be
    // unique over the whole host, because ports refer to functions by id alone and the lookup
    // stops at the first match.
    bool taken = std::count_if(a.functions.begin(), a.functions.end(),
                               [&](const PciFunction& f) { return f.id == id; }) > 1;
    for (const Adapter& other : l.host.adapters)
      for (const PciFunction& f : other.functions) taken = taken || f.id == id;
    if (taken) throw DescriptionError(l.host.origin + ": " + path + ": \"" + id + "\" is already another function's");
    // Advances only for Fibre Channel functions: in a list of nic, fc, fc the last two get the
    // port numbers 0 and 1.
    if (a.functions.back().driver == Driver::fc) ++fc_index;
    os_names.push_back(os_name);
  }
  o.done();
  l.host.adapters.push_back(std::move(a));
  l.os_name_given.push_back(std::move(os_names));
}

// Positions are used and not pointers, because they stay right when the vectors move or the Host
// is copied. FcPort keeps the same pair.
struct FunctionRef {
  std::size_t adapter;
  std::size_t function;
};

// Looks only at adapters already read, so they must come before the ports. Finding the id on a
// function of another kind is reported separately from not finding it. fail does not return, which
// is why the end needs no return value.
FunctionRef find_fc_function(Obj& o, const char* key, const Host& host) {
  std::string id = o.text(key);
  for (std::size_t a = 0; a < host.adapters.size(); ++a)
    for (std::size_t f = 0; f < host.adapters[a].functions.size(); ++f)
      if (host.adapters[a].functions[f].id == id) {
        if (host.adapters[a].functions[f].driver != Driver::fc)
          o.fail(key, "\"" + id + "\" is not a Fibre Channel function");
        return {a, f};
      }
  o.fail(key, "no PCI function has the id \"" + id + "\"");
}

DriverEvent read_event(Obj o) {
  DriverEvent e;
  e.code = o.number<std::uint32_t>("code");
  if (e.code == 0) o.fail("code", "0 marks a free queue entry, not an event");
  e.rscn_info = o.number("rscn_info", e.rscn_info);
  if (e.rscn_info > 0xFFFFFF) o.fail("rscn_info", "a port address has 24 bits");
  e.addr_format = o.number("addr_format", e.addr_format);
  o.done();
  return e;
}

// INQUIRY texts are fixed-width fields.
constexpr std::size_t kVendorText = 8;
constexpr std::size_t kProductText = 16;
constexpr std::size_t kRevisionText = 4;
constexpr std::uint16_t kMaxLun = 4095;
// What one port summary can carry.
constexpr std::size_t kMaxRemotePorts = 1598;
// Fabric login handles start here, clear of the arbitrated-loop IDs.
constexpr std::uint16_t kFirstFabricHandle = 0x81;
constexpr std::size_t kMaxAddressText = 255;
// What one byte of a vital product data page's length can carry.
constexpr std::size_t kMaxVpdText = 251;
constexpr std::size_t kMaxVpdName = 64;

LunData read_lun(Obj o) {
  LunData l;
  l.lun = o.number<std::uint16_t>("lun");
  if (l.lun > kMaxLun) o.fail("lun", "a LUN number is 0 to 4095");
  l.device_type = o.number("device_type", l.device_type);
  if (l.device_type > 0x1F) o.fail("device_type", "a peripheral device type has 5 bits");
  l.vendor = o.text("vendor", l.vendor, kVendorText);
  l.product = o.text("product", l.product, kProductText);
  l.revision = o.text("revision", l.revision, kRevisionText);
  l.blocks = o.number("blocks", l.blocks);
  l.block_size = o.number("block_size", l.block_size);
  if (l.block_size == 0) o.fail("block_size", "a block has at least one byte");
  l.buffer_size = o.number("buffer_size", l.buffer_size);
  if (l.buffer_size > 0xFFFFFF) o.fail("buffer_size", "a buffer offset has 24 bits");
  l.serial = o.text("serial", l.serial, kMaxVpdText);
  l.wwuln = o.numbers<std::uint8_t>("wwuln");
  if (l.wwuln.size() > kMaxVpdName) o.fail("wwuln", "a name of at most 64 bytes");
  o.done();
  return l;
}

SenseCode read_sense(Obj o) {
  SenseCode c;
  c.key = o.number<std::uint8_t>("sense_key");
  if (c.key > 0xF) o.fail("sense_key", "a sense key has 4 bits");
  c.asc = o.number("asc", c.asc);
  c.ascq = o.number("ascq", c.ascq);
  o.done();
  return c;
}

// check_condition and status are set only when their keys are present, so leaving them out differs
// from giving a status of 0.
ScsiBehaviour read_scsi(Obj o) {
  ScsiBehaviour b;
  b.unsupported = o.numbers<std::uint8_t>("unsupported");
  b.absent_lun = o.number("absent_lun", b.absent_lun);
  if (o.has("check_condition")) b.check_condition = read_sense(o.object("check_condition"));
  if (o.has("status")) b.status = o.number<std::uint8_t>("status");
  if (const json* u = o.get("underrun"); u != nullptr) {
    if (!u->is_boolean()) o.fail("underrun", "expected true or false");
    b.underrun = u->get<bool>();
  }
  o.done();
  return b;
}

ElsReject read_els_reject(Obj o) {
  ElsReject r;
  r.reason = o.number<std::uint8_t>("reason");
  r.explanation = o.number("explanation", r.explanation);
  r.vendor = o.number("vendor", r.vendor);
  o.done();
  return r;
}

// index is the position among all remote ports, and target_index is the number of targets before
// this one; they supply the default loop_id and target_id.
RemotePort read_remote_port(Obj o, std::size_t index, std::uint16_t target_index) {
  RemotePort r;
  r.wwnn = o.hex_bytes("wwnn", r.wwnn, true);
  r.wwpn = o.hex_bytes("wwpn", r.wwpn, true);
  r.port_id = o.number("port_id", r.port_id);
  if (r.port_id > 0xFFFFFF) o.fail("port_id", "a port address has 24 bits");
  // The first remote port gets 0x81, or 129, and the last of the 1598 permitted gets 129 + 1597 =
  // 1726, well within 16 bits.
  r.loop_id = o.number("loop_id", static_cast<std::uint16_t>(kFirstFabricHandle + index));
  r.type = o.number("type", r.type);
  r.state = o.number("state", r.state);
  r.bus = o.number("bus", r.bus);
  // For an initiator followed by two targets the defaults are 0, 0 and 1: the initiator does not
  // use up a number.
  r.target_id = o.number("target_id", target_index);
  r.device_flags = o.number("device_flags", r.device_flags);
  r.base_lun = o.number("base_lun", r.base_lun);
  r.local = o.number("local", r.local);
  std::vector<Obj> luns = o.objects("luns", false);
  // Depends on the type read above, so it cannot move before that. An empty "luns" list is
  // accepted on any port.
  if (!luns.empty() && !r.is_target()) o.fail("luns", "only a target (type bit 0x02) has LUNs");
  for (Obj& lo : luns) {
    LunData l = read_lun(std::move(lo));
    if (r.lun(l.lun) != nullptr) o.fail("luns", "LUN " + std::to_string(l.lun) + " is listed twice");
    r.luns.push_back(std::move(l));
  }
  if (o.has("scsi")) r.scsi = read_scsi(o.object("scsi"));
  if (o.has("els_reject")) r.els_reject = read_els_reject(o.object("els_reject"));
  if (o.has("iidma_speed")) r.iidma_speed = o.number<std::uint16_t>("iidma_speed");
  o.done();
  return r;
}

// A port answer that gives discovery counts must agree with the remote
// ports described for it.
void settle_discovery_counts(Obj& o, FcPort& p) {
  // With no remote ports described, the counts given in "port" stand as they are.
  if (p.remote_ports.empty()) return;
  const auto ports = static_cast<std::uint16_t>(p.remote_ports.size());
  const auto targets = static_cast<std::uint16_t>(
      std::count_if(p.remote_ports.begin(), p.remote_ports.end(), [](const RemotePort& r) { return r.is_target(); }));
  // A count of 0 is taken as not given and is filled in below. With three remote ports, two of
  // them targets, a disc_port_cnt of 0 or 3 passes and 2 is refused.
  if ((p.port.disc_port_cnt != 0 && p.port.disc_port_cnt != ports) ||
      (p.port.disc_tgt_cnt != 0 && p.port.disc_tgt_cnt != targets))
    o.fail("remote_ports", "the port's disc_port_cnt and disc_tgt_cnt disagree with the remote ports described");
  p.port.disc_port_cnt = ports;
  p.port.disc_tgt_cnt = targets;
}

SwitchPort read_switch_port(Obj o) {
  SwitchPort p;
  p.wwpn = o.hex_bytes("wwpn", p.wwpn, true);
  p.number = o.number("number", p.number);
  p.module_type = o.number("module_type", p.module_type);
  p.tx_type = o.number("tx_type", p.tx_type);
  p.port_type = o.number("port_type", p.port_type);
  p.state = o.number("state", p.state);
  p.attached = o.hex_bytes_list<8>("attached");
  o.done();
  return p;
}

Switch read_switch(Obj o) {
  Switch sw;
  sw.name = o.hex_bytes("name", sw.name, true);
  sw.type = o.number("type", sw.type);
  sw.domain_id = o.number<std::uint8_t>("domain_id");
  sw.management_addresses = o.texts("management_addresses", kMaxAddressText);
  for (Obj& p : o.objects("ports", false)) sw.ports.push_back(read_switch_port(std::move(p)));
  o.done();
  return sw;
}

void read_fabric(Obj o, Host& h) {
  Fabric f;
  f.name = o.hex_bytes("name", f.name, true);
  // fabric_of finds a port's fabric by name and returns the first match, so a second one of the
  // same name could never be reached.
  for (const Fabric& other : h.fabrics)
    if (other.name == f.name) o.fail("name", "another fabric has this name");
  for (Obj& sw : o.objects("switches", false)) f.switches.push_back(read_switch(std::move(sw)));
  o.done();
  h.fabrics.push_back(std::move(f));
}

// Builds a port from the PCI function it names, then applies what the port itself says. listed
// collects the ids of functions that already have a physical port and is shared by all calls of
// one description.
void read_fc_port(Obj o, Loading& l, std::set<std::string>& listed) {
  Host& h = l.host;
  FcPort p;
  // The third port gets 12 by default. The default is checked like a given number, so it fails if
  // an earlier port already claimed 12.
  p.host_no = o.number<std::uint64_t>("host_no", kFirstDefaultHostNo + h.fc_ports.size());
  for (const FcPort& other : h.fc_ports)
    if (other.host_no == p.host_no) o.fail("host_no", std::to_string(p.host_no) + " is already another port's");
  // Comparing the two answers refuses both cases at once: neither key given, and both given.
  if (o.has("function") == o.has("virtual_of")) o.fail_here("give either \"function\" or \"virtual_of\"");
  p.is_virtual = o.has("virtual_of");
  const char* key = p.is_virtual ? "virtual_of" : "function";
  FunctionRef ref = find_fc_function(o, key, h);
  p.adapter = ref.adapter;
  p.function = ref.function;
  const PciFunction& f = h.adapters[ref.adapter].functions[ref.function];
  // Copies, so a virtual port can change its node and port data without touching the function or
  // its other ports.
  p.node = f.node;
  p.port = f.port;
  bool os_name = l.os_name_given[ref.adapter][ref.function];
  if (p.is_virtual) {
    // Set before read_node, so it is only a default that the port's "node" can replace. The two
    // names do not fall back on the physical port's, since a virtual port needs its own.
    p.node.interface_type = 3;
    p.node.wwnn = o.hex_bytes("wwnn", Wwn{}, true);
    p.port.wwpn = o.hex_bytes("wwpn", Wwn{}, true);
    read_node(o.object("node"), p.node);
    // Replaces the answer taken from the function: a number named for the physical port is not
    // inherited, and the virtual port gets its own host number unless it names one. "node" and
    // "port" are read only for virtual ports, so on a physical one done refuses them.
    os_name = read_port(o.object("port"), p.port);
  } else if (!listed.insert(f.id).second) {
    o.fail("function", "\"" + f.id + "\" is listed twice");
  }
  // So host_no 12 gives OS device number 12, which also ends up in the default interface name.
  if (!os_name) p.port.os_device_name = static_cast<std::uint32_t>(p.host_no);
  for (Obj& e : o.objects("events", false)) p.events.push_back(read_event(std::move(e)));
  std::vector<Obj> remote = o.objects("remote_ports", false);
  if (remote.size() > kMaxRemotePorts) o.fail("remote_ports", "more than one port summary holds (1598)");
  std::uint16_t targets = 0;
  for (std::size_t i = 0; i < remote.size(); ++i) {
    // targets is passed before it is raised, so it counts the targets ahead of this port in the
    // list.
    RemotePort r = read_remote_port(std::move(remote[i]), i, targets);
    if (p.remote_port(r.wwpn) != nullptr) o.fail("remote_ports", "two remote ports have the same wwpn");
    if (r.is_target()) ++targets;
    p.remote_ports.push_back(std::move(r));
  }
  settle_discovery_counts(o, p);
  o.done();
  h.fc_ports.push_back(std::move(p));
}

// An entry has one of two shapes. With "open_error" it concerns opening the channel, is kept in
// one slot per channel where a later entry replaces an earlier one, and may hold no key besides
// "channel". Otherwise it describes a fault of one callback and is added to the list.
void read_fault(Obj o, Host& h) {
  Channel ch = Channel::fc;
  if (!channel_from_name(o.text("channel", "fc"), ch)) o.fail("channel", "expected \"fc\" or \"cna\"");
  if (o.has("open_error")) {
    h.open_errors[static_cast<std::size_t>(ch)] = o.number<std::uint32_t>("open_error");
    o.done();
    return;
  }
  DescribedFault f;
  f.channel = ch;
  f.callback_id = o.number<std::uint64_t>("callback");
  // Checks the number against the callbacks known for the channel, so a mistyped one is reported
  // at load time and does not become a fault that never triggers.
  if (find_callback(ch, f.callback_id) == nullptr)
    o.fail("callback", "channel " + std::string(channel_name(ch)) + " has no callback " + std::to_string(f.callback_id));
  f.fault.after = o.number<std::uint32_t>("after", 0);
  f.fault.busy = o.number<std::uint32_t>("busy", 0);
  // status and invoke_result stay unset when absent, so a given 0 can be told from no setting.
  if (o.has("status")) f.fault.status = o.number<std::uint32_t>("status");
  if (const json* w = o.get("with_answer"); w != nullptr) {
    if (!w->is_boolean()) o.fail("with_answer", "expected true or false");
    f.fault.with_answer = w->get<bool>();
  }
  if (o.has("invoke_result")) f.fault.invoke_result = o.number<std::uint32_t>("invoke_result");
  o.done();
  h.faults.push_back(f);
}

// A listed physical port's function reports what its driver instance
// reports, and is named after it unless the description names it.
void settle_fc_functions(Host& h) {
  // Must run after all ports are read. Virtual ports are skipped because they share the function
  // and would overwrite the physical port's data. With OS device number 12 an unnamed function
  // becomes "vmhba12"; functions that no port lists keep their own data and name.
  for (const FcPort& p : h.fc_ports) {
    if (p.is_virtual) continue;
    PciFunction& f = h.adapters[p.adapter].functions[p.function];
    f.port = p.port;
    if (f.interface_name.empty()) f.interface_name = "vmhba" + std::to_string(p.port.os_device_name);
  }
}

}  // namespace

// The pointer leads into luns and is valid only until that vector changes. While a description is
// read, the same lookup serves to find duplicates, where null is the good case.
const LunData* RemotePort::lun(std::uint16_t n) const {
  for (const LunData& l : luns)
    if (l.lun == n) return &l;
  return nullptr;
}

const RemotePort* FcPort::remote_port(const Wwn& name) const {
  for (const RemotePort& r : remote_ports)
    if (r.wwpn == name) return &r;
  return nullptr;
}

// Null when no described fabric carries the port's fabric_name, so callers need to check.
const Fabric* Host::fabric_of(const FcPort& p) const {
  for (const Fabric& f : fabrics)
    if (f.name == p.port.fabric_name) return &f;
  return nullptr;
}

const FcPort* Host::fc_port_by_host_no(std::uint64_t host_no) const {
  for (const FcPort& p : fc_ports)
    if (p.host_no == host_no) return &p;
  return nullptr;
}

// Adapters come first because ports look up their functions by id, and the settling step comes
// last because it needs the finished ports. The readers point into root while they run, but the
// Host keeps its own copies, so it can outlive the text. Any mistake throws a DescriptionError,
// and no partly filled Host is returned.
Host parse_host(std::string_view text, const std::string& origin, const std::string& base_dir) {
  json root;
  try {
    root = json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {
    throw DescriptionError(origin + ": not valid JSON: " + e.what());
  }
  Loading l;
  l.host.origin = origin;
  Obj top(root, "", origin);
  for (Obj& a : top.objects("adapters", true)) read_adapter(std::move(a), base_dir, l);
  std::set<std::string> listed;
  for (Obj& p : top.objects("fc_ports", false)) read_fc_port(std::move(p), l, listed);
  for (Obj& f : top.objects("faults", false)) read_fault(std::move(f), l.host);
  for (Obj& f : top.objects("fabrics", false)) read_fabric(std::move(f), l.host);
  read_fc_driver(top.object("fc_driver"), l.host.fc_driver);
  read_identity(top.object("identity"), l.host.identity);
  top.done();
  settle_fc_functions(l.host);
  // host is a member of a local, which the compiler does not move by itself on return; without
  // std::move the whole description would be copied.
  return std::move(l.host);
}

Host load_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError(path + ": cannot read the host description: " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  std::string dir;
  auto slash = path.rfind('/');
  // "a/b.json" gives "a", and "/b.json" keeps the "/" so that it does not turn into a relative
  // path. A bare file name leaves dir empty, and image names are then taken from the working
  // directory.
  if (slash != std::string::npos) dir = path.substr(0, slash == 0 ? 1 : slash);
  return parse_host(s.str(), path, dir);
}

// Gives the description in use, reading it again only when its key changes. A caller keeps its
// shared_ptr, so a Host it holds stays alive and unchanged after another call has replaced the
// cached one.
std::shared_ptr<const Host> current_host() {
  static std::mutex m;
  static std::shared_ptr<const Host> cached;
  static std::string cached_key;
  static std::string published_to;

  const char* env = std::getenv("ZV_SIM_HOST");
  // A variable that is unset and one that is empty both select the built-in demo host.
  std::string path = env != nullptr ? env : "";
  // Cannot be mistaken for a file's key, since those contain "|" separators.
  std::string key = "demo";
  if (!path.empty()) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
      throw DescriptionError(path + ": cannot read the host description: " + std::strerror(errno));
    // A rewritten file gets a new time, size or inode.
    key = path + "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_size) + "|" +
          std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  // The identity goes to the state directory in use, which may change too.
  std::string identity_path = zv::host_identity_path();
  // Covers both the cached host and the publishing, so threads neither load the same change twice
  // nor write the identity at once. The key was taken before the file is read: if the file is
  // rewritten in between, the next call sees a different key and loads it again.
  std::lock_guard<std::mutex> lock(m);
  if (!cached || key != cached_key) {
    cached = std::make_shared<const Host>(path.empty() ? parse_host(demo_host_text(), "demo host", "")
                                                       : load_host_file(path));
    // Set only after the load succeeded. When loading throws, the old host and key remain, and the
    // next call tries again.
    cached_key = key;
    // Forces the identity of the newly read host to be written even though the path is the same as
    // before.
    published_to.clear();
  }
  if (identity_path != published_to) {
    publish_identity(cached->identity);
    // Recorded after the write, so a publish that throws is repeated on the next call.
    published_to = identity_path;
  }
  return cached;
}

void publish_identity(const HostIdentity& id) {
  std::string text;
  auto line = [&text](const char* key, const std::string& v) {
    // An empty value gets no line at all, so a reader of the file sees the key as missing and not
    // as empty.
    if (!v.empty()) text += std::string(key) + "=" + v + "\n";
  };
  line("sysname", id.sysname);
  line("nodename", id.nodename);
  line("release", id.release);
  line("version", id.version);
  line("machine", id.machine);
  state_dir();  // made when missing
  replace_file(zv::host_identity_path(),
               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zvsim
