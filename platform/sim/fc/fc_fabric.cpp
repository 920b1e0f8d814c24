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
#include "zvsim/board.h"
#include "fc_remote.h"
#include "store.h"
#include "target_records.h"

namespace zvsim::fc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The two sub codes answer_msiocb accepts; another value ends in kStatusInvalidParam.
constexpr std::uint32_t kSubCodeCt = 0;
constexpr std::uint32_t kSubCodeEls = 1;

// CT requests and answers both start with this many header bytes. ct_response hands on what
// follows as the payload, and a request no longer than this has an empty one.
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
constexpr std::uint8_t kSwitchConfig = 0xE2;  // the maker's in-band switch configuration

// Fabric configuration server commands.
constexpr std::uint16_t kGetElementList = 0x0101;
constexpr std::uint16_t kGetElementType = 0x0111;
// Shares its value with the name server's kGetPortNameById, so a command code means something only
// together with the service type and subtype.
constexpr std::uint16_t kGetDomainId = 0x0112;
constexpr std::uint16_t kGetManagementId = 0x0113;
constexpr std::uint16_t kGetFabricName = 0x0114;
constexpr std::uint16_t kGetManagementAddresses = 0x0116;
constexpr std::uint16_t kGetPortList = 0x0118;
constexpr std::uint16_t kGetPhysicalPortNumber = 0x0122;
constexpr std::uint16_t kGetAttachedPortNames = 0x0124;
constexpr std::uint16_t kGetPortState = 0x0126;
constexpr std::uint16_t kGetPortSpeed = 0x0127;
constexpr std::uint16_t kTraceRoute = 0x0400;
constexpr std::uint16_t kPing = 0x0401;
// Name server commands.
constexpr std::uint16_t kGetPortNameById = 0x0112;
constexpr std::uint16_t kGetFabricPortNameById = 0x011C;
constexpr std::uint16_t kGetIdByPortName = 0x0121;
constexpr std::uint16_t kGetFc4Types = 0x0117;
constexpr std::uint16_t kGetFc4Features = 0x011F;
constexpr std::uint16_t kGetPortNamesByType = 0x0172;
constexpr std::uint16_t kGetNodeNamesByType = 0x0173;
// Switch configuration commands.
constexpr std::uint16_t kSetIpConfig = 0x0200;
// Has the same value as kPing. ct_response therefore looks at the subtype before it compares
// commands.
constexpr std::uint16_t kCommitConfig = 0x0401;

constexpr std::size_t kFc4TypesBytes = 32;
constexpr std::size_t kFc4FeaturesBytes = 128;
// Goes into the top byte of an entry's four-byte port address, which is free because Fibre Channel
// addresses take 24 bits.
constexpr std::uint8_t kLastEntry = 0x80;
// Element name at 0, ingress port name at 8 and number at 20, egress port name at 24 and number at
// 32.
constexpr std::size_t kPathEntry = 36;
constexpr std::uint8_t kExpansionPort = 0x84;
// Where the set-IP request carries its three addresses, each 16 bytes.
constexpr std::size_t kSetIpAddresses = 8;
// The three addresses end at 8 + 3 * 16 = 56, but a shorter request than this is rejected all the
// same.
constexpr std::size_t kSetIpLength = 72;

// Management address entries start 255 bytes apart: a length byte and the
// text, whose 255th byte would be the next entry's length byte.
constexpr std::size_t kAddressStride = 255;

constexpr std::uint8_t kEchoCommand = 0x10;
constexpr std::uint8_t kLsRjt = 0x01;
constexpr std::uint8_t kLsAcc = 0x02;
// Counted in an ELS request's length, though the payload itself starts at the beginning of the
// data area.
constexpr std::size_t kElsHeader = 32;  // the destination before the payload
constexpr std::uint16_t kDestByPortName = 0x0001;

constexpr std::size_t kRnidAccept = 72;
constexpr std::uint8_t kTopologyDiscovery = 0xDF;
constexpr std::uint8_t kRnidCommonLength = 16;
constexpr std::uint8_t kRnidTopologyLength = 36;

// Writes the low n bytes of v, most significant first: v = 0x0112 with n = 2 gives 01 12. The
// buffer grows with zeros when it is too short and never shrinks, so callers can start from an
// empty one and fill fields in ascending order.
void put_be(Bytes& b, std::size_t off, std::uint64_t v, std::size_t n) {
  if (b.size() < off + n) b.resize(off + n, 0);
  for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

void append(Bytes& b, std::span<const std::uint8_t> s) { b.insert(b.end(), s.begin(), s.end()); }

// A port address sits in the low three bytes of a four-byte word, so the top byte is masked off:
// FF 01 02 03 reads as 0x010203.
std::uint32_t id_of(std::span<const std::uint8_t> b, std::size_t off) {
  std::uint32_t v = 0;
  zv::read_be<std::uint32_t>(b, off, v);
  return v & 0xFFFFFF;
}

// Gives nothing when fewer than eight bytes remain at off. The lookups in FabricView take that
// empty result as a name that matches nothing, so callers need not test it first.
std::optional<Wwn> name_at(std::span<const std::uint8_t> b, std::size_t off) {
  const auto s = zv::sub(b, off, 8);
  if (s.size() != 8) return std::nullopt;
  Wwn w{};
  std::copy(s.begin(), s.end(), w.begin());
  return w;
}

// A port the name server knows, with what it registered.
struct Registered {
  Wwn wwpn{};
  Wwn wwnn{};
  std::uint32_t port_id = 0;
  std::vector<std::uint8_t> fc4_types;
  // The low four bits are what the features answer carries.
  std::uint8_t fcp_features = 0;
  const RemotePort* remote = nullptr;  // none for the host's own ports
};

// The fabric's elements and ports by name.
struct FabricView {
  // The view holds references only and is built for a single request, so host, asker and fabric
  // must outlive it. The pointers its lookups return point into those same objects.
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
    // Fabrics are compared by address, so fabric_of has to return the very object this view was
    // built on. The host's ports are tried first and win over a remote port that matches too.
    for (const FcPort& p : host.fc_ports)
      if (host.fabric_of(p) == &fabric && match(p.port.wwpn, p.port.port_id))
        return std::make_pair(p.port.wwpn, p.port.port_id);
    // Only the asking port's remote ports are searched; those of the host's other ports stay
    // unknown to it.
    for (const RemotePort& r : asker.remote_ports)
      if (match(r.wwpn, r.port_id)) return std::make_pair(r.wwpn, r.port_id);
    return std::nullopt;
  }
  // Every port the name server knows: the host's own ports on this fabric
  // (FCP initiators), then the asking port's remote ports.
  std::vector<Registered> all_registered() const {
    std::vector<Registered> out;
    for (const FcPort& p : host.fc_ports)
      if (host.fabric_of(p) == &fabric) out.push_back({p.port.wwpn, p.node.wwnn, p.port.port_id, {8}, 0x2, nullptr});
    // A port name already listed is skipped. A host port that also appears among the asker's
    // remote ports thus keeps its first entry, whose remote pointer is null, and reach never
    // applies a configured reject to it.
    for (const RemotePort& r : asker.remote_ports)
      if (std::none_of(out.begin(), out.end(), [&](const Registered& e) { return e.wwpn == r.wwpn; }))
        out.push_back({r.wwpn, r.wwnn, r.port_id, r.fc4_types, r.fcp_features, &r});
    return out;
  }
  // Returns a copy, since the list it searches is temporary. The copy's remote pointer stays
  // usable because it points into the asking port, not into the list.
  std::optional<Registered> registered_name(const std::optional<Wwn>& name) const {
    if (!name) return std::nullopt;
    for (Registered& r : all_registered())
      if (r.wwpn == *name) return r;
    return std::nullopt;
  }
  std::optional<Registered> registered_id(std::uint32_t id) const {
    for (Registered& r : all_registered())
      if (r.port_id == id) return r;
    return std::nullopt;
  }
  // The switch a port is attached through, with that switch port.
  std::optional<std::pair<const Switch*, const SwitchPort*>> switch_of(const Wwn& name) const {
    // The same search as attachment, but it keeps the switch as well, which the trace route needs
    // for its path entries.
    for (const Switch& sw : fabric.switches)
      for (const SwitchPort& p : sw.ports)
        if (std::find(p.attached.begin(), p.attached.end(), name) != p.attached.end()) return std::make_pair(&sw, &p);
    return std::nullopt;
  }
  // The switch an in-band configuration request reaches: the one the asking
  // port is attached to, else the fabric's first element.
  const Switch* nearest_switch() const {
    if (auto s = switch_of(asker.port.wwpn)) return s->first;
    return fabric.switches.empty() ? nullptr : &fabric.switches.front();
  }
};

// A CT answer: accept with its payload, or reject with reason and explanation.
struct CtAnswer {
  // Unset means reject. A set but empty payload is still an accept, with the header alone, as
  // switch_config returns it.
  std::optional<Bytes> payload;
  // config_server and name_server report failure just by returning no payload, so their rejects go
  // out with this reason and a zero explanation.
  std::uint8_t reason = kUnableToPerform;
  std::uint8_t explanation = 0;
  std::uint8_t vendor = 0;
};

Bytes ct_header(std::uint8_t type, std::uint8_t subtype, std::uint16_t code, std::uint8_t reason = 0,
                std::uint8_t explanation = 0, std::uint8_t vendor = 0) {
  // The asker's type and subtype are echoed, and code holds accept or reject. Bytes that are not
  // set here stay zero, and the last three matter for a reject only.
  Bytes h(kCtHeader, 0);
  h[0] = 1;
  h[4] = type;
  h[5] = subtype;
  put_be(h, 8, code, 2);
  h[13] = reason;
  h[14] = explanation;
  h[15] = vendor;
  return h;
}

// Lowercase hex pairs joined by colons, such as 50:01:0a. The text is part of the store keys for
// switches and reject counts, so changing the format would orphan state already kept.
std::string name_text(const Wwn& w) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : w) {
    if (!out.empty()) out += ':';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// A switch's configuration changes are kept under its name.
std::string switch_key(const Switch& sw) { return "switch " + name_text(sw.name); }

// The switch's management addresses, its committed IP address first in
// place of the described one. A switch reports a management address as a
// URL ("telnet://10.0.0.5"): the committed one keeps the scheme of the
// address it replaces.
std::vector<std::string> management_addresses(const Switch& sw) {
  // Works on a copy: the described switch stays as it is, and the committed address is laid over
  // it at each request.
  std::vector<std::string> out = sw.management_addresses;
  detail::Store store;
  const nlohmann::json& kept = store.of(switch_key(sw));
  const auto it = kept.find("ip");
  // Without a committed address of at least four bytes the described addresses are returned
  // unchanged. An address that is merely pending is kept under another key and does not show here.
  if (it == kept.end() || !it->is_array() || it->size() < 4) return out;
  std::string scheme = "telnet://";
  if (!out.empty()) {
    const std::size_t slashes = out.front().find("//");
    if (slashes != std::string::npos) scheme = out.front().substr(0, slashes + 2);
  }
  std::string ip = scheme;
  for (std::size_t i = 0; i < 4; ++i) ip += (i == 0 ? "" : ".") + std::to_string(it->at(i).get<unsigned>());
  if (out.empty())
    out.push_back(ip);
  else
    out.front() = ip;
  return out;
}

// The accept payload of a fabric configuration server request, or nothing
// when the request names no element or port of the fabric.
std::optional<Bytes> config_server(const FabricView& f, std::uint16_t command, std::span<const std::uint8_t> payload) {
  // Element and port requests both start with the name they ask about. The element list ignores
  // it, so a missing name matters only in the other commands.
  const std::optional<Wwn> name = name_at(payload, 0);
  Bytes out;
  switch (command) {
    case kGetElementList:
      // A four-byte count, then twelve bytes per switch: its name and a word with the type in the
      // last byte.
      put_be(out, 0, f.fabric.switches.size(), 4);
      for (const Switch& sw : f.fabric.switches) {
        append(out, sw.name);
        out.insert(out.end(), {0, 0, 0, sw.type});
      }
      return out;
    case kGetElementType:
    case kGetDomainId:
    case kGetManagementId:
    case kGetFabricName:
    case kGetManagementAddresses:
    case kGetPortList: {
      // These six commands all name a switch, so the lookup is shared, and an unknown name rejects
      // the request whichever command it was.
      const Switch* sw = f.element(name);
      if (sw == nullptr) return std::nullopt;
      if (command == kGetElementType) return Bytes{0, 0, 0, sw->type};
      if (command == kGetDomainId) return Bytes{0, sw->domain_id, 0, 0};
      if (command == kGetManagementId) {
        put_be(out, 0, sw->management_id, 4);
        return out;
      }
      if (command == kGetFabricName) return Bytes(f.fabric.name.begin(), f.fabric.name.end());
      if (command == kGetManagementAddresses) {
        const std::vector<std::string> addresses = management_addresses(*sw);
        put_be(out, 0, addresses.size(), 4);
        for (const std::string& a : addresses) {
          Bytes entry(kAddressStride, 0);
          const std::size_t len = std::min(a.size(), kAddressStride - 1);
          entry[0] = static_cast<std::uint8_t>(len);
          std::copy_n(a.begin(), len, entry.begin() + 1);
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
    case kGetPortState:
    case kGetPortSpeed: {
      // From here on the name is that of a switch port, searched across all switches of the
      // fabric.
      const SwitchPort* p = f.port(name);
      if (p == nullptr) return std::nullopt;
      if (command == kGetPhysicalPortNumber) {
        put_be(out, 0, p->number, 4);
      } else if (command == kGetPortSpeed) {
        put_be(out, 0, p->speed_capability, 2);
        put_be(out, 2, p->operating_speed, 2);
      } else if (command == kGetPortState) {
        out = {0, 0, 0, p->port_type, 0, 0, 0, p->state};
      } else {
        // The remaining command of this group, kGetAttachedPortNames. A port with nothing attached
        // is still accepted, with a count of zero.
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
  // The same leading bytes are read both as an address and as a name; the command decides which
  // reading is used.
  const std::uint32_t id = id_of(payload, 0);
  const std::optional<Wwn> name = name_at(payload, 0);
  switch (command) {
    case kGetPortNameById: {
      auto r = f.registered([&](const Wwn&, std::uint32_t pid) { return pid == id; });
      if (!r) return std::nullopt;
      return Bytes(r->first.begin(), r->first.end());
    }
    case kGetFabricPortNameById: {
      // Takes two steps: the address leads to a registered port name, and that name to the switch
      // port listing it as attached. Failing either one rejects the request.
      auto r = f.registered([&](const Wwn&, std::uint32_t pid) { return pid == id; });
      const SwitchPort* sp = r ? f.attachment(r->first) : nullptr;
      if (sp == nullptr) return std::nullopt;
      return Bytes(sp->wwpn.begin(), sp->wwpn.end());
    }
    case kGetIdByPortName: {
      // The test for a name comes first in the match, so a payload too short to hold one matches
      // no port instead of dereferencing an empty optional.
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

// The name server's FC-4 queries: types and features of one port, and the
// ports of one FC-4 type.
CtAnswer name_server_fc4(const FabricView& f, std::uint16_t command, std::span<const std::uint8_t> payload) {
  // These two commands ask about one port address and are settled in this branch; what follows
  // serves the two queries by type.
  if (command == kGetFc4Types || command == kGetFc4Features) {
    const std::optional<Registered> r = f.registered_id(id_of(payload, 0));
    if (!r) return {std::nullopt, kUnableToPerform, 0x01};  // port identifier not registered
    Bytes out(command == kGetFc4Types ? kFc4TypesBytes : kFc4FeaturesBytes, 0);
    // Type 8 lands in byte 0 + 3 - 1 = 2, bit 0; type 40 lands in byte 4 + 3 - 1 = 6, bit 0. The
    // highest type, 255, falls in byte 28, within the 32 bytes.
    if (command == kGetFc4Types) {
      // One bit per type, in big-endian words of 32 types each.
      for (std::uint8_t t : r->fc4_types) out[t / 32 * 4 + 3 - t % 32 / 8] |= static_cast<std::uint8_t>(1u << t % 8);
    } else if (std::find(r->fc4_types.begin(), r->fc4_types.end(), 8) != r->fc4_types.end()) {
      // Four bits per type, eight types to a big-endian word: FCP's are the
      // low nibble of the second word.
      out[7] = r->fcp_features & 0x0F;
    }
    return {out};
  }
  // The scope: a domain, and within it an area; zero means all.
  std::uint8_t domain = 0, area = 0, type = 0;
  zv::read_u8(payload, 1, domain);
  zv::read_u8(payload, 2, area);
  // The type is the last byte of the word, so a payload too short for it is rejected. Domain and
  // area start at zero, which widens the scope.
  if (!zv::read_u8(payload, 3, type)) return {std::nullopt, kUnableToPerform, 0};
  std::vector<Registered> found;
  for (Registered& r : f.all_registered()) {
    // An address is domain, area and port, a byte each: 0x010200 is in domain 1, area 2. Domain 1
    // with area 0 takes it in as well, and with domain 0 the area is not looked at.
    const bool in_scope = domain == 0 || ((r.port_id >> 16) == domain && (area == 0 || ((r.port_id >> 8) & 0xFF) == area));
    if (in_scope && std::find(r.fc4_types.begin(), r.fc4_types.end(), type) != r.fc4_types.end())
      found.push_back(std::move(r));
  }
  if (found.empty()) return {std::nullopt, kUnableToPerform, 0x07};  // FC-4 types not registered
  // Entries go out in ascending address order, whatever order the ports were described in. Sorting
  // has to precede the loop below, which marks the final entry.
  std::sort(found.begin(), found.end(), [](const Registered& a, const Registered& b) { return a.port_id < b.port_id; });
  Bytes out;
  for (std::size_t i = 0; i < found.size(); ++i) {
    Bytes entry(16, 0);
    put_be(entry, 0, found[i].port_id, 4);
    // The reader finds the end of the list by this mark, as the payload carries no count.
    if (i + 1 == found.size()) entry[0] = kLastEntry;
    // Both queries select the same ports and differ only in which of the two names they report.
    const Wwn& name = command == kGetPortNamesByType ? found[i].wwpn : found[i].wwnn;
    std::copy(name.begin(), name.end(), entry.begin() + 8);
    append(out, entry);
  }
  return {out};
}

// Whether this ping or trace route towards the port is one of the rejected
// ones: all of them, or the first ct_reject_count, counted across processes.
bool reject_now(const RemotePort& r) {
  // A count of zero means there is no limit, so nothing is kept in the store.
  if (r.ct_reject_count == 0) return true;
  detail::Store store;
  nlohmann::json& kept = store.of("ct_reject " + name_text(r.wwpn));
  const std::uint32_t done = kept.value("rejected", 0u);
  // With a count of 2, the first two calls store 1 and 2 and reject, and the third finds 2 and
  // lets the request through. The stored number is not reset here, so later requests pass too.
  if (done >= r.ct_reject_count) return false;
  kept["rejected"] = done + 1;
  store.save();
  return true;
}

// The CT ping and the fabric trace route towards a port the name server knows.
CtAnswer reach(const FabricView& f, std::uint16_t command, std::span<const std::uint8_t> payload) {
  const bool ping = command == kPing;
  // A ping has its destination name at 8 and its token at 16. A trace route has the source name at
  // 8, the destination at 20 and the token at 28.
  const std::optional<Registered> dest = f.registered_name(name_at(payload, ping ? 8 : 20));
  if (!dest) return {std::nullopt, kUnableToPerform, 0x02};  // port name not registered
  // The host's own ports have no remote and are not rejected here. reject_now comes last because
  // it uses up one of the counted rejects, which must happen only when there is a reject to send.
  if (dest->remote != nullptr && dest->remote->ct_reject && reject_now(*dest->remote)) {
    const ElsReject& r = *dest->remote->ct_reject;
    return {std::nullopt, r.reason, r.explanation, r.vendor};
  }
  // The token is returned unchanged, so the asker can match the answer to its request.
  std::uint32_t token = 0;
  zv::read_be<std::uint32_t>(payload, ping ? 16 : 28, token);
  Bytes out;
  if (ping) {
    put_be(out, 0, token, 4);
    return {out};
  }
  const std::optional<Wwn> source = name_at(payload, 8);
  const auto from = f.switch_of(source ? *source : f.asker.port.wwpn);
  const auto to = f.switch_of(dest->wwpn);
  // A path needs a switch at both ends. A port can be registered and yet be on no switch's
  // attached list, and the request is then rejected without an explanation.
  if (!from || !to) return {std::nullopt, kUnableToPerform, 0};
  // One entry per switch crossed: element, ingress port, egress port.
  const auto entry = [](const Switch& sw, const SwitchPort* in, const SwitchPort* out_port) {
    // Starts out zeroed, so a switch with no known ingress or egress port shows an empty name and
    // number there.
    Bytes e(kPathEntry, 0);
    std::copy(sw.name.begin(), sw.name.end(), e.begin());
    if (in != nullptr) {
      std::copy(in->wwpn.begin(), in->wwpn.end(), e.begin() + 8);
      put_be(e, 20, in->number, 4);
    }
    if (out_port != nullptr) {
      std::copy(out_port->wwpn.begin(), out_port->wwpn.end(), e.begin() + 24);
      put_be(e, 32, out_port->number, 4);
    }
    return e;
  };
  // Picks the first port of the expansion type, or null if the switch has none, which entry
  // accepts.
  const auto expansion = [](const Switch& sw) -> const SwitchPort* {
    for (const SwitchPort& p : sw.ports)
      if (p.port_type == kExpansionPort) return &p;
    return nullptr;
  };
  std::vector<Bytes> path;
  // Two ports on one switch give a single entry, in through the source's port and out through the
  // destination's. Otherwise there are two entries, the source's switch and the destination's,
  // joined by their expansion ports; switches between them are not listed.
  if (from->first == to->first) {
    path.push_back(entry(*from->first, from->second, to->second));
  } else {
    path.push_back(entry(*from->first, from->second, expansion(*from->first)));
    path.push_back(entry(*to->first, expansion(*to->first), to->second));
  }
  // A 32-byte head holds the token at 4 and the entry count at 28, with the entries behind it. A
  // path over two switches is 32 + 2 * 36 = 104 bytes.
  out.assign(32, 0);
  put_be(out, 4, token, 4);
  put_be(out, 28, path.size(), 4);
  for (const Bytes& e : path) append(out, e);
  return {out};
}

bool mapped_v4(std::span<const std::uint8_t> a) {
  // The size test must come first, as the others index into the span. An IPv4-mapped address has
  // ten zero bytes, two of FF, then the IPv4 address in its last four.
  return a.size() == 16 && std::all_of(a.begin(), a.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
         a[10] == 0xFF && a[11] == 0xFF;
}

// The switch configuration requests: a new IP configuration waits on the
// switch until a commit makes it the switch's address.
CtAnswer switch_config(const FabricView& f, std::uint16_t command, std::span<const std::uint8_t> payload) {
  const Switch* sw = f.nearest_switch();
  if (sw == nullptr) return {std::nullopt, kUnableToPerform, 0};
  detail::Store store;
  // A reference into the store: changes made through it last only once save is called, which the
  // early returns below skip.
  nlohmann::json& kept = store.of(switch_key(*sw));
  if (command == kSetIpConfig) {
    if (payload.size() < kSetIpLength) return {std::nullopt, kUnableToPerform, 0};
    Bytes config;
    // The addresses lie at 8, 24 and 40. Their last four bytes are packed together, so config ends
    // up twelve bytes long, and one address that is not IPv4-mapped rejects the whole request.
    for (std::size_t i = 0; i < 3; ++i) {
      const auto a = payload.subspan(kSetIpAddresses + 16 * i, 16);
      if (!mapped_v4(a)) return {std::nullopt, kUnableToPerform, 0};
      config.insert(config.end(), a.begin() + 12, a.end());
    }
    // Only the first address, the one that becomes the switch's own, has to be non-zero.
    if (std::all_of(config.begin(), config.begin() + 4, [](std::uint8_t b) { return b == 0; }))
      return {std::nullopt, kUnableToPerform, 0};
    // Replaces a configuration still waiting. The switch keeps reporting its old address until the
    // commit moves this one to "ip".
    kept["pending_ip"] = config;
  } else if (kept.contains("pending_ip")) {
    kept["ip"] = kept["pending_ip"];
    kept.erase("pending_ip");
  }
  store.save();
  return {Bytes{}};
}

// The gate in front of the dispatch in ct_response: a new command must be listed here too, or it
// is rejected as unsupported before its handler is reached. Rejects for known commands come from
// the handlers, with their own reasons.
bool known_command(std::uint8_t type, std::uint8_t subtype, std::uint16_t command) {
  if (type == kManagementService && subtype == kFabricConfigServer)
    return command == kGetElementList || command == kGetElementType || command == kGetDomainId ||
           command == kGetManagementId || command == kGetFabricName || command == kGetManagementAddresses ||
           command == kGetPortList || command == kGetPhysicalPortNumber || command == kGetAttachedPortNames ||
           command == kGetPortState || command == kGetPortSpeed || command == kTraceRoute || command == kPing;
  if (type == kDirectoryService && subtype == kNameServer)
    return command == kGetPortNameById || command == kGetFabricPortNameById || command == kGetIdByPortName ||
           command == kGetFc4Types || command == kGetFc4Features || command == kGetPortNamesByType ||
           command == kGetNodeNamesByType;
  if (type == kManagementService && subtype == kSwitchConfig)
    return command == kSetIpConfig || command == kCommitConfig;
  return false;
}

Bytes ct_response(const FabricView& f, std::span<const std::uint8_t> request) {
  std::uint8_t type = 0, subtype = 0;
  std::uint16_t command = 0;
  zv::read_u8(request, 4, type);
  zv::read_u8(request, 5, subtype);
  zv::read_u16_be(request, 8, command);
  if (!known_command(type, subtype, command)) return ct_header(type, subtype, kReject, kCommandNotSupported);
  // subspan needs an offset within the request, so one that ends with its header or earlier gets
  // an empty payload.
  const auto payload = request.size() > kCtHeader ? request.subspan(kCtHeader) : std::span<const std::uint8_t>();
  CtAnswer answer;
  // Has to be tested before the ping, because kCommitConfig and kPing are both 0x0401 and only the
  // subtype tells them apart.
  if (subtype == kSwitchConfig)
    answer = switch_config(f, command, payload);
  else if (command == kTraceRoute || command == kPing)
    answer = reach(f, command, payload);
  else if (type == kManagementService)
    answer.payload = config_server(f, command, payload);
  else if (command == kGetFc4Types || command == kGetFc4Features || command == kGetPortNamesByType ||
           command == kGetNodeNamesByType)
    answer = name_server_fc4(f, command, payload);
  else
    answer.payload = name_server(f, command, payload);
  // Every handler's failure passes through here, so the reject header is made in one place.
  if (!answer.payload) return ct_header(type, subtype, kReject, answer.reason, answer.explanation, answer.vendor);
  Bytes out = ct_header(type, subtype, kAccept);
  append(out, *answer.payload);
  return out;
}

// Both the state and the topology must fit; otherwise answer_msiocb reports no response to a CT
// request, even when a fabric is described.
bool on_fabric(const FcPort& p) { return p.port.port_state == 0 && (p.port.topology == 4 || p.port.topology == 8); }

// The digits run together without colons, unlike name_text. echo_requests builds the same key from
// its caller's text, so the two must stay in step.
std::string echo_key(const Wwn& wwpn) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key = "echo_";
  for (std::uint8_t b : wwpn) {
    key += kHex[b >> 4];
    key += kHex[b & 0x0F];
  }
  return key;
}

// Counted per remote port, so a test sees how many frames went and what the
// last one carried.
void remember_echo(const FcPort& p, const RemotePort& dest, std::span<const std::uint8_t> payload) {
  detail::Store memory;
  nlohmann::json& kept = memory.of(p.id)[echo_key(dest.wwpn)];
  // The first echo to a port finds no object under the key and counts from zero.
  const std::uint64_t count = kept.is_object() ? kept.value("count", std::uint64_t{0}) : 0;
  // The whole entry is replaced, so just the latest payload is kept, its command word included.
  kept = {{"count", count + 1}, {"last", std::vector<std::uint8_t>(payload.begin(), payload.end())}};
  memory.save();
}

Bytes els_reply(const RemotePort& dest, std::span<const std::uint8_t> payload) {
  const auto reject = [](std::uint8_t reason, std::uint8_t explanation, std::uint8_t vendor) {
    return Bytes{kLsRjt, 0, 0, 0, 0, reason, explanation, vendor};
  };
  // Echo is the one ELS command answered. Others, and an empty payload, are rejected as
  // unsupported before the port's own configured reject is considered.
  if (payload.empty() || payload[0] != kEchoCommand) return reject(kCommandNotSupported, 0, 0);
  if (dest.els_reject) return reject(dest.els_reject->reason, dest.els_reject->explanation, dest.els_reject->vendor);
  // The accept word replaces the command word and the rest is sent back: 10 00 00 00 AA BB returns
  // 02 00 00 00 AA BB.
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
  // One area serves both ways: the request is read from it and the answer later overwrites it. The
  // reply is therefore built in a buffer of its own.
  const auto data = record.subspan(offsetof(R, data), rec::kMsiocbDataBytes);
  Bytes reply;
  if (sub_code == kSubCodeCt) {
    const Fabric* fabric = host.fabric_of(*p);
    if (fabric == nullptr || !on_fabric(*p)) {
      a.put(offsetof(R, status), kStatusMsNoResponse);
      return;
    }
    // The length comes from the caller, so it is capped at the size of the data area before the
    // request is cut out.
    reply = ct_response(FabricView{host, *p, *fabric}, data.first(std::min(request_length, data.size())));
  } else if (sub_code == kSubCodeEls) {
    // A destination counts only when the mask says it is given by port name; without that bit the
    // request ends as device not found.
    const bool by_name = (read_at<std::uint16_t>(record, offsetof(R, els_valid_mask)) & kDestByPortName) != 0;
    const std::optional<Wwn> dest_name = name_at(record, offsetof(R, els_wwpn));
    const RemotePort* dest = by_name && dest_name ? p->remote_port(*dest_name) : nullptr;
    // Must come before the subtraction below, which is unsigned and would wrap for a shorter
    // length.
    if (request_length < kElsHeader) {
      a.put(offsetof(R, status), kStatusInvalidParam);
      return;
    }
    if (dest == nullptr) {
      a.put(offsetof(R, status), kStatusDevNotFound);
      return;
    }
    // A request length of 36 leaves 36 - 32 = 4 payload bytes.
    const auto payload = data.first(std::min(request_length - kElsHeader, data.size()));
    // Noted before the reply is made, so echoes that the remote port goes on to reject are counted
    // as well.
    if (!payload.empty() && payload[0] == kEchoCommand) remember_echo(*p, *dest, payload);
    reply = els_reply(*dest, payload);
  } else {
    a.put(offsetof(R, status), kStatusInvalidParam);
    return;
  }
  const std::size_t n = std::min(reply.size(), asked);
  std::fill_n(data.begin(), asked, 0);
  a.bytes(offsetof(R, data), std::span(reply.data(), n));
  a.put(offsetof(R, response_length), static_cast<std::uint16_t>(n));
  // A reply longer than the caller asked for is cut, not withheld: 20 bytes against 16 asked
  // delivers 16, a response length of 16 and the overrun status.
  a.put(offsetof(R, status), reply.size() > asked ? kStatusDataOverrun : kStatusOk);
}

void answer_send_rnid(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::SendRnid;
  const FcPort* p = port_or_error(host, record, offsetof(R, status));
  if (p == nullptr) return;
  Answer a(record);
  const auto type = read_at<std::uint16_t>(record, offsetof(R, addr_type));
  const std::optional<Wwn> name = name_at(record, offsetof(R, addr));
  // The address field is read as a name and as a port address, and addr_type picks one: 1 for node
  // name, 2 for port name, 3 for port address.
  const std::uint32_t id = id_of(record, offsetof(R, addr));
  const RemotePort* dest = nullptr;
  for (const RemotePort& r : p->remote_ports) {
    const bool match = (type == 1 && name && r.wwnn == *name) || (type == 2 && name && r.wwpn == *name) ||
                       (type == 3 && r.port_id == id);
    // The loop runs on after a match, so when several remote ports share a node name the last of
    // them answers.
    if (match) dest = &r;
  }
  if (dest == nullptr) {
    a.put(offsetof(R, status), kStatusDevNotFound);
    return;
  }
  const auto format = read_at<std::uint8_t>(record, offsetof(R, data_format));
  // The accept has the same 72 bytes for every format; what is not filled in stays zero.
  Bytes acc(kRnidAccept, 0);
  acc[0] = kLsAcc;
  acc[4] = format;
  acc[5] = kRnidCommonLength;
  std::copy(dest->wwpn.begin(), dest->wwpn.end(), acc.begin() + 8);
  std::copy(dest->wwnn.begin(), dest->wwnn.end(), acc.begin() + 16);
  // Only this format carries topology data, here its length and the remote port's address; for the
  // others the length byte remains zero.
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
  // Takes the fields from ip_version up to reserved as raw bytes, without checking their values.
  // answer_get_rnid writes them back starting at its own ip_version, so the two record layouts
  // must agree over that stretch.
  const auto settings = record.subspan(offsetof(R, ip_version), offsetof(R, reserved) - offsetof(R, ip_version));
  detail::Store store;
  // Kept under the port's id, next to its echo counts, so only the "rnid" entry is replaced.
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
  // The field holds two names in a row, the port name in the first eight bytes and the node name
  // in the next.
  a.bytes(offsetof(R, wwn) + 8, p->node.wwnn);
  a.port_id4(offsetof(R, port_id), p->port.port_id);
  a.put(offsetof(R, attached_nodes), static_cast<std::uint32_t>(p->remote_ports.size()));
  detail::Store store;
  const nlohmann::json& kept = store.of(p->id);
  const auto it = kept.find("rnid");
  // A port whose settings were never stored leaves these fields as the caller passed them, and the
  // request still succeeds.
  if (it != kept.end() && it->is_array()) {
    const Bytes settings = it->get<Bytes>();
    // At most 20 bytes are copied, however long the stored array is, which keeps the write from
    // running into later fields.
    a.bytes(offsetof(R, ip_version), std::span(settings.data(), std::min<std::size_t>(settings.size(), 20)));
  }
  a.put(offsetof(R, status), kStatusOk);
}

}  // namespace zvsim::fc

namespace zvsim {

// Reads what remember_echo saved. The remote name has to be 16 lowercase hex digits without
// separators, or the key does not match. Nothing is returned when no echo was recorded for that
// pair, as opposed to a count of zero.
std::optional<EchoRequests> echo_requests(const std::string& port_id, const std::string& remote_wwpn) {
  detail::Store memory;
  const nlohmann::json& kept = memory.of(port_id);
  const auto it = kept.find("echo_" + remote_wwpn);
  if (it == kept.end() || !it->is_object()) return std::nullopt;
  EchoRequests r;
  r.count = it->value("count", std::uint64_t{0});
  r.last = it->value("last", std::vector<std::uint8_t>{});
  return r;
}

}  // namespace zvsim
