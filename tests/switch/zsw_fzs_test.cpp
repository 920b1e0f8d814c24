// Zoning objects and their XML text: the name rule, member identity, the
// ownership cascade between zonesets and zones, copies, and the zoneset text
// written, read and written again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zsw_api.h"
#include "zsw_fzs.h"

namespace {

// The identifier is value-initialised first, so its bytes beyond the name are zero. Only the last
// byte varies: wwn(0x0A) gives 21 00 00 E0 8B 00 00 0A, which the writer prints as
// 210000E08B00000A.
ZSW_FZS_ZONEMEMBER_IDENTIFIER_T wwn(std::uint8_t last) {
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  const std::uint8_t bytes[8] = {0x21, 0x00, 0x00, 0xE0, 0x8B, 0x00, 0x00, last};
  std::memcpy(id.NodePortName, bytes, 8);
  return id;
}

// Zeroing the identifier first matters because bytes 1 to 3, between the domain and the port, are
// printed in the XML id. Left unset, they would make the expected text unpredictable.
ZSW_FZS_ZONEMEMBER_IDENTIFIER_T domainPort(std::uint8_t domain, std::int32_t port) {
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  id.DomainPortID.DomainId = domain;
  id.DomainPortID.PortNo = port;
  return id;
}

// Frees what a test leaves behind, so the sanitizer lane sees every cascade.
struct Zoneset {
  // The handle is owned here and is null when the library refused to create or read the zoneset,
  // so tests check it before relying on it.
  ZSW_FZS_ZONESET_T h;
  explicit Zoneset(const char* name) : h(zsw_ZonesetCreate(name)) {}
  explicit Zoneset(ZSW_FZS_ZONESET_T handle) : h(handle) {}
  ~Zoneset() {
    // Destroying the zoneset also frees the zones that no other zoneset holds, so a test must not
    // destroy those zones again itself.
    if (h != nullptr) zsw_ZonesetDestroy(&h);
  }
};

std::string save(ZSW_FZS_ZONESET_T zs) {
  char* buffer = nullptr;
  int size = 0;
  // A null buffer with size 0 asks the library to allocate the block, which then has to go back
  // through zsw_libFreeMemory. EXPECT is used because ASSERT returns without a value and so cannot
  // stand in a function that returns a string.
  EXPECT_EQ(zsw_ZonesetSaveToXML(zs, &size, &buffer), ZSW_SUCCESS);
  std::string text = buffer != nullptr ? buffer : "";
  EXPECT_EQ(size, static_cast<int>(text.size()) + 1) << "an empty block grows to the text and its end";
  zsw_libFreeMemory(buffer);
  return text;
}

// The length passed here leaves out the terminating zero, unlike the size that saving reports,
// which is one larger than the text.
ZSW_FZS_ZONESET_T load(const std::string& text) {
  return zsw_ZonesetCreateFromXML(static_cast<int>(text.size()), text.data());
}

// ---- Names -------------------------------------------------------------------------

TEST(ZoningNames, RuleOfCreatorsAndSetters) {
  struct Row {
    std::string name;
    ZSW_RESULT_T setter;  // creators answer null exactly when the setter refuses
  };
  // The rows sit on both sides of the length limit: 64 characters pass and 65 fail. Too long gives
  // the value error, while an empty name or a character outside the alphabet gives the name error.
  const Row rows[] = {
      {std::string(64, 'a'), ZSW_SUCCESS},
      {std::string(65, 'a'), ZSW_ERR_INVALID_VALUE},
      {"", ZSW_ERR_INVALID_NAME},
      {"Zone_1-a$b^c", ZSW_SUCCESS},
      {"9starts_with_digit", ZSW_SUCCESS},
      {"has blank", ZSW_ERR_INVALID_NAME},
      {"has.dot", ZSW_ERR_INVALID_NAME},
      {"semi;colon", ZSW_ERR_INVALID_NAME},
      {"amp&lt", ZSW_ERR_INVALID_NAME},
  };
  // This zone is never added to the zoneset below, so the renames in the loop meet only the
  // spelling rule and never the uniqueness rule.
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate("z");
  Zoneset zs("zs");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ZSW_FZS_ZONE_T created = zsw_ZoneCreate(row.name.c_str());
    // Creators have no result code, so a null handle is the only sign of refusal. The exact reason
    // can be checked only through the setters.
    EXPECT_EQ(created != nullptr, row.setter == ZSW_SUCCESS);
    zsw_ZoneDestroy(&created);
    Zoneset other(row.name.c_str());
    EXPECT_EQ(other.h != nullptr, row.setter == ZSW_SUCCESS);
    EXPECT_EQ(zsw_ZoneSetName(zone, row.name.c_str()), row.setter);
    EXPECT_EQ(zsw_ZonesetSetName(zs.h, row.name.c_str()), row.setter);
  }
  // A null name is a parameter error, kept apart from the empty string, which is a name error.
  EXPECT_EQ(zsw_ZoneCreate(nullptr), nullptr);
  EXPECT_EQ(zsw_ZoneSetName(zone, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_ZoneTestName(nullptr), ZSW_ERR_INVALID_PARAMETER);
  zsw_ZoneDestroy(&zone);
}

TEST(ZoningNames, ZoneNamesAreUniqueInEveryZonesetThatHoldsTheZone) {
  Zoneset a("a"), b("b");
  ZSW_FZS_ZONE_T z1 = zsw_ZoneCreate("z1");
  ZSW_FZS_ZONE_T z2 = zsw_ZoneCreate("z2");
  ZSW_FZS_ZONE_T other = zsw_ZoneCreate("z1");
  // z1 ends up in both zonesets and z2 only in b. A rename of z1 therefore has to be checked
  // against b as well as a.
  ASSERT_EQ(zsw_ZonesetAddZone(a.h, z1), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(b.h, z1), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(b.h, z2), ZSW_SUCCESS);
  // The clash is found by name, although the two zones are different objects. The refused zone
  // stays with the caller, which is why it is destroyed by hand at the end.
  EXPECT_EQ(zsw_ZonesetAddZone(a.h, other), ZSW_ERR_ZONE_ALREADY_EXISTS);
  EXPECT_EQ(zsw_ZoneSetName(z1, "z2"), ZSW_ERR_ZONE_ALREADY_EXISTS) << "z2 is in b";
  EXPECT_EQ(zsw_ZoneSetName(z1, "z1"), ZSW_ERR_ZONE_ALREADY_EXISTS) << "its own name counts";
  EXPECT_EQ(zsw_ZoneSetName(z1, "Z1"), ZSW_SUCCESS) << "names compare case-sensitively";
  // The rename shows up in the zoneset at once: the lookup finds the same handle under the new
  // name and nothing under the old one.
  EXPECT_EQ(zsw_ZonesetFindZone(a.h, "Z1"), z1);
  EXPECT_EQ(zsw_ZonesetFindZone(a.h, "z1"), nullptr);
  zsw_ZoneDestroy(&other);
}

// ---- Members -----------------------------------------------------------------------

TEST(ZoningMembers, CreatorAndSetterRules) {
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T zeros{}, ones{};
  // Every byte is set, not just those of the port name, so the whole-identifier comparison further
  // down has a known value to match.
  std::memset(&ones, 0xFF, sizeof ones);
  EXPECT_EQ(zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, zeros), nullptr);
  EXPECT_EQ(zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, ones), nullptr);
  // The node name type is refused even with a well-formed name, so here the type decides and not
  // the bytes.
  EXPECT_EQ(zsw_MemberCreate(ZSW_ZMT_NODENAME, wwn(1)), nullptr);
  ZSW_FZS_ZONEMEMBER_T m = zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(1));
  ASSERT_NE(m, nullptr);
  // The creator refused these same bytes. The range check on port names belongs to creation, and
  // code that changes a member later cannot count on it.
  EXPECT_EQ(zsw_MemberSetAttr(m, ZSW_ZMT_NODEPORTNAME, zeros), ZSW_SUCCESS) << "the setter takes any port name";
  EXPECT_EQ(zsw_MemberSetAttr(m, ZSW_ZMT_NODEPORTNAME, ones), ZSW_SUCCESS);
  EXPECT_EQ(zsw_MemberSetAttr(m, ZSW_ZMT_NODENAME, wwn(2)), ZSW_ERR_INVALID_VALUE);
  ZSW_FZS_ZONEMEMBER_TYPE_T type{};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  ASSERT_EQ(zsw_MemberGetAttr(m, &type, &id), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZMT_NODEPORTNAME);
  // The value is still the all-ones one from the last accepted call, so the refused node name
  // changed neither the type nor the identifier.
  EXPECT_EQ(std::memcmp(&id, &ones, sizeof id), 0);
  ZSW_FZS_ZONEMEMBER_T odd = zsw_MemberCreate(static_cast<ZSW_FZS_ZONEMEMBER_TYPE_T>(9), wwn(1));
  EXPECT_NE(odd, nullptr) << "unknown type numbers are kept";
  zsw_MemberDestroy(&odd);

  // Handles of another kind, or passed where their address belongs.
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate("z");
  // This compiles because the handle types are interchangeable to the compiler. The library has to
  // tell a zone from a member at run time.
  EXPECT_EQ(zsw_MemberGetAttr(zone, &type, &id), ZSW_ERR_INVALID_PARAMETER);
  // The handle itself is passed where the address of a handle variable is expected. The call must
  // refuse it and leave the member intact, since m is destroyed properly below.
  EXPECT_EQ(zsw_MemberDestroy(reinterpret_cast<ZSW_FZS_ZONEMEMBER_T*>(m)), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_MemberDestroy(&zone), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_ZoneDestroy(reinterpret_cast<ZSW_FZS_ZONE_T*>(zone)), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_MemberDestroy(nullptr), ZSW_ERR_INVALID_PARAMETER);
  // A successful destroy takes the address of the handle so that it can set the caller's variable
  // to null.
  ASSERT_EQ(zsw_MemberDestroy(&m), ZSW_SUCCESS);
  EXPECT_EQ(m, nullptr);
  zsw_ZoneDestroy(&zone);
}

TEST(ZoningMembers, FindRuleAndCompareRuleDiffer) {
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate("z");
  // Domain and port decide for domain-port members, whatever else the bytes hold.
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T a = domainPort(3, 7), b = domainPort(3, 7);
  // Byte 1 lies between the domain in byte 0 and the port in bytes 4 to 7, so a and b differ in
  // memory yet name the same domain and port.
  reinterpret_cast<std::uint8_t*>(&b)[1] = 0x55;
  ZSW_FZS_ZONEMEMBER_T ma = zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, a);
  ZSW_FZS_ZONEMEMBER_T mb = zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, b);
  ASSERT_EQ(zsw_ZoneAddMember(zone, ma), ZSW_SUCCESS);
  // The refused add does not take ownership, so mb can still be compared and must be destroyed
  // here.
  EXPECT_EQ(zsw_ZoneAddMember(zone, mb), ZSW_ERR_MEMBER_ALREADY_EXISTS);
  EXPECT_EQ(zsw_MemberCompare(ma, mb), 0);
  zsw_MemberDestroy(&mb);

  // Port addresses: found by the whole identifier, compared by the address.
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T p{}, q{};
  p.NodePortID = ZSW_FCADDR_T{1, 2, 3};
  q = p;
  // The address fills bytes 0 to 2. Changing byte 5 leaves the address at 1, 2, 3 but makes the
  // identifiers differ as a whole.
  reinterpret_cast<std::uint8_t*>(&q)[5] = 9;
  ZSW_FZS_ZONEMEMBER_T mp = zsw_MemberCreate(ZSW_ZMT_NODEPORTID, p);
  ZSW_FZS_ZONEMEMBER_T mq = zsw_MemberCreate(ZSW_ZMT_NODEPORTID, q);
  ASSERT_EQ(zsw_ZoneAddMember(zone, mp), ZSW_SUCCESS);
  // The duplicate check of the add uses the find rule, so both members fit in one zone even though
  // the comparison below calls them equal.
  EXPECT_EQ(zsw_ZoneAddMember(zone, mq), ZSW_SUCCESS);
  EXPECT_EQ(zsw_MemberCompare(mp, mq), 0);
  // The lookup passes over mp, which has the same address, and returns the member whose identifier
  // bytes all match.
  EXPECT_EQ(zsw_ZoneFindMember(zone, ZSW_ZMT_NODEPORTID, q), mq);

  EXPECT_EQ(zsw_MemberCompare(nullptr, nullptr), 0);
  // Zero means equal, and two nulls count as equal. Only zero or nonzero is checked, so callers
  // should not read an order into the result.
  EXPECT_NE(zsw_MemberCompare(ma, nullptr), 0);
  EXPECT_NE(zsw_MemberCompare(ma, mp), 0) << "different types";
  // The three are ma, mp and mq, in the order they were added, so the valid indexes are 0 to 2.
  EXPECT_EQ(zsw_ZoneGetMemberCount(zone), 3);
  EXPECT_EQ(zsw_ZoneListMembers(zone, 3), nullptr) << "index equal to the count";
  EXPECT_EQ(zsw_ZoneListMembers(zone, -1), nullptr);
  EXPECT_EQ(zsw_ZoneListMembers(zone, 2), mq);

  // Removal: that very object, in order.
  ZSW_FZS_ZONEMEMBER_T stranger = zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, domainPort(3, 7));
  EXPECT_EQ(zsw_ZoneDeleteMember(zone, &stranger), ZSW_ERR_MEMBER_NOT_FOUND) << "an equal member is not that member";
  EXPECT_NE(stranger, nullptr);
  zsw_MemberDestroy(&stranger);
  // Removal by object succeeds and clears the caller's handle. The later members move up: ma, mp,
  // mq becomes mp, mq, so index 0 now gives mp.
  ASSERT_EQ(zsw_ZoneDeleteMember(zone, &ma), ZSW_SUCCESS);
  EXPECT_EQ(ma, nullptr);
  EXPECT_EQ(zsw_ZoneListMembers(zone, 0), mp);
  zsw_ZoneDestroy(&zone);
}

TEST(ZoningMembers, HardZonesTakeOnlyDomainPortMembers) {
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate("z");
  ZSW_FZS_ZONE_TYPE_T type{};
  ASSERT_EQ(zsw_ZoneGetType(zone, &type), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZT_SOFT);
  // The new member is passed without keeping its handle. Once the add succeeds the zone owns it
  // and frees it with itself.
  ASSERT_EQ(zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(1))), ZSW_SUCCESS);
  // The setter looks at the members already present and refuses a hard type because one of them is
  // a port name.
  EXPECT_EQ(zsw_ZoneSetType(zone, ZSW_ZT_HARD_ACL), ZSW_ERR_INVALID_VALUE);
  ASSERT_EQ(zsw_ZoneGetType(zone, &type), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZT_SOFT) << "left as it was";
  ZSW_FZS_ZONE_T empty = zsw_ZoneCreate("e");
  // An empty zone has no member to object to, so the hard type is accepted. The add that follows
  // then produces a mix the setter would have refused, so the order of the two calls matters.
  EXPECT_EQ(zsw_ZoneSetType(empty, ZSW_ZT_HARD_ACL), ZSW_SUCCESS);
  EXPECT_EQ(zsw_ZoneAddMember(empty, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(2))), ZSW_SUCCESS)
      << "the add does not consult the type";
  ZSW_FZS_ZONE_T ports = zsw_ZoneCreate("p");
  ASSERT_EQ(zsw_ZoneAddMember(ports, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, domainPort(1, 4))), ZSW_SUCCESS);
  EXPECT_EQ(zsw_ZoneSetType(ports, ZSW_ZT_HARD_VPF), ZSW_SUCCESS);
  zsw_ZoneDestroy(&zone);
  zsw_ZoneDestroy(&empty);
  zsw_ZoneDestroy(&ports);
}

// ---- Ownership and copies -------------------------------------------------------------

TEST(ZoningOwnership, SharedZonesLiveUntilTheLastZoneset) {
  ZSW_FZS_ZONESET_T a = zsw_ZonesetCreate("a");
  ZSW_FZS_ZONE_T shared = zsw_ZoneCreate("shared");
  // The member lets the test see later that the zone's contents, and not just its name, outlive
  // the first zoneset.
  ASSERT_EQ(zsw_ZoneAddMember(shared, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(1))), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(a, shared), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(a, zsw_ZoneCreate("own")), ZSW_SUCCESS);
  // Both zonesets now hold the same two zone objects, so a change to one of these zones is visible
  // through either zoneset.
  ZSW_FZS_ZONESET_T b = zsw_ZonesetCreateCopy(a, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(zsw_ZonesetCreateCopy(a, "a"), nullptr) << "duplicate name";
  EXPECT_EQ(zsw_ZonesetListZones(b, 0), shared) << "a shallow copy shares the zones";
  // Both zones are still held by b, so destroying a frees only the zoneset itself.
  ASSERT_EQ(zsw_ZonesetDestroy(&a), ZSW_SUCCESS);
  EXPECT_EQ(a, nullptr);
  ZSW_FZS_ZONE_NAME_T name;
  ASSERT_EQ(zsw_ZoneGetName(shared, name), ZSW_SUCCESS) << "still held by b";
  EXPECT_EQ(zsw_ZoneGetMemberCount(shared), 1);

  // A zone destroyed directly leaves its zonesets one zone shorter.
  ZSW_FZS_ZONE_T own = zsw_ZonesetFindZone(b, "own");
  // Destroying a zone detaches it from the zoneset that still lists it, taking b from two zones to
  // one and leaving no stale entry behind.
  ASSERT_EQ(zsw_ZoneDestroy(&own), ZSW_SUCCESS);
  EXPECT_EQ(zsw_ZonesetGetZoneCount(b), 1);

  // Removal leaves the zone to the caller.
  ASSERT_EQ(zsw_ZonesetRemoveZone(b, shared), ZSW_SUCCESS);
  EXPECT_EQ(zsw_ZonesetRemoveZone(b, shared), ZSW_ERR_MEMBER_NOT_FOUND);
  EXPECT_EQ(zsw_ZonesetGetZoneCount(b), 0);
  ASSERT_EQ(zsw_ZoneGetName(shared, name), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(b, shared), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetDestroy(&b), ZSW_SUCCESS);  // the last owner takes it along (the leak check sees it)
  // The first destroy set b to null, so a repeated call is reported as an error and does not touch
  // freed memory.
  EXPECT_EQ(zsw_ZonesetDestroy(&b), ZSW_ERR_INVALID_PARAMETER);
}

TEST(ZoningOwnership, ZoneCopyIsDeep) {
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate("z");
  ASSERT_EQ(zsw_ZoneSetType(zone, ZSW_ZT_HARD_VPF), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, domainPort(1, 1))), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZoneAddMember(zone, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, domainPort(1, 2))), ZSW_SUCCESS);
  // The copy may not reuse its source's name, even though this zone is in no zoneset.
  EXPECT_EQ(zsw_ZoneCreateCopy(zone, "z"), nullptr);
  EXPECT_EQ(zsw_ZoneCreateCopy(zone, "bad name"), nullptr);
  ZSW_FZS_ZONE_T copy = zsw_ZoneCreateCopy(zone, "copy");
  ASSERT_NE(copy, nullptr);
  ZSW_FZS_ZONE_TYPE_T type{};
  ASSERT_EQ(zsw_ZoneGetType(copy, &type), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZT_HARD_VPF);
  ASSERT_EQ(zsw_ZoneGetMemberCount(copy), 2);
  // Different handles at the same index show that the members were duplicated, while the
  // comparison on the next line shows that their values match.
  EXPECT_NE(zsw_ZoneListMembers(copy, 0), zsw_ZoneListMembers(zone, 0));
  EXPECT_EQ(zsw_MemberCompare(zsw_ZoneListMembers(copy, 1), zsw_ZoneListMembers(zone, 1)), 0);
  zsw_ZoneDestroy(&zone);
  // The source and its members are gone by now, so the count would fail if the copy had borrowed
  // any of them.
  EXPECT_EQ(zsw_ZoneGetMemberCount(copy), 2);
  zsw_ZoneDestroy(&copy);
}

// ---- XML ------------------------------------------------------------------------------

TEST(ZoningXml, ExactTextOfASmallZoneset) {
  Zoneset zs("zs1");
  ZSW_FZS_ZONE_T z = zsw_ZoneCreate("z1");
  ASSERT_EQ(zsw_ZoneAddMember(z, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(0x0A))), ZSW_SUCCESS);
  ZSW_FZS_ZONE_T ports = zsw_ZoneCreate("z2");
  // The type is set while the zone is empty, because the setter examines existing members and the
  // add does not.
  ASSERT_EQ(zsw_ZoneSetType(ports, ZSW_ZT_HARD_VPF), ZSW_SUCCESS);
  // The id prints the identifier's bytes as they lie in memory: 05, three zero bytes, then port
  // 0x0102 with its low byte first as 02 01 00 00. The expected text therefore assumes a
  // little-endian machine.
  ASSERT_EQ(zsw_ZoneAddMember(ports, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, domainPort(5, 0x0102))), ZSW_SUCCESS);
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T fc{};
  fc.NodePortID = ZSW_FCADDR_T{0x0A, 0x0B, 0x0C};
  ASSERT_EQ(zsw_ZoneAddMember(ports, zsw_MemberCreate(ZSW_ZMT_NODEPORTID, fc)), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(zs.h, z), ZSW_SUCCESS);
  ASSERT_EQ(zsw_ZonesetAddZone(zs.h, ports), ZSW_SUCCESS);
  // Elements follow insertion order with no white space between them, and each id is padded to
  // sixteen upper-case hex digits. Any change to the layout breaks this comparison.
  EXPECT_EQ(save(zs.h),
            "<zoneset><name>zs1</name>"
            "<zone><name>z1</name><type>Soft</type><member><type>1</type><id>210000E08B00000A</id></member></zone>"
            "<zone><name>z2</name><type>HardVPF</type>"
            "<member><type>2</type><id>0500000002010000</id></member>"
            "<member><type>3</type><id>0A0B0C0000000000</id></member></zone></zoneset>");
  EXPECT_EQ(zsw_ZonesetSaveToXML(nullptr, nullptr, nullptr), ZSW_ERR_INVALID_PARAMETER);
  int size = 0;
  EXPECT_EQ(zsw_ZonesetSaveToXML(zs.h, &size, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

TEST(ZoningXml, RoundTripsWriteReadWriteByteForByte) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. The zones they build
    // pass to the zoneset, which frees them.
    void (*build)(ZSW_FZS_ZONESET_T);
  };
  const Row rows[] = {
      {"empty zoneset", [](ZSW_FZS_ZONESET_T) {}},
      {"hard zone with port-name members",
       [](ZSW_FZS_ZONESET_T zs) {
         ZSW_FZS_ZONE_T z = zsw_ZoneCreate("hard");
         // Setting the type first is what allows this mix. A reader that added the members and
         // then called the checking setter would be refused, and the type would be lost on the way
         // back.
         zsw_ZoneSetType(z, ZSW_ZT_HARD_ACL);
         zsw_ZoneAddMember(z, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(1)));
         zsw_ZoneAddMember(z, zsw_MemberCreate(ZSW_ZMT_NODEPORTNAME, wwn(2)));
         zsw_ZonesetAddZone(zs, z);
       }},
      {"every zone name character and a negative port",
       [](ZSW_FZS_ZONESET_T zs) {
         ZSW_FZS_ZONE_T z = zsw_ZoneCreate("abcXYZ019$^-_");
         // Domain 239 is EF and port -1 is four FF bytes, giving the id EF000000FFFFFFFF. The
         // reader must bring the sign back unchanged.
         zsw_ZoneAddMember(z, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, domainPort(239, -1)));
         zsw_ZoneAddMember(z, zsw_MemberCreate(ZSW_ZMT_UNKNOWN, wwn(3)));
         zsw_ZonesetAddZone(zs, z);
         // With two zones in the set, the byte comparison also shows that reading keeps their
         // order.
         zsw_ZonesetAddZone(zs, zsw_ZoneCreate("second"));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Zoneset zs("set_1");
    row.build(zs.h);
    const std::string first = save(zs.h);
    Zoneset back(load(first));
    ASSERT_NE(back.h, nullptr);
    EXPECT_EQ(zsw_ZonesetGetZoneCount(back.h), zsw_ZonesetGetZoneCount(zs.h));
    // Comparing the second text with the first covers names, types, ids and order in one check,
    // without listing the fields.
    EXPECT_EQ(save(back.h), first);
  }
}

TEST(ZoningXml, ReaderToleranceAndLimits) {
  auto zones = [](const std::string& text) {
    Zoneset zs(load(text));
    // A refused text gives -1, so it cannot be confused with a zoneset that was read but has no
    // zones, which gives 0.
    return zs.h == nullptr ? -1 : zsw_ZonesetGetZoneCount(zs.h);
  };
  const std::string m1 = "<member><type>1</type><id>2100000000000001</id></member>";
  // Unknown zone type texts read as "other".
  {
    Zoneset zs(load("<zoneset><name>s</name><zone><name>z</name><type>Invalid</type></zone></zoneset>"));
    ZSW_FZS_ZONE_TYPE_T type{};
    ASSERT_EQ(zsw_ZoneGetType(zsw_ZonesetListZones(zs.h, 0), &type), ZSW_SUCCESS);
    EXPECT_EQ(type, ZSW_ZT_OTHER);
  }
  // A short id fills the leading bytes.
  {
    // The four digits give bytes 0A and 0B, and the missing ones stay zero, so the address reads
    // as 0A, 0B, 00.
    Zoneset zs(load("<zoneset><name>s</name><zone><name>z</name><type>Soft</type>"
                    "<member><type>3</type><id>0A0B</id></member></zone></zoneset>"));
    ZSW_FZS_ZONEMEMBER_TYPE_T type{};
    ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
    ASSERT_EQ(zsw_MemberGetAttr(zsw_ZoneListMembers(zsw_ZonesetListZones(zs.h, 0), 0), &type, &id), ZSW_SUCCESS);
    EXPECT_EQ(id.NodePortID.domain, 0x0A);
    EXPECT_EQ(id.NodePortID.area, 0x0B);
    EXPECT_EQ(id.NodePortID.port, 0);
  }
  // A zone without a type is soft, with or without members: a member's own
  // type element is not the zone's, and every member is kept.
  {
    // In zone b the first type element belongs to a member and holds 1. Taken for the zone's own
    // type it would be an unknown text and give "other" where soft is expected.
    Zoneset zs(load("<zoneset><name>s</name><zone><name>a</name></zone><zone><name>b</name>" + m1 +
                    "<member><type>1</type><id>2100000000000002</id></member></zone></zoneset>"));
    ZSW_FZS_ZONE_TYPE_T type{};
    ASSERT_EQ(zsw_ZoneGetType(zsw_ZonesetFindZone(zs.h, "a"), &type), ZSW_SUCCESS);
    EXPECT_EQ(type, ZSW_ZT_SOFT);
    ASSERT_EQ(zsw_ZoneGetType(zsw_ZonesetFindZone(zs.h, "b"), &type), ZSW_SUCCESS);
    EXPECT_EQ(type, ZSW_ZT_SOFT);
    EXPECT_EQ(zsw_ZoneGetMemberCount(zsw_ZonesetFindZone(zs.h, "b")), 2);
  }
  const std::string name65(65, 'n'), id17(17, 'A');
  struct Row {
    const char* name;
    std::string text;
    int zones;  // -1: no zoneset
  };
  // A bad name costs only the element that carries it: a zoneset with one is refused whole, while
  // a zone with one is skipped and reading goes on to the next.
  const Row rows[] = {
      {"no zoneset element", "<zone><name>z</name></zone>", -1},
      {"zoneset without a name", "<zoneset><zone><type>Soft</type></zone></zoneset>", -1},
      {"zoneset name of 65 characters", "<zoneset><name>" + name65 + "</name></zoneset>", -1},
      {"zoneset name outside the alphabet", "<zoneset><name>a;b</name></zoneset>", -1},
      {"zone name of 65 characters skipped",
       "<zoneset><name>s</name><zone><name>" + name65 + "</name></zone><zone><name>ok</name></zone></zoneset>", 1},
      {"repeated zone name skipped",
       "<zoneset><name>s</name><zone><name>z</name></zone><zone><name>z</name></zone></zoneset>", 1},
      {"text after the first zoneset ignored",
       "<zoneset><name>s</name></zoneset><zoneset><name>t</name><zone><name>z</name></zone></zoneset>", 0},
      {"unterminated zoneset", "<zoneset><name>s</name>", -1},
      {"escaped name refused by the alphabet", "<zoneset><name>a&amp;b</name></zoneset>", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zones(row.text), row.zones);
  }
  // Members a zone cannot take are left out: node names, out-of-range port
  // names, repeats, ids longer than eight bytes.
  Zoneset zs(load("<zoneset><name>s</name><zone><name>z</name><type>Soft</type>" + m1 + m1 +
                  "<member><type>4</type><id>2000000000000001</id></member>"
                  "<member><type>1</type><id>0000000000000000</id></member>"
                  "<member><type>1</type><id>" + id17 + "</id></member>"
                  "<member><type>2</type><id>0100000005000000</id></member></zone></zoneset>"));
  ASSERT_NE(zs.h, nullptr);
  ZSW_FZS_ZONE_T z = zsw_ZonesetListZones(zs.h, 0);
  // Six members are in the text and two survive: the first copy of m1 and the domain-port one. A
  // refused member does not stop the reading of those after it.
  ASSERT_EQ(zsw_ZoneGetMemberCount(z), 2);
  ZSW_FZS_ZONEMEMBER_TYPE_T type{};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  // Index 1 is the last member in the text, because the ones left out take up no place in the
  // list.
  ASSERT_EQ(zsw_MemberGetAttr(zsw_ZoneListMembers(z, 1), &type, &id), ZSW_SUCCESS);
  EXPECT_EQ(type, ZSW_ZMT_DOMAIN_PORT);
  EXPECT_EQ(id.DomainPortID.DomainId, 1);
  // The port comes from the last four bytes, 05 00 00 00, read low byte first.
  EXPECT_EQ(id.DomainPortID.PortNo, 5);
  // A size shorter than the text bounds the reader.
  const std::string text = "<zoneset><name>s</name></zoneset>";
  // One byte less cuts off the final ">", so the zoneset is never closed. The reader must stop at
  // the given size even though the missing character follows in memory.
  EXPECT_EQ(zsw_ZonesetCreateFromXML(static_cast<int>(text.size()) - 1, text.data()), nullptr);
  EXPECT_EQ(zsw_ZonesetCreateFromXML(0, text.data()), nullptr);
  EXPECT_EQ(zsw_ZonesetCreateFromXML(10, nullptr), nullptr);
}

}  // namespace
