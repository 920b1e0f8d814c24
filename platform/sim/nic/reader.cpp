// Reads the NIC part of a function.
#include "reader.h"

namespace zvsim::detail {
namespace {

constexpr const char* kRingFields[] = {"rx_max_pending", "rx_mini_max_pending", "rx_jumbo_max_pending",
                                       "tx_max_pending", "rx_pending",          "rx_mini_pending",
                                       "rx_jumbo_pending", "tx_pending"};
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
  if (o.has("stats")) {
    std::vector<NicCounter> stats;
    for (Obj c : o.objects("stats", true)) {
      NicCounter n;
      n.name = c.text("name", "", kEthtoolText);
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

}  // namespace

NicFunction read_nic_function(Obj& o) {
  NicFunction n;
  if (o.has("mac")) n.mac = o.hex_bytes("mac", std::array<std::uint8_t, 6>{}, true);
  if (o.has("ethtool")) n.ethtool = read_ethtool(o.object("ethtool"));
  return n;
}

}  // namespace zvsim::detail
