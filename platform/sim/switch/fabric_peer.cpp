// The older platform's fabric reads: topology replies carrying the
// link-state database in pages, every port's steering reply, and the name
// server walked entry by entry (command 51).
#include <algorithm>
#include <memory>

#include "device_peer.h"
#include "frame.h"

namespace zvsim::swdevice {

namespace {

constexpr std::size_t kTopoExtra = 64;        // extra within the reply payload
constexpr std::size_t kTopoExtraMax = 1386;   // what fits a frame of the peer
constexpr std::size_t kDomainRecord = 24;
constexpr std::size_t kLinkRecord = 12;
constexpr std::size_t kNsData = 12;           // data within the name-server payload

// Wire size of one domain: a domain with 3 links takes 24 + 3 * 12 = 60 bytes. The paging loop
// asks for it before writing, so it must stay in step with what put_domain writes.
std::size_t domain_bytes(const UmLsdbDomain& d) { return kDomainRecord + kLinkRecord * d.links.size(); }

// The caller must already have resized out to hold domain_bytes(d) from at on, zero-filled: the
// copy and the single-byte writes do not grow it, and the gaps between the fields are left as they
// are.
void put_domain(std::vector<std::uint8_t>& out, std::size_t at, const UmLsdbDomain& d) {
  std::copy(d.wwn.begin(), d.wwn.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  swframe::put_be32(out, at + 8, d.domain);
  swframe::put_be16(out, at + 16, d.age);
  // The link count goes out twice, here and at 22.
  swframe::put_be16(out, at + 18, static_cast<std::uint16_t>(d.links.size()));
  out[at + 21] = d.hops;
  swframe::put_be16(out, at + 22, static_cast<std::uint16_t>(d.links.size()));
  at += kDomainRecord;
  for (const UmLsdbLink& l : d.links) {
    swframe::put_be32(out, at, l.neighbor);
    out[at + 6] = l.local_port;
    out[at + 7] = l.remote_port;
    swframe::put_be16(out, at + 10, l.cost);
    at += kLinkRecord;
  }
}

// Writes one length byte and then the name, cut to field bytes. For "abc" in a field of 127 the
// length byte is 3; with long_names it is 255, followed by abc and 124 filler letters, so the
// claim can exceed the field itself.
void put_name(std::vector<std::uint8_t>& out, std::size_t length_at, const std::string& name, std::size_t field,
              bool long_names) {
  // field may be at most 255, since n has to fit the single length byte.
  const std::size_t n = std::min(name.size(), field);
  out[length_at] = static_cast<std::uint8_t>(long_names ? 255 : n);
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n),
            out.begin() + static_cast<std::ptrdiff_t>(length_at + 1));
  // A claim of 255 fills the whole field.
  if (long_names) std::fill(out.begin() + static_cast<std::ptrdiff_t>(length_at + 1 + n),
                            out.begin() + static_cast<std::ptrdiff_t>(length_at + 1 + field), 'N');
}

void put_words(std::vector<std::uint8_t>& out, std::size_t at, const UmNsEntry& e) {
  for (std::size_t i = 0; i < 4; ++i) swframe::put_be32(out, at + 4 * i, e.ip[i]);
  swframe::put_be32(out, at + 16, e.class_of_service);
  std::copy(e.fc4.begin(), e.fc4.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 20));
}

}  // namespace

void um_fabric(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
               const SwitchProfile& p, std::function<SwitchKnobs&()> knobs) {
  // Held by shared_ptr so that the count outlives a call and copies of the handler share it; a
  // counter captured by value could not be changed in the lambda.
  auto incarnation = std::make_shared<std::uint32_t>(1);
  // Topology: start domain is the index of the next domain to send.
  utility[{swframe::kCmdConfig, 17}] = [p, knobs, incarnation](const std::vector<std::uint8_t>& payload,
                                                               std::uint16_t&) {
    // A payload too short to hold the index counts as a request for the first page.
    const std::uint32_t start = payload.size() >= 8 ? swframe::get_be32(payload, 4) : 0;
    SwitchKnobs& k = knobs();
    // Only a continuation request uses up a change, so the incarnation moves between two pages of
    // one walk. With one change pending, the first page reports 1 and the next reports 2.
    if (start != 0 && k.um_incarnation_changes > 0) {
      --k.um_incarnation_changes;
      ++*incarnation;
    }
    std::vector<std::uint8_t> out(kTopoExtra, 0);
    swframe::put_be32(out, 0, 17);
    swframe::put_be32(out, 4, (p.module_addr >> 16) & 0xFF);
    swframe::put_be32(out, 8, *incarnation);
    std::array<std::uint8_t, 8> principal = p.wwn;
    // A switch that is not principal reports a principal name differing from its own in the last
    // byte.
    if (!p.um_principal) principal[7] ^= 0xFF;
    std::copy(principal.begin(), principal.end(), out.begin() + 12);
    if (p.um_lsdb.empty()) return out;  // length 0: nothing to walk
    // A start at or past the end sends no records and comes back unchanged as the next index, with
    // the more flag clear.
    std::size_t i = start;
    std::size_t used = 0;
    std::size_t sent = 0;
    // Domains go out whole or wait for the next page. A limit of zero or less means that only the
    // frame size bounds the page. With three domains and a limit of 1, start 0 yields next index 1
    // with more set, and start 2 yields 3 with more clear.
    while (i < p.um_lsdb.size() && used + domain_bytes(p.um_lsdb[i]) <= kTopoExtraMax &&
           (p.um_lsdb_per_reply <= 0 || sent < static_cast<std::size_t>(p.um_lsdb_per_reply))) {
      // The buffer has to grow before put_domain writes into it.
      out.resize(kTopoExtra + used + domain_bytes(p.um_lsdb[i]), 0);
      put_domain(out, kTopoExtra + used, p.um_lsdb[i]);
      used += domain_bytes(p.um_lsdb[i]);
      ++i;
      ++sent;
    }
    const bool more = i < p.um_lsdb.size();
    // The requester sends this index back as start to get the following page.
    swframe::put_be32(out, 52, static_cast<std::uint32_t>(i));
    swframe::put_be16(out, 58, more ? 1 : 0);
    // The length is 4 less than the size of out. The cut shortens only this number, and only on
    // the last page: all the bytes are still sent, but the claimed end falls inside the last
    // record.
    std::size_t length = 60 + used;
    if (!more && k.um_lsdb_cut_mid_record && used >= 6) length -= 6;
    swframe::put_be32(out, 60, static_cast<std::uint32_t>(length));
    return out;
  };
  // Steering of one port: the profile's chassis routes.
  utility[{swframe::kCmdConfig, 125}] = [p](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    // Two tables of 16 four-byte entries, at 72 and 136, fill the payload exactly: chassis 15
    // lands at 132 and 196. Chassis outside 0 to 15 would write elsewhere and are skipped; those
    // without a route stay zero in both tables.
    std::vector<std::uint8_t> out(200, 0);
    swframe::put_be32(out, 0, 125);
    out[4] = payload.size() > 4 ? payload[4] : 0;
    out[5] = p.ports;
    for (const auto& [chassis, port] : p.um_steering) {
      if (chassis < 0 || chassis > 15) continue;
      out[72 + 4 * static_cast<std::size_t>(chassis)] = 1;
      out[136 + 4 * static_cast<std::size_t>(chassis)] = static_cast<std::uint8_t>(port);
    }
    return out;
  };
  // Name server: the entry after the address asked for (0: the first).
  auto name_server = [p, knobs](bool fabric) {
    // One body serves both codes. The fabric form walks the longer list and puts both names into
    // one reply; the other form splits an entry into parts 0 and 1, asked for separately.
    return [p, knobs, fabric](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
      const SwitchKnobs& k = knobs();
      std::vector<std::uint8_t> out(kNsData + 340, 0);
      swframe::put_be32(out, 0, fabric ? 28 : 2);
      const int part = payload.size() >= 10 ? (payload[8] << 8) | payload[9] : 0;
      out[9] = static_cast<std::uint8_t>(part);
      // A rejection is flagged in byte 5 with its reason in byte 7, and comes before any lookup.
      if (k.um_ns_reject != 0) {
        out[5] = 1;
        out[7] = k.um_ns_reject;
        return out;
      }
      // Works on a copy, so appending the fabric entries leaves the profile alone. The switch's
      // own entries come first in the walk.
      std::vector<UmNsEntry> entries = p.um_name_server;
      if (fabric) entries.insert(entries.end(), p.um_fabric_name_server.begin(), p.um_fabric_name_server.end());
      const std::uint32_t start = payload.size() >= kNsData + 4 ? swframe::get_be32(payload, kNsData) : 0;
      std::size_t next = 0;
      if (start != 0) {
        auto at = std::find_if(entries.begin(), entries.end(),
                               [start](const UmNsEntry& e) { return e.address == start; });
        // An unknown address ends the walk just as the last entry does. With two entries, asking
        // with the first address gives index 1, and asking with the second gives 2, which is past
        // the end.
        next = at == entries.end() ? entries.size() : static_cast<std::size_t>(at - entries.begin()) + 1;
      }
      // Restarts at the first entry, so a requester that waits for the end reply does not get one.
      if (next >= entries.size() && k.um_ns_repeat && !entries.empty()) next = 0;
      if (next >= entries.size()) {
        out[5] = 1;
        out[7] = 0x12;  // no further entry
        return out;
      }
      const UmNsEntry& e = entries[next];
      const std::size_t d = kNsData;
      if (fabric || part == 0) {
        out[d] = e.port_type;
        out[d + 1] = static_cast<std::uint8_t>(e.address >> 16);
        out[d + 2] = static_cast<std::uint8_t>(e.address >> 8);
        out[d + 3] = static_cast<std::uint8_t>(e.address);
        std::copy(e.port_name.begin(), e.port_name.end(), out.begin() + static_cast<std::ptrdiff_t>(d + 4));
        // In the fabric form the field ends at 12 + 1 + 127 = 140, exactly where the node name
        // begins; a wider field would run into it.
        put_name(out, d + 12, e.sym_port, fabric ? 127 : 255, k.um_ns_long_names);
      }
      if (fabric) {
        std::copy(e.node_name.begin(), e.node_name.end(), out.begin() + static_cast<std::ptrdiff_t>(d + 140));
        put_name(out, d + 148, e.sym_node, 127, k.um_ns_long_names);
        put_words(out, d + 284, e);
      } else if (part == 1) {
        std::copy(e.node_name.begin(), e.node_name.end(), out.begin() + static_cast<std::ptrdiff_t>(d));
        put_name(out, d + 8, e.sym_node, 255, k.um_ns_long_names);
        put_words(out, d + 272, e);
      }
      return out;
    };
  };
  utility[{51, 2}] = name_server(false);
  utility[{51, 28}] = name_server(true);
}

}  // namespace zvsim::swdevice
