// Reads the NIC part of a function.
#include <arpa/inet.h>

#include <charconv>

#include "reader.h"

namespace zvsim::detail {
namespace {

// Position carries meaning here, because read_ethtool stores the key at index i into ring[i]. The
// first four are maxima and the last four current values in the same rx, mini, jumbo, tx order,
// which lets the later check pair entry i with entry i - 4, such as tx_pending (7) with
// tx_max_pending (3).
constexpr const char* kRingFields[] = {"rx_max_pending", "rx_mini_max_pending", "rx_jumbo_max_pending",
                                       "tx_max_pending", "rx_pending",          "rx_mini_pending",
                                       "rx_jumbo_pending", "tx_pending"};
// The key at index i fills coalesce[i], so moving a name silently moves a setting. The reading
// loop runs to the size of the coalesce array and indexes this table with it, so the table must
// not be shorter than that array.
constexpr const char* kCoalesceFields[] = {
    "rx_coalesce_usecs",        "rx_max_coalesced_frames",      "rx_coalesce_usecs_irq",
    "rx_max_coalesced_frames_irq", "tx_coalesce_usecs",         "tx_max_coalesced_frames",
    "tx_coalesce_usecs_irq",    "tx_max_coalesced_frames_irq",  "stats_block_coalesce_usecs",
    "use_adaptive_rx_coalesce", "use_adaptive_tx_coalesce",     "pkt_rate_low",
    "rx_coalesce_usecs_low",    "rx_max_coalesced_frames_low",  "tx_coalesce_usecs_low",
    "tx_max_coalesced_frames_low", "pkt_rate_high",             "rx_coalesce_usecs_high",
    "rx_max_coalesced_frames_high", "tx_coalesce_usecs_high",   "tx_max_coalesced_frames_high",
    "rate_sample_interval"};
static_assert(std::size(kCoalesceFields) == 22);

constexpr std::size_t kEthtoolText = 31;  // 32-byte fields with their end

// A value of another JSON type, such as 1 or "true", goes to fail and is not read as a truth
// value; only an absent key gives def.
bool flag(Obj& o, const char* key, bool def) {
  const json* v = o.get(key);
  if (v == nullptr) return def;
  if (!v->is_boolean()) o.fail(key, "expected true or false");
  return v->get<bool>();
}

NicEthtool read_ethtool(Obj o) {
  NicEthtool e;
  e.driver = o.text("driver", e.driver, kEthtoolText);
  e.version = o.text("version", e.version, kEthtoolText);
  e.fw_version = o.text("fw_version", e.fw_version, kEthtoolText);
  e.bus_info = o.text("bus_info", e.bus_info, kEthtoolText);
  // An absent list leaves the initial stats of NicEthtool, while an empty list replaces them with
  // none. The counters are gathered in a local vector first and then replace the initial ones as a
  // whole.
  if (o.has("stats")) {
    std::vector<NicCounter> stats;
    for (Obj c : o.objects("stats", true)) {
      NicCounter n;
      n.name = c.text("name", "", kEthtoolText);
      // The empty default lets this one check catch both a missing name and one given as "".
      if (n.name.empty()) c.fail("name", "missing");
      n.value = c.number<std::uint64_t>("value", 0);
      c.done();
      stats.push_back(std::move(n));
    }
    e.stats = std::move(stats);
  }
  Obj ring = o.object("ring");
  for (std::size_t i = 0; i < e.ring.size(); ++i) e.ring[i] = ring.number(kRingFields[i], e.ring[i]);
  ring.done();
  // Runs after all eight numbers are read, because a description may give a current value and
  // leave its maximum at the default. With rx_max_pending 4096 and rx_pending 5000, i = 4 compares
  // 5000 with ring[0] and fails on rx_pending; an equal value passes.
  for (std::size_t i = 4; i < 8; ++i) {
    if (e.ring[i] > e.ring[i - 4]) ring.fail(kRingFields[i], "larger than its maximum");
  }
  Obj co = o.object("coalesce");
  for (std::size_t i = 0; i < e.coalesce.size(); ++i) e.coalesce[i] = co.number(kCoalesceFields[i], e.coalesce[i]);
  co.done();
  e.tso = flag(o, "tso", e.tso);
  e.tx_checksum = flag(o, "tx_checksum", e.tx_checksum);
  e.rx_checksum = flag(o, "rx_checksum", e.rx_checksum);
  o.done();
  return e;
}

// "192.0.2.1", "2001:db8::1/64": an address with an optional prefix length.
NicIpAddress ip_address(Obj& o, const char* key, const std::string& text) {
  NicIpAddress a;
  std::string addr = text;
  // Without a slash the prefix keeps its initial value. from_chars has to use up all the text
  // after the slash, so "/64x" and a bare "/" are both refused, as is anything above 128.
  if (std::size_t slash = text.find('/'); slash != std::string::npos) {
    addr = text.substr(0, slash);
    const std::string bits = text.substr(slash + 1);
    auto [p, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), a.prefix);
    if (ec != std::errc() || p != bits.data() + bits.size() || a.prefix > 128) o.fail(key, "bad prefix length in " + text);
  }
  // inet_pton returns 1 only for a well-formed address, so a text with colons fails as IPv4 and
  // goes on to the IPv6 attempt. The bytes land in network order from the front of addr: four for
  // IPv4, sixteen for IPv6. The type tells a reader how many count.
  if (inet_pton(AF_INET, addr.c_str(), a.addr.data()) == 1) {
    a.type = 4;
  } else if (inet_pton(AF_INET6, addr.c_str(), a.addr.data()) == 1) {
    a.type = 6;
  } else {
    o.fail(key, "expected an IPv4 or IPv6 address such as \"192.0.2.10\", not " + text);
  }
  return a;
}

// nullopt means the key was not given; a key that is given has to hold an address that parses.
std::optional<NicIpAddress> one_address(Obj& o, const char* key) {
  if (!o.has(key)) return std::nullopt;
  return ip_address(o, key, o.text(key));
}

std::vector<NicIpAddress> addresses(Obj& o, const char* key) {
  std::vector<NicIpAddress> out;
  for (const std::string& t : o.texts(key, 64)) out.push_back(ip_address(o, key, t));
  return out;
}

NicIp read_ip(Obj o) {
  NicIp ip;
  ip.dhcp = flag(o, "dhcp", false);
  ip.ipv4 = one_address(o, "ipv4");
  ip.mask = one_address(o, "mask");
  ip.gateway = one_address(o, "gateway");
  ip.ipv6 = addresses(o, "ipv6");
  ip.dns = addresses(o, "dns");
  // The driver's answer has room for 64 entries.
  if (ip.ipv6.size() + ip.dns.size() > 64) o.fail("dns", "more than 64 addresses with the IPv6 ones");
  o.done();
  return ip;
}

NicAdapterInfo read_adapter_info(Obj o) {
  NicAdapterInfo a;
  a.mpi_firmware = o.text("mpi_firmware", "", kEthtoolText);
  a.pxe = o.text("pxe", "", kEthtoolText);
  a.fcode = o.text("fcode", "", kEthtoolText);
  a.efi = o.text("efi", "", kEthtoolText);
  a.option_rom = o.text("option_rom", "", kEthtoolText);
  a.flash_firmware = o.text("flash_firmware", "", kEthtoolText);
  a.flash = o.text("flash", "", kEthtoolText);
  a.chip_version = o.text("chip_version", a.chip_version, 15);
  if (o.has("physical_ports")) a.physical_ports = o.number<std::uint32_t>("physical_ports");
  a.can_reset_chip = flag(o, "can_reset_chip", false);
  o.done();
  return a;
}

NicLink read_link(Obj o) {
  NicLink l;
  l.state = o.number("state", l.state);
  l.speed_mbps = o.number("speed_mbps", l.speed_mbps);
  l.duplex = o.number("duplex", l.duplex);
  l.mtu = o.number("mtu", l.mtu);
  l.autoneg = o.number("autoneg", l.autoneg);
  o.done();
  return l;
}

}  // namespace

// The object comes by reference and done() is not called on it here, unlike in the readers of
// nested objects above, so refusing unknown keys at this level is left to the caller.
NicFunction read_nic_function(Obj& o) {
  NicFunction n;
  if (o.has("mac")) n.mac = o.hex_bytes("mac", std::array<std::uint8_t, 6>{}, true);
  if (o.has("ethtool")) n.ethtool = read_ethtool(o.object("ethtool"));
  if (o.has("nic_adapter")) n.adapter = read_adapter_info(o.object("nic_adapter"));
  if (o.has("physical_port")) n.physical_port = o.number<std::uint32_t>("physical_port");
  if (o.has("link")) n.link = read_link(o.object("link"));
  if (o.has("nic_counters")) {
    // The list keeps the length it was given: up to 136 values pass. An absent key leaves the
    // optional unset, which differs from an empty list.
    n.nic_counters = o.numbers<std::uint64_t>("nic_counters");
    if (n.nic_counters->size() > 136) o.fail("nic_counters", "more than 136 counters");
  }
  if (o.has("xgmac_counters")) {
    n.xgmac_counters = o.numbers<std::uint64_t>("xgmac_counters");
    if (n.xgmac_counters->size() > 120) o.fail("xgmac_counters", "more than 120 counters");
  }
  if (o.has("mem_base")) n.mem_base = o.number<std::uint64_t>("mem_base");
  n.mem_length = o.number("mem_length", n.mem_length);
  if (o.has("irq")) n.irq = o.number<std::uint32_t>("irq");
  if (o.has("ip")) n.ip = read_ip(o.object("ip"));
  n.npar_capable = flag(o, "npar_capable", false);
  n.management = flag(o, "management", false);
  n.sriov_vfs = o.number("sriov_vfs", n.sriov_vfs);
  if (n.sriov_vfs > 64) o.fail("sriov_vfs", "more than 64 VFs");
  n.test_steps = o.number("test_steps", n.test_steps);
  if (n.test_steps > 1000) o.fail("test_steps", "more than 1000 steps");
  n.test_errors = o.number("test_errors", n.test_errors);
  return n;
}

}  // namespace zvsim::detail
