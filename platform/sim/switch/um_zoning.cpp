// The older platform's zoning: fixed-size requests of command 48 whose
// sub-command picks a list read or a change; every reply carries a status
// byte at a place of its own layout. Offsets below count from the end of the
// header (the sub-command is at 0).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device_peer.h"
#include "frame.h"

namespace zvsim {

// Stores type 1 in byte 0 and the name in bytes 4 to 11, highest byte first: the shift is 56 for
// byte 4 and 0 for byte 11. Bytes left at zero count too, since members are later matched over
// their whole length.
UmZoning::Member UmZoning::port_name(std::uint64_t wwn) {
  Member m{};
  m[0] = 1;
  for (int i = 0; i < 8; ++i) m[4 + i] = static_cast<std::uint8_t>(wwn >> (56 - 8 * i));
  return m;
}

// Type 2 puts the port high byte first in bytes 4 and 5, then the domain: domain 5, port 0x0102
// gives 01 02 05 in bytes 4 to 6.
UmZoning::Member UmZoning::domain_port(std::uint8_t domain, std::uint16_t port) {
  Member m{};
  m[0] = 2;
  m[4] = static_cast<std::uint8_t>(port >> 8);
  m[5] = static_cast<std::uint8_t>(port);
  m[6] = domain;
  return m;
}

// Type 3 keeps the low 24 bits of the address in bytes 5 to 7. Byte 4 stays zero and the top eight
// bits are dropped.
UmZoning::Member UmZoning::port_address(std::uint32_t address) {
  Member m{};
  m[0] = 3;
  m[5] = static_cast<std::uint8_t>(address >> 16);
  m[6] = static_cast<std::uint8_t>(address >> 8);
  m[7] = static_cast<std::uint8_t>(address);
  return m;
}

namespace swdevice {

namespace umz {

// A name field is a length byte, three further bytes and 64 bytes of text.
constexpr std::size_t kName = 68;
constexpr std::size_t kMember = 12;

// Status codes the switch answers.
constexpr std::uint8_t kNoActive = 4, kSetNotFound = 7, kZoneNotFound = 8, kFailed = 20;

// Yields an empty name when the whole field does not fit in the payload, so handlers without a
// size check of their own see a short request as an empty name. A length byte above 64 is cut to
// 64.
std::string name_at(const std::vector<std::uint8_t>& p, std::size_t off) {
  if (off + kName > p.size()) return {};
  const std::size_t n = std::min<std::size_t>(p[off], 64);
  return std::string(p.begin() + static_cast<long>(off + 4), p.begin() + static_cast<long>(off + 4 + n));
}

// The caller must leave kName bytes at off. The knob changes only the length byte; the text copied
// is still the real name, cut at 64 characters.
void put_name(std::vector<std::uint8_t>& out, std::size_t off, const std::string& name, const SwitchKnobs& k) {
  const std::size_t n = std::min<std::size_t>(name.size(), 64);
  out[off] = k.um_zoning_name_length > 0 ? static_cast<std::uint8_t>(k.um_zoning_name_length)
                                         : static_cast<std::uint8_t>(n);
  std::copy_n(name.begin(), n, out.begin() + static_cast<long>(off + 4));
}

// The pointer goes into the zonesets vector, so adding or erasing a zoneset can invalidate it.
UmZoning::Zoneset* find_set(UmZoning& db, const std::string& name) {
  for (auto& z : db.zonesets)
    if (z.name == name) return &z;
  return nullptr;
}

bool held(const UmZoning& db, const std::string& zone) {
  for (const auto& z : db.zonesets)
    if (std::find(z.zones.begin(), z.zones.end(), zone) != z.zones.end()) return true;
  return false;
}

// A zone no zoneset holds any more is gone with its members.
void drop_orphans(UmZoning& db) {
  // The loop header has no increment because erase already returns the next entry.
  for (auto it = db.members.begin(); it != db.members.end();)
    it = held(db, it->first) ? std::next(it) : db.members.erase(it);
}

}  // namespace umz

using namespace umz;

// Copies the active zoneset and its zones' members from the editable db into the running state.
// When no zoneset matches the active name, both running parts end up empty.
void UmZoningState::commit() {
  running_members.clear();
  const UmZoning::Zoneset* set = find_set(db, db.active);
  running = set != nullptr ? *set : UmZoning::Zoneset{};
  for (const auto& zone : running.zones) running_members[zone] = db.members[zone];
}

void um_zoning(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
               std::shared_ptr<UmZoningState> st, std::function<SwitchKnobs&()> knobs,
               std::function<void(const std::string&)> note) {
  using Payload = std::vector<std::uint8_t>;
  // Each handler answers a reply of size bytes whose status lies at status;
  // the status knob answers without touching the model.
  auto serve = [&utility, knobs](std::uint32_t sub, std::size_t size, std::size_t status,
                                 std::function<std::uint8_t(const Payload&, Payload&, SwitchKnobs&)> body) {
    // The knobs are fetched on each request, so a changed knob takes effect with the next one.
    utility[{swframe::kCmdConfig, sub}] = [sub, size, status, body, knobs](const Payload& in, std::uint16_t&) {
      Payload out(size, 0);
      swframe::put_be32(out, 0, sub);
      SwitchKnobs& k = knobs();
      // A forced status skips the body, and with it the note; the reply then holds just the
      // sub-command and that status.
      if (k.um_zoning_status != 0)
        out[status] = k.um_zoning_status;
      else
        out[status] = body(in, out, k);
      return out;
    };
  };
  // The window of a list a batch shows: never_ends starts the list over past
  // its end; the count claimed may be forced above the batch array.
  struct Window {
    std::vector<std::size_t> at;
    std::uint8_t claimed;
    bool end;
  };
  // With 8 entries and a batch of 6, a start of 0 shows 0 to 5 without the end flag, and a start
  // of 6 shows 6 and 7 with it. Under never_ends the second batch is 6, 7, 0, 1, 2, 3. An empty
  // list shows nothing either way.
  auto window = [](std::size_t from, std::size_t batch, std::size_t size, const SwitchKnobs& k) {
    Window w{};
    for (std::size_t i = 0; i < batch; ++i) {
      const std::size_t idx = from + i;
      if (idx < size)
        w.at.push_back(idx);
      else if (k.um_zoning_never_ends && size > 0)
        w.at.push_back(idx % size);
    }
    // Only the claimed count is forced; callers loop over at, so the rows written still fit the
    // reply.
    w.claimed = static_cast<std::uint8_t>(k.um_zoning_count_over > 0 ? k.um_zoning_count_over : w.at.size());
    w.end = !k.um_zoning_never_ends && from + batch >= size;
    return w;
  };

  // 771: zonesets, six a batch.
  serve(0x303, 444, 443, [st, window](const Payload& in, Payload& out, SwitchKnobs& k) -> std::uint8_t {
    if (in.size() < 8) return kFailed;
    const auto& sets = st->db.zonesets;
    // The start index is the single byte at 4. Six rows of 72 bytes, a zone count and a name each,
    // fill 8 to 439, short of the status at 443.
    const Window w = window(in[4], 6, sets.size(), k);
    out[4] = in[4];
    out[5] = w.claimed;
    out[6] = w.end ? 1 : 0;
    for (std::size_t i = 0; i < w.at.size(); ++i) {
      const auto& z = sets[w.at[i]];
      swframe::put_be32(out, 8 + 72 * i, static_cast<std::uint32_t>(z.zones.size()));
      put_name(out, 12 + 72 * i, z.name, k);
    }
    return 0;
  });
  // 772: zones of a zoneset, five a batch.
  serve(0x304, 440, 439, [st, window](const Payload& in, Payload& out, SwitchKnobs& k) -> std::uint8_t {
    if (in.size() < 76) return kFailed;
    const UmZoning::Zoneset* set = find_set(st->db, name_at(in, 4));
    if (set == nullptr) return kSetNotFound;
    const Window w = window(in[72], 5, set->zones.size(), k);
    out[72] = in[72];
    out[73] = w.claimed;
    out[74] = w.end ? 1 : 0;
    for (std::size_t i = 0; i < w.at.size(); ++i) {
      const std::string& zone = set->zones[w.at[i]];
      // Indexing creates an empty member list for a zone that has none, so its count reads 0.
      swframe::put_be32(out, 76 + 72 * i, static_cast<std::uint32_t>(st->db.members[zone].size()));
      put_name(out, 80 + 72 * i, zone, k);
    }
    return 0;
  });
  // 773: members of a zone, 34 a batch, the start index 16 bits wide.
  serve(0x305, 488, 75, [st, window](const Payload& in, Payload& out, SwitchKnobs& k) -> std::uint8_t {
    if (in.size() < 80) return kFailed;
    const std::string zone = name_at(in, 4);
    auto it = st->db.members.find(zone);
    if (it == st->db.members.end()) return kZoneNotFound;
    // High byte first: bytes 1 and 2 give a start of 258.
    const std::size_t from = (std::size_t{in[72]} << 8) | in[73];
    const Window w = window(from, 34, it->second.size(), k);
    out[72] = in[72];
    out[73] = in[73];
    // The status sits at 75, between this count and the end flag, because 34 members of 12 bytes
    // from offset 80 fill the reply to its last byte.
    out[74] = w.claimed;
    out[76] = w.end ? 1 : 0;
    for (std::size_t i = 0; i < w.at.size(); ++i)
      std::copy(it->second[w.at[i]].begin(), it->second[w.at[i]].end(), out.begin() + static_cast<long>(80 + kMember * i));
    return 0;
  });
  // 774: the active zoneset's name.
  serve(0x306, 80, 79, [st](const Payload&, Payload& out, SwitchKnobs& k) -> std::uint8_t {
    if (st->db.active.empty()) return kNoActive;
    const UmZoning::Zoneset* set = find_set(st->db, st->db.active);
    swframe::put_be32(out, 4, set != nullptr ? static_cast<std::uint32_t>(set->zones.size()) : 0);
    put_name(out, 8, st->db.active, k);
    return 0;
  });
  // 775, 786, 787, 788: one zoneset by name.
  serve(0x307, 76, 75, [st, note](const Payload& in, Payload&, SwitchKnobs&) -> std::uint8_t {
    const std::string name = name_at(in, 4);
    // Noted before the checks, so refused requests are recorded as well.
    note("zoning create-zoneset " + name);
    if (name.empty() || find_set(st->db, name) != nullptr) return kFailed;
    st->db.zonesets.push_back({name, {}});
    return 0;
  });
  serve(0x312, 76, 75, [st, note](const Payload& in, Payload&, SwitchKnobs&) -> std::uint8_t {
    const std::string name = name_at(in, 4);
    note("zoning activate " + name);
    if (find_set(st->db, name) == nullptr) return kSetNotFound;
    st->db.active = name;
    // The running copy changes only through commit, so the newly active zoneset must be copied
    // here.
    st->commit();
    return 0;
  });
  serve(0x313, 76, 75, [st, note](const Payload& in, Payload&, SwitchKnobs&) -> std::uint8_t {
    const std::string name = name_at(in, 4);
    note("zoning deactivate " + name);
    if (st->db.active.empty() || st->db.active != name) return kNoActive;
    st->db.active.clear();
    // With the active name cleared, commit empties the running copy.
    st->commit();
    return 0;
  });
  serve(0x314, 76, 75, [st, note](const Payload& in, Payload&, SwitchKnobs&) -> std::uint8_t {
    const std::string name = name_at(in, 4);
    note("zoning delete-zoneset " + name);
    auto& sets = st->db.zonesets;
    auto it = std::find_if(sets.begin(), sets.end(), [&](const auto& z) { return z.name == name; });
    if (it == sets.end()) return kSetNotFound;
    // The active zoneset must be deactivated first, or the active name would point at nothing. An
    // unknown name is answered earlier with its own status.
    if (name == st->db.active) return kFailed;
    sets.erase(it);
    drop_orphans(st->db);
    return 0;
  });
  // 776, 777: zones into or out of a zoneset.
  for (const bool add : {true, false})
    serve(add ? 0x308 : 0x309, 488, 485, [st, note, add](const Payload& in, Payload&, SwitchKnobs&) -> std::uint8_t {
      if (in.size() < 488) return kFailed;
      const std::string set = name_at(in, 4);
      // Six name fields from 72 end at 480, where the count starts. The sequence and end bytes
      // appear only in the note; each request is applied at once.
      const std::uint32_t n = swframe::get_be32(in, 480);
      note(std::string(add ? "zoning add-zones " : "zoning remove-zones ") + set + " seq " + std::to_string(in[486]) +
           " n " + std::to_string(n) + " end " + std::to_string(in[484]));
      UmZoning::Zoneset* z = find_set(st->db, set);
      std::uint8_t status = z == nullptr ? kSetNotFound : 0;
      // Stops at the first failure and keeps what was done: removing three zones with the second
      // unknown drops the first, leaves the third and answers kZoneNotFound. A missing zoneset
      // sets the status beforehand, so z is not touched when null.
      for (std::uint32_t i = 0; status == 0 && i < std::min<std::uint32_t>(n, 6); ++i) {
        const std::string zone = name_at(in, 72 + kName * i);
        auto at = std::find(z->zones.begin(), z->zones.end(), zone);
        if (add) {
          if (zone.empty()) status = kFailed;
          // A zone already in the zoneset is skipped and still counts as success.
          if (status == 0 && at == z->zones.end()) {
            z->zones.push_back(zone);
            // Creates an empty member list if there is none, so that add-members can find the
            // zone; an existing list is kept.
            st->db.members[zone];
          }
        } else if (at == z->zones.end()) {
          status = kZoneNotFound;
        } else {
          z->zones.erase(at);
          // The zone keeps its members if another zoneset still holds it.
          drop_orphans(st->db);
        }
      }
      return status;
    });
  // 784, 785: members into or out of a zone.
  for (const bool add : {true, false})
    serve(add ? 0x310 : 0x311, 488, 485, [st, note, add](const Payload& in, Payload&, SwitchKnobs&) -> std::uint8_t {
      if (in.size() < 488) return kFailed;
      const std::string zone = name_at(in, 4);
      const std::uint32_t n = swframe::get_be32(in, 480);
      note(std::string(add ? "zoning add-members " : "zoning remove-members ") + zone + " seq " +
           std::to_string(in[486]) + " n " + std::to_string(n) + " end " + std::to_string(in[484]));
      auto it = st->db.members.find(zone);
      if (it == st->db.members.end()) return kZoneNotFound;
      // At most 34 members are read, which end at 480. Adding a present member or removing an
      // absent one changes nothing and still succeeds, unlike removing an unknown zone. A zone
      // emptied this way stays.
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 34); ++i) {
        UmZoning::Member m{};
        std::copy_n(in.begin() + static_cast<long>(72 + kMember * i), kMember, m.begin());
        auto& list = it->second;
        auto at = std::find(list.begin(), list.end(), m);
        if (add && at == list.end()) list.push_back(m);
        if (!add && at != list.end()) list.erase(at);
      }
      return 0;
    });
  // 790: everything goes.
  serve(0x316, 8, 7, [st, note](const Payload&, Payload&, SwitchKnobs&) -> std::uint8_t {
    note("zoning clear");
    st->db = UmZoning{};
    // The reset also cleared the active name, so this empties the running copy too.
    st->commit();
    return 0;
  });
  // 807, 810: the staged changes of the active zoneset.
  serve(0x327, 8, 7, [st, note](const Payload&, Payload&, SwitchKnobs&) -> std::uint8_t {
    note("zoning commit");
    if (st->db.active.empty()) return kNoActive;
    st->commit();
    return 0;
  });
  serve(0x32A, 8, 7, [st, note](const Payload&, Payload&, SwitchKnobs&) -> std::uint8_t {
    note("zoning discard");
    if (st->db.active.empty()) return kNoActive;
    UmZoning::Zoneset* set = find_set(st->db, st->db.active);
    // Undoes staged zone changes from the running copy. This has to precede drop_orphans, which
    // judges zones by the restored list: a zone added since the last commit goes unless another
    // zoneset holds it.
    if (set != nullptr) set->zones = st->running.zones;
    // Brings back member lists of running zones, even those erased meanwhile. Zones outside the
    // running copy keep their staged members.
    for (const auto& [zone, members] : st->running_members) st->db.members[zone] = members;
    drop_orphans(st->db);
    return 0;
  });
}

}  // namespace swdevice
}  // namespace zvsim
