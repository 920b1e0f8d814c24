// Routing read from simulated switches: the link-state database and the
// steering table on both protocols, the switch list and port topology the
// older platform builds from them, its name server, and the probes that
// wait for a notification. The readers of switch texts and topology pages
// are checked on their own where a fault needs a page no switch would send.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_fabricapi.h"
#include "zsw_route.h"
#include "zsw_uns.h"
#include "zvsim/switch_peer.h"

namespace {

// Chassis type that gateway() gives its simulated switch.
constexpr std::uint32_t kHalder = 56;
// wwnOf(1) written as 16 hex digits. The peer's log ends its register and deregister lines with
// it, so the probe tests build the expected lines from it.
const std::string kOwnName = "100000C0DD000001";

// Returned by value, so each test can change ports, tables or name server entries without touching
// the named profile.
zvsim::SwitchProfile torvik() { return *zvsim::SwitchProfile::named("torvik"); }

// A simulated switch and a session to it. The destructor body runs before the members are
// destroyed, so the session is closed while the peer still exists.
struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor does
  // not allow. A failed connect is reported and the test body still runs.
  explicit Connected(const zvsim::SwitchProfile& p = {}, const zvsim::SwitchKnobs& k = {}) : peer(p, k) {
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  ~Connected() {
    if (h != nullptr) zsw_Disconnect(h);
  }
  // True if a log line equals the text in full. The log is held in one local object, so begin and
  // end belong to the same container.
  bool logged(const std::string& line) const {
    const auto log = peer.log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // rfind from position 0 can match only at the start of the line, so text further inside a line
  // does not count.
  bool loggedPrefix(const std::string& prefix) const {
    for (const auto& line : peer.log())
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// Receives the count and pointer of a list call and frees the memory at scope end. Count starts at
// -1, so a test that expects 0 after a failure also proves that the call wrote the count. A single
// free is enough even where records point at links or routes, because these lie in the same block.
template <typename T>
struct Block {
  int count = -1;
  T* data = nullptr;
  ~Block() {
    if (data != nullptr) zsw_libFreeMemory(data);
  }
};

// Switch name that differs only in its last byte: wwnOf(1) is 100000C0DD000001. Tests can
// therefore tell switches apart by looking at byte 7 alone.
std::array<std::uint8_t, 8> wwnOf(std::uint8_t last) { return {0x10, 0x00, 0x00, 0xC0, 0xDD, 0x00, 0x00, last}; }

// The id shows up in the name, the domain and the age, so a mixed-up record is noticed: domain(1)
// has age 101.
zvsim::UmLsdbDomain domain(std::uint8_t id, std::vector<zvsim::UmLsdbLink> links, std::uint8_t hops = 1) {
  zvsim::UmLsdbDomain d;
  d.wwn = wwnOf(id);
  d.domain = id;
  d.hops = hops;
  d.age = static_cast<std::uint16_t>(100 + id);
  d.links = std::move(links);
  return d;
}

// Domain 1 (the connected switch) linked to 2 and 3; 2 links back on its
// port 4 to port 1 of domain 1; 3 is unreachable.
zvsim::SwitchProfile umFabric(int perReply = 1) {
  // Each link gives neighbour, local port, remote port and cost: {2, 1, 4, 10} in domain 1 leaves
  // on port 1 and arrives at port 4 of domain 2. Domain 3 has hop count 255, and domain 4 has no
  // links, so both special cases are present in one fabric.
  zvsim::SwitchProfile p = torvik();
  p.um_lsdb = {domain(1, {{2, 1, 4, 10}, {3, 2, 6, 20}}), domain(2, {{1, 4, 1, 10}}), domain(3, {{1, 6, 2, 20}}, 255),
               domain(4, {})};
  p.um_lsdb_per_reply = perReply;
  return p;
}

// ---- Link-state database, text attributes ---------------------------------------------

void publishLsdb(zvsim::SwitchPeer& peer) {
  // Publishes two records under the keys 1 and 2. The first has no links, the second has two.
  peer.set_first_next_list("Oper.Eport.FirstLsdbRecord", "Oper.Eport.NextLsdbRecord", {"1", "2"});
  const struct {
    const char* key;
    const char* wwn;
    const char* links;
  } rows[] = {{"1", "100000C0DD000001", "0"}, {"2", "100000C0DD000002", "2"}};
  for (const auto& r : rows) {
    const std::string at = std::string("Oper.Eport.LsdbRecord.") + r.key + ".";
    peer.set_attribute(at + "WWN", r.wwn);
    peer.set_attribute(at + "PortOut", "3");
    peer.set_attribute(at + "Hops", "1");
    peer.set_attribute(at + "Cost", "500");
    peer.set_attribute(at + "Age", "42");
    // The reader takes the number of links from here. Record 1 says 0, so no link attributes are
    // published for it.
    peer.set_attribute(at + "NumberOfLinks", r.links);
  }
  // Numbers in the link texts take their base from their prefix.
  const char* link[2][4] = {{"0x10", "010", "7", "250"}, {"1", "2", "3", "4"}};
  for (int k = 0; k < 2; ++k) {
    const std::string at = "Oper.Eport.LsdbRecord.2.Link." + std::to_string(k) + ".";
    peer.set_attribute(at + "Neighbor", link[k][0]);
    peer.set_attribute(at + "LocalPort", link[k][1]);
    peer.set_attribute(at + "RemotePort", link[k][2]);
    peer.set_attribute(at + "LinkCost", link[k][3]);
  }
}

// The result is one allocation: both records first, then the links. The record without links comes
// first, so the test also shows that it takes no room among the links.
TEST(LinkStateSml, RecordsThenTheirLinksInOneBlock) {
  Connected s;
  publishLsdb(s.peer);
  Block<ZSW_LSDB_RECORD_T> b;
  ASSERT_EQ(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), ZSW_SUCCESS);
  ASSERT_EQ(b.count, 2);
  EXPECT_EQ(b.data[0].DomainID, 1);
  EXPECT_EQ(b.data[0].LinkCount, 0);
  EXPECT_EQ(b.data[0].Links, nullptr) << "a record without links points nowhere";
  const ZSW_LSDB_RECORD_T& r = b.data[1];
  EXPECT_EQ(r.SwitchName[7], 0x02);
  EXPECT_EQ(r.Cost, 500);
  EXPECT_EQ(r.Age, 42);
  ASSERT_EQ(r.LinkCount, 2);
  // The second record's links start right behind the records.
  EXPECT_EQ(static_cast<void*>(r.Links), static_cast<void*>(b.data + 2));
  // "0x10" is read as hexadecimal, 16, and "010" below as octal, 8. A plain decimal reader would
  // give 0 or 10.
  EXPECT_EQ(r.Links[0].NeighborID, 16u);
  EXPECT_EQ(r.Links[0].LocalPort, 8u);
  EXPECT_EQ(r.Links[0].RemotePort, 7u);
  EXPECT_EQ(r.Links[0].LinkCost, 250);
  EXPECT_EQ(r.Links[1].LinkCost, 4);
}

TEST(LinkStateSml, EmptyDatabaseFailuresAndMode) {
  {
    Connected s;
    // Error 24 on the first key means that the list has no entry, so the call succeeds with
    // nothing in it.
    s.peer.set_attribute_error("Oper.Eport.FirstLsdbRecord", 24);
    Block<ZSW_LSDB_RECORD_T> b;
    EXPECT_EQ(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), ZSW_SUCCESS);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.data, nullptr);
  }
  {
    // A link that cannot be read fails the whole read: nothing partial.
    Connected s;
    publishLsdb(s.peer);
    // The last attribute of the last link fails, so everything before it has been readable. The
    // call must still drop what it has gathered.
    s.peer.set_attribute_error("Oper.Eport.LsdbRecord.2.Link.1.LinkCost", 4);
    Block<ZSW_LSDB_RECORD_T> b;
    EXPECT_NE(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), ZSW_SUCCESS);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.data, nullptr);
  }
  {
    // The feature and the mode are both set to True here; the calls below are then refused because
    // of the mode.
    zvsim::SwitchProfile transparent;
    transparent.attributes["Oper.Switch.TransparentFeature"] = "True";
    transparent.attributes["Config.Switch.TransparentMode"] = "True";
    Connected s(transparent);
    Block<ZSW_LSDB_RECORD_T> b;
    // A null handle is reported as a bad parameter, not as a mode problem.
    EXPECT_EQ(zsw_rtGetLinkStateDB(nullptr, &b.count, &b.data), ZSW_ERR_INVALID_PARAMETER);
    EXPECT_EQ(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    // The cast only lets the same block serve again. The call is refused, so no steering entry is
    // read through it.
    EXPECT_EQ(zsw_rtGetSteeringTable(s.h, &b.count, reinterpret_cast<ZSW_STEERING_T**>(&b.data)),
              ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    // All four flags start at 1, so a sum of 0 proves that the call cleared them. Asking for
    // capabilities succeeds even in the mode that refuses the tables.
    ZSW_ROUTE_CAPS_T caps{1, 1, 1, 1};
    EXPECT_EQ(zsw_rtGetCapabilities(s.h, &caps), ZSW_SUCCESS);
    EXPECT_EQ(caps.GetLSDBSupported + caps.GetSteeringSupported + caps.FabricPingSupported +
                  caps.FabricTraceRouteSupported,
              0);
  }
}

// ---- Link-state database, utility messages ------------------------------------------------

TEST(LinkStateUm, PagesWalkedUnreachableDomainLeftOut) {
  // The same fabric is read with two settings of records per reply. The outcome must not depend on
  // how the switch cuts its pages.
  for (int perReply : {1, 0}) {
    Connected s(umFabric(perReply));
    Block<ZSW_LSDB_RECORD_T> b;
    ASSERT_EQ(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), ZSW_SUCCESS) << perReply;
    ASSERT_EQ(b.count, 3) << "hop count 255 gives no record";
    EXPECT_EQ(b.data[0].DomainID, 1);
    EXPECT_EQ(b.data[0].PortOut, 1) << "the first link's local port";
    EXPECT_EQ(b.data[0].Age, 101);
    ASSERT_EQ(b.data[0].LinkCount, 2);
    EXPECT_EQ(b.data[0].Links[1].NeighborID, 3u);
    EXPECT_EQ(b.data[0].Links[1].RemotePort, 6u);
    EXPECT_EQ(b.data[0].Links[1].LinkCost, 20);
    EXPECT_EQ(b.data[1].DomainID, 2);
    ASSERT_EQ(b.data[1].LinkCount, 1);
    // Domain 1 has two links, so those of domain 2 start at offset 2 of the link area. If the link
    // of the dropped domain 3 were copied too, later offsets and the block size would no longer
    // agree with the records.
    EXPECT_EQ(b.data[1].Links, b.data[0].Links + 2) << "the links of domain 3 are not in the block";
    EXPECT_EQ(b.data[2].DomainID, 4);
    EXPECT_EQ(b.data[2].Links, nullptr);
    // With no link to take a local port from, the out port stays 0.
    EXPECT_EQ(b.data[2].PortOut, 0);
  }
}

// A fabric that changes under the walk restarts it; one that never holds
// still for five restarts gives no database, and says so: an empty one
// with success would read as a fabric without domains.
TEST(LinkStateUm, IncarnationChangesRestartAtMostFiveTimes) {
  // Four changes still leave a restart that finishes with 3 records; the fifth one uses up the
  // limit.
  const struct {
    int changes;
    int records;
    ZSW_RESULT_T rc;
  } rows[] = {{1, 3, ZSW_SUCCESS}, {4, 3, ZSW_SUCCESS}, {5, 0, ZSW_ERR_FAILED}};
  for (const auto& r : rows) {
    zvsim::SwitchKnobs k;
    k.um_incarnation_changes = r.changes;
    Connected s(umFabric(), k);
    Block<ZSW_LSDB_RECORD_T> b;
    EXPECT_EQ(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), r.rc) << r.changes;
    EXPECT_EQ(b.count, r.records) << r.changes;
    // The pointer is null exactly in the row without records, so a caller has nothing to free
    // after the failure.
    EXPECT_EQ(b.data == nullptr, r.records == 0) << r.changes;
  }
}

TEST(LinkStateUm, EmptyDatabaseAndLengthEndingInsideARecord) {
  {
    // This profile is given no link-state entries, so the walk succeeds and leaves count 0 and no
    // block.
    Connected s(torvik());
    Block<ZSW_LSDB_RECORD_T> b;
    EXPECT_EQ(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), ZSW_SUCCESS);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.data, nullptr);
  }
  {
    // Domain 4's record is cut short: only whole records are read.
    zvsim::SwitchKnobs k;
    k.um_lsdb_cut_mid_record = true;
    Connected s(umFabric(0), k);
    Block<ZSW_LSDB_RECORD_T> b;
    ASSERT_EQ(zsw_rtGetLinkStateDB(s.h, &b.count, &b.data), ZSW_SUCCESS);
    // Domains 1 and 2 remain: 3 is unreachable and 4 is the one cut short.
    EXPECT_EQ(b.count, 2);
  }
}

// A page the simulated switch would not send: a domain whose links run on
// into the next reply, and counts that claim more than the page holds.
ZSW_EPORT_FABRIC_TOPOLOGY_RET_T page(std::uint32_t incarnation, bool more,
                                     const std::vector<std::vector<std::uint8_t>>& parts, int claimDelta = 0) {
  // Builds a reply by hand: the parts are laid end to end in the extra area, whose size the caller
  // must respect since the copy does not check it. claimDelta shifts the claimed length away from
  // the bytes really written.
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T r{};
  std::size_t at = 0;
  for (const auto& p : parts) {
    std::memcpy(r.extra + at, p.data(), p.size());
    at += p.size();
  }
  // The length counts 60 bytes besides the records. One domain record of 24 bytes without links
  // gives 84; a claimDelta of -12 hides one link record.
  const std::uint32_t length = static_cast<std::uint32_t>(60 + at + claimDelta);
  for (int i = 0; i < 4; ++i) {
    // Multi-byte fields are stored high byte first: 84 becomes 0, 0, 0, 84.
    r.length.b[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    r.fabric_incarnation.b[i] = static_cast<std::uint8_t>(incarnation >> (24 - 8 * i));
  }
  r.more_domains.b[1] = more ? 1 : 0;
  return r;
}

// numLinks is the domain's total over all replies, records the number of link records that follow
// in this page. They differ when links are continued: 3 and 2 in one page, then 3 and 1 in the
// next. numLinks is stored in a single byte, so callers must keep it below 256.
std::vector<std::uint8_t> domainRecord(std::uint8_t id, std::uint16_t numLinks, std::uint16_t records) {
  std::vector<std::uint8_t> d(24, 0);
  std::memcpy(d.data(), wwnOf(id).data(), 8);
  d[11] = id;
  d[19] = static_cast<std::uint8_t>(numLinks);
  d[21] = 1;
  d[22] = static_cast<std::uint8_t>(records >> 8);
  d[23] = static_cast<std::uint8_t>(records);
  return d;
}

// A 12-byte link record with just the neighbour and the local port filled in; the other bytes stay
// 0.
std::vector<std::uint8_t> linkRecord(std::uint8_t neighbor, std::uint8_t local) {
  std::vector<std::uint8_t> l(12, 0);
  l[3] = neighbor;
  l[6] = local;
  return l;
}

TEST(LinkStateUm, LinksContinuedInTheNextReplyStayWithTheirRecord) {
  // Domain 1 has three links, two in the first reply and one in the second, where its domain
  // record is repeated. Both replies carry incarnation 7, so the walk has no reason to restart.
  std::vector<ZSW_EPORT_FABRIC_TOPOLOGY_RET_T> replies = {
      page(7, true, {domainRecord(1, 3, 2), linkRecord(2, 1), linkRecord(3, 2)}),
      page(7, false, {domainRecord(1, 3, 1), linkRecord(4, 3), domainRecord(5, 1, 1), linkRecord(1, 9)})};
  // Index of the next reply to hand out. The lambda holds it at the last reply, so a further
  // request would get that page again and not read past the vector.
  std::size_t next = 0;
  ZswLsdb lsdb;
  ASSERT_EQ(zsw_rtUmWalk(
                [&](std::uint32_t, int, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* r) {
                  *r = replies[std::min(next++, replies.size() - 1)];
                  return ZSW_SUCCESS;
                },
                lsdb),
            ZSW_SUCCESS);
  int count = 0;
  ZSW_LSDB_RECORD_T* records = nullptr;
  ASSERT_EQ(zsw_rtAssembleLsdb(lsdb, &count, &records), ZSW_SUCCESS);
  // The repeated record of domain 1 is joined to the first one and does not become a record of its
  // own. Domain 5 is the second.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0].LinkCount, 3);
  EXPECT_EQ(records[0].Links[2].NeighborID, 4u);
  // Domain 5's link follows the three of domain 1, including the one that came a reply later.
  EXPECT_EQ(records[1].Links, records[0].Links + 3);
  EXPECT_EQ(records[1].Links[0].LocalPort, 9u);
  // No Block guards this pointer, so the test frees it itself. The links go with it.
  zsw_libFreeMemory(records);
}

TEST(LinkStateUm, ALengthOfZeroEndsTheWalkWithWhatItHolds) {
  // The first page promises more, and the second is all zero, its length included.
  std::vector<ZSW_EPORT_FABRIC_TOPOLOGY_RET_T> replies = {page(7, true, {domainRecord(1, 0, 0)}),
                                                         ZSW_EPORT_FABRIC_TOPOLOGY_RET_T{}};
  std::size_t next = 0;
  ZswLsdb lsdb;
  EXPECT_EQ(zsw_rtUmWalk(
                [&](std::uint32_t, int, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* r) {
                  // A third request would fail with an error, so a walk that went on after the
                  // zero length would be seen in the result.
                  if (next >= replies.size()) return ZSW_ERR_NO_RESPONSE;
                  *r = replies[next++];
                  return ZSW_SUCCESS;
                },
                lsdb),
            ZSW_SUCCESS);
  EXPECT_EQ(lsdb.size(), 1u);
  // Both replies were fetched and nothing was asked after them.
  EXPECT_EQ(next, 2u);
}

TEST(LinkStateUm, RecordsPastTheClaimedLengthAreNotRead) {
  // The domain claims three link records; the length leaves room for one.
  ZswLsdb lsdb;
  // The page writes 24 + 12 + 12 bytes, and -12 makes the length 60 + 36 = 96. That covers the
  // domain record and one link, although a second link record does lie in the area.
  zsw_rtUmReadExtra(page(1, false, {domainRecord(1, 3, 3), linkRecord(2, 1), linkRecord(3, 2)}, -12), lsdb);
  ASSERT_EQ(lsdb.size(), 1u);
  EXPECT_EQ(lsdb[0].links.size(), 1u);
  int count = 0;
  ZSW_LSDB_RECORD_T* records = nullptr;
  ASSERT_EQ(zsw_rtAssembleLsdb(lsdb, &count, &records), ZSW_SUCCESS);
  // The count comes from the links really held, not from the 3 in the domain record. A caller
  // looping to LinkCount therefore stays inside the block.
  EXPECT_EQ(records[0].LinkCount, 1) << "a record never claims links the block does not hold";
  zsw_libFreeMemory(records);
  // A length beyond the area reads no further than the area: 60 whole
  // domain records fit its 1448 bytes.
  lsdb.clear();
  // 60 records of 24 bytes take 1440 bytes; one more would need 1464. The last 8 bytes of the area
  // are too few for another record.
  std::vector<std::vector<std::uint8_t>> full;
  for (int d = 1; d <= 60; ++d) full.push_back(domainRecord(static_cast<std::uint8_t>(d), 0, 0));
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T huge = page(1, false, full);
  // The top byte of a big-endian length: the claim grows from 1500 to more than four thousand
  // million bytes, so only the area's own size can stop the reader.
  huge.length.b[0] = 0xFF;
  zsw_rtUmReadExtra(huge, lsdb);
  EXPECT_EQ(lsdb.size(), 60u);
}

TEST(LinkStateUm, AReplyThatAlwaysSaysMoreEndsTheWalk) {
  ZswLsdb lsdb;
  const auto endless = page(1, true, {});
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T withLength = endless;
  // A length of 60 holds no record but is not zero, so the rule for a zero length does not apply.
  // The walk needs its own limit here, or this call would never return.
  withLength.length.b[3] = 60;
  EXPECT_EQ(zsw_rtUmWalk(
                [&](std::uint32_t, int, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* r) {
                  *r = withLength;
                  return ZSW_SUCCESS;
                },
                lsdb),
            ZSW_ERR_INVALID_RESPONSE);
}

// ---- The older platform's switch list and port topology ------------------------------------

TEST(FabricConfigUm, SwitchListFromTheLinkStateDatabase) {
  {
    Connected s(umFabric());
    s.peer.update_knobs([](zvsim::SwitchKnobs&) {});
    int count = 0;
    ZSW_FCS_SWITCH_T* list = nullptr;
    ASSERT_EQ(zsw_fcsGetSwitchList(s.h, &count, &list), ZSW_SUCCESS);
    // Domains 1, 2 and 4: the list inherits the omission of the unreachable domain 3 from the
    // database.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[1].DomainID, 2);
    // The management address is made from the domain alone, with the area left at 0.
    EXPECT_EQ(list[1].ManagementID.domain, 2);
    EXPECT_EQ(list[1].ManagementID.area, 0);
    EXPECT_EQ(list[1].Name[7], 2);
    EXPECT_EQ(std::memcmp(list[1].FabricName, wwnOf(1).data(), 8), 0) << "the principal switch";
    zsw_libFreeMemory(list);
  }
  {
    // No database: the connected switch alone.
    Connected s(torvik());
    int count = 0;
    ZSW_FCS_SWITCH_T* list = nullptr;
    ASSERT_EQ(zsw_fcsGetSwitchList(s.h, &count, &list), ZSW_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].DomainID, 1);
    // With no other switch known, the connected one also gives the fabric its name.
    EXPECT_EQ(std::memcmp(list[0].Name, list[0].FabricName, 8), 0);
    zsw_libFreeMemory(list);
  }
}

// The port list by the count the all-ports state reply claims: a switch
// that claims none has no port to list, and none is made up for it.
TEST(FabricConfigUm, PortListByTheClaimedCount) {
  // A claim of 40 is cut to the 16 ports that the reply has room for. A claim of 0 is a failure
  // and not an empty success.
  const struct {
    std::uint8_t claimed;
    ZSW_RESULT_T rc;
    int count;
  } rows[] = {{2, ZSW_SUCCESS, 2}, {40, ZSW_SUCCESS, 16}, {0, ZSW_ERR_FAILED, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.claimed));
    zvsim::SwitchProfile p = torvik();
    p.ports = r.claimed;
    Connected s(p);
    Block<ZSW_FCS_PORT_T> b;
    EXPECT_EQ(zsw_fcsGetPortList(s.h, wwnOf(1).data(), &b.count, &b.data), r.rc);
    // Fatal, because the loop below trusts this count when it indexes the block.
    ASSERT_EQ(b.count, r.count);
    EXPECT_EQ(b.data == nullptr, r.count == 0);
    for (int i = 0; i < b.count; ++i) {
      EXPECT_EQ(b.data[i].PortNo, i);
      EXPECT_EQ(b.data[i].PortID.domain, 1);
      // The port number serves as the area of the address: port 1 of domain 1 has area 1.
      EXPECT_EQ(b.data[i].PortID.area, i);
    }
  }
}

// The tag returns in the last byte of both names, in the symbolic names and in the IP address, so
// one number tells which entry a record came from. The address holds domain, area and port in one
// byte each: 0x010500 is domain 1, area 5.
zvsim::UmNsEntry nsEntry(std::uint32_t address, std::uint8_t tag) {
  zvsim::UmNsEntry e;
  e.address = address;
  e.port_name = {0x21, 0x00, 0x00, 0xE0, 0x8B, 0x00, 0x00, tag};
  e.node_name = {0x20, 0x00, 0x00, 0xE0, 0x8B, 0x00, 0x00, tag};
  e.sym_port = "port-" + std::to_string(tag);
  e.sym_node = "host-" + std::to_string(tag);
  e.ip = {10, 0, 0, tag};
  e.fc4[2] = 1;
  return e;
}

TEST(FabricConfigUm, PortTopologyListsTheDeviceThenTheNeighbour) {
  zvsim::SwitchProfile p = umFabric();
  // Port 1 of domain 1: two devices (area 1) and the link from domain 2.
  // The second device's port name has no port number in it: its PortNo is
  // unknown (-1), not port 0.
  zvsim::UmNsEntry plain = nsEntry(0x010101, 3);
  // Changing the first byte from 0x21 to 0x10 gives a name of another format, from which no port
  // number can be taken.
  plain.port_name[0] = 0x10;
  // The third entry has area 2, so it belongs to another port and must not appear in the result.
  p.um_name_server = {nsEntry(0x010100, 1), plain, nsEntry(0x010200, 2)};
  Connected s(p);
  std::uint8_t portWwn[8] = {};
  // The call takes a port name, not a number. It is derived from the switch's node name and port 1
  // in the same way as the library does it.
  ASSERT_EQ(zsw_libCalcPortNameFromNodeName(wwnOf(1).data(), 1, portWwn), ZSW_SUCCESS);
  int count = 0;
  ZSW_FCS_ATTACHED_NODE_T* nodes = nullptr;
  ASSERT_EQ(zsw_fcsGetPortTopology(s.h, portWwn, &count, &nodes), ZSW_SUCCESS);
  // Two devices in area 1, then the switch at the other end of the link.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(nodes[0].PortID.area, 1);
  EXPECT_EQ(nodes[0].NodeName[7], 1);
  EXPECT_STREQ(nodes[0].MgmtAddress, "10.0.0.1");
  EXPECT_EQ(nodes[1].NodeName[7], 3);
  EXPECT_EQ(nodes[1].PortNo, -1);
  // Port 4 is domain 2's end of the link. For a neighbouring switch the same number is also the
  // area of its address.
  EXPECT_EQ(nodes[2].PortNo, 4);
  EXPECT_EQ(nodes[2].PortID.domain, 2);
  EXPECT_EQ(nodes[2].PortID.area, 4);
  EXPECT_EQ(nodes[2].NodeName[7], 2);
  zsw_libFreeMemory(nodes);
}

// ---- The older platform's name server ----------------------------------------------------

TEST(NameServerUm, SwitchEntriesInTwoParts) {
  zvsim::SwitchProfile p = torvik();
  // The areas 3 and 5 differ from the positions 0 and 1, so a port taken from the list index would
  // be noticed.
  p.um_name_server = {nsEntry(0x010300, 3), nsEntry(0x010500, 5)};
  Connected s(p);
  Block<ZSW_UNS_RECORD_T> b;
  ASSERT_EQ(zsw_unsGetSwitchNameserverData(s.h, &b.count, &b.data), ZSW_SUCCESS);
  ASSERT_EQ(b.count, 2);
  // The second entry is checked, since an error in stepping from entry to entry would not show in
  // the first.
  const ZSW_UNS_RECORD_T& r = b.data[1];
  EXPECT_EQ(r.SwitchName[7], 1);
  EXPECT_EQ(r.SwitchPort, 5) << "the area of the address";
  EXPECT_EQ(r.PortId.domain, 1);
  EXPECT_EQ(r.PortName[7], 5);
  EXPECT_EQ(r.NodeName[7], 5);
  EXPECT_STREQ(r.IPAddress, "10.0.0.5");
  EXPECT_STREQ(r.SymbolicPortName, "port-5");
  EXPECT_STREQ(r.SymbolicNodeName, "host-5");
  EXPECT_EQ(r.ClassOfService, 8u);
  EXPECT_EQ(r.Fc4Types[2], 1);
}

TEST(NameServerUm, EndsRejectsAndRepeats) {
  // Reject 0x12 is how a name server says that it has no further entry, so it ends the list with
  // success. Another reject is an error. A server that starts over must not be followed round
  // again: its two entries are listed once.
  const struct {
    const char* what;
    std::uint8_t reject;
    bool repeat;
    int entries;
    ZSW_RESULT_T want;
    int count;
  } rows[] = {{"empty server", 0, false, 0, ZSW_SUCCESS, 0},
              {"no further entry at once", 0x12, false, 2, ZSW_SUCCESS, 0},
              {"other reject", 0x05, false, 2, ZSW_ERR_NS_GETALLNEXT_REJECTED, 0},
              {"server that starts over", 0, true, 2, ZSW_SUCCESS, 2}};
  for (const auto& r : rows) {
    zvsim::SwitchProfile p = torvik();
    // Gives the entries the addresses 0x010100, 0x010200 and so on, with tags from 1.
    for (int i = 0; i < r.entries; ++i)
      p.um_name_server.push_back(nsEntry(0x010100u + 0x100u * i, static_cast<std::uint8_t>(i + 1)));
    zvsim::SwitchKnobs k;
    k.um_ns_reject = r.reject;
    k.um_ns_repeat = r.repeat;
    Connected s(p, k);
    Block<ZSW_UNS_RECORD_T> b;
    EXPECT_EQ(zsw_unsGetSwitchNameserverData(s.h, &b.count, &b.data), r.want) << r.what;
    EXPECT_EQ(b.count, r.count) << r.what;
    EXPECT_EQ(b.data == nullptr, r.count == 0) << r.what;
  }
}

TEST(NameServerUm, FabricEntriesNamedByTheirDomainsSwitch) {
  zvsim::SwitchProfile p = umFabric();
  p.um_name_server = {nsEntry(0x010100, 1)};
  // Entries of two other domains: 2 is in the link-state database, 9 is not.
  p.um_fabric_name_server = {nsEntry(0x020300, 2), nsEntry(0x090100, 9)};
  zvsim::SwitchKnobs k;
  k.um_ns_long_names = true;  // 255 claimed against 127-byte fields
  Connected s(p, k);
  Block<ZSW_UNS_RECORD_T> b;
  ASSERT_EQ(zsw_unsGetFabricNameserverData(s.h, &b.count, &b.data), ZSW_SUCCESS);
  // The connected switch's own entry comes first, then the two from the fabric.
  ASSERT_EQ(b.count, 3);
  EXPECT_EQ(b.data[0].SwitchName[7], 1);
  // The domain byte of 0x020300 is looked up in the switch list, which gives the name of switch 2.
  EXPECT_EQ(b.data[1].SwitchName[7], 2);
  EXPECT_EQ(std::vector<std::uint8_t>(b.data[2].SwitchName, b.data[2].SwitchName + 8), std::vector<std::uint8_t>(8, 0))
      << "no listed switch has domain 9";
  // The claimed 255 is cut to the size of the field, so the name does not run on into the data
  // behind it.
  EXPECT_EQ(std::strlen(b.data[1].SymbolicPortName), 127u);
  EXPECT_EQ(std::strlen(b.data[1].SymbolicNodeName), 127u);
  EXPECT_STREQ(b.data[1].IPAddress, "10.0.0.2");
  EXPECT_EQ(b.data[1].Fc4Types[2], 1);
}

TEST(NameServerUm, PartsReadWithinTheirFields) {
  // Names claiming 255 bytes: the switch entry keeps 255, the fabric entry 127.
  std::vector<std::uint8_t> data(1476, 'x');
  data[12] = 255;
  data[148] = 255;
  ZSW_UNS_RECORD_T r{};
  zsw_unsReadUmEntry(false, 0, data.data(), &r);
  EXPECT_EQ(std::strlen(r.SymbolicPortName), 255u);
  // Cleared before the second read; otherwise the 255 characters left by the first could be
  // measured instead of the new name.
  r = ZSW_UNS_RECORD_T{};
  // True selects the layout of a fabric entry, false above that of a switch entry.
  zsw_unsReadUmEntry(true, 0, data.data(), &r);
  EXPECT_EQ(std::strlen(r.SymbolicPortName), 127u);
  EXPECT_EQ(std::strlen(r.SymbolicNodeName), 127u);
}

// ---- Steering ----------------------------------------------------------------------------

TEST(SteeringSml, OwnDomainSkippedOutPortsDistinct) {
  Connected s;
  s.peer.set_first_next_list("Oper.Steering.FirstTableEntry", "Oper.Steering.NextTableEntry", {"1", "2", "3"});
  for (const char* d : {"1", "2", "3"})
    s.peer.set_attribute(std::string("Oper.Steering.Entry.") + d + ".DefaultOutPort", "9");
  // Domain 1 has a complete, readable entry, so its absence from the result comes from the rule
  // and not from a failed read.
  s.peer.set_first_next_list("Oper.Steering.Entry.1.FirstInPort", "Oper.Steering.Entry.1.NextInPort", {"0"});
  s.peer.set_attribute("Oper.Steering.Entry.1.InPort.0.OutPort", "1");
  s.peer.set_first_next_list("Oper.Steering.Entry.2.FirstInPort", "Oper.Steering.Entry.2.NextInPort", {"0", "260"});
  // Port 3 is named twice but gives one route. Together with port 7 from the other in port, domain
  // 2 has three routes: 3, 5 and 7.
  s.peer.set_attribute("Oper.Steering.Entry.2.InPort.0.OutPort", "3/5/3");
  s.peer.set_attribute("Oper.Steering.Entry.2.InPort.260.OutPort", "7");
  // Error 24 means no in ports here. The domain keeps its entry and default port, with no routes.
  s.peer.set_attribute_error("Oper.Steering.Entry.3.FirstInPort", 24);
  Block<ZSW_STEERING_T> b;
  ASSERT_EQ(zsw_rtGetSteeringTable(s.h, &b.count, &b.data), ZSW_SUCCESS);
  ASSERT_EQ(b.count, 2) << "the connected switch's own domain 1 is left out";
  EXPECT_EQ(b.data[0].RemoteDomainID, 2);
  EXPECT_EQ(b.data[0].DefaultPortNo, 9);
  ASSERT_EQ(b.data[0].RouteCount, 3);
  // Same layout as the link-state block: two entries, then the routes.
  EXPECT_EQ(static_cast<void*>(b.data[0].Routes), static_cast<void*>(b.data + 2));
  EXPECT_EQ(b.data[0].Routes[0].OutPort, 3);
  EXPECT_EQ(b.data[0].Routes[1].OutPort, 5);
  // 260 is 0x104, and its low byte is 4.
  EXPECT_EQ(b.data[0].Routes[2].InPort, 4) << "the low byte of in port 260";
  EXPECT_EQ(b.data[1].RemoteDomainID, 3);
  EXPECT_EQ(b.data[1].RouteCount, 0);
  EXPECT_EQ(b.data[1].Routes, nullptr);
}

TEST(SteeringSml, KeysThatCannotGoBackOrRepeat) {
  // A list that gives the same key again would have no end, so a repeat fails the read. Keys also
  // become part of the next attribute name that is sent, so a key that is not a plain number is
  // refused as an invalid response.
  const struct {
    const char* what;
    std::vector<std::string> entries;
    std::vector<std::string> inPorts;
    ZSW_RESULT_T want;
  } rows[] = {{"entry repeats", {"2", "2"}, {}, ZSW_ERR_FAILED},
              {"in port repeats", {"2"}, {"0", "0"}, ZSW_ERR_FAILED},
              {"entry key is a command", {"2.InPort"}, {}, ZSW_ERR_INVALID_RESPONSE},
              {"in port key is a command", {"2"}, {"0;Cmd"}, ZSW_ERR_INVALID_RESPONSE}};
  for (const auto& r : rows) {
    Connected s;
    s.peer.set_first_next_list("Oper.Steering.FirstTableEntry", "Oper.Steering.NextTableEntry", r.entries);
    s.peer.set_attribute("Oper.Steering.Entry.2.DefaultOutPort", "1");
    // Without listed in ports the first key must answer with error 24, which reads as an empty
    // list.
    if (r.inPorts.empty())
      s.peer.set_attribute_error("Oper.Steering.Entry.2.FirstInPort", 24);
    else
      s.peer.set_first_next_list("Oper.Steering.Entry.2.FirstInPort", "Oper.Steering.Entry.2.NextInPort", r.inPorts);
    s.peer.set_attribute("Oper.Steering.Entry.2.InPort.0.OutPort", "1");
    Block<ZSW_STEERING_T> b;
    EXPECT_EQ(zsw_rtGetSteeringTable(s.h, &b.count, &b.data), r.want) << r.what;
    // Entries read before the bad key are dropped as well.
    EXPECT_EQ(b.count, 0) << r.what;
    EXPECT_EQ(b.data, nullptr) << r.what;
  }
}

TEST(SteeringSml, OutPortLists) {
  // want is the number of distinct ports, or -1 for a text with an empty part or a part that is no
  // number. An empty text is a valid list of none. The last row names 18 ports and gets the 16
  // that fit; just its first three are compared.
  const struct {
    const char* text;
    int want;
    std::vector<int> ports;
  } rows[] = {{"3/5/3", 2, {3, 5}}, {"7", 1, {7}}, {"", 0, {}}, {"3//5", -1, {}}, {"3/", -1, {}}, {"x", -1, {}},
              {"1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18", 16, {1, 2, 3}}};
  for (const auto& r : rows) {
    int ports[16] = {};
    EXPECT_EQ(zsw_rtReadOutPorts(r.text, ports, 16), r.want) << r.text;
    for (std::size_t i = 0; i < r.ports.size(); ++i) EXPECT_EQ(ports[i], r.ports[i]) << r.text;
  }
}

TEST(SteeringUm, ChassisRoutesPerLoggedInPort) {
  zvsim::SwitchProfile p = torvik();
  p.ports = 2;
  // Domain 2 is reached through port 4 and domain 5 through port 6. With two ports in the switch,
  // each domain gets one route for each of them.
  p.um_steering = {{2, 4}, {5, 6}};
  Connected s(p);
  Block<ZSW_STEERING_T> b;
  ASSERT_EQ(zsw_rtGetSteeringTable(s.h, &b.count, &b.data), ZSW_SUCCESS);
  ASSERT_EQ(b.count, 2);
  EXPECT_EQ(b.data[0].RemoteDomainID, 2);
  EXPECT_EQ(b.data[0].DefaultPortNo, 4);
  ASSERT_EQ(b.data[0].RouteCount, 2);
  EXPECT_EQ(b.data[0].Routes[1].InPort, 1);
  EXPECT_EQ(b.data[0].Routes[1].OutPort, 4);
  EXPECT_EQ(b.data[1].RemoteDomainID, 5);
  // The two routes of domain 2 come first in the shared area, so those of domain 5 start at offset
  // 2.
  EXPECT_EQ(b.data[1].Routes, b.data[0].Routes + 2);
}

TEST(SteeringUm, NoMorePortsThanTheTableHolds) {
  zvsim::SwitchProfile p = torvik();
  p.ports = 40;  // the state reply claims 40; its tables and the steering table hold 16
  p.um_steering = {{2, 4}};
  Connected s(p);
  Block<ZSW_STEERING_T> b;
  ASSERT_EQ(zsw_rtGetSteeringTable(s.h, &b.count, &b.data), ZSW_SUCCESS);
  ASSERT_EQ(b.count, 1);
  EXPECT_EQ(b.data[0].RouteCount, 16);
  const auto log = s.peer.log();
  // One request of this kind for each of the 16 ports held, not for each of the 40 claimed.
  EXPECT_EQ(std::count(log.begin(), log.end(), "utility 48/125"), 16);
}

// ---- Probes ----------------------------------------------------------------------------

TEST(FabricPing, AnswersCollectedAfterUnrelatedNotifications) {
  zvsim::SwitchKnobs k;
  // The answers come late, so the call really has to wait, and two notifications of other kinds
  // arrive before them. These must neither count as answers nor end the wait.
  k.event_delay_ms = 200;
  k.unrelated_first = 2;
  Connected s({}, k);
  const auto target = wwnOf(9);
  Block<ZSW_FCPING_RESPONSE_T> b;
  ASSERT_EQ(zsw_rtFabricPing(s.h, target.data(), 3, 2, &b.count, &b.data), ZSW_SUCCESS);
  ASSERT_EQ(b.count, 3);
  EXPECT_EQ(b.data[0].success, ZSW_TRUE);
  // The switch's first answer has number 1, which is stored as counter 0, so the counter matches
  // the index in the block.
  EXPECT_EQ(b.data[0].counter, 0u) << "the switch counts from 1";
  EXPECT_EQ(b.data[2].time_us, 300u);
  // The count 3 and the timeout 2 go to the switch in this order, after the target name.
  EXPECT_TRUE(s.logged("set Cmd.Switch.FCPing.100000C0DD000009.3.2"));
  EXPECT_TRUE(s.logged("register 58_" + kOwnName));
  EXPECT_TRUE(s.logged("deregister 58_" + kOwnName)) << "the probe's own registration is withdrawn";
}

TEST(FabricPing, FewerAnswersThanAskedAndBadArguments) {
  {
    zvsim::SwitchKnobs k;
    k.event_delay_ms = 100;
    // Three notifications arrive for a ping that wants two answers, but one has no fields and
    // another has x in place of a number. The wait then ends without the full number, and even a
    // readable answer is not handed out.
    k.fcping_answers = {"Failed,0,1", "no commas", "Passed,x,2"};
    Connected s({}, k);
    const auto target = wwnOf(9);
    Block<ZSW_FCPING_RESPONSE_T> b;
    EXPECT_EQ(zsw_rtFabricPing(s.h, target.data(), 2, 1, &b.count, &b.data), ZSW_ERR_NO_RESPONSE);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.data, nullptr);
  }
  Connected s;
  const auto target = wwnOf(9);
  // The count must be at least 1, and the timeout must not be negative.
  const struct {
    int count;
    int timeout;
  } rows[] = {{0, 1}, {-1, 1}, {1, -1}};
  for (const auto& r : rows) {
    Block<ZSW_FCPING_RESPONSE_T> b;
    EXPECT_EQ(zsw_rtFabricPing(s.h, target.data(), r.count, r.timeout, &b.count, &b.data), ZSW_ERR_INVALID_VALUE)
        << r.count << " " << r.timeout;
  }
  EXPECT_FALSE(s.loggedPrefix("set Cmd.Switch.FCPing")) << "nothing is sent for a bad argument";
  EXPECT_FALSE(s.loggedPrefix("register 58_"));
}

TEST(TraceRoute, StatusesAndEntries) {
  // Six fields make an entry: switch name, domain, ingress port name and number, egress port name
  // and number.
  const std::string hop1 = "100000C0DD000001,1,200000C0DD000001,260,200000C0DD000003,3";
  const std::string hop2 = "100000C0DD000002,2,200000C0DD000004,4,200000C0DD000005,5";
  // The text is a status and then the entries, with or without a last semicolon. Status 131 still
  // delivers the hops reached so far, but an unreadable entry drops them all and keeps the status.
  // With status 0, an unreadable entry makes the whole call fail.
  const struct {
    std::string text;
    ZSW_RESULT_T want;
    int entries;
  } rows[] = {{"0;" + hop1 + ";" + hop2 + ";", ZSW_SUCCESS, 2},
              {"131;" + hop1 + ";" + hop2, ZSW_SMLERR_TR_MAX_HOP_COUNT_REACHED, 2},
              {"131;" + hop1 + ";x", ZSW_SMLERR_TR_MAX_HOP_COUNT_REACHED, 0},
              {"1133;" + hop1, ZSW_SMLERR_TR_DESTINATION_PORT_NOT_IN_FABRIC, 0},
              {"2;", ZSW_ERR_FAILED, 0},
              {"0;" + hop1 + ",", ZSW_ERR_FAILED, 0},
              {"0;100000C0DD000001,1,200000C0DD000001,2,200000C0DD000003,", ZSW_ERR_FAILED, 0}};
  for (const auto& r : rows) {
    zvsim::SwitchKnobs k;
    k.event_delay_ms = 50;
    k.unrelated_first = 1;  // a port state change and a ping come first
    k.trace_text = r.text;
    Connected s({}, k);
    const auto from = wwnOf(1);
    const auto to = wwnOf(2);
    Block<ZSW_TRACEROUTE_ENTRY_T> b;
    EXPECT_EQ(zsw_rtGetTraceRoute(s.h, from.data(), to.data(), 8, &b.count, &b.data), r.want) << r.text;
    EXPECT_EQ(b.count, r.entries) << r.text;
    EXPECT_EQ(b.data == nullptr, r.entries == 0) << r.text;
    // Rows without entries have no block to look into.
    if (r.entries > 0) {
      EXPECT_EQ(b.data[0].IngressPortNo, 4) << "the low 8 bits of 260";
      EXPECT_EQ(b.data[1].DomainID, 2);
      EXPECT_EQ(b.data[1].EgressPortWwn[7], 5);
    }
    EXPECT_TRUE(s.logged("set Cmd.Switch.FCTraceRoute.100000C0DD000001.100000C0DD000002.8")) << r.text;
    // Checked in the failing rows too: the probe's registration is withdrawn whatever the outcome.
    EXPECT_TRUE(s.logged("deregister 59_" + kOwnName)) << r.text;
  }
}

TEST(TraceRoute, TextsNoSwitchShouldSend) {
  // The status is hexadecimal: 1001 is 4097 and 115A is 4442, both passed on as they are. 115B
  // lies one above that and becomes a general failure. Of the last two rows, one has a name of 15
  // digits instead of 16, the other a domain that is no number.
  const struct {
    const char* text;
    ZSW_RESULT_T want;
    std::size_t entries;
  } rows[] = {{"", ZSW_ERR_FAILED, 0},
              {"0", ZSW_SUCCESS, 0},
              {"zz;", ZSW_ERR_FAILED, 0},
              {"1001;", 4097, 0},
              {"115A;", 4442, 0},
              {"115B;", ZSW_ERR_FAILED, 0},
              {"0;;", ZSW_ERR_FAILED, 0},
              {"0;100000C0DD00000,1,200000C0DD000001,2,200000C0DD000003,3", ZSW_ERR_FAILED, 0},
              {"0;100000C0DD000001,x,200000C0DD000001,2,200000C0DD000003,3", ZSW_ERR_FAILED, 0}};
  for (const auto& r : rows) {
    std::vector<ZSW_TRACEROUTE_ENTRY_T> entries;
    // Starts as true, so the false expected below shows that the parser sets it.
    bool limit = true;
    EXPECT_EQ(zsw_rtParseTraceRoute(r.text, entries, &limit), r.want) << r.text;
    EXPECT_FALSE(limit) << r.text;
  }
}

TEST(TraceRoute, CallerRegistrationKeptAndNoneAdded) {
  zvsim::SwitchKnobs k;
  k.event_delay_ms = 50;
  Connected s({}, k);
  // The caller is already registered, so the probe can use that registration for its own
  // notification.
  ASSERT_EQ(zsw_enRegisterForEvents(s.h, [](ZSW_SWITCH_HANDLE_T, ZSW_EVENT_T*, void*) {}, nullptr), ZSW_SUCCESS);
  // Removes the caller's register lines, so what the log shows below comes from the probe.
  s.peer.clear_log();
  const auto from = wwnOf(1);
  Block<ZSW_TRACEROUTE_ENTRY_T> b;
  EXPECT_EQ(zsw_rtGetTraceRoute(s.h, from.data(), from.data(), 4, &b.count, &b.data), ZSW_SUCCESS);
  EXPECT_FALSE(s.loggedPrefix("register 59_"));
  // Withdrawing the registration here would silently end the caller's own events.
  EXPECT_FALSE(s.loggedPrefix("deregister 59_"));
  zsw_enDeregisterForEvents(s.h);
}

// A bladed switch whose blade 1 has 8 IP ports from 16 on, that is 16 to 23. Port 17 is therefore
// valid in the ping test and port 3 is not.
zvsim::SwitchProfile gateway() {
  zvsim::SwitchProfile p;
  p.chassis_type = kHalder;
  p.flash_revision = 0x06020001;
  p.asic_type = "Lumox";
  auto& a = p.attributes;
  a["Oper.Switch.BladedFeature"] = "True";
  a["Oper.Switch.GatewayTolmFeature"] = "True";
  a["Oper.Chassis.0.MaxSlots"] = "2";
  a["Oper.Blade.0.Type"] = "CPU";
  a["Oper.Blade.1.Type"] = "IO";
  a["Oper.Blade.1.FirstIPort"] = "16";
  a["Oper.Blade.1.InstalledIPorts"] = "8";
  return p;
}

TEST(IPPing, CountOfAnswersFromTheNotification) {
  zvsim::SwitchKnobs k;
  k.event_delay_ms = 50;
  // The notification carries the number of answers, here 4 of the 5 asked for.
  k.ip_ping_text = "4";
  Connected s(gateway(), k);
  int answers = -1;
  ASSERT_EQ(zsw_rtIPPing(s.h, 17, "10.1.2.3", 5, &answers), ZSW_SUCCESS);
  EXPECT_EQ(answers, 4);
  EXPECT_TRUE(s.logged("set Cmd.IPort.0.17.IPPing.0a010203.5"));
  EXPECT_TRUE(s.logged("deregister 65_" + kOwnName));
  // Refused before anything is sent.
  s.peer.clear_log();
  // The address must be a dotted address and nothing more; text behind it makes the whole value
  // invalid. A null address is a bad parameter, and a port on no IP blade is a bad instance.
  const struct {
    int port;
    const char* address;
    int count;
    ZSW_RESULT_T want;
  } rows[] = {{17, "10.1.2.3", 0, ZSW_ERR_INVALID_VALUE},
              {17, "10.1.2.3; Cmd.Switch.Reset", 1, ZSW_ERR_INVALID_VALUE},
              {17, nullptr, 1, ZSW_ERR_INVALID_PARAMETER},
              {3, "10.1.2.3", 1, ZSW_ERR_INVALID_INSTANCE}};
  for (const auto& r : rows) EXPECT_EQ(zsw_rtIPPing(s.h, r.port, r.address, r.count, &answers), r.want) << r.port;
  EXPECT_FALSE(s.loggedPrefix("set Cmd.IPort"));
}

TEST(Routing, OtherPlatformsAndCapabilities) {
  {
    Connected s(torvik());
    const auto target = wwnOf(9);
    Block<ZSW_FCPING_RESPONSE_T> b;
    int answers = 0;
    // Any error will do here, while the IP ping below must name the unsupported command.
    EXPECT_NE(zsw_rtFabricPing(s.h, target.data(), 1, 1, &b.count, &b.data), ZSW_SUCCESS);
    EXPECT_EQ(zsw_rtIPPing(s.h, 17, "10.1.2.3", 1, &answers), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
  {
    zvsim::SwitchProfile p;
    // One feature is switched off, and just its own flag may go down with it.
    p.attributes["Oper.Switch.FCTraceRouteFeature"] = "False";
    Connected s(p);
    ZSW_ROUTE_CAPS_T caps{};
    ASSERT_EQ(zsw_rtGetCapabilities(s.h, &caps), ZSW_SUCCESS);
    EXPECT_EQ(caps.GetLSDBSupported, ZSW_TRUE);
    EXPECT_EQ(caps.FabricPingSupported, ZSW_TRUE);
    EXPECT_EQ(caps.FabricTraceRouteSupported, ZSW_FALSE);
    EXPECT_EQ(zsw_rtGetCapabilities(s.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
    const auto w = wwnOf(1);
    Block<ZSW_TRACEROUTE_ENTRY_T> b;
    EXPECT_NE(zsw_rtGetTraceRoute(s.h, w.data(), w.data(), 4, &b.count, &b.data), ZSW_SUCCESS);
    // The trace is refused before its command goes out, so the feature is checked first.
    EXPECT_FALSE(s.loggedPrefix("set Cmd.Switch.FCTraceRoute"));
  }
}

}  // namespace
