// The remote ports, targets and LUNs a simulated port reports, in the order
// the description lists them.
#include <algorithm>

#include "zvsim/answer.h"
#include "fc_remote.h"
#include "target_records.h"

namespace zvsim::fc {
namespace {

// The fields a discovered port and a discovered target share; R is the
// record's layout.
template <typename R>
void put_discovered(Answer& a, const RemotePort& r) {
  // The offsets come from R, so the same writes serve DiscPort and DiscTarget wherever each places
  // the field. The status is left to the caller, which sets it last.
  a.bytes(offsetof(R, wwnn), r.wwnn);
  a.bytes(offsetof(R, wwpn), r.wwpn);
  a.port_id4(offsetof(R, id), r.port_id);
  a.put(offsetof(R, type), r.type);
  a.put(offsetof(R, state), r.state);
  a.put(offsetof(R, bus), r.bus);
  a.put(offsetof(R, target_id), r.target_id);
  a.put(offsetof(R, local), r.local);
  a.put(offsetof(R, loop_id), r.loop_id);
}

}  // namespace

// Counts targets only, in list order. With an initiator followed by two targets, n = 0 gives the
// second entry and n = 1 the third; n = 2 gives null, as does an empty list.
const RemotePort* nth_target(const FcPort& p, std::size_t n) {
  for (const RemotePort& r : p.remote_ports) {
    if (!r.is_target()) continue;
    if (n == 0) return &r;
    --n;
  }
  return nullptr;
}

void answer_disc_port(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::DiscPort;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  const auto inst = read_at<std::uint64_t>(record, offsetof(R, inst));
  // The instance indexes the whole list, initiators included, and is compared at its full 64 bits
  // before it is used. With no remote ports even instance 0 is not found.
  if (inst >= p->remote_ports.size()) {
    a.put(offsetof(R, status), kStatusDevNotFound);
    return;
  }
  put_discovered<R>(a, p->remote_ports[inst]);
  a.put(offsetof(R, status), kStatusOk);
}

void answer_disc_target(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::DiscTarget;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  // Here the instance counts targets alone, so the same number can name a different port than it
  // does in answer_disc_port.
  const RemotePort* t = nth_target(*p, read_at<std::uint64_t>(record, offsetof(R, inst)));
  if (t == nullptr) {
    a.put(offsetof(R, status), kStatusDevNotFound);
    return;
  }
  put_discovered<R>(a, *t);
  a.put(offsetof(R, lun_count), static_cast<std::uint16_t>(t->luns.size()));
  a.put(offsetof(R, status), kStatusOk);
}

void answer_port_summary(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::PortSummary;
  using E = rec::DeviceEntry;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  // The loader keeps the list to what the buffer holds.
  const auto count = static_cast<std::uint32_t>(p->remote_ports.size());
  // Both counts are the same because this answer leaves no port out.
  a.put(offsetof(R, total_devices), count);
  a.put(offsetof(R, returned), count);
  // The length covers the entries alone, without the fixed fields before them: three ports give 3
  // * sizeof(E).
  a.put(offsetof(R, response_length), static_cast<std::uint32_t>(count * sizeof(E)));
  std::size_t at = offsetof(R, entries);
  for (const RemotePort& r : p->remote_ports) {
    a.bytes(at + offsetof(E, node_name), r.wwnn);
    a.bytes(at + offsetof(E, port_name), r.wwpn);
    // The port address goes out most significant byte first: 0x010203 becomes 01, 02, 03.
    const std::uint8_t id[3] = {static_cast<std::uint8_t>(r.port_id >> 16), static_cast<std::uint8_t>(r.port_id >> 8),
                                static_cast<std::uint8_t>(r.port_id)};
    a.bytes(at + offsetof(E, port_id), id);
    a.put(at + offsetof(E, control_flags), static_cast<std::uint8_t>(r.type));
    a.put(at + offsetof(E, bus), r.bus);
    a.put(at + offsetof(E, target), r.target_id);
    a.put<std::uint16_t>(at + offsetof(E, lun), 0);
    a.put(at + offsetof(E, device_flags), r.device_flags);
    a.put(at + offsetof(E, loop_id), r.loop_id);
    a.put(at + offsetof(E, base_lun), r.base_lun);
    at += sizeof(E);
  }
  a.put(offsetof(R, status), kStatusOk);
}

void answer_lun_by_q(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::LunByQ;
  using E = rec::TgtLunEntry;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  // On entry response_length is the caller's room, on return the length used, so it must be read
  // before it is overwritten below. The cap keeps a larger claim from leading the writes past the
  // list area.
  const std::size_t room = std::min<std::size_t>(read_at<std::uint32_t>(record, offsetof(R, response_length)),
                                                 rec::kLunListBytes);
  // Room for exactly the header is enough: the answer is then an empty list with status OK.
  if (room < rec::kTgtLunListHeader) {
    a.put(offsetof(R, status), kStatusBufferTooSmall);
    return;
  }
  // Whole entries only, as many as the caller's size holds.
  const std::size_t fits = (room - rec::kTgtLunListHeader) / sizeof(E);
  std::size_t n = 0;
  std::size_t at = offsetof(R, response) + rec::kTgtLunListHeader;
  for (const RemotePort& r : p->remote_ports) {
    // Once n reaches fits the remaining ports are passed over without a write, so at never moves
    // beyond the last whole entry.
    if (!r.is_target() || n == fits) continue;
    a.bytes(at + offsetof(E, node_name), r.wwnn);
    a.bytes(at + offsetof(E, port_name), r.wwpn);
    a.put(at + offsetof(E, lun_count), static_cast<std::uint16_t>(r.luns.size()));
    a.put(at + offsetof(E, bus), static_cast<std::uint8_t>(r.bus));
    a.put(at + offsetof(E, target_id), static_cast<std::uint8_t>(r.target_id));
    a.put(at + offsetof(E, dev_type), static_cast<std::uint8_t>(r.type));
    a.put(at + offsetof(E, loop_id), static_cast<std::uint8_t>(r.loop_id));
    a.port_id4(at + offsetof(E, port_id), r.port_id);
    // The LUN number itself is the index into the entry's bytes: LUN 5 marks byte 5, and numbers
    // not described keep what the record held.
    for (const LunData& l : r.luns) a.put<std::uint8_t>(at + offsetof(E, luns) + l.lun, 0x80);
    at += sizeof(E);
    ++n;
  }
  a.put<std::uint16_t>(offsetof(R, response) + 0, 1);  // list format version
  // This counts the entries written, which may be fewer than the port's targets.
  a.put(offsetof(R, response) + 2, static_cast<std::uint16_t>(n));
  // Unlike the port summary's length, this one includes the list header.
  a.put(offsetof(R, response_length), static_cast<std::uint32_t>(rec::kTgtLunListHeader + n * sizeof(E)));
  a.put(offsetof(R, status), kStatusOk);
}

void answer_wwpn_to_scsiaddr(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::WwpnToScsiAddr;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  Wwn name{};
  std::copy_n(record.begin() + offsetof(R, wwpn), name.size(), name.begin());
  const RemotePort* t = p->remote_port(name);
  // A known port that is no target is answered just like an unknown name, since it has no SCSI
  // address to give.
  if (t == nullptr || !t->is_target()) {
    a.put(offsetof(R, status), kStatusDevNotFound);
    return;
  }
  a.put(offsetof(R, bus), t->bus);
  a.put(offsetof(R, target), t->target_id);
  a.put<std::uint16_t>(offsetof(R, lun), 0);
  a.put(offsetof(R, status), kStatusOk);
}

}  // namespace zvsim::fc
