// Every list the library walks over a switch's answers, against a switch
// whose lists never end: past its last name a First/Next list gives its
// first again, a paged list its first page, the older platform's account
// list never says it is done. Each walk reads the same list whole when it
// ends, and ends with an error after a bounded number of requests when it
// does not, handing nothing out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_fabricapi.h"
#include "zsw_routeapi.h"
#include "zsw_securityapi.h"
#include "zvsim/switch_peer.h"

namespace {

using Fill = std::function<void(zvsim::SwitchPeer&)>;
using Read = std::function<ZSW_RESULT_T(ZSW_SWITCH_HANDLE_T, int* count)>;

// What a read answers when it handed a list out with an error.
constexpr ZSW_RESULT_T kHandedWithError = 0x7fff;

// A list read that frees what it hands out; an error with a list handed
// out reads as kHandedWithError.
template <typename T, typename Call>
Read reads(Call call) {
  // The lambda keeps its own copy of the call, so a Walk row can hold it as a plain Read. The list
  // type is needed only here, so rows with different element types share one table.
  return [call](ZSW_SWITCH_HANDLE_T h, int* count) {
    // Starts null because the pointer is the only sign that a list was handed out. The test is
    // taken before the list is freed, and the pointer is not followed afterwards.
    T* list = nullptr;
    const ZSW_RESULT_T rc = call(h, count, &list);
    const bool handed = list != nullptr;
    if (list != nullptr) zsw_libFreeMemory(list);
    // An error with no list passes through unchanged, and so does success. Only an error together
    // with a list is replaced, so the test can tell the two failures apart.
    return handed && rc != ZSW_SUCCESS ? kHandedWithError : rc;
  };
}

// Each item is appended to the prefix as it stands, so the prefix must end with a dot:
// "Oper.Fabric.Entry.1." and "WWN" give "Oper.Fabric.Entry.1.WWN".
void attributes(zvsim::SwitchPeer& peer, const std::string& at,
                const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [item, value] : values) peer.set_attribute(at + item, value);
}

// The keys alone make the list; each key also needs its own attributes, since a walk that reads an
// entry asks for them under that key. The last two digits of the key complete the 16 digits of the
// port name.
void nameServer(zvsim::SwitchPeer& peer) {
  const std::vector<std::string> keys = {"010100", "010200"};
  peer.set_first_next_list("Oper.NameServer.FirstNsEntry", "Oper.NameServer.NextNsEntry", keys);
  for (const std::string& key : keys)
    attributes(peer, "Oper.NameServer.Entry." + key + ".",
               {{"PortNumber", "5"}, {"PortWwn", "2100000000C0AA" + key.substr(4)}, {"NodeWwn", "2000000000C0AA01"},
                {"COSList", "3"}, {"NodeIPAddress", "0a000102"}, {"FC4TypeBitMap", "000001"},
                {"SymPortName", "p"}, {"SymNodeName", "n"}, {"PortType", "N"}});
}

void switchList(zvsim::SwitchPeer& peer) {
  // The principal is the first switch below: domain "1" gets the WWN "100000C0DD00000" plus "1",
  // which is this same value.
  peer.set_attribute("Oper.Switch.WhoIsPrincipal", "100000C0DD000001");
  peer.set_first_next_list("Oper.Fabric.FirstDomainID", "Oper.Fabric.NextDomainID", {"1", "2"});
  for (const char* d : {"1", "2"})
    attributes(peer, std::string("Oper.Fabric.Entry.") + d + ".",
               {{"WWN", std::string("100000C0DD00000") + d}, {"NodeID", std::string("FFFC0") + d},
                {"SymNodeName", "sw"}, {"NodeIPAddress", "7f000001"}});
}

// A list within a list: each of the two domains has its own First/Next list of in ports. The count
// checked by the test is that of the domains, 2, not of the four in ports.
void steering(zvsim::SwitchPeer& peer) {
  peer.set_first_next_list("Oper.Steering.FirstTableEntry", "Oper.Steering.NextTableEntry", {"2", "3"});
  for (const char* d : {"2", "3"}) {
    const std::string at = std::string("Oper.Steering.Entry.") + d + ".";
    peer.set_attribute(at + "DefaultOutPort", "9");
    // The inner list's names carry the domain, as in "Oper.Steering.Entry.2.FirstInPort", so the
    // two in-port lists stay apart although both hold "0" and "1".
    peer.set_first_next_list(at + "FirstInPort", at + "NextInPort", {"0", "1"});
    peer.set_attribute(at + "InPort.0.OutPort", "1");
    peer.set_attribute(at + "InPort.1.OutPort", "2");
  }
}

// The group name g1 is part of every attribute here and must stay the same as the name passed to
// zsw_secGetGroupMembers in the table of walks.
void groupMembers(zvsim::SwitchPeer& peer) {
  const std::vector<std::string> wwns = {"210000E5A0000001", "210000E5A0000002"};
  peer.set_first_next_list("Oper.Security.Group.g1.FirstGroupMember", "Oper.Security.Group.g1.NextGroupMember", wwns);
  for (const std::string& wwn : wwns)
    attributes(peer, "Oper.Security.Group.g1.GroupMember." + wwn + ".",
               {{"Auth", "None"}, {"Binding", "None"}, {"Hash", "None"}, {"Secret", "0"}, {"HashSecondary", "None"},
                {"SecretSecondary", "0"}});
}

// One list and the way to read it. A new row must give a list of exactly two entries, because the
// test checks every row against that count.
struct Walk {
  const char* what;
  bool older;     // the older platform's account list: its own knob
  Fill fill;      // the list, ending
  Read read;
};

// Returns a copy, so a walk can't change a named profile for the next. The current platform's
// profile has the security feature switched on for the security walks.
zvsim::SwitchProfile profileFor(bool older) {
  if (older) return *zvsim::SwitchProfile::named("torvik");
  zvsim::SwitchProfile p;
  p.attributes["Oper.Switch.SecurityFeature"] = "True";
  return p;
}

// Each walk runs twice over one connection: first with a list that ends, which shows that the read
// works at all, then with the same list repeating. Without the first pass, a read that always
// failed would look right in the second.
TEST(EndlessLists, EveryWalkEndsWithAnErrorWhenTheSwitchsListNeverEnds) {
  const Walk walks[] = {
      {"zonesets", false,
       [](zvsim::SwitchPeer& p) {
         p.set_first_next_list("Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", {"a", "b"});
       },
       reads<ZSW_FZS_ZONESET_NAME_T>(zsw_fzsGetZonesetList)},
      {"zones of a zoneset", false,
       [](zvsim::SwitchPeer& p) {
         p.set_first_next_list("Oper.Zoning.ZoneSet.a.FirstZone", "Oper.Zoning.ZoneSet.a.NextZone", {"z1", "z2"});
       },
       reads<ZSW_FZS_ZONE_NAME_T>([](ZSW_SWITCH_HANDLE_T h, int* n, ZSW_FZS_ZONE_NAME_T** l) {
         return zsw_fzsGetZonesetZoneList(h, "a", n, l);
       })},
      {"all zones in pages", false,
       [](zvsim::SwitchPeer& p) { p.set_paged_list("Oper.Zoning.ZoneList", {"z1", "z2"}); },
       reads<ZSW_FZS_ZONE_NAME_T>(zsw_fzsGetZoneList)},
      {"security sets in pages", false,
       [](zvsim::SwitchPeer& p) { p.set_paged_list("Oper.Security.SecuritySetList", {"s1", "s2"}); },
       reads<ZSW_SECURITY_SET_NAME_T>(zsw_secGetSecuritySetList)},
      {"security groups in pages", false,
       [](zvsim::SwitchPeer& p) {
         p.set_paged_list("Oper.Security.GroupList", {"g1", "g2"});
         // The group list carries names only; the type of each group is an attribute of its own,
         // so both names need one.
         p.set_attribute("Oper.Security.Group.g1.GroupType", "ISL");
         p.set_attribute("Oper.Security.Group.g2.GroupType", "Fabric");
       },
       reads<ZSW_SECURITY_GROUP_T>(zsw_secGetGroupList)},
      {"members of a security group", false, groupMembers,
       reads<ZSW_SECURITY_MEMBER_T>([](ZSW_SWITCH_HANDLE_T h, int* n, ZSW_SECURITY_MEMBER_T** l) {
         return zsw_secGetGroupMembers(h, "g1", n, l);
       })},
      {"name server", false, nameServer,
       reads<ZSW_UNS_RECORD_T>(zsw_unsGetSwitchNameserverData)},
      {"switches of the fabric", false, switchList,
       reads<ZSW_FCS_SWITCH_T>(zsw_fcsGetSwitchList)},
      {"steering table and its in ports", false, steering,
       reads<ZSW_STEERING_T>(zsw_rtGetSteeringTable)},
      {"accounts", false, [](zvsim::SwitchPeer&) {},
       reads<ZSW_USER_INFO_T>(zsw_swUserGetList)},
      {"logged-in users", false, [](zvsim::SwitchPeer&) {},
       reads<ZSW_USERNAME_T>(zsw_swCurrUserList)},
      {"older platform's accounts", true, [](zvsim::SwitchPeer&) {},
       reads<ZSW_USER_INFO_T>(zsw_swUserGetList)},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.what);
    // A new peer for each walk, so lists, knobs and the request log of one row do not reach the
    // next.
    zvsim::SwitchPeer peer(profileFor(w.older));
    ZSW_SWITCH_HANDLE_T h = nullptr;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
    // The three account rows fill in nothing: the two entries they expect are those the peer
    // already has.
    w.fill(peer);
    // No read should answer -1, so a count left untouched fails the check below.
    int count = -1;
    EXPECT_EQ(w.read(h, &count), ZSW_SUCCESS) << "the list read whole while it ends";
    EXPECT_EQ(count, 2);

    // Exactly one of the two knobs is on: the account list of the older platform has its own, all
    // other rows use the repeating lists.
    peer.update_knobs([&](zvsim::SwitchKnobs& k) {
      k.sml_lists_repeat = !w.older;
      k.um_list_never_ends = w.older;
    });
    // The log already holds the connect and the first read, so only its growth from here is
    // measured. With 20 requests before, up to 83 after would pass.
    const std::size_t before = peer.log().size();
    count = -1;
    const ZSW_RESULT_T rc = w.read(h, &count);
    EXPECT_NE(rc, ZSW_SUCCESS);
    EXPECT_NE(rc, kHandedWithError) << "a list handed out with the error";
    // The count was set back to -1, so 0 here means the failing read wrote it.
    EXPECT_EQ(count, 0);
    EXPECT_LT(peer.log().size() - before, 64u) << "the walk stopped soon after the list came round";
    zsw_Disconnect(h);
  }
}

}  // namespace
