// Zoning changes over SML against a simulated switch: the zoning edit around
// each change with the exact commands the switch sees, its cancel after a
// refusal, activation, zone types, and the front ends' refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// Holds a raw handle and closes it in the destructor body, which runs before the peer member is
// destroyed, so the switch is still there for the disconnect.
struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  // The default revision suits most tests; a test that needs an older switch passes its own. The
  // handlers and attributes below are set after the connect, so they affect only the calls under
  // test.
  explicit Connected(std::uint32_t revision = 0x06020001) : peer(profile(revision)) {
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
    // The switch takes every zoning command; tests refuse single ones.
    peer.on_sml_set("Cmd.Zoning.", [](const std::string&) { return 0; });
    // A saved zoning edit reads this checksum before it releases admin, so the switch is given an
    // answer for it.
    peer.set_attribute("Oper.Zoning.InactiveChecksum", "1234");
  }
  ~Connected() {
    if (h != nullptr) zsw_Disconnect(h);
  }
  // Static because the constructor calls it while initialising the peer, before the object is
  // complete, and because the orphan test needs a profile without a connection.
  static zvsim::SwitchProfile profile(std::uint32_t revision) {
    zvsim::SwitchProfile p;
    p.flash_revision = revision;
    return p;
  }
  std::size_t mark() const { return peer.log().size(); }
  // Keeps reads as well as writes, with their prefixes, because the place of a read is part of
  // what the tests check: the checksum after the save, the list of zones before the delete. Other
  // kinds of request are left out.
  std::vector<std::string> sent(std::size_t from) const {
    std::vector<std::string> out;
    for (const auto& e : zvswtest::requests_since(peer.log(), from))
      if (e.rfind("set ", 0) == 0 || e.rfind("get ", 0) == 0) out.push_back(e);
    return out;
  }
};

// Names that differ only in the last byte. wwn(1) travels as 210000E08B000001, two hex digits for
// each of the eight bytes. The identifier is zeroed first, so no part of it is left undefined.
ZSW_FZS_ZONEMEMBER_IDENTIFIER_T wwn(std::uint8_t last) {
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  const std::uint8_t bytes[8] = {0x21, 0x00, 0x00, 0xE0, 0x8B, 0x00, 0x00, last};
  std::memcpy(id.NodePortName, bytes, 8);
  return id;
}

// Domain and port travel as two hex digits each: port(5, 3) becomes 0503 and port(1, 0x12) becomes
// 0112. Domain 0 is refused by the library, which one test uses on purpose.
ZSW_FZS_ZONEMEMBER_IDENTIFIER_T port(std::uint8_t domain, std::int32_t number) {
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  id.DomainPortID.DomainId = domain;
  id.DomainPortID.PortNo = number;
  return id;
}

TEST(ZoningChanges, MembersTravelInOneGroupInsideTheEdit) {
  Connected s;
  // The two arrays run in parallel: types[i] says which form of ids[i] is filled in, so they must
  // have the same length and order.
  ZSW_FZS_ZONEMEMBER_TYPE_T types[] = {ZSW_ZMT_NODEPORTNAME, ZSW_ZMT_DOMAIN_PORT};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T ids[] = {wwn(1), port(5, 3)};
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_fzsAddZoneMembers(s.h, "z1", 2, types, ids), ZSW_SUCCESS);
  // Both members share one edit and one save, so either both are stored or neither is. The
  // checksum is read while admin is still held.
  const std::vector<std::string> want = {"set Cmd.Switch.ReqAdmin",
                                         "set Cmd.Zoning.EditConfig",
                                         "set Cmd.Zoning.Zone.z1.AddZoneMember.210000E08B000001",
                                         "set Cmd.Zoning.Zone.z1.AddZoneMember.0503",
                                         "set Cmd.Zoning.SaveConfig",
                                         "get Oper.Zoning.InactiveChecksum",
                                         "set Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.sent(m), want);

  // A refused member: the edit is cancelled, admin released, its error.
  s.peer.on_sml_set("Cmd.Zoning.Zone.z1.RemZoneMember.0503", [](const std::string&) { return 57; });
  m = s.mark();
  // The first member is accepted and only the second refused, so the cancel also has to undo a
  // change already made in the edit. Code 57 gives this error even though the command removes a
  // member.
  EXPECT_EQ(zsw_fzsRemoveZoneMembers(s.h, "z1", 2, types, ids), ZSW_ERR_ZONE_ALREADY_EXISTS);
  const auto cancelled = s.sent(m);
  // Must stop the test here, since size() - 2 would wrap round to a huge index on a shorter list.
  ASSERT_GE(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[cancelled.size() - 2], "set Cmd.Zoning.CancelConfig");
  EXPECT_EQ(cancelled.back(), "set Cmd.Switch.RelAdmin");

  // Nothing to add: nothing sent.
  m = s.mark();
  // Null arrays are fine as long as the count is 0; with a count of 1 the same call is refused as
  // an invalid parameter in the next test.
  EXPECT_EQ(zsw_fzsAddZoneMembers(s.h, "z1", 0, nullptr, nullptr), ZSW_SUCCESS);
  EXPECT_TRUE(s.sent(m).empty());
}

TEST(ZoningChanges, FrontEndRefusalsSendNothing) {
  Connected s;
  struct Row {
    const char* name;
    ZSW_FZS_ZONEMEMBER_TYPE_T type;
    ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id;
  };
  // Each row holds one member the library must refuse. The last identifier is all zero, so its
  // address lies in domain 0 just like the port before it.
  const Row rows[] = {{"node name", ZSW_ZMT_NODENAME, wwn(1)},
                      {"unknown type", ZSW_ZMT_UNKNOWN, wwn(1)},
                      {"domain 0 port", ZSW_ZMT_DOMAIN_PORT, port(0, 3)},
                      {"domain 0 address", ZSW_ZMT_NODEPORTID, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T{}}};
  const std::size_t m = s.mark();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The bad member stands second, behind a good one. A refusal with nothing sent therefore means
    // that the whole list is checked before the edit is opened, not member by member inside it.
    ZSW_FZS_ZONEMEMBER_TYPE_T types[] = {ZSW_ZMT_NODEPORTNAME, row.type};
    ZSW_FZS_ZONEMEMBER_IDENTIFIER_T ids[] = {wwn(2), row.id};
    EXPECT_EQ(zsw_fzsAddZoneMembers(s.h, "z1", 2, types, ids), ZSW_ERR_INVALID_VALUE);
  }
  EXPECT_EQ(zsw_fzsAddZoneMembers(s.h, "z1", 1, nullptr, nullptr), ZSW_ERR_INVALID_PARAMETER);
  // Names that would run further commands inside the edit.
  EXPECT_EQ(zsw_fzsActivateZoneset(s.h, "prod;Cmd.Zoning.ClearConfig"), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_fzsAddZone(s.h, "z1", "prod;Cmd.Zoning.ClearConfig"), ZSW_ERR_INVALID_VALUE);
  // The dot separates the parts of an SML command, so a zoneset called a.b would be read as two
  // parts.
  EXPECT_EQ(zsw_fzsRemoveZone(s.h, "z1", "a.b"), ZSW_ERR_INVALID_VALUE);
  // A name of 65 characters is too long. The temporary string lives until the whole expression
  // ends, so the pointer stays valid during the call.
  EXPECT_EQ(zsw_fzsDeleteZone(s.h, std::string(65, 'z').c_str()), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_fzsSetZoneType(s.h, "z1", ZSW_ZT_OTHER), ZSW_ERR_INVALID_VALUE);
  // The same type is accepted at revision 0x03000000 in the command sequence test; here the
  // connection has the default 0x06020001.
  EXPECT_EQ(zsw_fzsSetZoneType(s.h, "z1", ZSW_ZT_HARD_VPF), ZSW_ERR_INVALID_VALUE) << "not after 0x03FFFFFF";
  // The mark dates from before the first row, so this covers every refusal so far: members, null
  // arrays, names and zone types.
  EXPECT_TRUE(s.sent(m).empty());
  zsw_connSetOperatingMode(s.h, ZSW_OM_TRANSPARENT);
  EXPECT_EQ(zsw_fzsClearZoneDB(s.h), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  // A null handle has no mode to look up, so it is reported as a bad parameter.
  EXPECT_EQ(zsw_fzsDeactivateZoneset(nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(s.sent(m).empty());
}

TEST(ZoningChanges, CommandSequences) {
  // An old enough revision for the ZSW_ZT_HARD_VPF row, which the default revision refuses.
  Connected s(0x03000000);
  // run is a plain function pointer, so the lambdas in the table must not capture anything; the
  // connection reaches them as the argument.
  struct Row {
    const char* name;
    ZSW_RESULT_T (*run)(ZSW_SWITCH_HANDLE_T);
    std::vector<std::string> want;
  };
  const std::vector<std::string> edit = {"set Cmd.Switch.ReqAdmin", "set Cmd.Zoning.EditConfig"};
  const std::vector<std::string> save = {"set Cmd.Zoning.SaveConfig", "get Oper.Zoning.InactiveChecksum",
                                         "set Cmd.Switch.RelAdmin"};
  // Puts the commands of one change between the opening and the saving part: one command gives 2 +
  // 1 + 3 = 6 entries. The last three rows are written out because they do not fit: activation and
  // deactivation need no zoning edit, and the zone type is saved without reading the checksum.
  auto wrap = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = edit;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), save.begin(), save.end());
    return all;
  };
  const Row rows[] = {
      {"add zone", [](ZSW_SWITCH_HANDLE_T h) { return zsw_fzsAddZone(h, "z1", "prod"); },
       wrap({"set Cmd.Zoning.Zone.z1.Create", "set Cmd.Zoning.ZoneSet.prod.AddZone.z1"})},
      {"remove zone", [](ZSW_SWITCH_HANDLE_T h) { return zsw_fzsRemoveZone(h, "z1", "prod"); },
       wrap({"set Cmd.Zoning.ZoneSet.prod.RemoveZone.z1"})},
      {"delete zone", [](ZSW_SWITCH_HANDLE_T h) { return zsw_fzsDeleteZone(h, "z1"); },
       wrap({"set Cmd.Zoning.Zone.z1.Delete"})},
      {"clear", [](ZSW_SWITCH_HANDLE_T h) { return zsw_fzsClearZoneDB(h); }, wrap({"set Cmd.Zoning.ClearConfig"})},
      {"activate", [](ZSW_SWITCH_HANDLE_T h) { return zsw_fzsActivateZoneset(h, "prod"); },
       {"set Cmd.Switch.ReqAdmin", "set Cmd.Zoning.ZoneSet.prod.Activate", "set Cmd.Switch.RelAdmin"}},
      {"deactivate", [](ZSW_SWITCH_HANDLE_T h) { return zsw_fzsDeactivateZoneset(h); },
       {"set Cmd.Switch.ReqAdmin", "set Cmd.Zoning.ZoneSet.Deactivate", "set Cmd.Switch.RelAdmin"}},
      {"zone type with a single save", [](ZSW_SWITCH_HANDLE_T h) { return zsw_fzsSetZoneType(h, "z1", ZSW_ZT_HARD_VPF); },
       {"set Cmd.Switch.ReqAdmin", "set Cmd.Zoning.EditConfig", "set Cmd.Zoning.Zone.z1.ZoneType.HardVPF",
        "set Cmd.Zoning.SaveConfig", "set Cmd.Switch.RelAdmin"}},
  };
  // All rows share one switch. It accepts every command whatever came before, so a row does not
  // depend on the changes of the rows above it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t m = s.mark();
    EXPECT_EQ(row.run(s.h), ZSW_SUCCESS);
    EXPECT_EQ(s.sent(m), row.want);
  }
  // A zone that exists already is only added.
  s.peer.on_sml_set("Cmd.Zoning.Zone.z2.Create", [](const std::string&) { return 57; });
  // Code 57 on the create is tolerated, because the zone only has to exist before it joins the
  // zoneset. On other commands, such as removing a member, the same code is an error.
  EXPECT_EQ(zsw_fzsAddZone(s.h, "z2", "prod"), ZSW_SUCCESS);
  EXPECT_TRUE(s.peer.wait_for("set Cmd.Zoning.ZoneSet.prod.AddZone.z2"));
  // A refused activation is its error; admin is released.
  s.peer.on_sml_set("Cmd.Zoning.ZoneSet.bad.Activate", [](const std::string&) { return 53; });
  const std::size_t m = s.mark();
  EXPECT_EQ(zsw_fzsActivateZoneset(s.h, "bad"), ZSW_ERR_ZONESET_NOT_FOUND);
  // Activation opens no zoning edit, so there is nothing to cancel and the release is all that has
  // to follow.
  EXPECT_EQ(s.sent(m).back(), "set Cmd.Switch.RelAdmin");
}

TEST(ZoningChanges, CreateZoneSendsTheWholeZone) {
  Connected s;
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate("web");
  // The type is set between the two members on purpose: the commands must come out as create,
  // type, then members in the order they were added, whatever order the object was filled in.
  ASSERT_EQ(zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, port(1, 0x12))), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZoneSetType(zone, ZSW_ZT_HARD_ACL), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(9))), ZSW_SUCCESS);
  const std::size_t m = s.mark();
  ASSERT_EQ(zsw_fzsCreateZone(s.h, zone), ZSW_SUCCESS);
  // Everything about the zone goes into a single edit, so a refusal part of the way through leaves
  // no half-built zone in the saved configuration.
  const std::vector<std::string> want = {"set Cmd.Switch.ReqAdmin",
                                         "set Cmd.Zoning.EditConfig",
                                         "set Cmd.Zoning.Zone.web.Create",
                                         "set Cmd.Zoning.Zone.web.ZoneType.HardACL",
                                         "set Cmd.Zoning.Zone.web.AddZoneMember.0112",
                                         "set Cmd.Zoning.Zone.web.AddZoneMember.210000E08B000009",
                                         "set Cmd.Zoning.SaveConfig",
                                         "get Oper.Zoning.InactiveChecksum",
                                         "set Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.sent(m), want);
  zsw_ZoneDestroy(&zone);
  // Not a zone: refused inside the edit, which is cancelled.
  ZSW_FZS_ZONESET_T notZone = zsw_ZonesetCreate("zs");
  const std::size_t m2 = s.mark();
  // A zoneset handle compiles where a zone is expected, so the mistake can only be found at run
  // time.
  EXPECT_EQ(zsw_fzsCreateZone(s.h, notZone), ZSW_ERR_INVALID_PARAMETER);
  // The object is examined only after admin and the edit have been obtained, unlike the argument
  // checks that send nothing. That is why this refusal has to cancel and release.
  const std::vector<std::string> cancelled = {"set Cmd.Switch.ReqAdmin", "set Cmd.Zoning.EditConfig",
                                              "set Cmd.Zoning.CancelConfig", "set Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.sent(m2), cancelled);
  zsw_ZonesetDestroy(&notZone);
}

TEST(ZoningZonesets, ReadAsAnObject) {
  Connected s;
  // Zones are found by walking: FirstZone answers db, NextZone.db answers web, and the walk ends
  // after web. Each name from the switch becomes part of the next request.
  s.peer.set_first_next_list("Oper.Zoning.ZoneSet.prod.FirstZone", "Oper.Zoning.ZoneSet.prod.NextZone", {"db", "web"});
  // Each member is a type number, a semicolon and the value: 1 stands before an eight-byte port
  // name, 2 before a domain and port, so 2;0503 is port 3 in domain 5.
  s.peer.set_zone_members("db", false, {"1;210000E08B000001", "2;0503"});
  s.peer.set_zone_members("web", false, {"2;0101"});
  s.peer.set_attribute("Oper.Zoning.Zone.web.ZoneType", "HardACL");
  ZSW_FZS_ZONESET_T zs = nullptr;
  ASSERT_EQ(zsw_fzsGetZoneset(s.h, "prod", &zs), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetGetZoneCount(zs), 2);
  ZSW_FZS_ZONE_T web = zsw_ZonesetFindZone(zs, "web");
  ZSW_FZS_ZONE_TYPE_T type{};
  ASSERT_EQ(zsw_ZoneGetType(web, &type), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZT_HARD_ACL);
  EXPECT_EQ(zsw_ZoneGetMemberCount(zsw_ZonesetFindZone(zs, "db")), 2);
  // The object belongs to the caller after a successful read, so it is destroyed before the
  // variable is used again.
  zsw_ZonesetDestroy(&zs);

  // The active zoneset by its own attributes and member form.
  s.peer.set_attribute("Oper.Zoning.ActiveZoneSet", "");
  EXPECT_EQ(zsw_fzsGetActiveZoneset(s.h, &zs), ZSW_ERR_NO_ACTIVE_ZONESET);
  s.peer.set_attribute("Oper.Zoning.ActiveZoneSet", "prod");
  s.peer.set_first_next_list("Oper.Zoning.ActiveZoneSet.FirstZone", "Oper.Zoning.ActiveZoneSet.NextZone", {"db"});
  // Members of the active zoneset come without the type number, so the library has to tell the
  // type from the text; this one must be read as ZSW_ZMT_NODEPORTID.
  s.peer.set_zone_members("db", true, {"xx0A0B0C"});
  ASSERT_EQ(zsw_fzsGetActiveZoneset(s.h, &zs), ZSW_SUCCESS);
  ZSW_FZS_ZONESET_NAME_T name;
  zsw_ZonesetGetName(zs, name);
  EXPECT_STREQ(name, "prod");
  ZSW_FZS_ZONEMEMBER_TYPE_T memberType{};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  // Goes from the zoneset to its first zone and that zone's first member; the indexes start at 0.
  ASSERT_EQ(zsw_MemberGetAttr(zsw_ZoneListMembers(zsw_ZonesetListZones(zs, 0), 0), &memberType, &id), ZSW_SUCCESS);
  EXPECT_EQ(memberType, ZSW_ZMT_NODEPORTID);
  zsw_ZonesetDestroy(&zs);

  // A member the zone cannot take fails the read whole.
  s.peer.set_zone_members("web", false, {"1;0000000000000000"});
  // Zone db is read before web fails, yet the caller gets no object at all, so a zoneset with some
  // of its zones missing cannot be mistaken for the real one.
  EXPECT_EQ(zsw_fzsGetZoneset(s.h, "prod", &zs), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zs, nullptr);
  // A switch that names a zone twice is not followed.
  s.peer.set_zone_members("web", false, {"2;0101"});
  s.peer.set_attribute("Oper.Zoning.ZoneSet.prod.NextZone.web", "db");
  // NextZone.web now leads back to db, so the walk would go db, web, db, web without end. The
  // second db cannot be added to the zoneset, and that error stops the walk.
  EXPECT_EQ(zsw_fzsGetZoneset(s.h, "prod", &zs), ZSW_ERR_ZONE_ALREADY_EXISTS);
  EXPECT_EQ(zs, nullptr);
}

TEST(ZoningZonesets, WriteReplacesTheSwitchZonesetOfThatName) {
  Connected s;
  // The switch holds "prod" with zones "old" (only there) and "shared" (also in "test").
  s.peer.set_first_next_list("Oper.Zoning.ZoneSet.prod.FirstZone", "Oper.Zoning.ZoneSet.prod.NextZone",
                             {"old", "shared"});
  // With this error old counts as held by no zoneset, while shared still names test. The two
  // answers decide which zone is deleted along with prod.
  s.peer.set_attribute_error("Oper.Zoning.Zone.old.FirstZoneSet", 24);
  s.peer.set_attribute("Oper.Zoning.Zone.shared.FirstZoneSet", "test");
  ZSW_FZS_ZONESET_T zs = zsw_ZonesetCreate("prod");
  // No type is set on this zone, and it is still sent with one: a new zone goes out as Soft.
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate("web");
  ASSERT_EQ(zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, port(2, 7))), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(zs, zone), ZSW_SUCCESS);
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_fzsAddZoneset(s.h, zs), ZSW_SUCCESS);
  // The order matters. Zone web is deleted first so that it can be created afresh. The zones of
  // prod are listed before prod is deleted, since the list goes with it. Their holders are asked
  // for afterwards, so prod itself no longer counts as one: old is left without a zoneset and
  // deleted, shared stays because test holds it. Only then is the new content written, all inside
  // one edit.
  const std::vector<std::string> want = {"set Cmd.Switch.ReqAdmin",
                                         "set Cmd.Zoning.EditConfig",
                                         "set Cmd.Zoning.Zone.web.Delete",
                                         "get Oper.Zoning.ZoneSet.prod.FirstZone",
                                         "get Oper.Zoning.ZoneSet.prod.NextZone.old",
                                         "get Oper.Zoning.ZoneSet.prod.NextZone.shared",
                                         "set Cmd.Zoning.ZoneSet.prod.Delete",
                                         "get Oper.Zoning.Zone.old.FirstZoneSet",
                                         "get Oper.Zoning.Zone.shared.FirstZoneSet",
                                         "set Cmd.Zoning.Zone.old.Delete",
                                         "set Cmd.Zoning.ZoneSet.prod.Create",
                                         "set Cmd.Zoning.Zone.web.Create",
                                         "set Cmd.Zoning.Zone.web.ZoneType.Soft",
                                         "set Cmd.Zoning.Zone.web.AddZoneMember.0207",
                                         "set Cmd.Zoning.ZoneSet.prod.AddZone.web",
                                         "set Cmd.Zoning.SaveConfig",
                                         "get Oper.Zoning.InactiveChecksum",
                                         "set Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.sent(m), want);

  // A new name: the removal answers "not found", which is no error; an empty
  // zoneset sends no zone deletes.
  ZSW_FZS_ZONESET_T fresh = zsw_ZonesetCreate("fresh");
  s.peer.set_attribute_error("Oper.Zoning.ZoneSet.fresh.FirstZone", 53);
  m = s.mark();
  ASSERT_EQ(zsw_fzsAddZoneset(s.h, fresh), ZSW_SUCCESS);
  // The first read already says that the zoneset is not there, so no delete is sent for it and the
  // edit goes straight on to the create.
  const std::vector<std::string> created = {"set Cmd.Switch.ReqAdmin",         "set Cmd.Zoning.EditConfig",
                                            "get Oper.Zoning.ZoneSet.fresh.FirstZone",
                                            "set Cmd.Zoning.ZoneSet.fresh.Create", "set Cmd.Zoning.SaveConfig",
                                            "get Oper.Zoning.InactiveChecksum",  "set Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.sent(m), created);
  // Removing a zoneset that does not exist is its error, after a cancel.
  m = s.mark();
  // The same answer, 53, was harmless when replacing a zoneset. Here the removal is what the
  // caller asked for, so it is reported.
  EXPECT_EQ(zsw_fzsRemoveZoneset(s.h, "fresh"), ZSW_ERR_ZONESET_NOT_FOUND);
  EXPECT_EQ(s.sent(m).back(), "set Cmd.Switch.RelAdmin");
  // The zone was added to zs, so it has to be used before zs is destroyed below.
  EXPECT_EQ(zsw_fzsAddZoneset(s.h, zone), ZSW_ERR_INVALID_PARAMETER) << "a zone is not a zoneset";
  zsw_ZonesetDestroy(&zs);
  zsw_ZonesetDestroy(&fresh);
}

// A name list read as a table's call: its result, and whether a list came
// back with it.
template <typename T>
std::function<ZSW_RESULT_T(ZSW_SWITCH_HANDLE_T, bool*)> listed(ZSW_RESULT_T (*read)(ZSW_SWITCH_HANDLE_T, int*, T**)) {
  // The function pointer is captured by value, so the returned call stays valid after listed() has
  // returned.
  return [read](ZSW_SWITCH_HANDLE_T h, bool* handed) {
    // Starts at -1 so that a read which fails without clearing its count is reported as having
    // handed something out, even if the list pointer stays null.
    int count = -1;
    T* list = nullptr;
    const ZSW_RESULT_T rc = read(h, &count, &list);
    *handed = list != nullptr || count != 0;
    // Frees the list only after the pointer has been examined, and does so whatever the result
    // was, so the tests using this need no cleanup of their own.
    zsw_libFreeMemory(list);
    return rc;
  };
}

// Zone and zoneset names from the switch go back into requests: the next
// key of a walk, a zone's reads, the deletion of a zone no zoneset holds. A
// name outside the zoning name rule (a dot, a command's separator), wherever
// it stands in the list, ends the call with 38 before anything is asked or
// changed with it, and nothing is handed out.
TEST(ZoningZonesets, SwitchNamesFollowTheZoningNameRuleWhereverTheyStand) {
  using Fill = std::function<void(zvsim::SwitchPeer&, const std::vector<std::string>&)>;
  using Call = std::function<ZSW_RESULT_T(ZSW_SWITCH_HANDLE_T, bool* handed)>;
  // Serves the names as the list of all zones next to one zoneset, s1, that holds none. Every name
  // is then an orphan, so the deletion would act on each of them.
  auto zoneList = [](zvsim::SwitchPeer& p, const std::vector<std::string>& names) {
    p.set_paged_list("Oper.Zoning.ZoneList", names);
    p.set_first_next_list("Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", {"s1"});
    p.set_first_next_list("Oper.Zoning.ZoneSet.s1.FirstZone", "Oper.Zoning.ZoneSet.s1.NextZone", {});
  };
  // Serves the names as the zones of s1, for the calls that walk one zoneset.
  auto zonesOfS1 = [](zvsim::SwitchPeer& p, const std::vector<std::string>& names) {
    p.set_first_next_list("Oper.Zoning.ZoneSet.s1.FirstZone", "Oper.Zoning.ZoneSet.s1.NextZone", names);
  };
  // Each row pairs a way to put names into the switch's answers with the call that reads them
  // there. handed tells whether that call gave anything back; calls without an output set it to
  // false.
  const struct {
    const char* what;
    Fill fill;
    Call call;
  } rows[] = {
      {"deleting the zones no zoneset holds", zoneList,
       [](ZSW_SWITCH_HANDLE_T h, bool* handed) {
         *handed = false;
         return zsw_fzsDeleteOrphanZones(h);
       }},
      {"all zones in pages", zoneList, listed(zsw_fzsGetZoneList)},
      {"zonesets",
       [](zvsim::SwitchPeer& p, const std::vector<std::string>& names) {
         p.set_first_next_list("Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", names);
       },
       listed(zsw_fzsGetZonesetList)},
      {"zones of a zoneset", zonesOfS1,
       listed(+[](ZSW_SWITCH_HANDLE_T h, int* n, ZSW_FZS_ZONE_NAME_T** l) {
         // The unary plus on this lambda turns it into a plain function pointer. Without it the
         // template could not deduce T, because deduction does not convert a lambda.
         return zsw_fzsGetZonesetZoneList(h, "s1", n, l);
       })},
      {"reading a zoneset as an object",
       [&zonesOfS1](zvsim::SwitchPeer& p, const std::vector<std::string>& names) {
         zonesOfS1(p, names);
         // Each zone gets a readable member list, bad names included, so that a failure comes from
         // the name and not from members that could not be read.
         for (const std::string& zone : names) p.set_zone_members(zone, false, {"2;0101"});
       },
       [](ZSW_SWITCH_HANDLE_T h, bool* handed) {
         ZSW_FZS_ZONESET_T zs = nullptr;
         const ZSW_RESULT_T rc = zsw_fzsGetZoneset(h, "s1", &zs);
         *handed = zs != nullptr;
         zsw_ZonesetDestroy(&zs);
         return rc;
       }},
      {"removing a zoneset with its zones", zonesOfS1,
       [](ZSW_SWITCH_HANDLE_T h, bool* handed) {
         *handed = false;
         return zsw_fzsRemoveZoneset(h, "s1");
       }},
  };
  const std::vector<std::string> clean = {"z1", "z2", "z3"};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Connected s;
    r.fill(s.peer, clean);
    bool handed = false;
    // Each row first has to work with proper names; otherwise the refusals below could come from a
    // badly prepared switch.
    ASSERT_EQ(r.call(s.h, &handed), ZSW_SUCCESS) << "clean names";
    // One name adds a further part to a command, the other starts a second command. Each is tried
    // in all three places, for example z1, z2.Delete, z3, so every row makes 2 * 3 = 6 refused
    // calls.
    for (const std::string& name : {"z2.Delete", "z2;Cmd.Switch.Reset"}) {
      for (std::size_t at = 0; at < clean.size(); ++at) {
        SCOPED_TRACE(name + " at " + std::to_string(at));
        std::vector<std::string> names = clean;
        names[at] = name;
        r.fill(s.peer, names);
        const std::size_t m = s.mark();
        EXPECT_EQ(r.call(s.h, &handed), ZSW_ERR_INVALID_RESPONSE);
        EXPECT_FALSE(handed);
        // Requests as such are allowed, since a walk has to ask in order to find the bad name, and
        // an edit may have been opened and cancelled. What counts is what they contain.
        for (const auto& e : s.sent(m)) {
          EXPECT_EQ(e.find(name), std::string::npos) << e;
          // Applies to the proper names as well: with the bad name in third place, z1 and z2 have
          // been read already but must not be deleted. The dot at the end keeps Cmd.Zoning.ZoneSet
          // commands out of this check.
          EXPECT_EQ(e.find("Cmd.Zoning.Zone."), std::string::npos) << e << ": no zone is changed";
          EXPECT_EQ(e.find("Cmd.Switch.Reset"), std::string::npos) << e;
        }
      }
    }
  }
}

TEST(ZoningZonesets, OrphanZones) {
  Connected s;
  // An orphan is a zone on this list that no zoneset holds. Zone b is in both s1 and s2, which
  // must count the same as being in one, and a and c are left over in the order of the list.
  s.peer.set_paged_list("Oper.Zoning.ZoneList", {"a", "b", "c"});
  s.peer.set_first_next_list("Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", {"s1", "s2"});
  s.peer.set_first_next_list("Oper.Zoning.ZoneSet.s1.FirstZone", "Oper.Zoning.ZoneSet.s1.NextZone", {"b"});
  s.peer.set_first_next_list("Oper.Zoning.ZoneSet.s2.FirstZone", "Oper.Zoning.ZoneSet.s2.NextZone", {"b"});
  int count = 0;
  ZSW_FZS_ZONE_NAME_T* orphans = nullptr;
  ASSERT_EQ(zsw_fzsGetOrphanZoneList(s.h, &count, &orphans), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(orphans[0], "a");
  EXPECT_STREQ(orphans[1], "c");
  // The library allocated the list, so it goes back through the library's own free function before
  // the pointer is used again.
  zsw_libFreeMemory(orphans);

  std::size_t m = s.mark();
  ASSERT_EQ(zsw_fzsDeleteOrphanZones(s.h), ZSW_SUCCESS);
  // Only the writes are compared. The reads that find the orphans are left out, so the test does
  // not depend on how the lists are fetched.
  std::vector<std::string> sets;
  for (const auto& e : s.sent(m))
    if (e.rfind("set ", 0) == 0) sets.push_back(e.substr(4));
  // Both deletes are in one edit, so the orphans are removed with a single save.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.Zoning.EditConfig", "Cmd.Zoning.Zone.a.Delete",
                                         "Cmd.Zoning.Zone.c.Delete", "Cmd.Zoning.SaveConfig", "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(sets, want);

  // Every zone held: count 0 and no list.
  s.peer.set_first_next_list("Oper.Zoning.ZoneSet.s2.FirstZone", "Oper.Zoning.ZoneSet.s2.NextZone", {"a", "c"});
  orphans = reinterpret_cast<ZSW_FZS_ZONE_NAME_T*>(&count);
  // Zone b is still held by s1, and s2 now holds a and c, so nothing is left over. The pointer was
  // set to a non-null marker before, so the nullptr below must come from the call.
  ASSERT_EQ(zsw_fzsGetOrphanZoneList(s.h, &count, &orphans), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(orphans, nullptr);

  // A switch that deletes its orphans itself gets the one command.
  zvsim::SwitchProfile p = Connected::profile(0x06020001);
  // Connected takes only a revision, so a switch with an extra attribute is built by hand here,
  // with its own handler for zoning commands and its own handle.
  p.attributes["Oper.Switch.DeleteOrphanZonesFeature"] = "True";
  zvsim::SwitchPeer peer(p);
  peer.on_sml_set("Cmd.Zoning.", [](const std::string&) { return 0; });
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  m = peer.log().size();
  ASSERT_EQ(zsw_fzsDeleteOrphanZones(h), ZSW_SUCCESS);
  std::vector<std::string> direct;
  // One copy of the log, so the length and the entries read in the loop belong to the same moment.
  const auto log = peer.log();
  for (std::size_t i = m; i < log.size(); ++i)
    if (log[i].rfind("set ", 0) == 0) direct.push_back(log[i].substr(4));
  // The switch does the whole work itself: admin is still needed, but there is no zoning edit, no
  // save and no command for a single zone.
  const std::vector<std::string> one = {"Cmd.Switch.ReqAdmin", "Cmd.Zoning.DeleteOrphans", "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(direct, one);
  // This handle has no owner that would close it, so it is disconnected here, before its peer goes
  // out of scope.
  zsw_Disconnect(h);
}

}  // namespace
