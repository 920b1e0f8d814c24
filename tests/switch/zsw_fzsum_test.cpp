// Zoning on the older platform against the simulated switch: lists in
// batches, member edits in batches of 34, the zoneset write that sends only
// what differs, the staged active zoneset, and switches that send too much.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zvsim/switch_peer.h"

namespace {

using Db = zvsim::UmZoning;

// Holds the handle in a member of its own, so that the disconnect happens through destruction and
// needs no destructor in the struct that contains it.
struct Handle {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    if (h != nullptr) zsw_Disconnect(h);
  }
};

// A simulated switch of the older platform with its zoning database loaded before the login.
// Members are destroyed in reverse order, so c, declared after peer, disconnects while the peer
// still exists; swapping the two would log out from a switch already gone.
struct Torvik {
  zvsim::SwitchPeer peer;
  Handle c;
  explicit Torvik(const Db& db) : peer(*zvsim::SwitchProfile::named("torvik")) {
    peer.set_um_zoning(db);
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  }
  // A position in the log. Requests before it, such as those of the login, are left out when it is
  // passed to changes or requests.
  std::size_t mark() const { return peer.log().size(); }
  // The zoning change requests since a mark.
  std::vector<std::string> changes(std::size_t from) const {
    // One copy is taken so that the bound and the entries agree. Reads are logged differently, as
    // "utility 48/771" for example, so an empty result means that nothing was changed, not that
    // nothing was sent. "zoning commit" is returned as "commit".
    const auto log = peer.log();
    std::vector<std::string> out;
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].rfind("zoning ", 0) == 0) out.push_back(log[i].substr(7));
    return out;
  }
  // Counts whole lines that match exactly, unlike changes, which goes by a prefix.
  std::size_t requests(std::size_t from, const std::string& which) const {
    const auto log = peer.log();
    std::size_t n = 0;
    for (std::size_t i = from; i < log.size(); ++i) n += log[i] == which ? 1 : 0;
    return n;
  }
};

// Stores the most significant byte first: of 0x2100001B32000001, i = 0 shifts by 56 and gives
// 0x21, and i = 7 shifts by 0 and gives 0x01. The rest of the identifier stays zero.
ZSW_FZS_ZONEMEMBER_IDENTIFIER_T wwn(std::uint64_t v) {
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  for (int i = 0; i < 8; ++i) id.NodePortName[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
  return id;
}

// The domain is narrowed to its type but the port is passed on whole, so that tests can hand the
// library numbers which do not fit 16 bits.
ZSW_FZS_ZONEMEMBER_IDENTIFIER_T domainPort(int domain, int port) {
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  id.DomainPortID.DomainId = static_cast<ZSW_DOMAINID_T>(domain);
  id.DomainPortID.PortNo = port;
  return id;
}

// Two zonesets; "prod" is active and holds zone "a" (a port name and a
// domain-port member) and "b" (a port address).
Db sample() {
  Db db;
  // Zone b is in both zonesets, so a list of all zones must drop the second mention, and an edit
  // of b touches the active zoneset although b is also in an inactive one. Zone c is only in the
  // inactive one.
  db.zonesets = {{"prod", {"a", "b"}}, {"test", {"b", "c"}}};
  db.members["a"] = {Db::port_name(0x2100001B32000001ull), Db::domain_port(1, 4)};
  // One byte each for domain, area and port: domain 1, area 4, port 0.
  db.members["b"] = {Db::port_address(0x010400)};
  db.members["c"] = {};
  db.active = "prod";
  return db;
}

std::vector<std::string> names(const ZSW_FZS_ZONE_NAME_T* list, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
  return out;
}

TEST(UmZoning, ReadsListsInBatchesAndInOrder) {
  Db db = sample();
  // Seven more make nine zonesets, enough for a second batch: six and then three.
  for (int i = 0; i < 7; ++i) db.zonesets.push_back({"set" + std::to_string(i), {}});
  Torvik s(db);
  const std::size_t m = s.mark();
  int count = 0;
  ZSW_FZS_ZONESET_NAME_T* sets = nullptr;
  ASSERT_EQ(zsw_fzsGetZonesetList(s.c.h, &count, &sets), ZSW_SUCCESS);
  std::vector<std::string> want{"prod", "test"};
  for (int i = 0; i < 7; ++i) want.push_back("set" + std::to_string(i));
  EXPECT_EQ(names(sets, count), want);
  EXPECT_EQ(s.requests(m, "utility 48/771"), 2u) << "six a batch";
  zsw_libFreeMemory(sets);

  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  ASSERT_EQ(zsw_fzsGetZoneList(s.c.h, &count, &zones), ZSW_SUCCESS);
  // The zonesets hold a, b and then b, c. The result keeps the order of first appearance.
  EXPECT_EQ(names(zones, count), (std::vector<std::string>{"a", "b", "c"})) << "each zone once";
  zsw_libFreeMemory(zones);

  ZSW_FZS_ZONESET_NAME_T active{};
  ASSERT_EQ(zsw_fzsGetActiveZonesetName(s.c.h, active), ZSW_SUCCESS);
  EXPECT_STREQ(active, "prod");
  ZSW_FZS_ZONE_TYPE_T type{};
  ASSERT_EQ(zsw_fzsGetZoneType(s.c.h, "c", &type), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZT_SOFT);
  // A zone the database does not know is an error of its own, so a caller can tell it from a soft
  // zone.
  EXPECT_EQ(zsw_fzsGetZoneType(s.c.h, "nosuch", &type), ZSW_ERR_ZONE_NOT_FOUND);
  ZSW_FZS_ZONE_NAME_T* held = nullptr;
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(s.c.h, "nosuch", &count, &held), ZSW_ERR_ZONESET_NOT_FOUND);
  // count was 3 from the zone list above, so the failed call has cleared it.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(held, nullptr);
}

TEST(UmZoning, ReadsMembersAndZonesetObjects) {
  Torvik s(sample());
  int count = 0;
  ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
  ASSERT_EQ(zsw_fzsGetZoneMemberList(s.c.h, "a", &count, &types, &ids), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(types[0], ZSW_ZMT_NODEPORTNAME);
  const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T first = wwn(0x2100001B32000001ull);
  // Only the eight bytes of the port name are compared, not the whole identifier.
  EXPECT_EQ(std::memcmp(&ids[0], &first, 8), 0);
  EXPECT_EQ(types[1], ZSW_ZMT_DOMAIN_PORT);
  EXPECT_EQ(ids[1].DomainPortID.DomainId, 1);
  EXPECT_EQ(ids[1].DomainPortID.PortNo, 4);
  zsw_libFreeMemory(types);
  zsw_libFreeMemory(ids);
  // An existing zone without members is a success with count 0 and null arrays, unlike an unknown
  // name, which is an error.
  ASSERT_EQ(zsw_fzsGetZoneMemberList(s.c.h, "c", &count, &types, &ids), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(types, nullptr);

  ZSW_FZS_ZONESET_T set = nullptr;
  // Builds the zoneset as an object with its zones and members. The caller owns it and releases it
  // once with zsw_ZonesetDestroy; zone b is looked up inside it and is not released separately.
  ASSERT_EQ(zsw_fzsGetActiveZoneset(s.c.h, &set), ZSW_SUCCESS);
  ZSW_FZS_ZONESET_NAME_T name{};
  zsw_ZonesetGetName(set, name);
  EXPECT_STREQ(name, "prod");
  ASSERT_EQ(zsw_ZonesetGetZoneCount(set), 2);
  ZSW_FZS_ZONE_T b = zsw_ZonesetFindZone(set, "b");
  ASSERT_NE(b, nullptr);
  ZSW_FZS_ZONEMEMBER_TYPE_T t{};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  ASSERT_EQ(zsw_MemberGetAttr(zsw_ZoneListMembers(b, 0), &t, &id), ZSW_SUCCESS);
  EXPECT_EQ(t, ZSW_ZMT_NODEPORTID);
  // The address 0x010400 split into its bytes: 01 is the domain and 04 the area.
  EXPECT_EQ(id.NodePortID.domain, 1);
  EXPECT_EQ(id.NodePortID.area, 4);
  zsw_ZonesetDestroy(&set);
  EXPECT_EQ(zsw_fzsGetZoneset(s.c.h, "nosuch", &set), ZSW_ERR_ZONESET_NOT_FOUND);
  EXPECT_EQ(set, nullptr);

  // A member the objects refuse fails the whole read: a shortened zone
  // written back would delete members on the switch.
  Db bad = sample();
  Db::Member node = Db::port_name(0x2000001B32000001ull);
  // Byte 0 of a member record is its type. Type 4 is turned down when the zoneset objects are
  // built, while type 9 below already fails in the plain member list, which has no translation for
  // it.
  node[0] = 4;
  bad.members["c"] = {node};
  s.peer.set_um_zoning(bad);
  // Zoneset "test" holds b, which reads well, and c with the refused member. One bad member is
  // enough for the call to return no object at all.
  EXPECT_EQ(zsw_fzsGetZoneset(s.c.h, "test", &set), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(set, nullptr);
  Db::Member odd = node;
  odd[0] = 9;
  bad.members["c"] = {odd};
  s.peer.set_um_zoning(bad);
  EXPECT_EQ(zsw_fzsGetZoneMemberList(s.c.h, "c", &count, &types, &ids), ZSW_ERR_FAILED);
  EXPECT_EQ(count, 0);
}

TEST(UmZoning, MemberEditsInBatchesOf34) {
  Db db = sample();
  // Zone a belongs to "prod", and the removal from it at the end would be refused while "prod" is
  // active.
  db.active.clear();
  Torvik s(db);
  // One more than the 34 that fit a request, so the edit needs a second one with a single member.
  std::vector<ZSW_FZS_ZONEMEMBER_TYPE_T> types(35, ZSW_ZMT_NODEPORTNAME);
  std::vector<ZSW_FZS_ZONEMEMBER_IDENTIFIER_T> ids;
  for (int i = 0; i < 35; ++i) ids.push_back(wwn(0x2100001B33000000ull + static_cast<std::uint64_t>(i)));
  std::size_t m = s.mark();
  // The mark was taken before this call, so the exact list of changes expected below also shows
  // that the refused removal sent none.
  EXPECT_EQ(zsw_fzsRemoveZoneMembers(s.c.h, "c", 1, types.data(), ids.data()), ZSW_ERR_MEMBER_NOT_FOUND)
      << "the zone is empty";
  ASSERT_EQ(zsw_fzsAddZoneMembers(s.c.h, "c", 35, types.data(), ids.data()), ZSW_SUCCESS);
  // The sequence number counts the requests of one edit from 0, and only the last carries the end
  // flag: 34 members with end 0, then one with end 1.
  EXPECT_EQ(s.changes(m), (std::vector<std::string>{"add-members c seq 0 n 34 end 0", "add-members c seq 1 n 1 end 1"}));
  EXPECT_EQ(s.peer.um_zoning().members["c"].size(), 35u);

  // Reading 35 members back takes two batches as well.
  int count = 0;
  ZSW_FZS_ZONEMEMBER_TYPE_T* gotTypes = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* gotIds = nullptr;
  ASSERT_EQ(zsw_fzsGetZoneMemberList(s.c.h, "c", &count, &gotTypes, &gotIds), ZSW_SUCCESS);
  EXPECT_EQ(count, 35);
  // The last member travels alone in the second batch, so this comparison fails if the batches are
  // joined in the wrong place.
  EXPECT_EQ(std::memcmp(&gotIds[34], &ids[34], 8), 0);
  zsw_libFreeMemory(gotTypes);
  zsw_libFreeMemory(gotIds);

  // Checks before anything is sent.
  m = s.mark();
  EXPECT_EQ(zsw_fzsAddZoneMembers(s.c.h, "c", 1, types.data(), &ids[3]), ZSW_ERR_MEMBER_ALREADY_EXISTS);
  // The members added end in 00 to 22 hex, so one ending in FFFF is not among them.
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T absent = wwn(0x2100001B3300FFFFull);
  EXPECT_EQ(zsw_fzsRemoveZoneMembers(s.c.h, "c", 1, types.data(), &absent), ZSW_ERR_MEMBER_NOT_FOUND);
  ZSW_FZS_ZONEMEMBER_TYPE_T dp = ZSW_ZMT_DOMAIN_PORT;
  // Zone a holds domain 1, port 4. This one has the same port in domain 2, so a comparison by port
  // alone would remove the wrong member.
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T other = domainPort(2, 4);
  EXPECT_EQ(zsw_fzsRemoveZoneMembers(s.c.h, "a", 1, &dp, &other), ZSW_ERR_MEMBER_NOT_FOUND)
      << "domain and port both count";
  ZSW_FZS_ZONEMEMBER_TYPE_T unknown = static_cast<ZSW_FZS_ZONEMEMBER_TYPE_T>(7);
  EXPECT_EQ(zsw_fzsAddZoneMembers(s.c.h, "a", 1, &unknown, &absent), ZSW_ERR_INVALID_MEMBER_TYPE);
  // The port field holds 16 bits: a wider or negative number would name
  // another port, and is refused even when it is the 35th member.
  for (const int port : {0x10004, 70000, -1}) {
    // Cut to 16 bits, 0x10004 would become port 4, 70000 would become 4464 and -1 would become
    // 65535, each a valid number for a different port.
    std::vector<ZSW_FZS_ZONEMEMBER_TYPE_T> wideTypes(35, ZSW_ZMT_DOMAIN_PORT);
    std::vector<ZSW_FZS_ZONEMEMBER_IDENTIFIER_T> wide;
    // Ports 100 to 133 are valid and fill the first request, which puts the bad one in the second.
    // If members were checked batch by batch, 34 of them would be on the switch before the
    // refusal.
    for (int i = 0; i < 34; ++i) wide.push_back(domainPort(3, 100 + i));
    wide.push_back(domainPort(3, port));
    EXPECT_EQ(zsw_fzsAddZoneMembers(s.c.h, "c", 35, wideTypes.data(), wide.data()), ZSW_ERR_INVALID_VALUE) << port;
  }
  // Covers each refusal since the mark: duplicate, absent member, unknown type and port out of
  // range.
  EXPECT_TRUE(s.changes(m).empty());

  other = domainPort(1, 4);
  ASSERT_EQ(zsw_fzsRemoveZoneMembers(s.c.h, "a", 1, &dp, &other), ZSW_SUCCESS);
  EXPECT_EQ(s.peer.um_zoning().members["a"].size(), 1u);
}

TEST(UmZoning, ActiveZonesetIsEditedOnlyThroughItsWrite) {
  Torvik s(sample());
  const std::size_t m = s.mark();
  ZSW_FZS_ZONEMEMBER_TYPE_T t = ZSW_ZMT_NODEPORTNAME;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id = wwn(0x2100001B34000001ull);
  EXPECT_EQ(zsw_fzsAddZoneMembers(s.c.h, "b", 1, &t, &id), ZSW_ERR_CANNOT_EDIT_ACTIVE_ZN);
  // Zone c is not active itself, but adding it would change the active "prod", so the zoneset is
  // checked as well as the zone.
  EXPECT_EQ(zsw_fzsAddZone(s.c.h, "c", "prod"), ZSW_ERR_CANNOT_EDIT_ACTIVE_ZN);
  EXPECT_EQ(zsw_fzsRemoveZoneset(s.c.h, "prod"), ZSW_ERR_CANNOT_EDIT_ACTIVE_ZN);
  EXPECT_TRUE(s.changes(m).empty());

  // Activating the active zoneset only commits its staged changes.
  std::size_t at = s.mark();
  ASSERT_EQ(zsw_fzsActivateZoneset(s.c.h, "prod"), ZSW_SUCCESS);
  // No "activate prod" is sent for a zoneset that is already active; the commit alone puts its
  // staged changes into effect.
  EXPECT_EQ(s.changes(at), std::vector<std::string>{"commit"});
  at = s.mark();
  EXPECT_EQ(zsw_fzsActivateZoneset(s.c.h, "nosuch"), ZSW_ERR_ZONESET_NOT_FOUND);
  // Another zoneset is activated without deactivating "prod" first: the log below goes straight to
  // "activate test".
  ASSERT_EQ(zsw_fzsActivateZoneset(s.c.h, "test"), ZSW_SUCCESS);
  ASSERT_EQ(zsw_fzsDeactivateZoneset(s.c.h), ZSW_SUCCESS);
  // The caller names no zoneset for the deactivation, yet the request carries "test", so the
  // library has to find out which one is active. The unknown "nosuch" left no change request.
  EXPECT_EQ(s.changes(at), (std::vector<std::string>{"activate test", "deactivate test"}));
  EXPECT_EQ(zsw_fzsDeactivateZoneset(s.c.h), ZSW_ERR_NO_ACTIVE_ZONESET);
  ZSW_FZS_ZONESET_T set = nullptr;
  EXPECT_EQ(zsw_fzsGetActiveZoneset(s.c.h, &set), ZSW_ERR_NO_ACTIVE_ZONESET);

  // Without an active zoneset the single edits go through.
  ASSERT_EQ(zsw_fzsAddZone(s.c.h, "c", "prod"), ZSW_SUCCESS);
  ASSERT_EQ(zsw_fzsRemoveZone(s.c.h, "a", "prod"), ZSW_SUCCESS);
  // Adding c puts it at the end, giving a, b, c, and removing a then leaves b, c.
  EXPECT_EQ(s.peer.um_zoning().zonesets[0].zones, (std::vector<std::string>{"b", "c"}));
  ASSERT_EQ(zsw_fzsRemoveZoneset(s.c.h, "test"), ZSW_SUCCESS);
  ASSERT_EQ(zsw_fzsClearZoneDB(s.c.h), ZSW_SUCCESS);
  EXPECT_TRUE(s.peer.um_zoning().zonesets.empty());
}

// Makes a zone of port names only; members of other types are added by hand where needed. Callers
// give the zone to a zoneset and afterwards destroy just the zoneset.
ZSW_FZS_ZONE_T zoneWith(const char* name, std::vector<ZSW_FZS_ZONEMEMBER_IDENTIFIER_T> ports) {
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate(name);
  for (const auto& id : ports) zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, id));
  return zone;
}

TEST(UmZoning, ZonesetWriteSendsOnlyTheDifferences) {
  Db db = sample();
  // With no active zoneset the write is sent directly. For the active one it would start by
  // discarding staged changes, and member changes would be refused.
  db.active.clear();
  Torvik s(db);
  // A zoneset the switch does not have: create, then per zone the zone and
  // its members.
  ZSW_FZS_ZONESET_T fresh = zsw_ZonesetCreate("new");
  zsw_ZonesetAddZone(fresh, zoneWith("x", {wwn(1), wwn(2)}));
  zsw_ZonesetAddZone(fresh, zoneWith("y", {wwn(3)}));
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_fzsAddZoneset(s.c.h, fresh), ZSW_SUCCESS);
  // A zone is added to the zoneset before its members are sent, and x is complete before y begins.
  // Sequence numbers start again at 0 for each request kind and zone.
  EXPECT_EQ(s.changes(m), (std::vector<std::string>{"create-zoneset new", "add-zones new seq 0 n 1 end 1",
                                                   "add-members x seq 0 n 2 end 1", "add-zones new seq 0 n 1 end 1",
                                                   "add-members y seq 0 n 1 end 1"}));
  // Written again unchanged: nothing to send.
  m = s.mark();
  // The write compares with what the switch holds at that moment, so repeating a completed one
  // changes nothing.
  ASSERT_EQ(zsw_fzsAddZoneset(s.c.h, fresh), ZSW_SUCCESS);
  EXPECT_TRUE(s.changes(m).empty());
  // Zone y goes, x loses a member and gains one, z comes.
  ZSW_FZS_ZONESET_T changed = zsw_ZonesetCreate("new");
  zsw_ZonesetAddZone(changed, zoneWith("x", {wwn(1), wwn(4)}));
  // z has no members, so its add-zones request is not followed by an add-members.
  zsw_ZonesetAddZone(changed, zoneWith("z", {}));
  m = s.mark();
  ASSERT_EQ(zsw_fzsAddZoneset(s.c.h, changed), ZSW_SUCCESS);
  // Dropped zones go first, then changes to zones that stay, then new zones. For x the addition
  // precedes the removal: members 1, 2 become 1, 2, 4 and then 1, 4, so the zone passes through a
  // larger set and not a smaller one.
  EXPECT_EQ(s.changes(m), (std::vector<std::string>{"remove-zones new seq 0 n 1 end 1", "add-members x seq 0 n 1 end 1",
                                                   "remove-members x seq 0 n 1 end 1",
                                                   "add-zones new seq 0 n 1 end 1"}));
  ZSW_FZS_ZONESET_T back = nullptr;
  ASSERT_EQ(zsw_fzsGetZoneset(s.c.h, "new", &back), ZSW_SUCCESS);
  // x belongs to back, so it must not be used once back is destroyed.
  ZSW_FZS_ZONE_T x = zsw_ZonesetFindZone(back, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_NE(zsw_ZoneFindMember(x, ZSW_ZMT_NODEPORTNAME, wwn(4)), nullptr);
  EXPECT_EQ(zsw_ZoneFindMember(x, ZSW_ZMT_NODEPORTNAME, wwn(2)), nullptr);
  EXPECT_EQ(zsw_ZonesetGetZoneCount(back), 2);
  zsw_ZonesetDestroy(&back);
  zsw_ZonesetDestroy(&fresh);
  zsw_ZonesetDestroy(&changed);
}

TEST(UmZoning, ActiveZonesetWriteDiscardsStagedChangesAndStopsAtAMemberChange) {
  Torvik s(sample());
  // The active zoneset with zone b dropped, zone c added, and zone a's
  // members changed.
  ZSW_FZS_ZONESET_T want = zsw_ZonesetCreate("prod");
  // Zone a runs with a port name and a domain-port member; the wanted a has one different port
  // name, so this is a member change and not just a change of zones.
  zsw_ZonesetAddZone(want, zoneWith("a", {wwn(9)}));
  zsw_ZonesetAddZone(want, zoneWith("c", {}));
  const std::size_t m = s.mark();
  EXPECT_EQ(zsw_fzsAddZoneset(s.c.h, want), ZSW_ERR_CANNOT_EDIT_ACTIVE_ZN);
  // The first discard clears what was staged before the write. The removal of b is staged next,
  // then the member change of a stops the write, so the addition of c is never sent.
  EXPECT_EQ(s.changes(m), (std::vector<std::string>{"discard", "remove-zones prod seq 0 n 1 end 1", "discard"}))
      << "the zone removal staged before the member change was refused is discarded again";
  EXPECT_EQ(s.peer.um_zoning().zonesets[0].zones, (std::vector<std::string>{"a", "b"}))
      << "a later activation commits nothing of the failed write";
  // Discarding brings back the running zoneset.
  const std::size_t again = s.mark();
  // An exact copy of the running "prod". Each member must match in type and value, or the write
  // would find a difference and be refused again.
  ZSW_FZS_ZONESET_T same = zsw_ZonesetCreate("prod");
  zsw_ZonesetAddZone(same, zoneWith("a", {wwn(0x2100001B32000001ull)}));
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T dp = domainPort(1, 4);
  zsw_ZoneAddMember(zsw_ZonesetFindZone(same, "a"), zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, dp));
  zsw_ZonesetAddZone(same, zoneWith("b", {}));
  // zoneWith can only make port names, so this member is added to the zone already inside the
  // zoneset. Its parts 1, 4, 0 are the address 0x010400 of the sample.
  zsw_ZoneAddMember(zsw_ZonesetFindZone(same, "b"), zsw_MemberCreate(ZSW_ZMT_NODEPORTID, [] {
                      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
                      id.NodePortID = {1, 4, 0};
                      return id;
                    }()));
  ASSERT_EQ(zsw_fzsAddZoneset(s.c.h, same), ZSW_SUCCESS);
  // The write starts with its discard even when no difference follows, and with nothing staged
  // after it there is no second one.
  EXPECT_EQ(s.changes(again), std::vector<std::string>{"discard"});
  EXPECT_EQ(s.peer.um_zoning().zonesets[0].zones, (std::vector<std::string>{"a", "b"}));
  zsw_ZonesetDestroy(&want);
  zsw_ZonesetDestroy(&same);
}

TEST(UmZoning, SwitchesThatSendTooMuch) {
  Db db = sample();
  // Seven zones fill one batch of five and leave two for the next.
  db.zonesets[1].zones = {"b", "c", "d", "e", "f", "g", "h"};
  for (const char* z : {"d", "e", "f", "g", "h"}) db.members[z] = {};
  Torvik s(db);
  int count = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  // Counts above the batch arrays are held to the arrays.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.um_zoning_count_over = 200; });
  ASSERT_EQ(zsw_fzsGetZonesetZoneList(s.c.h, "test", &count, &zones), ZSW_SUCCESS);
  // Honest counts would give 5 + 2 = 7. With each excessive count held to five the result is 10,
  // so the bound protects the arrays but does not make a wrong count right.
  EXPECT_EQ(count, 10) << "two batches of five claimed full";
  zsw_libFreeMemory(zones);
  // A list that never ends stops at the platform's limits plus a batch.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.um_zoning_count_over = 0;
    k.um_zoning_never_ends = true;
  });
  // The batches keep coming without an end flag, so the length limit is the only thing that ends
  // this walk, and what was collected is released.
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(s.c.h, "test", &count, &zones), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(zones, nullptr);
  ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
  // Zone a has members to send again and again, so the limit applies here too; zone c below has
  // none and ends differently.
  EXPECT_EQ(zsw_fzsGetZoneMemberList(s.c.h, "a", &count, &types, &ids), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(types, nullptr);
  // An empty member batch without the end flag ends the list.
  EXPECT_EQ(zsw_fzsGetZoneMemberList(s.c.h, "c", &count, &types, &ids), ZSW_SUCCESS);
  // The switch still never sets the end flag. A batch without members is taken as the end, since
  // asking again would bring no progress.
  EXPECT_EQ(count, 0);
  // A name length above its field reads no further than the field.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.um_zoning_never_ends = false;
    k.um_zoning_name_length = 255;
  });
  ZSW_FZS_ZONESET_NAME_T active{};
  ASSERT_EQ(zsw_fzsGetActiveZonesetName(s.c.h, active), ZSW_SUCCESS);
  // The switch claims 255 characters, yet the name read is just "prod".
  EXPECT_STREQ(active, "prod");
  // Zoning statuses become results.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.um_zoning_name_length = 0;
    k.um_zoning_status = 2;
  });
  // The status knob affects changes and reads alike. Here status 2 becomes the object limit error,
  // and status 20 below becomes the general zone failure.
  EXPECT_EQ(zsw_fzsClearZoneDB(s.c.h), ZSW_ERR_OBJECT_LIMIT_EXCEEDED);
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.um_zoning_status = 20; });
  EXPECT_EQ(zsw_fzsGetZonesetList(s.c.h, &count, &zones), ZSW_ERR_ZONE_FAILED);
  EXPECT_EQ(count, 0);
  // A failed exchange in the middle of a list (its second batch) hands
  // nothing out.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.um_zoning_status = 0;
    // The error is raised once and is aimed at 48/772, so the 48/771 requests that read the
    // zoneset names are not hit.
    k.error_flag_count = 1;
    k.error_flag = 0x0100;
    k.error_flag_command = 48;
    k.error_flag_sub = 772;
  });
  // Only the failure is required, not a particular code. What matters is that the names already
  // read are not handed out as if the list were complete.
  EXPECT_NE(zsw_fzsGetZoneList(s.c.h, &count, &zones), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zones, nullptr);
}

}  // namespace
