// The fabric as the simulated driver reaches it: generic-services requests
// answered from the described fabric the port is on, ELS requests answered
// by the port's remote ports, and node identification (RNID), whose settings
// for the port land in the state directory.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "zvsim/answer.h"
#include "fc_remote.h"
#include "store.h"
#include "target_records.h"

namespace zvsim::fc {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSubCodeCt = 0;
constexpr std::uint32_t kSubCodeEls = 1;

constexpr std::size_t kCtHeader = 16;
constexpr std::uint16_t kAccept = 0x8002;
constexpr std::uint16_t kReject = 0x8001;
// Reject reasons of the generic services.
constexpr std::uint8_t kUnableToPerform = 0x09;
constexpr std::uint8_t kCommandNotSupported = 0x0B;

constexpr std::uint8_t kManagementService = 0xFA;
constexpr std::uint8_t kFabricConfigServer = 0x01;
constexpr std::uint8_t kDirectoryService = 0xFC;
constexpr std::uint8_t kNameServer = 0x02;

// Fabric configuration server commands.
constexpr std::uint16_t kGetElementList = 0x0101;
constexpr std::uint16_t kGetElementType = 0x0111;
constexpr std::uint16_t kGetDomainId = 0x0112;
constexpr std::uint16_t kGetFabricName = 0x0114;
constexpr std::uint16_t kGetManagementAddresses = 0x0116;
constexpr std::uint16_t kGetPortList = 0x0118;
constexpr std::uint16_t kGetPhysicalPortNumber = 0x0122;
constexpr std::uint16_t kGetAttachedPortNames = 0x0124;
constexpr std::uint16_t kGetPortState = 0x0126;
// Name server commands.
constexpr std::uint16_t kGetPortNameById = 0x0112;
constexpr std::uint16_t kGetFabricPortNameById = 0x011C;
constexpr std::uint16_t kGetIdByPortName = 0x0121;

constexpr std::size_t kAddressEntry = 256;

constexpr std::uint8_t kEchoCommand = 0x10;
constexpr std::uint8_t kLsRjt = 0x01;
constexpr std::uint8_t kLsAcc = 0x02;
constexpr std::size_t kElsHeader = 32;  // the destination before the payload
constexpr std::uint16_t kDestByPortName = 0x0001;

constexpr std::size_t kRnidAccept = 72;
constexpr std::uint8_t kTopologyDiscovery = 0xDF;
constexpr std::uint8_t kRnidCommonLength = 16;
constexpr std::uint8_t kRnidTopologyLength = 36;

void put_be(Bytes& b, std::size_t off, std::uint64_t v, std::size_t n) {
  if (b.size() < off + n) b.resize(off + n, 0);
  for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

void append(Bytes& b, std::span<const std::uint8_t> s) { b.insert(b.end(), s.begin(), s.end()); }

std::uint32_t id_of(std::span<const std::uint8_t> b, std::size_t off) {
  std::uint32_t v = 0;
  zv::read_be<std::uint32_t>(b, off, v);
  return v & 0xFFFFFF;
}

std::optional<Wwn> name_at(std::span<const std::uint8_t> b, std::size_t off) {
  const auto s = zv::sub(b, off, 8);
  if (s.size() != 8) return std::nullopt;
  Wwn w{};
  std::copy(s.begin(), s.end(), w.begin());
  return w;
}

// The fabric's elements and ports by name.
struct FabricView {
  const Host& host;
  const FcPort& asker;
  const Fabric& fabric;

  const Switch* element(const std::optional<Wwn>& name) const {
    if (!name) return nullptr;
    for (const Switch& sw : fabric.switches)
      if (sw.name == *name) return &sw;
    return nullptr;
  }
  const SwitchPort* port(const std::optional<Wwn>& name) const {
    if (!name) return nullptr;
    for (const Switch& sw : fabric.switches)
      for (const SwitchPort& p : sw.ports)
        if (p.wwpn == *name) return &p;
    return nullptr;
  }
  // The switch port a logged-in port is attached through.
  const SwitchPort* attachment(const Wwn& name) const {
    for (const Switch& sw : fabric.switches)
      for (const SwitchPort& p : sw.ports)
        if (std::find(p.attached.begin(), p.attached.end(), name) != p.attached.end()) return &p;
    return nullptr;
  }
  // What the name server knows: the host's own ports on this fabric and the
  // asking port's remote ports, each with its address.
  template <typename Match>
  std::optional<std::pair<Wwn, std::uint32_t>> registered(Match&& match) const {
    for (const FcPort& p : host.fc_ports)
      if (host.fabric_of(p) == &fabric && match(p.port.wwpn, p.port.port_id))
        return std::make_pair(p.port.wwpn, p.port.port_id);
    for (const RemotePort& r : asker.remote_ports)
      if (match(r.wwpn, r.port_id)) return std::make_pair(r.wwpn, r.port_id);
    return std::nullopt;
  }
};

Bytes ct_header(std::uint8_t type, std::uint8_t subtype, std::uint16_t code, std::uint8_t reason = 0) {
  Bytes h(kCtHeader, 0);
  h[0] = 1;
  h[4] = type;
  h[5] = subtype;
  put_be(h, 8, code, 2);
  h[13] = reason;
  return h;
}

// The accept payload of a fabric configuration server request, or nothing
// when the request names no element or port of the fabric.
std::optional<Bytes> config_server(const FabricView& f, std::uint16_t command, std::span<const std::uint8_t> payload) {
  const std::optional<Wwn> name = name_at(payload, 0);
  Bytes out;
  switch (command) {
    case kGetElementList:
      put_be(out, 0, f.fabric.switches.size(), 4);
      for (const Switch& sw : f.fabric.switches) {
        append(out, sw.name);
        out.insert(out.end(), {0, 0, 0, sw.type});
      }
      return out;
    case kGetElementType:
    case kGetDomainId:
    case kGetFabricName:
    case kGetManagementAddresses:
    case kGetPortList: {
      const Switch* sw = f.element(name);
      if (sw == nullptr) return std::nullopt;
      if (command == kGetElementType) return Bytes{0, 0, 0, sw->type};
      if (command == kGetDomainId) return Bytes{0, sw->domain_id, 0, 0};
      if (command == kGetFabricName) return Bytes(f.fabric.name.begin(), f.fabric.name.end());
      if (command == kGetManagementAddresses) {
        put_be(out, 0, sw->management_addresses.size(), 4);
        for (const std::string& a : sw->management_addresses) {
          Bytes entry(kAddressEntry, 0);
          entry[0] = static_cast<std::uint8_t>(a.size());
          std::copy(a.begin(), a.end(), entry.begin() + 1);
          append(out, entry);
        }
        return out;
      }
      put_be(out, 0, sw->ports.size(), 4);
      for (const SwitchPort& p : sw->ports) {
        append(out, p.wwpn);
        out.insert(out.end(), {0, p.module_type, p.tx_type, p.port_type});
      }
      return out;
    }
    case kGetPhysicalPortNumber:
    case kGetAttachedPortNames:
    case kGetPortState: {
      const SwitchPort* p = f.port(name);
      if (p == nullptr) return std::nullopt;
      if (command == kGetPhysicalPortNumber) {
        put_be(out, 0, p->number, 4);
      } else if (command == kGetPortState) {
        out = {0, 0, 0, p->port_type, 0, 0, 0, p->state};
      } else {
        put_be(out, 0, p->attached.size(), 4);
        for (const Wwn& a : p->attached) {
          append(out, a);
          out.insert(out.end(), {0, 0, 0, 0});
        }
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

std::optional<Bytes> name_server(const FabricView& f, std::uint16_t command, std::span<const std::uint8_t> payload) {
  const std::uint32_t id = id_of(payload, 0);
  const std::optional<Wwn> name = name_at(payload, 0);
  switch (command) {
    case kGetPortNameById: {
      auto r = f.registered([&](const Wwn&, std::uint32_t pid) { return pid == id; });
      if (!r) return std::nullopt;
      return Bytes(r->first.begin(), r->first.end());
    }
    case kGetFabricPortNameById: {
      auto r = f.registered([&](const Wwn&, std::uint32_t pid) { return pid == id; });
      const SwitchPort* sp = r ? f.attachment(r->first) : nullptr;
      if (sp == nullptr) return std::nullopt;
      return Bytes(sp->wwpn.begin(), sp->wwpn.end());
    }
    case kGetIdByPortName: {
      auto r = f.registered([&](const Wwn& w, std::uint32_t) { return name && w == *name; });
      if (!r) return std::nullopt;
      Bytes out;
      put_be(out, 0, r->second, 4);
      return out;
    }
    default:
      return std::nullopt;
  }
}

bool known_command(std::uint8_t type, std::uint8_t subtype, std::uint16_t command) {
  if (type == kManagementService && subtype == kFabricConfigServer)
    return command == kGetElementList || command == kGetElementType || command == kGetDomainId ||
           command == kGetFabricName || command == kGetManagementAddresses || command == kGetPortList ||
           command == kGetPhysicalPortNumber || command == kGetAttachedPortNames || command == kGetPortState;
  if (type == kDirectoryService && subtype == kNameServer)
    return command == kGetPortNameById || command == kGetFabricPortNameById || command == kGetIdByPortName;
  return false;
}

Bytes ct_response(const FabricView& f, std::span<const std::uint8_t> request) {
  std::uint8_t type = 0, subtype = 0;
  std::uint16_t command = 0;
  zv::read_u8(request, 4, type);
  zv::read_u8(request, 5, subtype);
  zv::read_u16_be(request, 8, command);
  if (!known_command(type, subtype, command)) return ct_header(type, subtype, kReject, kCommandNotSupported);
  const auto payload = request.size() > kCtHeader ? request.subspan(kCtHeader) : std::span<const std::uint8_t>();
  const std::optional<Bytes> answer = type == kManagementService ? config_server(f, command, payload)
                                                                 : name_server(f, command, payload);
  if (!answer) return ct_header(type, subtype, kReject, kUnableToPerform);
  Bytes out = ct_header(type, subtype, kAccept);
  append(out, *answer);
  return out;
}

bool on_fabric(const FcPort& p) { return p.port.port_state == 0 && (p.port.topology == 4 || p.port.topology == 8); }

Bytes els_reply(const RemotePort& dest, std::span<const std::uint8_t> payload) {
  const auto reject = [](std::uint8_t reason, std::uint8_t explanation, std::uint8_t vendor) {
    return Bytes{kLsRjt, 0, 0, 0, 0, reason, explanation, vendor};
  };
  if (payload.empty() || payload[0] != kEchoCommand) return reject(kCommandNotSupported, 0, 0);
  if (dest.els_reject) return reject(dest.els_reject->reason, dest.els_reject->explanation, dest.els_reject->vendor);
  Bytes out{kLsAcc, 0, 0, 0};
  if (payload.size() > 4) out.insert(out.end(), payload.begin() + 4, payload.end());
  return out;
}

}  // namespace

void answer_msiocb(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::Msiocb;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  const auto sub_code = read_at<std::uint32_t>(record, offsetof(R, sub_code));
  const std::size_t request_length = read_at<std::uint16_t>(record, offsetof(R, request_length));
  const std::size_t asked = read_at<std::uint16_t>(record, offsetof(R, response_length));
  const auto data = record.subspan(offsetof(R, data), rec::kMsiocbDataBytes);
  Bytes reply;
  if (sub_code == kSubCodeCt) {
    const Fabric* fabric = host.fabric_of(*p);
    if (fabric == nullptr || !on_fabric(*p)) {
      a.put(offsetof(R, status), kStatusMsNoResponse);
      return;
    }
    reply = ct_response(FabricView{host, *p, *fabric}, data.first(std::min(request_length, data.size())));
  } else if (sub_code == kSubCodeEls) {
    const bool by_name = (read_at<std::uint16_t>(record, offsetof(R, els_valid_mask)) & kDestByPortName) != 0;
    const std::optional<Wwn> dest_name = name_at(record, offsetof(R, els_wwpn));
    const RemotePort* dest = by_name && dest_name ? p->remote_port(*dest_name) : nullptr;
    if (request_length < kElsHeader) {
      a.put(offsetof(R, status), kStatusInvalidParam);
      return;
    }
    if (dest == nullptr) {
      a.put(offsetof(R, status), kStatusDevNotFound);
      return;
    }
    reply = els_reply(*dest, data.first(std::min(request_length - kElsHeader, data.size())));
  } else {
    a.put(offsetof(R, status), kStatusInvalidParam);
    return;
  }
  const std::size_t n = std::min(reply.size(), asked);
  std::fill_n(data.begin(), asked, 0);
  a.bytes(offsetof(R, data), std::span(reply.data(), n));
  a.put(offsetof(R, response_length), static_cast<std::uint16_t>(n));
  a.put(offsetof(R, status), reply.size() > asked ? kStatusDataOverrun : kStatusOk);
}

void answer_send_rnid(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::SendRnid;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  const auto type = read_at<std::uint16_t>(record, offsetof(R, addr_type));
  const std::optional<Wwn> name = name_at(record, offsetof(R, addr));
  const std::uint32_t id = id_of(record, offsetof(R, addr));
  const RemotePort* dest = nullptr;
  for (const RemotePort& r : p->remote_ports) {
    const bool match = (type == 1 && name && r.wwnn == *name) || (type == 2 && name && r.wwpn == *name) ||
                       (type == 3 && r.port_id == id);
    if (match) dest = &r;
  }
  if (dest == nullptr) {
    a.put(offsetof(R, status), kStatusDevNotFound);
    return;
  }
  const auto format = read_at<std::uint8_t>(record, offsetof(R, data_format));
  Bytes acc(kRnidAccept, 0);
  acc[0] = kLsAcc;
  acc[4] = format;
  acc[5] = kRnidCommonLength;
  std::copy(dest->wwpn.begin(), dest->wwpn.end(), acc.begin() + 8);
  std::copy(dest->wwnn.begin(), dest->wwnn.end(), acc.begin() + 16);
  if (format == kTopologyDiscovery) {
    acc[7] = kRnidTopologyLength;
    put_be(acc, 28, dest->port_id, 4);
  }
  a.bytes(offsetof(R, response), acc);
  a.put(offsetof(R, status), kStatusOk);
}

void answer_set_rnid(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::SetRnid;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  const auto settings = record.subspan(offsetof(R, ip_version), offsetof(R, reserved) - offsetof(R, ip_version));
  detail::Store store;
  store.of(p->id)["rnid"] = Bytes(settings.begin(), settings.end());
  store.save();
  Answer(record).put(offsetof(R, status), kStatusOk);
}

void answer_get_rnid(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::GetRnid;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  a.bytes(offsetof(R, wwn), p->port.wwpn);
  a.bytes(offsetof(R, wwn) + 8, p->node.wwnn);
  a.port_id4(offsetof(R, port_id), p->port.port_id);
  a.put(offsetof(R, attached_nodes), static_cast<std::uint32_t>(p->remote_ports.size()));
  detail::Store store;
  const nlohmann::json& kept = store.of(p->id);
  const auto it = kept.find("rnid");
  if (it != kept.end() && it->is_array()) {
    const Bytes settings = it->get<Bytes>();
    a.bytes(offsetof(R, ip_version), std::span(settings.data(), std::min<std::size_t>(settings.size(), 20)));
  }
  a.put(offsetof(R, status), kStatusOk);
}

}  // namespace zvsim::fc
