// The simulated NIC driver's ethtool requests, answered from the NIC part of
// the function behind the interface and what was set since, which is kept
// per function in the state directory.
#include "nic_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "store.h"
#include "zv/devnode.h"
#include "zv/paths.h"
#include "zvsim/faults.h"
#include "zvsim/nic.h"

namespace zvsim::nic {
namespace {

using nlohmann::json;

// A driver's usual counters: some the display table knows, one it does not.
constexpr const char* kDefaultCounters[] = {"rx_pkts",       "tx_pkts",       "rx_bytes",      "tx_bytes",
                                            "rx_dropped",    "tx_dropped",    "rx_mcast_pkts", "tx_bcast_pkts",
                                            "lro_pkts",      "csummed",       "rx_align_err",  "zv_queue0_irqs"};

// The buffer is zeroed first and at most 31 bytes are copied, so the text is NUL-terminated
// whatever its length; a longer one is cut.
void copy_text(char (&out)[32], const std::string& s) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, s.data(), std::min(s.size(), sizeof out - 1));
}

// A described list is taken as it is, even an empty one. Otherwise the values follow from the
// order of the names and the function's position: at position 2 the first counter is 1 * 1000 + 14
// = 1014 and the second 2014, so interfaces can be told apart by their numbers.
std::vector<NicCounter> described_counters(const NicTarget& t) {
  const NicFunction& n = *t.function->nic;
  if (n.ethtool.stats) return *n.ethtool.stats;
  std::vector<NicCounter> out;
  std::uint64_t k = 1;
  for (const char* name : kDefaultCounters) out.push_back({name, k++ * 1000 + t.position * 7});
  return out;
}

// The counters now: the described ones, changed by a pending count change.
std::vector<NicCounter> counters_now(const NicTarget& t, const json& kept) {
  std::vector<NicCounter> c = described_counters(t);
  // The change counts only once a driver info request has set this flag; until then the described
  // counters are answered.
  if (!kept.value("stats_changed", false)) return c;
  const std::int32_t delta = kept.value("stats_change", 0);
  if (delta < 0) {
    // A cut larger than the list empties it: -3 leaves 9 of 12 counters, -20 leaves none. The
    // negation is done in 64 bits because the lowest 32-bit value has no positive counterpart.
    c.resize(c.size() - std::min<std::size_t>(c.size(), static_cast<std::size_t>(-static_cast<std::int64_t>(delta))));
  } else {
    for (std::int32_t i = 0; i < delta; ++i) c.push_back({"zv_extra_" + std::to_string(i), static_cast<std::uint64_t>(i)});
  }
  return c;
}

// Elements 0 to 3 are the maximums and 4 to 7 the current sizes. Only the current sizes are ever
// kept, as an array of four, so kept element 0 lands in r[4] and the maximums still come from the
// description.
std::array<std::uint32_t, 8> ring_now(const NicTarget& t, const json& kept) {
  std::array<std::uint32_t, 8> r = t.function->nic->ethtool.ring;
  if (auto it = kept.find("ring"); it != kept.end()) {
    for (std::size_t i = 4; i < 8; ++i) r[i] = (*it)[i - 4].get<std::uint32_t>();
  }
  return r;
}

// The on/off offloads: their get and set commands and where they are kept.
struct Offload {
  std::uint32_t get;
  std::uint32_t set;
  const char* key;
  bool NicEthtool::*def;
};
// Each row serves both commands of one offload; the member pointer gives the described value that
// holds until a set request has kept another.
constexpr Offload kOffloads[] = {
    {kGetTso, kSetTso, "tso", &NicEthtool::tso},
    {kGetTxChecksum, kSetTxChecksum, "tx_checksum", &NicEthtool::tx_checksum},
    {kGetRxChecksum, kSetRxChecksum, "rx_checksum", &NicEthtool::rx_checksum},
};

// The reference points into the store's own data, so it must not be used after the store is gone,
// and a change made through it needs store.save() to be kept. An absent or non-object entry
// becomes an empty object, which lets callers use value() with a default.
json& ethtool_state(detail::Store& store, const NicTarget& t) {
  json& f = store.of(t.function->id);
  json& e = f["ethtool"];
  if (!e.is_object()) e = json::object();
  return e;
}

// How many entries to write: what the caller made room for, at most what
// the driver has, one short when asked to be.
std::size_t entries_to_write(std::size_t have, std::uint32_t room, bool short_answer) {
  // With 12 counters and room for 8 this gives 8, or 7 when a short answer is asked for; no room
  // gives 0 either way.
  std::size_t n = std::min<std::size_t>(have, room);
  if (short_answer && n > 0) --n;
  return n;
}

// The caller's record is copied in and out with memcpy in each case, so data needs no particular
// alignment. Cases that change the kept state save it before returning.
std::int32_t answer_request(const NicTarget& t, std::uint32_t cmd, void* data) {
  detail::Store store;
  json& kept = ethtool_state(store, t);
  const NicEthtool& desc = t.function->nic->ethtool;
  const bool short_answer = kept.value("short", false);
  switch (cmd) {
    case kGetDriverInfo: {
      DriverInfo info{};
      info.cmd = cmd;
      copy_text(info.driver, desc.driver);
      copy_text(info.version, desc.version);
      copy_text(info.fw_version, desc.fw_version.empty() ? t.adapter->firmware_version : desc.fw_version);
      copy_text(info.bus_info, desc.bus_info.empty() ? pci_text(t.function->address) : desc.bus_info);
      // Clearing the flag before counting makes this answer give the described count, and setting
      // it afterwards lets the change show in the strings and stats requests that follow. With 12
      // counters and a change of 2, n_stats is 12 here and the next requests find 14. Another
      // driver info request starts the same sequence over.
      kept.erase("stats_changed");
      info.n_stats = static_cast<std::uint32_t>(counters_now(t, kept).size());
      if (kept.value("stats_change", 0) != 0) kept["stats_changed"] = true;
      std::memcpy(data, &info, sizeof info);
      store.save();
      return 0;
    }
    case kGetStrings: {
      StringsHead head;
      std::memcpy(&head, data, sizeof head);
      if (head.string_set != kStatsStringSet) return -EOPNOTSUPP;
      const std::vector<NicCounter> c = counters_now(t, kept);
      // On input head.len is the number of name slots the caller has room for; slots past n are
      // left untouched.
      const std::size_t n = entries_to_write(c.size(), head.len, short_answer);
      auto* names = static_cast<char*>(data) + sizeof head;
      for (std::size_t i = 0; i < n; ++i) {
        std::memset(names + i * kNameSlot, 0, kNameSlot);
        std::memcpy(names + i * kNameSlot, c[i].name.data(), std::min(c[i].name.size(), kNameSlot - 1));
      }
      // The full count goes back even if fewer names were written, so a caller with room for 8 of
      // 12 reads 12 here.
      head.len = static_cast<std::uint32_t>(c.size());
      std::memcpy(data, &head, sizeof head);
      return 0;
    }
    case kGetStats: {
      StatsHead head;
      std::memcpy(&head, data, sizeof head);
      const std::vector<NicCounter> c = counters_now(t, kept);
      const std::size_t n = entries_to_write(c.size(), head.n_stats, short_answer);
      auto* values = static_cast<char*>(data) + sizeof head;
      for (std::size_t i = 0; i < n; ++i) std::memcpy(values + i * 8, &c[i].value, 8);
      head.n_stats = static_cast<std::uint32_t>(c.size());
      std::memcpy(data, &head, sizeof head);
      return 0;
    }
    case kGetRing: {
      const std::array<std::uint32_t, 8> r = ring_now(t, kept);
      Ring ring{};
      ring.cmd = cmd;
      // One copy fills eight fields, which relies on the four maximums and the four pending sizes
      // lying next to each other in Ring, in the order of the array.
      std::memcpy(&ring.rx_max_pending, r.data(), sizeof(std::uint32_t) * r.size());
      std::memcpy(data, &ring, sizeof ring);
      return 0;
    }
    case kSetRing: {
      Ring ring;
      std::memcpy(&ring, data, sizeof ring);
      const std::array<std::uint32_t, 8>& max = desc.ring;
      const std::uint32_t pending[4] = {ring.rx_pending, ring.rx_mini_pending, ring.rx_jumbo_pending, ring.tx_pending};
      // The maximums are the hardware's; a size beyond one is refused as a
      // driver refuses it.
      for (std::size_t i = 0; i < 4; ++i) {
        // A size equal to the maximum is accepted. The loop finishes before anything is kept, so
        // one refused size leaves all four as they were.
        if (pending[i] > max[i]) return -EINVAL;
      }
      kept["ring"] = json::array({pending[0], pending[1], pending[2], pending[3]});
      store.save();
      return 0;
    }
    case kGetCoalesce: {
      Coalesce co{};
      co.cmd = cmd;
      std::array<std::uint32_t, 22> v = desc.coalesce;
      // A kept set replaces all 22 values together; described and kept values are never mixed.
      if (auto it = kept.find("coalesce"); it != kept.end()) v = it->get<std::array<std::uint32_t, 22>>();
      std::memcpy(co.values, v.data(), sizeof co.values);
      std::memcpy(data, &co, sizeof co);
      return 0;
    }
    case kSetCoalesce: {
      Coalesce co;
      std::memcpy(&co, data, sizeof co);
      std::array<std::uint32_t, 22> v{};
      std::memcpy(v.data(), co.values, sizeof co.values);
      kept["coalesce"] = v;
      store.save();
      return 0;
    }
    default:
      break;
  }
  for (const Offload& o : kOffloads) {
    if (cmd != o.get && cmd != o.set) continue;
    Value v;
    std::memcpy(&v, data, sizeof v);
    if (cmd == o.set) {
      // Any nonzero value is kept as true, so a later get answers 1 even if 5 was set.
      kept[o.key] = v.data != 0;
      store.save();
      return 0;
    }
    v.data = kept.value(o.key, desc.*o.def) ? 1 : 0;
    std::memcpy(data, &v, sizeof v);
    return 0;
  }
  return -EOPNOTSUPP;
}

// Runs f on the kept state of the named interface's function.
template <typename F>
void change_state(const std::string& ifname, F&& f) {
  // The shared pointer keeps the host alive while the target's pointers into it are in use.
  std::shared_ptr<const Host> host = current_host();
  std::optional<NicTarget> t = find_interface(*host, ifname);
  if (!t) throw std::invalid_argument("no NIC interface " + ifname);
  {
    // The inner scope saves and closes this store before lay_markers() opens its own, so the
    // markers are laid from the changed state.
    detail::Store store;
    f(ethtool_state(store, *t));
    store.save();
  }
  lay_markers();
}

}  // namespace

// The position counts NIC functions over all adapters, in the host's order, and skips those of
// other drivers: after an adapter with two NIC functions, the next adapter's first one has
// position 2. An empty name never matches, though an unnamed function still takes a position. The
// result points into host and is valid only as long as it is.
std::optional<NicTarget> find_interface(const Host& host, std::string_view ifname) {
  std::uint32_t position = 0;
  for (const Adapter& a : host.adapters) {
    for (const PciFunction& f : a.functions) {
      if (f.driver != Driver::nic) continue;
      if (f.interface_name == ifname && !ifname.empty()) return NicTarget{&a, &f, position};
      ++position;
    }
  }
  return std::nullopt;
}

bool interface_missing(const NicTarget& t) {
  detail::Store store;
  return ethtool_state(store, t).value("missing", false);
}

std::int32_t ethtool(const Host& host, const NicTarget& t, void* data) {
  std::uint32_t cmd = 0;
  std::memcpy(&cmd, data, sizeof cmd);
  const Verdict v = Faults::on_call(host, Request{"nic", "ethtool/" + std::to_string(cmd)});
  // These verdicts end the request before it runs, so neither the caller's record nor the kept
  // state changes. A verdict value of 0 becomes EIO, since a negated 0 would read as success.
  if (v.kind == Verdict::Kind::status || v.kind == Verdict::Kind::invoke_result)
    return -static_cast<std::int32_t>(v.value == 0 ? EIO : v.value);
  std::int32_t rc = answer_request(t, cmd, data);
  // Here the request has already run: the record is filled and a set is kept, yet the caller gets
  // an error. A request that failed by itself keeps its own error.
  if (rc == 0 && v.kind == Verdict::Kind::answer_with_status) rc = -static_cast<std::int32_t>(v.value == 0 ? EIO : v.value);
  return rc;
}

void set_missing(const std::string& ifname, bool missing) {
  change_state(ifname, [&](json& e) { e["missing"] = missing; });
}

// Dropping the flag makes the change pending again, so it shows only after the next driver info
// request.
void set_stats_change(const std::string& ifname, std::int32_t delta) {
  change_state(ifname, [&](json& e) {
    e["stats_change"] = delta;
    e.erase("stats_changed");
  });
}

void set_short_answer(const std::string& ifname, bool on) {
  change_state(ifname, [&](json& e) { e["short"] = on; });
}

void set_overstated_list(const std::string& ifname, bool on) {
  change_state(ifname, [&](json& e) { e["overstate"] = on; });
}

void reset() {
  {
    detail::Store store;
    // The ids are collected first and erased after the loop, because erasing an entry while
    // iterating over the same object would invalidate the iteration.
    std::vector<std::string> partitioned;
    for (auto& [id, kept] : store.all().items()) {
      kept.erase("ethtool");
      kept.erase("cna");
      if (id.rfind("npar:", 0) == 0) partitioned.push_back(id);
    }
    for (const std::string& id : partitioned) store.all().erase(id);
    store.save();
  }
  // With the missing flags gone, markers removed earlier are laid again.
  lay_markers();
}

void lay_markers() {
  std::shared_ptr<const Host> host = current_host();
  namespace fs = std::filesystem;
  const fs::path dir = zv::sys_path(zv::devdir_path(zv::DevDir::kVmkDriver));
  std::error_code ec;
  // Errors of the directory and file calls go to ec and are not looked at, so they do not throw.
  fs::create_directories(dir, ec);
  // One read of the kept state for every function's flag.
  detail::Store store;
  for (const Adapter& a : host->adapters) {
    for (const PciFunction& f : a.functions) {
      // The interface name becomes a file name in the driver directory, so only a valid node name
      // is used.
      if (f.driver != Driver::nic || !zv::valid_node_name(f.interface_name)) continue;
      const fs::path marker = dir / f.interface_name;
      std::optional<NicTarget> t = find_interface(*host, f.interface_name);
      if (t && ethtool_state(store, *t).value("missing", false)) {
        fs::remove(marker, ec);
      } else if (!fs::exists(fs::symlink_status(marker, ec))) {
        // Opening the stream is enough to create the empty marker.
        std::ofstream(marker).flush();
      }
    }
  }
}

}  // namespace zvsim::nic
