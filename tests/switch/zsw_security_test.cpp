// Fabric security against a simulated switch: the edit framing of changes,
// member commands per authentication, port binding differences, and the
// lists and walks that read the objects back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_securityapi.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// One simulated switch with one open session on it; the tests build their own, so no attributes or
// log entries carry over between them. The destructor's body runs before the members are
// destroyed, so the session is closed while the peer still exists.
struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  // The handlers go in before the connection is made. A failed connect is only recorded, because
  // gtest's ASSERT macros cannot be used in a constructor; the test body then still runs.
  explicit Connected(zvsim::SwitchProfile p = secured()) : peer(p) {
    // The switch takes every security command; the tests read what was sent.
    peer.on_sml_set("Cmd.Security.", [](const std::string&) { return 0; });
    peer.on_sml_set("Config.Security.", [](const std::string&) { return 0; });
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  // The handle starts as null, so a session that was never opened is not disconnected.
  ~Connected() {
    if (h != nullptr) zsw_Disconnect(h);
  }
  // Static because it serves as the constructor's default argument, where there is no object yet.
  // Both features are on here; a test that needs them off passes its own profile.
  static zvsim::SwitchProfile secured() {
    zvsim::SwitchProfile p;
    p.attributes["Oper.Switch.SecurityFeature"] = "True";
    p.attributes["Oper.Switch.PortBindingFeature"] = "True";
    return p;
  }
  // A position in the peer's log, taken before a call and handed to sets() after it. It counts
  // every logged request, reads included, so comparing two marks is stricter than finding sets()
  // empty.
  std::size_t mark() const { return peer.sml_log().size(); }
  // The set commands since mark, without their "set " prefix.
  std::vector<std::string> sets(std::size_t mark) const {
    std::vector<std::string> out;
    // rfind with position 0 is a starts-with test, so reads are dropped: "set Cmd.Switch.RelAdmin"
    // comes out as "Cmd.Switch.RelAdmin".
    for (const auto& e : zvswtest::requests_since(peer.sml_log(), mark))
      if (e.rfind("set ", 0) == 0) out.push_back(e.substr(4));
    return out;
  }
};

// Builds a member whose bytes are easy to recognise in a command. The WWN reads 210000E5A0000007
// in a path, the primary secret is 00, 01 up to 13 in hex, and the secondary one is AB followed by
// zeros. Both secrets and the primary hash are filled in whatever the mode, so a test can tell
// that the unneeded ones are not sent. Domain 0 means unbound.
ZSW_SECURITY_MEMBER_T member(ZSW_AUTHENTICATION_MODE_T mode, ZSW_HASH_ALGORITHM_T second, ZSW_DOMAINID_T domain) {
  ZSW_SECURITY_MEMBER_T m{};
  const std::uint8_t wwn[8] = {0x21, 0, 0, 0xE5, 0xA0, 0, 0, 0x07};
  std::memcpy(m.ID.WWN, wwn, 8);
  m.AuthenticationMode = mode;
  m.PrimaryHash = ZSW_HA_SHA1;
  for (int i = 0; i < 20; ++i) m.PrimarySecret.SHA1[i] = static_cast<std::uint8_t>(i);
  m.SecondaryHash = second;
  m.SecondarySecret.MD5[0] = 0xAB;
  m.BindingDomainID = domain;
  return m;
}

// Every set and group name goes into a dotted command path: a name holding
// a path's separator, a command's separator or mark, a line end or the
// section sign is refused by every command that carries it, and nothing
// reaches the switch.
TEST(SecurityChanges, NamesThatWouldSplitACommandAreRefusedEverywhere) {
  Connected s;
  // The last name is written as two literals because a hex escape takes in every hex digit after
  // it: the b would otherwise become part of \xA7. C2 A7 is the section sign in UTF-8.
  const std::vector<std::string> bad = {"prod.RemoveGroup.g1", "a;Cmd.Switch.Reset", "a#1", "a\nb",
                                        "a\xC2\xA7" "b"};
  using Call = ZSW_RESULT_T (*)(ZSW_SWITCH_HANDLE_T, const char*);
  // Captureless lambdas convert to the plain Call pointer, which brings the different signatures
  // into one table. A command that carries two names has two rows, each with a well-formed name in
  // the other place, so a refusal can only be due to the name under test.
  const std::pair<const char*, Call> calls[] = {
      {"create set", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secCreateSecuritySet(h, n); }},
      {"delete set", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secDeleteSecuritySet(h, n); }},
      {"activate set", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secActivateSecuritySet(h, n); }},
      {"create group",
       [](ZSW_SWITCH_HANDLE_T h, const char* n) {
         // The zeroed struct supplies the terminator, since the copy takes only the characters.
         // The longest name in the table has 19 of them, and min keeps the copy within the field.
         ZSW_SECURITY_GROUP_T g{};
         std::memcpy(g.Name, n, std::min(std::strlen(n), sizeof g.Name));
         g.Type = ZSW_ST_ISL;
         return zsw_secCreateGroup(h, g);
       }},
      {"delete group", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secDeleteGroup(h, n); }},
      {"add group: set", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secAddGroup(h, n, "g1"); }},
      {"add group: group", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secAddGroup(h, "s1", n); }},
      {"remove group: set", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secRemoveGroup(h, n, "g1"); }},
      {"remove group: group", [](ZSW_SWITCH_HANDLE_T h, const char* n) { return zsw_secRemoveGroup(h, "s1", n); }},
      {"add member",
       [](ZSW_SWITCH_HANDLE_T h, const char* n) {
         return zsw_secAddMember(h, n, member(ZSW_AM_NONE, ZSW_HA_NONE, 0));
       }},
      {"remove member",
       [](ZSW_SWITCH_HANDLE_T h, const char* n) {
         ZSW_SECURITY_MEMBER_ID_T id{};
         id.WWN[0] = 0x21;
         return zsw_secRemoveMember(h, n, id);
       }},
      {"members of a group",
       [](ZSW_SWITCH_HANDLE_T h, const char* n) {
         // Reads are in the table too, because their group name becomes part of the requested
         // path, as in Oper.Security.Group.g1.FirstGroupMember.
         int count = 0;
         ZSW_SECURITY_MEMBER_T* m = nullptr;
         return zsw_secGetGroupMembers(h, n, &count, &m);
       }},
      {"groups of a set",
       [](ZSW_SWITCH_HANDLE_T h, const char* n) {
         int count = 0;
         ZSW_SECURITY_GROUP_T* g = nullptr;
         return zsw_secGetSecuritySetGroups(h, n, &count, &g);
       }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    for (const std::string& name : bad) {
      // The whole log is compared and not just the set commands, so even a read or a request for
      // the admin lock sent ahead of the name check would fail the test.
      const std::size_t mark = s.peer.sml_log().size();
      EXPECT_EQ(call(s.h, name.c_str()), ZSW_ERR_INVALID_VALUE) << name;
      EXPECT_EQ(s.peer.sml_log().size(), mark) << name << ": nothing reaches the switch";
    }
  }
  // The names the zoning alphabet allows still go through.
  ASSERT_EQ(zsw_secCreateSecuritySet(s.h, "Set_1-$^"), ZSW_SUCCESS);
}

// Fixes the frame around a change: take the admin lock, open the edit, send the change, save,
// release the lock. The change therefore stands at index 2, which the later tests count on.
TEST(SecurityChanges, EditFramingAndNameChecks) {
  Connected s;
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_secCreateSecuritySet(s.h, "set1"), ZSW_SUCCESS);
  EXPECT_EQ(s.sets(mark), (std::vector<std::string>{"Cmd.Switch.ReqAdmin", "Cmd.Security.EditConfig",
                                                    "Cmd.Security.SecuritySet.set1.Create",
                                                    "Cmd.Security.SaveConfig", "Cmd.Switch.RelAdmin"}));
  // The mark is moved past the successful create, so the one emptiness check below covers all four
  // refused calls. 65 characters is one more than a name may have. A null pointer gets a different
  // code from a bad name.
  mark = s.mark();
  for (const std::string& bad : {std::string(), std::string(65, 's'), std::string("a;b")})
    EXPECT_EQ(zsw_secCreateSecuritySet(s.h, bad.c_str()), ZSW_ERR_INVALID_VALUE) << bad;
  EXPECT_EQ(zsw_secCreateSecuritySet(s.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(s.sets(mark).empty());
  // Only create refuses an empty name; delete sends it, which leaves two dots in a row in the
  // path. The refused calls sent nothing, so the old mark still puts this change at index 2.
  ASSERT_EQ(zsw_secDeleteSecuritySet(s.h, ""), ZSW_SUCCESS) << "an empty name goes to the switch";
  EXPECT_EQ(s.sets(mark)[2], "Cmd.Security.SecuritySet..Delete");

  // A refused change cancels the edit and still releases the lock.
  s.peer.on_sml_set("Cmd.Security.Group.", [](const std::string&) { return 4; });
  // The handler for the longer prefix answers the group command with 4, while EditConfig still
  // gets 0 from the general one. The refusal thus falls in the middle of an open edit.
  mark = s.mark();
  EXPECT_NE(zsw_secDeleteGroup(s.h, "g1"), ZSW_SUCCESS);
  const auto sent = s.sets(mark);
  // Five commands as on success, with CancelConfig in the place of SaveConfig. The assertion stops
  // the test before a shorter list is indexed.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[3], "Cmd.Security.CancelConfig");
  EXPECT_EQ(sent[4], "Cmd.Switch.RelAdmin");
}

TEST(SecurityChanges, MemberCommandsPerAuthentication) {
  // Each tail is the exact order expected after the member is added. Without authentication
  // neither hash nor secret is sent, though member() fills them in; with ZSW_HA_NONE as second
  // hash the secondary secret stays out as well. A Binding command appears only for a domain other
  // than 0.
  const struct {
    const char* what;
    ZSW_SECURITY_MEMBER_T m;
    std::vector<std::string> tail;  // commands after AddGroupMember
  } rows[] = {
      {"none, unbound", member(ZSW_AM_NONE, ZSW_HA_SHA1, 0), {"Auth.None"}},
      {"none, bound", member(ZSW_AM_NONE, ZSW_HA_SHA1, 5), {"Auth.None", "Binding.5"}},
      {"chap with SHA-1 only",
       member(ZSW_AM_CHAP, ZSW_HA_NONE, 0),
       {"Auth.Chap", "Hash.SHA-1", "Secret.000102030405060708090A0B0C0D0E0F10111213"}},
      {"chap with both",
       member(ZSW_AM_CHAP, ZSW_HA_MD5, 0),
       {"Auth.Chap", "Hash.SHA-1", "Secret.000102030405060708090A0B0C0D0E0F10111213", "HashSecondary.MD5",
        "SecretSecondary.AB000000000000000000000000000000"}},
  };
  Connected s;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows share one session, so each takes its own mark. The last row, for example, must give
    // 5 + 5 = 10 commands, with its tail at indexes 3 to 7.
    const std::size_t mark = s.mark();
    ASSERT_EQ(zsw_secAddMember(s.h, "g1", r.m), ZSW_SUCCESS);
    const auto sent = s.sets(mark);
    // ReqAdmin, EditConfig, the group, SaveConfig, RelAdmin.
    ASSERT_EQ(sent.size(), 5 + r.tail.size());
    EXPECT_EQ(sent[2], "Cmd.Security.Group.g1.AddGroupMember.210000E5A0000007");
    for (std::size_t i = 0; i < r.tail.size(); ++i)
      EXPECT_EQ(sent[3 + i], "Cmd.Security.Group.g1.GroupMember.210000E5A0000007." + r.tail[i]);
  }
}

TEST(SecurityReads, ListsAndMemberWalk) {
  Connected s;
  // The second name has 70 characters, six more than the field keeps; the list still succeeds and
  // the name is cut.
  s.peer.set_paged_list("Oper.Security.SecuritySetList", {"alpha", std::string(70, 'z')});
  s.peer.set_paged_list("Oper.Security.GroupList", {"g1", "g2"});
  s.peer.set_attribute("Oper.Security.Group.g1.GroupType", "ISL");
  // A type text without a value of its own in this API reads as ZSW_ST_OTHER and does not fail the
  // list.
  s.peer.set_attribute("Oper.Security.Group.g2.GroupType", "Fabric");
  int count = 0;
  ZSW_SECURITY_SET_NAME_T* names = nullptr;
  ASSERT_EQ(zsw_secGetSecuritySetList(s.h, &count, &names), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[0], "alpha");
  EXPECT_EQ(std::strlen(names[1]), 64u) << "a longer name is cut to its field";
  // Lists handed out by the library belong to the caller and go back through zsw_libFreeMemory.
  zsw_libFreeMemory(names);
  ZSW_SECURITY_GROUP_T* groups = nullptr;
  ASSERT_EQ(zsw_secGetGroupList(s.h, &count, &groups), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(groups[0].Type, ZSW_ST_ISL);
  EXPECT_EQ(groups[1].Type, ZSW_ST_OTHER);
  zsw_libFreeMemory(groups);

  const std::string a = "210000E5A0000001", b = "210000E5A0000002";
  s.peer.set_first_next_list("Oper.Security.Group.g1.FirstGroupMember", "Oper.Security.Group.g1.NextGroupMember",
                             {a, b});
  // 40 hex digits are 20 bytes and fill a SHA-1 secret exactly, so its last byte, index 19, is FF.
  // 42 digits are one byte too many: that secret is left zero and not cut, while the member itself
  // is still returned with its binding and mode.
  for (const auto& [wwn, binding, secret] :
       {std::tuple{a, "None", std::string(40, 'F')}, std::tuple{b, "7", std::string(42, 'F')}}) {
    const std::string at = "Oper.Security.Group.g1.GroupMember." + wwn + ".";
    s.peer.set_attribute(at + "Auth", "Chap");
    s.peer.set_attribute(at + "Binding", binding);
    s.peer.set_attribute(at + "Hash", "SHA-1");
    s.peer.set_attribute(at + "Secret", secret);
    s.peer.set_attribute(at + "HashSecondary", "None");
    s.peer.set_attribute(at + "SecretSecondary", "0");
  }
  ZSW_SECURITY_MEMBER_T* members = nullptr;
  ASSERT_EQ(zsw_secGetGroupMembers(s.h, "g1", &count, &members), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(members[0].BindingDomainID, 0) << "\"None\" reads as no binding";
  EXPECT_EQ(members[0].PrimarySecret.SHA1[19], 0xFF);
  EXPECT_EQ(members[1].BindingDomainID, 7);
  const ZSW_AUTHENTICATION_SECRET_T zero{};
  EXPECT_EQ(std::memcmp(&members[1].PrimarySecret, &zero, sizeof zero), 0) << "42 digits do not fit: all zero";
  EXPECT_EQ(members[1].AuthenticationMode, ZSW_AM_CHAP);
  zsw_libFreeMemory(members);

  // No members at all.
  s.peer.set_first_next_list("Oper.Security.Group.g2.FirstGroupMember", "Oper.Security.Group.g2.NextGroupMember", {});
  // A pointer that is not null, never followed, shows that the call itself writes the null. count
  // likewise still holds 2 from the read before.
  members = reinterpret_cast<ZSW_SECURITY_MEMBER_T*>(&count);
  ASSERT_EQ(zsw_secGetGroupMembers(s.h, "g2", &count, &members), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(members, nullptr);

  // A member key goes back into the next request's path: one that is not
  // a WWN's hex digits ends the walk before it is sent.
  for (const std::string& key : {std::string("2100.Secret"), std::string("21 00"), std::string(17, 'A')}) {
    SCOPED_TRACE(key);
    // Replaces the empty first key set above. The first two keys hold a character that is not a
    // hex digit; the third is all hex digits but has 17 of them, one more than a WWN.
    s.peer.set_attribute("Oper.Security.Group.g2.FirstGroupMember", key);
    const std::size_t mark = s.peer.sml_log().size();
    members = nullptr;
    EXPECT_EQ(zsw_secGetGroupMembers(s.h, "g2", &count, &members), ZSW_ERR_INVALID_RESPONSE);
    EXPECT_EQ(members, nullptr);
    // The key is searched with a dot after it, the form it would have as a piece of a member's
    // attribute path.
    for (const auto& e : zvswtest::requests_since(s.peer.sml_log(), mark))
      EXPECT_EQ(e.find(key + "."), std::string::npos) << e;
  }
}

// A switch's group names go into the type requests' paths, the last of a
// page also into the next page's: a name the caller's rule refuses (a dot or
// a command's separator, wherever it stands on the page, or more than the
// field holds) ends the walk with 38 before anything is asked with it, and
// nothing is handed out. A set list takes its last name back as a page key.
TEST(SecurityReads, SwitchNamesFollowTheCallersRuleWhereverTheyStand) {
  Connected s;
  using Read = std::function<ZSW_RESULT_T(ZSW_SWITCH_HANDLE_T, int*, bool*)>;
  // Wraps a group list call in the common Read form, taking either a library function or a lambda.
  // The call is captured by value, so the returned Read does not depend on this parameter. handed
  // is noted before the list is released, as the pointer means nothing afterwards.
  auto groups = [](auto call) -> Read {
    return [call](ZSW_SWITCH_HANDLE_T h, int* count, bool* handed) {
      ZSW_SECURITY_GROUP_T* list = nullptr;
      const ZSW_RESULT_T rc = call(h, count, &list);
      *handed = list != nullptr;
      zsw_libFreeMemory(list);
      return rc;
    };
  };
  // positions says where on the page a bad name must end the read. Group lists are tried at all
  // three places; set names only at the last, the one place where the name is sent back.
  const struct {
    const char* what;
    std::string list;
    Read read;
    std::vector<std::size_t> positions;
  } reads[] = {
      {"all groups", "Oper.Security.GroupList", groups(zsw_secGetGroupList), {0, 1, 2}},
      {"groups of a set", "Oper.Security.SecuritySet.s1.GroupList",
       groups([](ZSW_SWITCH_HANDLE_T h, int* n, ZSW_SECURITY_GROUP_T** l) {
         return zsw_secGetSecuritySetGroups(h, "s1", n, l);
       }),
       {0, 1, 2}},
      {"groups of the active set", "Oper.Security.ActiveSecuritySet.GroupList",
       groups(zsw_secGetActiveSecuritySetGroups), {0, 1, 2}},
      {"set names", "Oper.Security.SecuritySetList",
       [](ZSW_SWITCH_HANDLE_T h, int* count, bool* handed) {
         ZSW_SECURITY_SET_NAME_T* list = nullptr;
         const ZSW_RESULT_T rc = zsw_secGetSecuritySetList(h, count, &list);
         *handed = list != nullptr;
         zsw_libFreeMemory(list);
         return rc;
       },
       {2}},
  };
  // Types are set under both the Group and the ActiveGroup paths, so the clean read in each row
  // finds the ones it asks for.
  for (const std::string& g : {"g1", "g2", "g3"}) {
    s.peer.set_attribute("Oper.Security.Group." + g + ".GroupType", "ISL");
    s.peer.set_attribute("Oper.Security.ActiveGroup." + g + ".GroupType", "Port");
  }
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    // The clean page is read first: with the same list and the same call, a later failure can only
    // come from the name put in.
    s.peer.set_paged_list(r.list, {"g1", "g2", "g3"});
    int count = -1;
    bool handed = false;
    ASSERT_EQ(r.read(s.h, &count, &handed), ZSW_SUCCESS) << "clean names are read whole";
    EXPECT_EQ(count, 3);
    std::vector<std::string> bad = {"g2.Secret", "g1;Cmd.Switch.Reset"};
    // More than one position marks a group list here. The set list is left out because it cuts a
    // name that is too long and still succeeds, as the 70-character one above shows.
    if (r.positions.size() > 1) bad.push_back(std::string(65, 'g'));
    for (const std::string& name : bad) {
      for (std::size_t at : r.positions) {
        SCOPED_TRACE(name + " at " + std::to_string(at));
        std::vector<std::string> page = {"g1", "g2", "g3"};
        page[at] = name;
        s.peer.set_paged_list(r.list, page);
        const std::size_t mark = s.mark();
        // Reset so that the 0 expected below must have been written by the call; handed is
        // overwritten by every read.
        count = -1;
        EXPECT_EQ(r.read(s.h, &count, &handed), ZSW_ERR_INVALID_RESPONSE);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(handed);
        // With the bad name last on the page, the absence of any GroupType request shows that the
        // whole page is checked before the first type is asked for, not name by name.
        for (const auto& e : zvswtest::requests_since(s.peer.sml_log(), mark)) {
          EXPECT_EQ(e.find("GroupType"), std::string::npos) << e << ": no type is asked";
          EXPECT_EQ(e.find(name), std::string::npos) << e;
          EXPECT_EQ(e.rfind("get ", 0), 0u) << e << ": nothing but reads";
        }
      }
    }
  }
}

TEST(SecurityPortBinding, DifferencesOnlyAndBounds) {
  Connected s;
  std::string list;
  for (int i = 0; i < 40; ++i) {
    char wwn[17];
    // 13 fixed characters and three decimal digits make 16, plus the terminator. The digits are
    // then read as hex, so device 31 ends in the byte 0x31.
    std::snprintf(wwn, sizeof wwn, "2100000000000%03d", i);
    list += (i ? "," : "") + std::string(wwn);
  }
  s.peer.set_attribute("Config.Security.PortBinding.4.Enable", "True");
  s.peer.set_attribute("Oper.Security.PortBinding.4.ListWWN", list);
  ZSW_PORTBINDING_CONFIG_T current;
  ASSERT_EQ(zsw_secGetPortBindingConfig(s.h, 4, &current), ZSW_SUCCESS);
  EXPECT_EQ(current.DeviceNamesCount, 32) << "the switch's list is cut at the field";
  EXPECT_EQ(current.PortBindingEnabled, ZSW_TRUE);

  // The eight names beyond the field do not count as a difference: writing back what was read
  // sends no set command, not even the one for the lock.
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_secSetPortBindingConfig(s.h, 4, current), ZSW_SUCCESS);
  EXPECT_TRUE(s.sets(mark).empty()) << "an equal binding sends nothing";

  // Three edits that need four commands: the enable flag, two removals (the dropped last name and
  // the old first one) and one addition. Byte 7 is the last of the WWN, so the new first name ends
  // in 99.
  ZSW_PORTBINDING_CONFIG_T wanted = current;
  wanted.PortBindingEnabled = ZSW_FALSE;
  wanted.DeviceNamesCount = 31;  // drop the last
  wanted.DeviceNames[0][7] = 0x99;  // and replace the first
  mark = s.mark();
  ASSERT_EQ(zsw_secSetPortBindingConfig(s.h, 4, wanted), ZSW_SUCCESS);
  const auto sent = s.sets(mark);
  // Two commands open the change, four carry it and three close it, which puts the differences at
  // indexes 2 to 5 and ActConfig at 7. The removals come before the addition.
  ASSERT_EQ(sent.size(), 2u + 4u + 3u);
  EXPECT_EQ(sent[2], "Config.Security.PortBinding.4.Enable.False");
  EXPECT_EQ(sent[3], "Cmd.Security.PortBinding.4.RemoveWWN.2100000000000000");
  EXPECT_EQ(sent[4], "Cmd.Security.PortBinding.4.RemoveWWN.2100000000000031");
  EXPECT_EQ(sent[5], "Cmd.Security.PortBinding.4.AddWWN.2100000000000099");
  EXPECT_EQ(sent[7], "Cmd.Switch.ActConfig");

  // 0 and 256 are the lowest and highest ports accepted; -1 and 257 just outside are refused
  // below. An end-of-list answer to the first request is an empty binding, not a failure.
  for (int port : {0, 256}) {
    s.peer.set_attribute("Config.Security.PortBinding." + std::to_string(port) + ".Enable", "False");
    s.peer.set_attribute_error("Oper.Security.PortBinding." + std::to_string(port) + ".ListWWN", 24);  // end of list
    EXPECT_EQ(zsw_secGetPortBindingConfig(s.h, port, &current), ZSW_SUCCESS) << port;
    EXPECT_EQ(current.DeviceNamesCount, 0);
  }
  for (int port : {-1, 257}) EXPECT_EQ(zsw_secGetPortBindingConfig(s.h, port, &current), ZSW_ERR_INVALID_PARAMETER);
  // One name more than the field's 32. The port is a good one, so the code differs from that of a
  // port out of range.
  wanted.DeviceNamesCount = 33;
  EXPECT_EQ(zsw_secSetPortBindingConfig(s.h, 4, wanted), ZSW_ERR_INVALID_VALUE);
}

// With the feature off, the library itself must refuse a change. The peer's handlers would accept
// the command and the name is well formed, so neither can be the cause, and the lock is not even
// requested.
TEST(SecurityChecks, FeatureAndMode) {
  zvsim::SwitchProfile plain;
  plain.attributes["Oper.Switch.SecurityFeature"] = "False";
  plain.attributes["Oper.Switch.PortBindingFeature"] = "False";
  Connected s(plain);
  ZSW_SECURITY_CAPS_T caps;
  ASSERT_EQ(zsw_secGetCapabilities(s.h, &caps), ZSW_SUCCESS);
  EXPECT_EQ(caps.SecuritySetSupported, ZSW_FALSE);
  EXPECT_EQ(caps.PortBindingSupported, ZSW_FALSE);
  const std::size_t mark = s.mark();
  EXPECT_NE(zsw_secCreateSecuritySet(s.h, "x"), ZSW_SUCCESS);
  EXPECT_TRUE(s.sets(mark).empty());
}

}  // namespace
