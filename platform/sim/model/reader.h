#pragma once
// What the readers of a host description share: the object reader that
// names the field at fault, and the pieces one kind's reader hands another.
// model/host.cpp reads the host, its adapters and what every function has;
// fc/, nic/ and iscsi/ read their kind's part of a function and of the host.
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zv/maker.h"
#include "zvsim/host.h"

namespace zvsim::detail {

using json = nlohmann::json;

inline constexpr std::size_t kNodeText = 127;  // 128-byte fields, zero-terminated

// "8.7.0": up to four numbers 0 to 255 joined by dots, missing parts 0.
// out is written only when the whole text reads.
inline bool parse_dotted(const std::string& s, Version4& out) {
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

inline const json& empty_object() {
  static const json j = json::object();
  return j;
}

// One object of the description and the path that names it in messages.
class Obj {
 public:
  Obj(const json& j, std::string path, const std::string& origin) : j_(&j), path_(std::move(path)), origin_(&origin) {
    if (!j.is_object()) fail_here("expected an object");
  }

  const std::string& path() const { return path_; }
  const std::string& origin() const { return *origin_; }
  std::string field(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  [[noreturn]] void fail(const char* key, const std::string& what) const {
    throw DescriptionError(*origin_ + ": " + field(key) + ": " + what);
  }
  [[noreturn]] void fail_here(const std::string& what) const {
    throw DescriptionError(*origin_ + ": " + (path_.empty() ? "(top level)" : path_) + ": " + what);
  }

  bool has(const char* key) const { return j_->contains(key); }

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
    for (auto it = j_->begin(); it != j_->end(); ++it)
      if (used_.count(it.key()) == 0) fail(it.key().c_str(), "unknown field");
  }

 private:
  template <typename T>
  T to_number(const json& v, const char* key) const {
    std::uint64_t n = 0;
    if (v.is_number_unsigned()) {
      n = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
      fail(key, "must not be negative");
    } else if (v.is_string()) {
      std::string s = v.get<std::string>();
      int base = 10;
      std::size_t skip = 0;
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
    if (n > std::numeric_limits<T>::max())
      fail(key, std::to_string(n) + " does not fit in " + std::to_string(8 * sizeof(T)) + " bits");
    return static_cast<T>(n);
  }

  template <std::size_t N>
  static bool parse_hex_bytes(const std::string& s, std::array<std::uint8_t, N>& out) {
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
      auto [p, ec] = std::from_chars(digits.data() + 2 * i, digits.data() + 2 * i + 2, out[i], 16);
      if (ec != std::errc() || p != digits.data() + 2 * i + 2) return false;
    }
    return true;
  }

  template <std::size_t N>
  static const char* example() {
    return N == 6 ? "02:5a:1e:00:00:01" : "20:00:02:5a:1e:00:00:01";
  }

  const json* j_;
  std::string path_;
  const std::string* origin_;
  std::set<std::string> used_;
};


// A file the description names, relative to it; it must be a regular file.
std::string image_file(Obj& o, const char* key, const std::string& base_dir, std::uint64_t& size);
// An image file that must fit a memory of max bytes; empty when not given.
std::string memory_image(Obj& o, const char* key, const std::string& base_dir, std::size_t max);

// What an adapter gives its functions unless they say otherwise.
struct AdapterDefaults {
  std::uint16_t vendor_id = zv::kMakerPciVendorId;
  std::optional<std::uint16_t> device_id;
  std::uint16_t sub_vendor_id = zv::kMakerPciVendorId;
  std::uint16_t sub_system_id = 0;
  std::optional<PciAddress> slot_address;
  NodeData node;
  // What the composed flash holds, for the running versions' defaults.
  std::optional<FlashVersions> versions;
};

struct Loading {
  Host host;
  // Per adapter and function: whether the port named its OS device number.
  std::vector<std::vector<bool>> os_name_given;
};

// The kinds' readers of a function's part.
FcFunction read_fc_function(Obj& o, const Adapter& a, const AdapterDefaults& d, const PciFunction& f,
                            std::uint16_t fc_index, const std::string& base_dir, bool& os_name_given);
// The EDC chip of a board.
EdcChip read_edc(Obj o);
// The node answer's defaults an adapter gives its Fibre Channel functions.
void read_fc_node(Obj o, NodeData& n);
NicFunction read_nic_function(Obj& o);
IscsiFunction read_iscsi_function(Obj& o);
// Gives every iSCSI port of the host its SCSI host number and the device
// name its driver answers, once all adapters are read.
void settle_iscsi_functions(Host& h);
void read_ild(Obj o, IldDescription& d);
// The iSCSI target portals of the host's networks.
void read_iscsi_portals(Obj& top, std::vector<IscsiPortal>& out);
// The switches of the management network.
void read_switches(Obj& top, std::vector<SwitchDescription>& out);
// The Fibre Channel driver's own parts of the host: its port list, the
// fabrics and what it reports of itself.
void read_fc_host(Obj& top, Loading& l);
// A request a described fault may name; false for an unknown one.
bool known_fc_request(const Request& r);
// The host's files; driver module files go under /lib/modules/<release>/.
void read_host_files(Obj o, const std::string& release, std::vector<HostFile>& out);

}  // namespace zvsim::detail
