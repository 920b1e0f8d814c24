// The simulated driver's QoS side: the OEM port QoS configuration it
// caches (callback 28), the NPIV QoS service levels and traffic of virtual
// ports (50, 52), a remote port's iiDMA speed (51) and the QoS
// configuration it reports (56). What a set changes is kept in the state
// directory's driver memory, by port.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "store.h"
#include "fc_diag.h"
#include "fc_qos.h"
#include "qos_records.h"

namespace zvsim::fc {
namespace {

// Both are indexes into the port statistics that answer_host_side_qos copies for sub code 6, so
// they must follow the order of that array.
constexpr std::size_t kInputMbytes = 14;  // places in Counters
constexpr std::size_t kOutputMbytes = 15;

// Gives sixteen lowercase hex digits without separators and reads exactly eight bytes. The result
// is the key under "iidma" and "slo" in the driver memory, so a change of format would orphan the
// entries already kept there.
std::string name_key(const std::uint8_t* wwn) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x%02x%02x%02x%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4], wwn[5],
                wwn[6], wwn[7]);
  return buf;
}

// A record too short to hold the name at off yields an all-zero name, so nothing is read past its
// end and the caller's lookup decides what follows.
Wwn wwn_at(std::span<const std::uint8_t> record, std::size_t off) {
  Wwn w{};
  if (zv::in_bounds(record.size(), off, w.size())) std::memcpy(w.data(), record.data() + off, w.size());
  return w;
}

// The virtual ports that share the physical port p's function.
std::vector<const FcPort*> virtual_ports_of(const Host& host, const FcPort& p) {
  std::vector<const FcPort*> out;
  // A virtual port has no virtual ports of its own, although it matches the adapter and function
  // test below and would otherwise list itself.
  if (p.is_virtual) return out;
  for (const FcPort& v : host.fc_ports)
    if (v.is_virtual && v.adapter == p.adapter && v.function == p.function) out.push_back(&v);
  return out;
}

const FcPort* virtual_port_named(const Host& host, const FcPort& p, const Wwn& wwpn) {
  for (const FcPort* v : virtual_ports_of(host, p))
    if (v->port.wwpn == wwpn) return v;
  return nullptr;
}

}  // namespace

// Sub codes 0 and 1 switch QoS off and on, 2 reads the kept configuration and 3 replaces it. Only
// those that change something reach the save at the end; the read and the refusals return before
// it.
void answer_fcp_prio(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::FcpPrio;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  std::uint32_t sub_code = 0;
  std::uint64_t len = 0;
  zv::read_le(record, offsetof(R, sub_code), sub_code);
  zv::read_le(record, offsetof(R, len), len);
  detail::Store memory;
  nlohmann::json& kept = memory.of(p->id);
  switch (sub_code) {
    case 0:
    case 1:
      kept["qos_enabled"] = sub_code == 1;
      break;
    case 2: {
      // The length comes from the caller, so it is held against the record's data field before it
      // bounds the copy below.
      if (len > sizeof R::data) return put_status<R>(record, kStatusInvalidParam);
      std::vector<std::uint8_t> config;
      if (kept.is_object() && kept.contains("fcp_prio")) config = kept["fcp_prio"].get<std::vector<std::uint8_t>>();
      // Copies the shorter of the two lengths: with 100 bytes kept and a len of 64 the caller gets
      // 64, and with a len of 200 it gets 100 and the rest of its data stays as it was sent.
      std::memcpy(record.data() + offsetof(R, data), config.data(), std::min<std::size_t>(config.size(), len));
      return put_status<R>(record, kStatusOk);
    }
    case 3:
      if (len > sizeof R::data) return put_status<R>(record, kStatusInvalidParam);
      // Keeps exactly len bytes and replaces the earlier configuration whole, so a shorter set
      // leaves no tail of a longer one.
      kept["fcp_prio"] = std::vector<std::uint8_t>(record.begin() + offsetof(R, data),
                                                   record.begin() + offsetof(R, data) + static_cast<std::ptrdiff_t>(len));
      break;
    default:
      return put_status<R>(record, kStatusUnsupportedSubcode);
  }
  memory.save();
  put_status<R>(record, kStatusOk);
}

void answer_vport_list(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::VportList;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const std::vector<const FcPort*> vports = virtual_ports_of(host, *p);
  // The count written below is the capped one, so it agrees with the entries filled in: 300
  // virtual ports are reported as 256.
  const std::size_t n = std::min<std::size_t>(vports.size(), 256);
  std::memcpy(record.data() + offsetof(R, signature), "HQVP", 4);
  zv::write_le<std::uint16_t>(record, offsetof(R, version), 1);
  zv::write_le(record, offsetof(R, num_of_entries), static_cast<std::uint16_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = offsetof(R, vp) + i * sizeof(rec::VportEntry);
    std::memcpy(record.data() + at + offsetof(rec::VportEntry, wwpn), vports[i]->port.wwpn.data(), 8);
    std::memcpy(record.data() + at + offsetof(rec::VportEntry, wwnn), vports[i]->node.wwnn.data(), 8);
  }
  put_status<R>(record, kStatusOk);
}

// Mode 0 reads the speed of the named remote port and any other mode sets it.
void answer_port_param(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::PortParam;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const RemotePort* remote = p->remote_port(wwn_at(record, offsetof(R, wwpn)));
  if (remote == nullptr) return put_status<R>(record, kStatusNotFound);
  std::uint16_t mode = 0, speed = 0;
  zv::read_le(record, offsetof(R, mode), mode);
  zv::read_le(record, offsetof(R, speed), speed);
  detail::Store memory;
  nlohmann::json& kept = memory.of(p->id);
  const std::string key = name_key(remote->wwpn.data());
  if (mode != 0) {
    // The speed is filed under the local port first and the remote port's name second, so one
    // remote port seen from two local ports can have two speeds.
    kept["iidma"][key] = speed;
    memory.save();
    return put_status<R>(record, kStatusOk);
  }
  // A speed set earlier wins, then the one described for the remote port, and last the local
  // port's own speed.
  std::uint16_t now = remote->iidma_speed.value_or(static_cast<std::uint16_t>(p->port.speed));
  if (kept.is_object() && kept.contains("iidma") && kept["iidma"].contains(key))
    now = kept["iidma"][key].get<std::uint16_t>();
  zv::write_le(record, offsetof(R, speed), now);
  put_status<R>(record, kStatusOk);
}

void answer_host_side_qos(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::HostSideQos;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  std::uint32_t sub_code = 0;
  zv::read_le(record, offsetof(R, sub_code), sub_code);
  detail::Store memory;
  nlohmann::json& kept = memory.of(p->id);
  // These two concern the port as a whole, 4 switching on and 5 off, so they are answered before a
  // virtual port's name is looked for.
  if (sub_code == 4 || sub_code == 5) {
    kept["npiv_qos_enabled"] = sub_code == 4;
    memory.save();
    return put_status<R>(record, kStatusOk);
  }
  // With 4 and 5 already answered, 2, 3 and 6 go on from here, and each of them names a virtual
  // port.
  if (sub_code < 2 || sub_code > 6) return put_status<R>(record, kStatusUnsupportedSubcode);
  // The traffic request carries its port name in another field than the service level requests do.
  const std::size_t name_at = sub_code == 6 ? offsetof(R, perf_wwpn) : offsetof(R, param_wwpn);
  const FcPort* v = virtual_port_named(host, *p, wwn_at(record, name_at));
  if (v == nullptr) return put_status<R>(record, kStatusNotFound);
  const std::string key = name_key(v->port.wwpn.data());
  if (sub_code == 2) {
    std::uint16_t type = 0, value = 0;
    zv::read_le(record, offsetof(R, slo_type), type);
    zv::read_le(record, offsetof(R, slo_value), value);
    // The braces make a two-element JSON array, and sub code 3 reads the type back from place 0
    // and the value from place 1.
    kept["slo"][key] = {type, value};
    memory.save();
  } else if (sub_code == 3) {
    // A virtual port whose service level was not set reads as type 0 and value 0, with an OK
    // status.
    std::uint16_t type = 0, value = 0;
    if (kept.is_object() && kept.contains("slo") && kept["slo"].contains(key)) {
      type = kept["slo"][key][0].get<std::uint16_t>();
      value = kept["slo"][key][1].get<std::uint16_t>();
    }
    zv::write_le(record, offsetof(R, slo_type), type);
    zv::write_le(record, offsetof(R, slo_value), value);
  } else if (sub_code == 6) {
    const Counters& c = host.fc_of(*p).stats.port;
    zv::write_le(record, offsetof(R, input_mbytes), c[kInputMbytes]);
    zv::write_le(record, offsetof(R, output_mbytes), c[kOutputMbytes]);
  } else {
    return put_status<R>(record, kStatusUnsupportedSubcode);
  }
  put_status<R>(record, kStatusOk);
}

void answer_qos_config(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::QosConfig;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const QosData& q = host.fc_of(*p).qos;
  std::uint16_t asked = 0;
  std::uint64_t valid_len = 0;
  zv::read_le(record, offsetof(R, num_entries), asked);
  zv::read_le(record, offsetof(R, valid_len), valid_len);
  const std::size_t n = q.entries.size();
  // The count goes out before the size checks, so a caller with too little room learns how much to
  // bring: asking for 2 when there are 5 returns 5 with the too-small status.
  zv::write_le(record, offsetof(R, num_entries), static_cast<std::uint16_t>(n));
  if (asked < n) return put_status<R>(record, kStatusTooSmall);
  // The room needed is 4 bytes plus 32 for each entry, so three entries need a valid_len of at
  // least 100.
  if (valid_len < 4 + 32 * n) return put_status<R>(record, kStatusInvalidParam);
  zv::write_le(record, offsetof(R, qos_vendor), q.vendor);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = offsetof(R, buffer) + 32 * i;
    record[at] = q.entries[i].type;
    record[at + 1] = q.entries[i].val;
    record[at + 2] = q.entries[i].status;
    // An entry fills bytes 0 to 2 and 4 to 11 of its 32; the others keep what the caller sent.
    std::memcpy(record.data() + at + 4, q.entries[i].wwpn.data(), 8);
  }
  put_status<R>(record, kStatusOk);
}

}  // namespace zvsim::fc
