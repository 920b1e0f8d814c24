// Zoning reads over SML against a simulated switch: name lists walked name
// by name or in pages, member lists in pages with their text forms, and the
// walks that a misbehaving switch would never let end.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_fzssml.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// One simulated switch and one handle logged in to it. The destructor body runs before the members
// are destroyed, so the disconnect still reaches a live peer; a handle left null by a failed
// connect is skipped.
struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  explicit Connected(std::uint32_t revision = 0x06020001) : peer(profile(revision)) {
    // A constructor cannot use the ASSERT macros, which return from the enclosing function, so a
    // failed connect is recorded here and the test body still runs.
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  ~Connected() {
    if (h != nullptr) zsw_Disconnect(h);
  }
  // Static because the initializer list calls it before peer exists. The revision has to be in the
  // profile by then, since the peer is built from it.
  static zvsim::SwitchProfile profile(std::uint32_t revision) {
    zvsim::SwitchProfile p;
    p.flash_revision = revision;
    return p;
  }
  // Take the mark from peer.log().size() just before the call under test, or earlier requests
  // appear in the result. The prefix is cut, so "get Oper.Zoning.ZoneList.20" is compared as
  // "Oper.Zoning.ZoneList.20".
  std::vector<std::string> getsSince(std::size_t from) const {
    std::vector<std::string> out;
    for (const auto& e : zvswtest::requests_since(peer.log(), from))
      if (e.rfind("get ", 0) == 0) out.push_back(e.substr(4));
    return out;
  }
};

// Copies the names out, so the result stays valid after the list is freed. A count of 0 never
// touches the pointer, which lets a null list pass. Zoneset lists are passed in too, which
// compiles only while both name types are the same.
std::vector<std::string> names(int count, const ZSW_FZS_ZONE_NAME_T* list) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
  return out;
}

TEST(ZoningReads, ZonesetAndZoneNameLists) {
  Connected s;
  s.peer.set_first_next_list("Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", {"prod", "test"});
  s.peer.set_first_next_list("Oper.Zoning.ZoneSet.prod.FirstZone", "Oper.Zoning.ZoneSet.prod.NextZone",
                             {"db", "web"});
  // Starting at -1 shows that the call itself writes the count.
  int count = -1;
  ZSW_FZS_ZONESET_NAME_T* sets = nullptr;
  ASSERT_EQ(zsw_fzsGetZonesetList(s.h, &count, &sets), ZSW_SUCCESS);
  EXPECT_EQ(names(count, sets), (std::vector<std::string>{"prod", "test"}));
  // The library allocates each returned list and the caller releases it with zsw_libFreeMemory.
  zsw_libFreeMemory(sets);
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  ASSERT_EQ(zsw_fzsGetZonesetZoneList(s.h, "prod", &count, &zones), ZSW_SUCCESS);
  EXPECT_EQ(names(count, zones), (std::vector<std::string>{"db", "web"}));
  zsw_libFreeMemory(zones);
  // A zoneset that does not exist: the first get fails and nothing is handed out.
  s.peer.set_attribute_error("Oper.Zoning.ZoneSet.none.FirstZone", 4);
  // count is still 2 and zones still holds the freed address from the read above, so the next two
  // checks pass only if the failing call resets both outputs.
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(s.h, "none", &count, &zones), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zones, nullptr);
  // An empty database.
  s.peer.set_first_next_list("Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", {});
  ASSERT_EQ(zsw_fzsGetZonesetList(s.h, &count, &sets), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  // An empty result is a success with a null list, not an allocation of length zero, so callers
  // must go by the count before they touch the pointer.
  EXPECT_EQ(sets, nullptr);
  // A switch whose next answers a name already given is not followed.
  s.peer.set_attribute("Oper.Zoning.FirstZoneSet", "loop");
  // The next attribute carries the current name as its last part. Here the successor of "loop" is
  // "loop" again, so without a check for repeats the walk would collect the same name without end.
  s.peer.set_attribute("Oper.Zoning.NextZoneSet.loop", "loop");
  EXPECT_EQ(zsw_fzsGetZonesetList(s.h, &count, &sets), ZSW_ERR_FAILED);
  EXPECT_EQ(sets, nullptr);
}

TEST(ZoningReads, AllZonesInPagesOfTwenty) {
  Connected s;
  std::vector<std::string> all;
  // Exactly one full page, zone0 to zone19. A full page alone does not tell the reader whether
  // more names follow.
  for (int i = 0; i < 20; ++i) all.push_back("zone" + std::to_string(i));
  s.peer.set_paged_list("Oper.Zoning.ZoneList", all);
  int count = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  const std::size_t m = s.peer.log().size();
  ASSERT_EQ(zsw_fzsGetZoneList(s.h, &count, &zones), ZSW_SUCCESS);
  EXPECT_EQ(names(count, zones), all);
  zsw_libFreeMemory(zones);
  // The page size is part of the attribute name, and a follow-up get appends the last name
  // received, so zone19 is where the second page starts.
  const std::vector<std::string> gets = {"Oper.Zoning.ZoneList.20", "Oper.Zoning.ZoneList.20.zone19"};
  EXPECT_EQ(s.getsSince(m), gets) << "a page of exactly 20 is followed by one more get answering empty";

  // A page that repeats the last name stops with 1.
  s.peer.set_attribute("Oper.Zoning.ZoneList.20.zone19", "zone19");
  // The first page still answers zone0 to zone19, and the second now answers zone19 where it was
  // empty before. The 20 names already collected must be dropped, not returned as a partial list.
  EXPECT_EQ(zsw_fzsGetZoneList(s.h, &count, &zones), ZSW_ERR_FAILED);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zones, nullptr);
}

TEST(ZoningReads, MemberListsInBothTextForms) {
  Connected s;
  // The configured form is a type digit, a semicolon and hex digits: 1 with 16 digits is a port
  // name, 2 with four is domain and port, 3 with six is a port address. Type 9 is not known to the
  // reader.
  std::vector<std::string> configured = {"1;210000E08B000001", "2;0503", "3;0A0B0C", "9;junk"};
  for (int i = 0; i < 80; ++i) {
    char text[32];
    // Ten fixed digits and six from the counter make the 16 of a port name. The values run from 2
    // to 81, so none repeats the first entry, which would end the walk as an error.
    std::snprintf(text, sizeof text, "1;2100000000%06X", i + 2);
    configured.push_back(text);
  }
  s.peer.set_zone_members("z1", false, configured);
  int count = 0;
  ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
  const std::size_t m = s.peer.log().size();
  ASSERT_EQ(zsw_fzsGetZoneMemberList(s.h, "z1", &count, &types, &ids), ZSW_SUCCESS);
  // 4 entries and 80 generated ones make 84, less the one skipped. The entries behind it move up,
  // so positions in the result are not positions on the switch.
  ASSERT_EQ(count, 83) << "the undecodable entry is skipped";
  EXPECT_EQ(types[0], ZSW_ZMT_NODEPORTNAME);
  EXPECT_EQ(ids[0].NodePortName[7], 0x01);
  EXPECT_EQ(types[1], ZSW_ZMT_DOMAIN_PORT);
  EXPECT_EQ(ids[1].DomainPortID.DomainId, 5);
  EXPECT_EQ(ids[1].DomainPortID.PortNo, 3);
  EXPECT_EQ(types[2], ZSW_ZMT_NODEPORTID);
  EXPECT_EQ(ids[2].NodePortID.port, 0x0C);
  zsw_libFreeMemory(types);
  zsw_libFreeMemory(ids);
  const auto gets = s.getsSince(m);
  ASSERT_EQ(gets.size(), 3u);
  // Pages are counted in entries sent, skipped ones included: the 75th entry is the one generated
  // for i = 70, and 70 + 2 is 0x48. The follow-up get names that entry without its "1;", and one
  // more get comes after the remaining nine.
  EXPECT_EQ(gets[1], "Oper.Zoning.Zone.z1.ZoneMemberList.75.2100000000000048") << "the last entry without two characters";

  // The active form: two leading characters, then the digits by their count.
  ZSW_FZS_ZONEMEMBER_TYPE_T type{};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  // This form has no type digit, so the number of digits decides: six make a port address, four a
  // domain and port. What the two leading characters are does not matter, as "xx" and ".." both
  // pass.
  ASSERT_TRUE(zsw_smlCnvToZSWZoneMemberByLen("xx0A0B0C", &type, &id));
  EXPECT_EQ(type, ZSW_ZMT_NODEPORTID);
  ASSERT_TRUE(zsw_smlCnvToZSWZoneMemberByLen("..0710", &type, &id));
  EXPECT_EQ(id.DomainPortID.PortNo, 0x10);
  // The refused texts are one shorter than the two-character prefix, a port name with five digits
  // instead of 16, and a domain that is not hex.
  EXPECT_FALSE(zsw_smlCnvToZSWZoneMemberByLen("x", &type, &id));
  EXPECT_FALSE(zsw_smlCnvToZSWZoneMember("1;21000", &type, &id));
  EXPECT_FALSE(zsw_smlCnvToZSWZoneMember("2;zz03", &type, &id));
  char text[20];
  id = ZSW_FZS_ZONEMEMBER_IDENTIFIER_T{};
  id.DomainPortID.DomainId = 0xAB;
  // Two hex digits are the least written for a port, not the most: 0x0C is padded to "0c", while
  // 0x1CD keeps all three digits. Cut to two it would read "cd", which is port 0xCD.
  id.DomainPortID.PortNo = 0x1CD;
  EXPECT_STREQ(zsw_smlCnvFromZSWZoneMember(text, ZSW_ZMT_DOMAIN_PORT, id), "ab1cd") << "never another port";
  id.DomainPortID.PortNo = 0x0C;
  EXPECT_STREQ(zsw_smlCnvFromZSWZoneMember(text, ZSW_ZMT_DOMAIN_PORT, id), "ab0c");
  // A type without a text form gives the word "Invalid" and not null, so a caller testing for null
  // would not notice it.
  EXPECT_STREQ(zsw_smlCnvFromZSWZoneMember(text, ZSW_ZMT_NODENAME, id), "Invalid");

  // A value ending with a member already returned: 1 and no members.
  s.peer.set_zone_members("dup", false, {"2;0101", "2;0102", "2;0101"});
  // The last entry equals the first, so following it would ask again from a point already passed.
  EXPECT_EQ(zsw_fzsGetZoneMemberList(s.h, "dup", &count, &types, &ids), ZSW_ERR_FAILED);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(types, nullptr);
  EXPECT_EQ(ids, nullptr);
  // A switch that hands the same page again, its last entry one the reader
  // skips, is not followed for ever.
  s.peer.on_sml_get("Oper.Zoning.Zone.loop.ZoneMemberList.", [](const std::string&, int&) {
    // Every get below this prefix receives the same page. Since "9;junk" never enters the result,
    // comparing the page's last entry with the members returned so far would not reveal the
    // repeat.
    return std::optional<std::string>("2;0101,9;junk");
  });
  EXPECT_EQ(zsw_fzsGetZoneMemberList(s.h, "loop", &count, &types, &ids), ZSW_ERR_FAILED);
  EXPECT_EQ(types, nullptr);
}

// A switch whose pages keep naming new zones or members would grow a list
// for ever: past the walk's bound the read ends with 38 and hands nothing
// out.
TEST(ZoningReads, ListsPastTheWalksBoundEndWithAnError) {
  Connected s;
  std::vector<std::string> zones, members;
  // The bound is inclusive, which gives 16385 distinct entries. They must differ, because a
  // repeated one would end the walk earlier with ZSW_ERR_FAILED and the length limit would not be
  // reached.
  for (int i = 0; i <= 16384; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "zone%05d", i);
    zones.push_back(text);
    std::snprintf(text, sizeof text, "1;2100000000%06X", i + 1);
    members.push_back(text);
  }
  s.peer.set_paged_list("Oper.Zoning.ZoneList", zones);
  s.peer.set_zone_members("z1", false, members);
  int count = -1;
  ZSW_FZS_ZONE_NAME_T* names = nullptr;
  EXPECT_EQ(zsw_fzsGetZoneList(s.h, &count, &names), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
  // Set back to -1 so that the member read has to clear the count by itself; the zone read has
  // just left 0 there.
  count = -1;
  EXPECT_EQ(zsw_fzsGetZoneMemberList(s.h, "z1", &count, &types, &ids), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(types, nullptr);
  EXPECT_EQ(ids, nullptr);
}

TEST(ZoningReads, FrontEndChecksAndSingleValues) {
  Connected s;
  int count = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
  const std::string longName(65, 'z');
  const std::size_t m = s.peer.log().size();
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(nullptr, "a", &count, &zones), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(s.h, nullptr, &count, &zones), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(s.h, longName.c_str(), &count, &zones), ZSW_ERR_INVALID_VALUE);
  // Names become part of a dotted attribute path, as in Oper.Zoning.ZoneSet.prod.FirstZone. A
  // semicolon or a dot inside a name would change how the request reads, so both are refused.
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(s.h, "a;Cmd.Zoning.ClearConfig", &count, &zones), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_fzsGetZoneMemberList(s.h, "z.1", &count, &types, &ids), ZSW_ERR_INVALID_VALUE);
  // None of the five refused calls sent a get, so the checks run before any request is built.
  EXPECT_TRUE(s.getsSince(m).empty());

  ZSW_FZS_ZONESET_NAME_T active;
  s.peer.set_attribute("Oper.Zoning.ActiveZoneSet", "");
  // The switch answers this get successfully with an empty value; the library turns that into an
  // error of its own, not into an empty name.
  EXPECT_EQ(zsw_fzsGetActiveZonesetName(s.h, active), ZSW_ERR_NO_ACTIVE_ZONESET);
  s.peer.set_attribute("Oper.Zoning.ActiveZoneSet", "prod");
  ASSERT_EQ(zsw_fzsGetActiveZonesetName(s.h, active), ZSW_SUCCESS);
  EXPECT_STREQ(active, "prod");
  ZSW_FZS_ZONE_TYPE_T type{};
  s.peer.set_attribute("Oper.Zoning.Zone.db.ZoneType", "HardACL");
  ASSERT_EQ(zsw_fzsGetZoneType(s.h, "db", &type), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZT_HARD_ACL);

  // The mode is changed on the open connection and stays so for the rest of the test, which is why
  // the reads that must succeed come earlier.
  zsw_connSetOperatingMode(s.h, ZSW_OM_TRANSPARENT);
  EXPECT_EQ(zsw_fzsGetZoneList(s.h, &count, &zones), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsGetZonesetZoneList(s.h, longName.c_str(), &count, &zones), ZSW_ERR_INVALID_VALUE)
      << "the name check comes first";

  // The revision is fixed when a peer is built, so the older switch needs its own peer and handle.
  Connected old(0x01010000);
  EXPECT_EQ(zsw_fzsGetZoneMemberList(old.h, "z1", &count, &types, &ids), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

}  // namespace
