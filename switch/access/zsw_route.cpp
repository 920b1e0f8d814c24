// Routing: the fabric's link-state database and the steering table on both
// protocols, and the probes that wait for the switch's notification.
#include "zsw_route.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "zsw_events.h"
#include "zsw_fabric.h"
#include "zsw_iports.h"
#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_swops.h"
#include "zsw_trace.h"

namespace {

// Passed to each group exchange, so one group of attributes shares a single 5-second limit however
// many paths it holds.
constexpr std::uint32_t kRtExchangeMs = 5000;
// Spent one per incarnation change in zsw_rtUmWalk, where the count falls before it is tested: the
// fifth change ends the walk, so four fresh starts are the most a caller gets.
constexpr int kRtRestarts = 5;
// Used on both protocols: it bounds the out ports kept for one in port on the text side, and the
// ports queried for steering on the utility-message side.
constexpr int kRtSteeringPorts = 16;
constexpr std::uint32_t kRtIPPingWaitMs = 10000;
constexpr std::uint32_t kRtTraceWaitMs = 60000;
// Size of a domain header inside reply.extra. The fields used are the name at 0, domain ID at 8,
// age at 16, total links at 18, hops at 21 and, at 22, how many link records follow in this reply.
constexpr std::size_t kRtDomainSize = 24;
// Size of one link record after a domain header: neighbor at 0, local port at 6, remote port at 7
// and cost at 10. Both sizes drive the offsets in zsw_rtUmReadExtra.
constexpr std::size_t kRtLinkSize = 12;

// This is a mask test that several platforms may pass, while rtIsUm matches a single platform
// value. The front ends ask this one first, so the text protocol is preferred.
bool rtIsSml(ZSW_CONNECTION_T* connection) { return (zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) != 0; }
bool rtIsUm(ZSW_CONNECTION_T* connection) { return zsw_connGetPlatform(connection) == ZSW_PFM_TORVIK; }

// Reads the high byte first, whatever the host's byte order: 0x01 0x2C gives 300.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  // Each byte is widened to 32 unsigned bits before its shift. As a plain int, a first byte of
  // 0x80 or more would be shifted into the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A strict decimal number (optionally signed) filling the whole text.
bool rtDecimal(const char* text, long* value) {
  // Null and empty are refused here because strtol would answer 0 for an empty text, which could
  // not be told from a real zero.
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  // strtol reports overflow only through errno and does not clear it on success, so errno is
  // zeroed just before the call. *value is written only when the parse succeeds.
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *value = v;
  return true;
}

// A domain key from the switch: it goes back into the next command.
bool rtDomainKey(const char* text) {
  // At most four characters are looked at: enough to tell a three-digit key from one that is too
  // long, without running along a long text.
  const std::size_t n = strnlen(text, 4);
  if (n == 0 || n > 3) return false;
  // With three digits at most, atoi cannot overflow: "239" passes, "256" and "1.2" do not.
  // Refusing dots also keeps a key from adding parts to the dotted path it is pasted into.
  return std::strspn(text, "0123456789") == n && std::atoi(text) <= 255;
}

// A port number key (an in port): it goes back into the next command too.
bool rtPortKey(const char* text) {
  const std::size_t n = strnlen(text, 6);
  // Five digits at most, so the later atoi of the key stays within an int (99999 at the largest).
  return n > 0 && n <= 5 && std::strspn(text, "0123456789") == n;
}

// The value of one answer of a group; a response without one reads as empty.
ZSW_RESULT_T rtAnswer(ZSW_SML_MSGGROUP_T* group, int index, char** value) {
  // One buffer shared by all calls, there so that callers can run strlen or a parser without a
  // null test. It must be treated as read-only, since a write through *value would change what
  // later empty answers read as.
  static char empty[1] = {'\0'};
  const ZSW_RESULT_T rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, index), value);
  if (rc == ZSW_SUCCESS && *value == nullptr) *value = empty;
  return rc;
}

// Owns one message group for the length of a scope, so the many early returns of the walks, and an
// exception passing through, free it. Values taken from its answers are used or copied while the
// group is still in scope.
struct RtGroup {
  ZSW_SML_MSGGROUP_T* g = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  ~RtGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  RtGroup() = default;
  // A copy would free the same group twice.
  RtGroup(const RtGroup&) = delete;
  RtGroup& operator=(const RtGroup&) = delete;
};

// Adds each path (a format with the key, and with the link or in port) and exchanges.
ZSW_RESULT_T rtExchange(ZSW_CONNECTION_T* connection, RtGroup& group, const std::vector<std::string>& paths) {
  // The one place where a failed group creation is noticed; callers build an RtGroup and go
  // straight to this call without testing it.
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // The order of the paths matters: callers fetch answers by position, so the path added first is
  // answer 0. After the first failure the remaining paths are skipped and nothing is sent.
  for (const auto& path : paths)
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group.g, path.c_str());
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kRtExchangeMs);
  return rc;
}

// Base 0 lets the text choose its base: "0x1F" gives 31, "31" gives 31 and "017" gives 15. A text
// that does not start with a number gives 0.
std::uint32_t rtAutoBase(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)); }

// For commands that carry all their arguments in the attribute path; the value sent with them is a
// zeroed string.
ZSW_RESULT_T rtSmlSet(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// The connected switch's WWN as the registration tags carry it.
void rtOwnName(ZSW_CONNECTION_T* connection, char* name) {
  // name must hold 17 characters: two digits for each of the eight bytes and the terminator.
  std::uint8_t wwn[8] = {};
  zsw_connGetWWN(connection, wwn);
  zsw_ByteToStr(name, wwn, 8);
}

// The query's own result is not looked at: if it fails and leaves the flag alone, the caller
// counts as not registered and the probe sets up its own notification.
bool rtRegistered(ZSW_CONNECTION_T* connection) {
  ZSW_BOOLEAN_T registered = ZSW_FALSE;
  zsw_enIsRegistered(connection, &registered);
  return registered != ZSW_FALSE;
}

// The probe's own notification, only when the caller has not registered
// for events (the switch then sends every notification already).
ZSW_RESULT_T rtNotify(ZSW_CONNECTION_T* connection, const char* what, int code, bool on) {
  // Tested again on every call, so switching off also sends nothing when the caller has registered
  // for events since the probe switched its notification on.
  if (rtRegistered(connection)) return ZSW_SUCCESS;
  char name[17];
  rtOwnName(connection, name);
  char command[sizeof(ZSW_SML_STR)];
  // For example, what "Switch.FCPing" with on set gives Notify.Switch.FCPing.<code>_<16-digit
  // name>.Ack.True.Reg.True. Ack and Reg change together, and code and name must be the same in
  // both calls for the second to undo the first.
  std::snprintf(command, sizeof command, "Notify.%s.%i_%s.Ack.%s.Reg.%s", what, code, name, on ? "True" : "False",
                on ? "True" : "False");
  return rtSmlSet(connection, command);
}

}  // namespace

// ---- Link-state database -------------------------------------------------------------

void zsw_rtUmReadExtra(const ZSW_EPORT_FABRIC_TOPOLOGY_RET_T& reply, ZswLsdb& lsdb) {
  // Adds the domains and links of one reply to lsdb. It can be called reply after reply because a
  // domain cut by the end of a reply is picked up again through the last entry of lsdb.
  const std::uint32_t length = reply.length.get();
  // length counts 60 bytes ahead of extra, so a length of 96 leaves 36 bytes: one domain header
  // and one link. Shorter lengths give 0 instead of wrapping around, and the cap keeps a large
  // claimed length inside the array.
  const std::size_t avail = length < 60 ? 0 : std::min<std::size_t>(length - 60, sizeof reply.extra);
  const std::uint8_t* extra = reply.extra;
  std::size_t pos = 0;
  while (pos + kRtDomainSize <= avail) {
    const std::uint8_t* d = extra + pos;
    pos += kRtDomainSize;
    const std::uint8_t hops = d[21];
    const std::uint16_t records = be16(d + 22);
    // Stays null for a domain with 255 hops. Its link records are still stepped over below,
    // because pos must end on the next domain header.
    ZswLsdbEntry* target = nullptr;
    if (hops != 255) {
      // Only the last entry is compared, so a continued domain has to be the first one that the
      // next reply adds to.
      if (!lsdb.empty() && std::memcmp(lsdb.back().record.SwitchName, d, 8) == 0) {
        // The domain the previous reply opened: its links go on here.
        target = &lsdb.back();
      } else {
        ZswLsdbEntry entry{};
        std::memcpy(entry.record.SwitchName, d, 8);
        // The ID travels in 32 bits and only the low byte is kept: 0x00000025 gives domain 0x25.
        entry.record.DomainID = static_cast<std::uint8_t>(be32(d + 8) & 0xFF);
        entry.record.Hops = hops;
        entry.record.Age = be16(d + 16);
        // The total the switch announces for the domain, which can differ from records, the number
        // present in this reply. zsw_rtAssembleLsdb later replaces it with the number of links
        // collected.
        entry.record.LinkCount = be16(d + 18);
        // pos already stands on the first link, so this is that link's local port, the same byte
        // that is read as l[6] below. It is taken only when a whole link record fits in what is
        // left.
        if (records > 0 && pos + kRtLinkSize <= avail) entry.record.PortOut = extra[pos + 6];
        lsdb.push_back(std::move(entry));
        target = &lsdb.back();
      }
    }
    for (std::uint16_t i = 0; i < records; ++i) {
      // A link that does not fit ends the reading of this reply; the domain and the links already
      // gathered for it stay in lsdb.
      if (pos + kRtLinkSize > avail) return;
      const std::uint8_t* l = extra + pos;
      pos += kRtLinkSize;
      if (target == nullptr) continue;
      ZSW_LSDB_LINK_T link{};
      link.NeighborID = be32(l);
      link.LocalPort = l[6];
      link.RemotePort = l[7];
      link.LinkCost = be16(l + 10);
      target->links.push_back(link);
    }
  }
}

// Drives the paged topology read. fetch supplies one reply for a start position, which keeps the
// walk free of any connection, and lsdb grows until a reply says it was the last. On failure lsdb
// may hold a partial result, so callers use it only after success.
ZSW_RESULT_T zsw_rtUmWalk(const ZswTopologyFetch& fetch, ZswLsdb& lsdb) {
  static constexpr char kFn[] = "zsw_umGetLinkStateDB";
  std::uint32_t startDomain = 0;
  int startLink = 0;
  int restarts = kRtRestarts;
  bool first = true;
  std::uint32_t incarnation = 0;
  int replies = 0;
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T reply{};
  for (;;) {
    // A switch that always says more follows would keep the walk going.
    if (++replies > kZswFabricWalkLimit) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "topology replies never end");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    const ZSW_RESULT_T rc = fetch(startDomain, startLink, &reply);
    if (rc != ZSW_SUCCESS) return rc;
    // An empty reply ends the walk as success with whatever has been gathered, possibly nothing.
    if (reply.length.get() == 0) return ZSW_SUCCESS;
    const std::uint32_t now = reply.fabric_incarnation.get();
    // The first reply of a pass only sets the incarnation to compare with. If replies carry 7, 7
    // and 8, the third one is dropped unread and the walk starts again from domain 0, link 0.
    if (!first && now != incarnation) {
      // The fabric changed under the walk: what was read may mix two fabrics.
      lsdb.clear();
      if (--restarts <= 0) {
        // No stable view was read: an empty database would say no domain is in use.
        zsw__trace(ZSW_TRACE_WARNINGS, kFn, "fabric keeps changing");
        return ZSW_ERR_FAILED;
      }
      startDomain = 0;
      startLink = 0;
      // Without this the first reply of the new pass would be compared with the old incarnation
      // and count as yet another change.
      first = true;
      replies = 0;
      continue;
    }
    first = false;
    incarnation = now;
    // The reply names where the next request has to start. Domain and link go together, since a
    // reply may end in the middle of a domain's links.
    startDomain = reply.start_domain.get();
    startLink = reply.start_link.get();
    zsw_rtUmReadExtra(reply, lsdb);
    if (lsdb.size() > static_cast<std::size_t>(kZswFabricWalkLimit)) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "too many domains");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    if (reply.more_domains.get() == 0) return ZSW_SUCCESS;
  }
}

// Packs the database into one allocation: all records first, then all links in record order. The
// caller therefore frees only the records pointer, and the Links pointers die with it. An empty
// database gives count 0, a null pointer and success.
ZSW_RESULT_T zsw_rtAssembleLsdb(ZswLsdb& lsdb, int* count, ZSW_LSDB_RECORD_T** records) {
  *count = 0;
  *records = nullptr;
  if (lsdb.empty()) return ZSW_SUCCESS;
  std::size_t links = 0;
  for (const auto& e : lsdb) links += e.links.size();
  void* block = nullptr;
  const std::size_t head = sizeof(ZSW_LSDB_RECORD_T) * lsdb.size();
  const ZSW_RESULT_T rc = zsw_libAllocMem(&block, head + sizeof(ZSW_LSDB_LINK_T) * links);
  if (rc != ZSW_SUCCESS) return rc;
  auto* out = static_cast<ZSW_LSDB_RECORD_T*>(block);
  auto* linkOut = reinterpret_cast<ZSW_LSDB_LINK_T*>(static_cast<std::uint8_t*>(block) + head);
  for (std::size_t i = 0; i < lsdb.size(); ++i) {
    // The record is completed in a local copy and then copied bytewise, because the block is raw
    // memory in which no record has been constructed.
    ZSW_LSDB_RECORD_T r = lsdb[i].record;
    const auto& l = lsdb[i].links;
    // A record never claims links the block does not hold for it.
    r.LinkCount = static_cast<std::int32_t>(l.size());
    // With 2, 0 and 1 links, the first record points at link 0 of the block, the second gets null
    // and the third points at link 2.
    r.Links = l.empty() ? nullptr : linkOut;
    if (!l.empty()) std::memcpy(static_cast<void*>(linkOut), l.data(), sizeof(ZSW_LSDB_LINK_T) * l.size());
    linkOut += l.size();
    std::memcpy(static_cast<void*>(out + i), &r, sizeof r);
  }
  *count = static_cast<int>(lsdb.size());
  *records = out;
  return ZSW_SUCCESS;
}

// Follows the switch's chain of records: the first key comes from one attribute, and each record's
// group also asks for the key after it. Any error on the way drops everything read so far; the
// outputs are filled only by the final assembly.
ZSW_RESULT_T zsw_smlGetLinkStateDB(ZSW_CONNECTION_T* connection, int* count, ZSW_LSDB_RECORD_T** records) {
  static constexpr char kFn[] = "zsw_smlGetLinkStateDB";
  *count = 0;
  *records = nullptr;
  ZSW_SML_STR key{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Eport.FirstLsdbRecord", key);
  // The end-of-list answer to the very first question means there are no records, which is a
  // success with count 0.
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  if (rc != ZSW_SUCCESS) return rc;
  ZswLsdb lsdb;
  std::set<std::string> seen;
  // An empty key ends the walk like an end-of-list answer does, both for the first key and for a
  // next key whose answer has no value.
  while (key[0] != '\0') {
    if (!rtDomainKey(key)) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "record key is not a domain");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    // insert reports false for a key already visited. Without this test, a chain such as 1, 2, 1
    // would go round until the walk limit.
    if (!seen.insert(key).second) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "link-state records repeat");
      return ZSW_ERR_FAILED;
    }
    const std::string rec = std::string("Oper.Eport.LsdbRecord.") + key + ".";
    RtGroup group;
    // Seven paths, so the answers are 0 for the name, 1 to 5 for the numbers and 6 for the next
    // key. Adding a path in the middle shifts the indexes used below.
    rc = rtExchange(connection, group,
                    {rec + "WWN", rec + "PortOut", rec + "Hops", rec + "Cost", rec + "Age", rec + "NumberOfLinks",
                     std::string("Oper.Eport.NextLsdbRecord.") + key});
    if (rc != ZSW_SUCCESS) return rc;
    ZswLsdbEntry entry{};
    char* v = nullptr;
    if ((rc = rtAnswer(group.g, 0, &v)) != ZSW_SUCCESS) return rc;
    // A text shorter than 16 digits leaves the name all zero instead of half filled.
    if (std::strlen(v) >= 16) zsw_StrToByte(entry.record.SwitchName, v, 16, 8);
    entry.record.DomainID = static_cast<std::uint8_t>(std::atoi(key));
    std::int32_t fields[5] = {};
    for (int i = 0; i < 5; ++i) {
      // Answer 0 was the name, hence the offset of one. fields then follows the order of the
      // paths: port out, hops, cost, age, number of links.
      if ((rc = rtAnswer(group.g, i + 1, &v)) != ZSW_SUCCESS) return rc;
      fields[i] = zsw_libStrToInt32(v, 0);
    }
    entry.record.PortOut = fields[0];
    entry.record.Hops = fields[1];
    entry.record.Cost = fields[2];
    entry.record.Age = fields[3];
    entry.record.LinkCount = fields[4];
    // Each link is one exchange: a count past any switch's ports is no count.
    if (entry.record.LinkCount < 0 || entry.record.LinkCount > 4096) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "link count out of range");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    // Links are numbered from 0 and each one gets a group of its own, freed at the end of the
    // pass.
    for (int k = 0; k < entry.record.LinkCount; ++k) {
      const std::string link = rec + "Link." + std::to_string(k) + ".";
      RtGroup lg;
      rc = rtExchange(connection, lg,
                      {link + "Neighbor", link + "LocalPort", link + "RemotePort", link + "LinkCost"});
      if (rc != ZSW_SUCCESS) return rc;
      ZSW_LSDB_LINK_T l{};
      char* a = nullptr;
      if ((rc = rtAnswer(lg.g, 0, &a)) != ZSW_SUCCESS) return rc;
      // Neighbor and port numbers go through rtAutoBase, so a hexadecimal text with 0x is
      // understood as well as a decimal one.
      l.NeighborID = rtAutoBase(a);
      if ((rc = rtAnswer(lg.g, 1, &a)) != ZSW_SUCCESS) return rc;
      l.LocalPort = rtAutoBase(a);
      if ((rc = rtAnswer(lg.g, 2, &a)) != ZSW_SUCCESS) return rc;
      l.RemotePort = rtAutoBase(a);
      if ((rc = rtAnswer(lg.g, 3, &a)) != ZSW_SUCCESS) return rc;
      l.LinkCost = zsw_libStrToInt32(a, 0);
      entry.links.push_back(l);
    }
    lsdb.push_back(std::move(entry));
    if (lsdb.size() > static_cast<std::size_t>(kZswFabricWalkLimit)) return ZSW_ERR_INVALID_RESPONSE;
    // The next key is read only after the record is stored, so the end of the list here still
    // keeps the last record.
    rc = rtAnswer(group.g, 6, &v);
    if (rc == ZSW_ERR_SML_END_OF_LIST) break;
    if (rc != ZSW_SUCCESS) return rc;
    // The length is cut to one less than the buffer, leaving room for the terminator. The key is
    // copied here because group is freed at the end of this pass.
    zsw_charcpy(key, sizeof key, v, static_cast<int>(strnlen(v, sizeof key - 1)));
  }
  return zsw_rtAssembleLsdb(lsdb, count, records);
}

ZSW_RESULT_T zsw_umGetLinkStateDB(ZSW_CONNECTION_T* connection, int* count, ZSW_LSDB_RECORD_T** records) {
  *count = 0;
  *records = nullptr;
  ZswLsdb lsdb;
  // Ties the walk to the connection: each step of zsw_rtUmWalk becomes one topology request. The
  // block is assembled only after a complete walk.
  const ZSW_RESULT_T rc = zsw_rtUmWalk(
      [connection](std::uint32_t domain, int link, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* reply) {
        return zsw_umLoadFabricTopology(connection, reply, domain, link);
      },
      lsdb);
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_rtAssembleLsdb(lsdb, count, records);
}

// ---- Steering table ------------------------------------------------------------------

namespace {

// A table entry while it is being built. RouteCount and Routes in record are filled in only by
// rtAssembleSteering, once the final block exists and the addresses are known.
struct RtSteering {
  ZSW_STEERING_T record;
  std::vector<ZSW_PORT_ROUTE_T> routes;
};

// withNull: records without routes point nowhere (text attributes) or at
// where their routes would begin (utility messages).
ZSW_RESULT_T rtAssembleSteering(const std::vector<RtSteering>& table, bool withNull, int* count,
                                ZSW_STEERING_T** records) {
  *count = 0;
  *records = nullptr;
  if (table.empty()) return ZSW_SUCCESS;
  std::size_t routes = 0;
  for (const auto& e : table) routes += e.routes.size();
  void* block = nullptr;
  // Same layout as the link-state block: the records, then all routes in record order, in one
  // allocation released through the records pointer.
  const std::size_t head = sizeof(ZSW_STEERING_T) * table.size();
  const ZSW_RESULT_T rc = zsw_libAllocMem(&block, head + sizeof(ZSW_PORT_ROUTE_T) * routes);
  if (rc != ZSW_SUCCESS) return rc;
  auto* out = static_cast<ZSW_STEERING_T*>(block);
  auto* routeOut = reinterpret_cast<ZSW_PORT_ROUTE_T*>(static_cast<std::uint8_t*>(block) + head);
  for (std::size_t i = 0; i < table.size(); ++i) {
    ZSW_STEERING_T r = table[i].record;
    const auto& v = table[i].routes;
    r.RouteCount = static_cast<std::int32_t>(v.size());
    // When withNull is false, a record without routes gets a non-null pointer that may lie just
    // past the block, so readers must go by RouteCount and not by the pointer.
    r.Routes = v.empty() && withNull ? nullptr : routeOut;
    if (!v.empty()) std::memcpy(static_cast<void*>(routeOut), v.data(), sizeof(ZSW_PORT_ROUTE_T) * v.size());
    routeOut += v.size();
    std::memcpy(static_cast<void*>(out + i), &r, sizeof r);
  }
  *count = static_cast<int>(table.size());
  *records = out;
  return ZSW_SUCCESS;
}

}  // namespace

// Splits a text like "1/2/2/5" into distinct ports, here 1, 2 and 5, and answers how many were
// stored. An empty text answers 0; anything malformed answers -1, in which case ports may already
// be partly filled.
int zsw_rtReadOutPorts(const char* text, int* ports, int capacity) {
  int n = 0;
  const char* p = text;
  while (*p != '\0') {
    const char* end = std::strchr(p, '/');
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // An empty piece ("1//2"), a piece that is not all digits, or one over nine digits spoils the
    // whole text. Nine digits still fit an int, so atoi cannot overflow.
    if (len == 0 || len > 9 || std::strspn(p, "0123456789") < len) return -1;
    const int port = std::atoi(std::string(p, len).c_str());
    if (std::find(ports, ports + n, port) == ports + n) {
      // The table of one in port holds 16 out ports; the rest are dropped.
      if (n < capacity) ports[n++] = port;
    }
    // The last piece has no slash after it. Pieces past capacity are still checked for form before
    // the loop gets here.
    if (end == nullptr) break;
    p = end + 1;
    // A slash with nothing after it, as in "1/2/", is refused like an empty piece in the middle.
    if (*p == '\0') return -1;
  }
  return n;
}

// Two nested chains: table entries by remote domain, and within each entry its in ports, each with
// its list of out ports. Either chain ends with the end-of-list result, and any other failure
// discards the whole table.
ZSW_RESULT_T zsw_smlGetSteeringTable(ZSW_CONNECTION_T* connection, int* count, ZSW_STEERING_T** records) {
  static constexpr char kFn[] = "zsw_smlGetSteeringTable";
  *count = 0;
  *records = nullptr;
  if (zsw_connGetPlatform(connection) == ZSW_PFM_HALDER) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  ZSW_FCADDR_T own{};
  zsw_connGetFCAddr(connection, &own);
  ZSW_SML_STR key{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Steering.FirstTableEntry", key);
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  if (rc != ZSW_SUCCESS) return rc;
  std::vector<RtSteering> table;
  std::set<std::string> seen;
  std::size_t totalRoutes = 0;
  for (;;) {
    // Checks the first key and every next one, since both arrive here at the top of the loop. An
    // empty key is an invalid response in this walk; only the end-of-list result ends it.
    if (!rtDomainKey(key)) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "table entry key is not a domain");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    // A switch that links back to an entry would keep the walk going for ever.
    if (!seen.insert(key).second) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "table entries repeat");
      return ZSW_ERR_FAILED;
    }
    const std::string entry = std::string("Oper.Steering.Entry.") + key + ".";
    RtGroup group;
    rc = rtExchange(connection, group, {entry + "DefaultOutPort", entry + "FirstInPort"});
    if (rc != ZSW_SUCCESS) return rc;
    const int domain = std::atoi(key);
    char* v = nullptr;
    if ((rc = rtAnswer(group.g, 0, &v)) != ZSW_SUCCESS) return rc;
    RtSteering s{};
    s.record.RemoteDomainID = static_cast<ZSW_DOMAINID_T>(domain);
    s.record.DefaultPortNo = zsw_libStrToInt32(v, 0);
    // The connected switch's own entry is still visited, because the key after it is found through
    // it, but its in ports are not asked for.
    const bool skip = domain == own.domain;
    char inPort[sizeof(ZSW_SML_STR)] = {};
    rc = rtAnswer(group.g, 1, &v);
    // End of list here means an entry without in ports: the loop below does not run, and the entry
    // is kept with its default port alone.
    if (rc != ZSW_SUCCESS && rc != ZSW_ERR_SML_END_OF_LIST) return rc;
    if (rc == ZSW_SUCCESS) zsw_charcpy(inPort, sizeof inPort, v, static_cast<int>(strnlen(v, sizeof inPort - 1)));
    std::set<std::string> inSeen;
    // rc steers the loop: the answer to NextInPort either succeeds and refills inPort, or turns rc
    // into end-of-list and stops the loop.
    while (rc == ZSW_SUCCESS && !skip) {
      if (!rtPortKey(inPort)) {
        zsw__trace(ZSW_TRACE_WARNINGS, kFn, "in port is not a port number");
        return ZSW_ERR_INVALID_RESPONSE;
      }
      if (!inSeen.insert(inPort).second) {
        zsw__trace(ZSW_TRACE_WARNINGS, kFn, "in ports repeat");
        return ZSW_ERR_FAILED;
      }
      const std::string in = entry + "InPort." + inPort + ".OutPort";
      RtGroup pg;
      // Answer 0 is the out-port list for this in port and answer 1 the in port after it, so each
      // in port costs one exchange.
      rc = rtExchange(connection, pg, {in, entry + "NextInPort." + inPort});
      if (rc != ZSW_SUCCESS) return rc;
      char* out = nullptr;
      if ((rc = rtAnswer(pg.g, 0, &out)) != ZSW_SUCCESS) return rc;
      int ports[kRtSteeringPorts];
      const int n = zsw_rtReadOutPorts(out, ports, kRtSteeringPorts);
      if (n < 0) {
        zsw__trace(ZSW_TRACE_WARNINGS, kFn, "out ports are not port numbers");
        return ZSW_ERR_INVALID_RESPONSE;
      }
      for (int i = 0; i < n; ++i)
        s.routes.push_back(ZSW_PORT_ROUTE_T{std::atoi(inPort) & 0xFF, ports[i] & 0xFF});
      totalRoutes += static_cast<std::size_t>(n);
      // The sum runs over all entries and not per entry, which bounds the block that
      // rtAssembleSteering will ask for.
      if (totalRoutes > static_cast<std::size_t>(kZswFabricWalkLimit)) return ZSW_ERR_INVALID_RESPONSE;
      rc = rtAnswer(pg.g, 1, &v);
      if (rc == ZSW_SUCCESS) zsw_charcpy(inPort, sizeof inPort, v, static_cast<int>(strnlen(v, sizeof inPort - 1)));
    }
    if (rc != ZSW_SUCCESS && rc != ZSW_ERR_SML_END_OF_LIST) return rc;
    // The connected switch does not steer to itself.
    if (!skip) table.push_back(std::move(s));
    if (table.size() > static_cast<std::size_t>(kZswFabricWalkLimit)) return ZSW_ERR_INVALID_RESPONSE;
    // Read into a separate buffer because key is still part of the path being sent; it becomes the
    // current key only after success.
    ZSW_SML_STR next{};
    rc = zsw_smlGetAttribute(connection, (std::string("Oper.Steering.NextTableEntry.") + key).c_str(), next);
    if (rc == ZSW_ERR_SML_END_OF_LIST) break;
    if (rc != ZSW_SUCCESS) return rc;
    std::memcpy(key, next, sizeof key);
  }
  return rtAssembleSteering(table, true, count, records);
}

// Turns the table round: the switch answers per in port with 16 destinations, while the caller
// gets one record per destination domain with the in ports that lead to it.
ZSW_RESULT_T zsw_umGetSteeringTable(ZSW_CONNECTION_T* connection, int* count, ZSW_STEERING_T** records) {
  *count = 0;
  *records = nullptr;
  ZSW_GET_ALL_PORTS_STATE_RET_T state{};
  ZSW_RESULT_T rc = zsw_umLoadAllPortsState(connection, &state);
  if (rc != ZSW_SUCCESS) return rc;
  // One reply per port in a table of 16, whatever count the switch claims.
  const int ports = std::min<int>(state.num_of_ports, kRtSteeringPorts);
  // All port replies are collected before anything is built, so a failure on a later port returns
  // with no partial table.
  std::vector<ZSW_GET_PORT_STEERING_RET_T> steering(static_cast<std::size_t>(ports));
  for (int p = 0; p < ports; ++p)
    if ((rc = zsw_umLoadPortSteering(connection, &steering[static_cast<std::size_t>(p)],
                                     static_cast<std::uint32_t>(p))) != ZSW_SUCCESS)
      return rc;
  ZSW_FCADDR_T own{};
  zsw_connGetFCAddr(connection, &own);
  std::vector<RtSteering> table;
  for (int p = 0; p < ports; ++p) {
    const auto& s = steering[static_cast<std::size_t>(p)];
    for (int c = 0; c < 16; ++c) {
      // The valid and port arrays are read at every fourth element: destination c sits at index 4
      // * c, so c = 3 is read at 12.
      if (s.chassis_dest_valid[4 * c] == 0) continue;
      // The 16 destinations share the upper four bits of the connected switch's domain: with own
      // domain 0x25, c = 3 stands for domain 0x23.
      const int domain = (own.domain & 0xF0) + c;
      const int out = s.chassis_dest_port[4 * c];
      auto it = std::find_if(table.begin(), table.end(),
                             [domain](const RtSteering& e) { return e.record.RemoteDomainID == domain; });
      if (it == table.end()) {
        RtSteering e{};
        e.record.RemoteDomainID = static_cast<ZSW_DOMAINID_T>(domain);
        // The first port that lists a domain sets its default port; ports seen later only add
        // routes.
        e.record.DefaultPortNo = out;
        table.push_back(std::move(e));
        it = table.end() - 1;
      }
      // Only logged-in ports count as in ports. A domain listed solely by ports that are not
      // logged in still gets a record, with a default port and no routes.
      if (state.logged_in[p] != 0) it->routes.push_back(ZSW_PORT_ROUTE_T{p, out});
    }
  }
  return rtAssembleSteering(table, false, count, records);
}

// ---- Probes --------------------------------------------------------------------------

namespace {

// What the ping front end shares with its event callback. responses points to a block with room
// for requestCount records, owned by the front end, and responseCounter is both the number filled
// and the next free index.
struct RtPingData {
  std::int32_t requestCount;
  std::int32_t responseCounter;
  ZSW_FCPING_RESPONSE_T* responses;
};

}  // namespace

// Reads "status,time,number"; for example "Passed,120,1" gives success, 120 microseconds and
// counter 0. *answer is written only after both numbers have parsed, so a refused text leaves it
// untouched.
bool zsw_rtReadPingAnswer(const char* text, ZSW_FCPING_RESPONSE_T* answer) {
  const char* first = std::strchr(text, ',');
  if (first == nullptr) return false;
  const char* second = std::strchr(first + 1, ',');
  if (second == nullptr) return false;
  const std::string status(text, static_cast<std::size_t>(first - text));
  const std::string time(first + 1, static_cast<std::size_t>(second - first - 1));
  long t = 0, n = 0;
  // The last field runs to the end of the text, so a further comma makes it no number and the
  // answer is refused.
  if (!rtDecimal(time.c_str(), &t) || !rtDecimal(second + 1, &n)) return false;
  answer->success = status == "Passed" ? ZSW_TRUE : ZSW_FALSE;
  answer->time_us = static_cast<std::uint32_t>(t);
  answer->counter = static_cast<std::uint32_t>(n - 1);  // the switch counts from 1
  return true;
}

// Collects answers as well as matching them: each readable ping event is stored, and 1 is returned
// only once requestCount answers are in. Until then 0 keeps the wait going. Other events and
// unreadable texts are not counted.
extern "C" int zsw_compareFabricPing(const ZSW_EVENTOBJ_T* event, void* data) {
  auto* ping = static_cast<RtPingData*>(data);
  if (event == nullptr || ping == nullptr || event->Event.Code != ZSW_EVENT_FCPING_RESPONSE) return 0;
  // One byte longer than the event's text and zeroed, so the copy is terminated even when the text
  // fills its whole field.
  char text[sizeof event->Event.Text + 1] = {};
  std::memcpy(text, event->Event.Text, sizeof event->Event.Text);
  ZSW_FCPING_RESPONSE_T answer{};
  if (!zsw_rtReadPingAnswer(text, &answer)) return 0;
  // The bound keeps an extra answer, arriving after the block is full, from being written past its
  // end.
  if (ping->responseCounter < ping->requestCount) ping->responses[ping->responseCounter++] = answer;
  return ping->responseCounter >= ping->requestCount ? 1 : 0;
}

// A single event completes this probe, so the first one with the right code matches. Its text is
// the answer count; a text that is not a number counts as 0 and still ends the wait.
extern "C" int zsw_compareIPPing(const ZSW_EVENTOBJ_T* event, void* data) {
  if (event == nullptr || event->Event.Code != ZSW_EVENT_IPORT_PING_RESPONSE) return 0;
  char text[sizeof event->Event.Text + 1] = {};
  std::memcpy(text, event->Event.Text, sizeof event->Event.Text);
  long n = 0;
  if (data != nullptr) *static_cast<int*>(data) = rtDecimal(text, &n) ? static_cast<int>(n) : 0;
  return 1;
}

// Matches on the event code alone and keeps nothing: the route is read later from the event that
// the wait hands back.
extern "C" int zsw_compareTraceRoute(const ZSW_EVENTOBJ_T* event, void*) {
  return event != nullptr && event->Event.Code == ZSW_EVENT_TRACEROUTE_COMPLETE ? 1 : 0;
}

namespace {

// Parses "status;hop;hop...", where a hop is six comma-separated fields. Entries are appended as
// they are read, so a failure can leave some behind; zsw_rtParseTraceRoute clears them.
ZSW_RESULT_T rtParseTrace(const char* text, std::vector<ZSW_TRACEROUTE_ENTRY_T>& entries, bool* maxHops) {
  if (text == nullptr || *text == '\0') return ZSW_ERR_FAILED;
  const char* semi = std::strchr(text, ';');
  const std::string status = semi != nullptr ? std::string(text, static_cast<std::size_t>(semi - text)) : text;
  if (status != "0") {
    // Eight hexadecimal digits at most keep the code within 32 bits, and checking the digits first
    // means strtoul cannot meet a sign or a prefix.
    if (status.empty() || status.size() > 8 || std::strspn(status.c_str(), "0123456789abcdefABCDEF") != status.size())
      return ZSW_ERR_FAILED;
    const unsigned long code = std::strtoul(status.c_str(), nullptr, 16);
    // This status is not treated as a failure of the parse: the flag is set and the hops that
    // follow are still read.
    if (code == 0x131) {
      *maxHops = true;
    } else {
      // Codes in this range pass through as the library's result: "1001" is 4097 and is returned
      // as it stands, while "2" becomes the general failure.
      return code >= 4097 && code <= 4442 ? static_cast<ZSW_RESULT_T>(code) : ZSW_ERR_FAILED;
    }
  }
  if (semi == nullptr) return ZSW_SUCCESS;
  const char* p = semi + 1;
  // A semicolon at the very end is accepted, since the loop then finds nothing left. An empty hop
  // between two semicolons fails for want of commas.
  while (*p != '\0') {
    const char* end = std::strchr(p, ';');
    const std::string part = end != nullptr ? std::string(p, static_cast<std::size_t>(end - p)) : p;
    std::string fields[6];
    std::size_t from = 0;
    for (int f = 0; f < 6; ++f) {
      const std::size_t comma = part.find(',', from);
      if (f < 5 && comma == std::string::npos) return ZSW_ERR_FAILED;
      // The first five fields end at a comma and the sixth takes the rest, so a seventh field ends
      // up in the sixth and is refused as no number.
      fields[f] = part.substr(from, f < 5 ? comma - from : std::string::npos);
      from = comma + 1;
    }
    ZSW_TRACEROUTE_ENTRY_T e{};
    long domain = 0, ingress = 0, egress = 0;
    // Fields 0, 2 and 4 are names of exactly 16 hexadecimal digits. This is checked before the
    // conversion because zsw_StrToByte would stop at a bad pair and leave a partial name.
    for (int w : {0, 2, 4})
      if (fields[w].size() != 16 || std::strspn(fields[w].c_str(), "0123456789abcdefABCDEF") != 16)
        return ZSW_ERR_FAILED;
    if (!rtDecimal(fields[1].c_str(), &domain) || !rtDecimal(fields[3].c_str(), &ingress) ||
        !rtDecimal(fields[5].c_str(), &egress))
      return ZSW_ERR_FAILED;
    zsw_StrToByte(e.SwitchWwn, fields[0].c_str(), 16, 8);
    zsw_StrToByte(e.IngressPortWwn, fields[2].c_str(), 16, 8);
    zsw_StrToByte(e.EgressPortWwn, fields[4].c_str(), 16, 8);
    e.DomainID = static_cast<ZSW_DOMAINID_T>(domain & 0xFF);
    e.IngressPortNo = static_cast<std::int32_t>(ingress & 0xFF);
    e.EgressPortNo = static_cast<std::int32_t>(egress & 0xFF);
    entries.push_back(e);
    if (end == nullptr) break;
    p = end + 1;
  }
  return ZSW_SUCCESS;
}

}  // namespace

ZSW_RESULT_T zsw_rtParseTraceRoute(const char* text, std::vector<ZSW_TRACEROUTE_ENTRY_T>& entries, bool* maxHops) {
  entries.clear();
  *maxHops = false;
  // maxHops can be true together with a failure, when the status said so and a later hop could not
  // be read.
  const ZSW_RESULT_T rc = rtParseTrace(text, entries, maxHops);
  // Entries go back only with a whole parse.
  if (rc != ZSW_SUCCESS) entries.clear();
  return rc;
}

// ---- Front ends ----------------------------------------------------------------------

static ZSW_RESULT_T rtGetCapabilitiesFront(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_ROUTE_CAPS_T* pCaps) {
  if (hSwitch == nullptr || pCaps == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCaps = ZSW_ROUTE_CAPS_T{};
  // In transparent mode every capability stays false and the call still succeeds, whereas the
  // table and probe calls refuse that mode with an error.
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_SUCCESS;
  pCaps->GetLSDBSupported = ZSW_TRUE;
  pCaps->GetSteeringSupported = ZSW_TRUE;
  // The result of the feature check becomes a plain yes or no, so an error other than a missing
  // feature also reads as unsupported.
  pCaps->FabricPingSupported = zsw_connCheckFeature(hSwitch, ZSW_SF_FC_PING) == 0 ? ZSW_TRUE : ZSW_FALSE;
  pCaps->FabricTraceRouteSupported =
      zsw_connCheckFeature(hSwitch, ZSW_SF_FC_TRACEROUTE) == 0 ? ZSW_TRUE : ZSW_FALSE;
  return ZSW_SUCCESS;
}

// Checks the arguments, clears the outputs and only then picks the protocol, so a refusal for mode
// or platform leaves count 0 and a null pointer.
static ZSW_RESULT_T rtGetLinkStateDBFront(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                             ZSW_LSDB_RECORD_T** ppRecords) {
  if (hSwitch == nullptr || pCount == nullptr || ppRecords == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppRecords = nullptr;
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  if (rtIsSml(hSwitch)) return zsw_smlGetLinkStateDB(hSwitch, pCount, ppRecords);
  if (rtIsUm(hSwitch)) return zsw_umGetLinkStateDB(hSwitch, pCount, ppRecords);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

static ZSW_RESULT_T rtGetSteeringTableFront(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                               ZSW_STEERING_T** ppRecords) {
  if (hSwitch == nullptr || pCount == nullptr || ppRecords == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppRecords = nullptr;
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  if (rtIsSml(hSwitch)) return zsw_smlGetSteeringTable(hSwitch, pCount, ppRecords);
  if (rtIsUm(hSwitch)) return zsw_umGetSteeringTable(hSwitch, pCount, ppRecords);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// The sequence is notification on, block allocated, listener armed, command sent, wait, listener
// disarmed, notification off. Each later step undoes an earlier one, so a new early return between
// them would leave something switched on.
static ZSW_RESULT_T rtFabricPingFront(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* targetWWN,
                                         int requestCount, int timeoutSeconds, int* pResponseCount,
                                         ZSW_FCPING_RESPONSE_T** ppResponses) {
  if (hSwitch == nullptr || targetWWN == nullptr || pResponseCount == nullptr || ppResponses == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  // The wait is timeout x 1000 + 100 ms in 32 bits; a count is one record each.
  if (timeoutSeconds < 0 || timeoutSeconds > 4000000) return ZSW_ERR_INVALID_VALUE;
  if (requestCount < 1 || requestCount > kZswFabricWalkLimit) return ZSW_ERR_INVALID_VALUE;
  *pResponseCount = 0;
  *ppResponses = nullptr;
  ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_FC_PING);
  if (rc != ZSW_SUCCESS) return rc;
  if (!rtIsSml(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  // Taken before the notification is requested; it decides whether the cleanup below has anything
  // to switch off.
  const bool own = !rtRegistered(hSwitch);
  if ((rc = rtNotify(hSwitch, "Switch.FCPing", ZSW_EVENT_FCPING_RESPONSE, true)) != ZSW_SUCCESS) return rc;
  char target[17];
  zsw_ByteToStr(target, targetWWN, 8);
  char command[sizeof(ZSW_SML_STR)];
  std::snprintf(command, sizeof command, "Cmd.Switch.FCPing.%s.%d.%d", target, requestCount, timeoutSeconds);
  // The answers' block and the listener are ready before the request: the
  // switch may answer before the reply to the request is read.
  RtPingData ping{requestCount, 0, nullptr};
  void* block = nullptr;
  rc = zsw_libAllocMem(&block, sizeof(ZSW_FCPING_RESPONSE_T) * static_cast<std::size_t>(requestCount));
  ping.responses = static_cast<ZSW_FCPING_RESPONSE_T*>(block);
  if (rc == ZSW_SUCCESS) {
    // The listener and the wait share the same callback and the same ping, so answers add up in
    // one place whichever of them sees the event. ping is a local, so the listener must be
    // disarmed before this function returns.
    zsw_connArmListener(hSwitch, zsw_compareFabricPing, &ping);
    rc = rtSmlSet(hSwitch, command);
    if (rc == ZSW_SUCCESS) {
      ZSW_EVENTOBJ_T* event = nullptr;
      // The answers are already in ping, so the event itself is freed unread. free accepts the
      // null left behind when no event came.
      rc = zsw_swWaitForEvent(hSwitch, zsw_compareFabricPing, &ping,
                              static_cast<std::uint32_t>(timeoutSeconds) * 1000u + 100u, &event);
      std::free(event);
    }
    zsw_connDisarmListener(hSwitch);
  }
  if (own) {
    const ZSW_RESULT_T off = rtNotify(hSwitch, "Switch.FCPing", ZSW_EVENT_FCPING_RESPONSE, false);
    // A failure to switch off is reported only if all else went well, so it does not hide the
    // first error.
    if (rc == ZSW_SUCCESS) rc = off;
  }
  // All or nothing: if the wait fails after some answers have come in, they are released and the
  // caller sees count 0. On success the block passes to the caller.
  if (rc != ZSW_SUCCESS) {
    if (ping.responses != nullptr) zsw_libFreeMemory(ping.responses);
    return rc;
  }
  *pResponseCount = ping.responseCounter;
  *ppResponses = ping.responses;
  return ZSW_SUCCESS;
}

// Same order of steps as the fabric ping, but the result is a single number from one event, so
// there is no block to allocate or release.
static ZSW_RESULT_T rtIPPingFront(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, const char* targetIPAddress,
                                     int pingCount, int* pAnswerCount) {
  if (hSwitch == nullptr || pAnswerCount == nullptr || targetIPAddress == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (pingCount < 1) return ZSW_ERR_INVALID_VALUE;
  *pAnswerCount = 0;
  if (!rtIsSml(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_GWTOLM);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  // A port that is no iSCSI port has nothing to ping from.
  if ((rc = zsw_smlIsIPort(hSwitch, portNo)) != ZSW_SUCCESS) return rc;
  char address[16] = {};
  zsw_smlCnvFromIPString(address, targetIPAddress);
  // address starts out empty, so a target that yields no converted address is recognised here,
  // before any notification is switched on.
  if (address[0] == '\0') return ZSW_ERR_INVALID_VALUE;
  const bool own = !rtRegistered(hSwitch);
  if ((rc = rtNotify(hSwitch, "IPort.IPPing", ZSW_EVENT_IPORT_PING_RESPONSE, true)) != ZSW_SUCCESS) return rc;
  char command[sizeof(ZSW_SML_STR)];
  std::snprintf(command, sizeof command, "Cmd.IPort.0.%d.IPPing.%s.%d", portNo, address, pingCount);
  // Listening before the request: the switch may answer before its reply.
  int answers = 0;
  zsw_connArmListener(hSwitch, zsw_compareIPPing, &answers);
  rc = rtSmlSet(hSwitch, command);
  if (rc == ZSW_SUCCESS) {
    ZSW_EVENTOBJ_T* event = nullptr;
    // The wait is a fixed 10 seconds and does not grow with pingCount.
    rc = zsw_swWaitForEvent(hSwitch, zsw_compareIPPing, &answers, kRtIPPingWaitMs, &event);
    std::free(event);
  }
  zsw_connDisarmListener(hSwitch);
  if (own) {
    const ZSW_RESULT_T off = rtNotify(hSwitch, "IPort.IPPing", ZSW_EVENT_IPORT_PING_RESPONSE, false);
    if (rc == ZSW_SUCCESS) rc = off;
  }
  // Written only after full success; with any error the caller keeps the 0 set at the start.
  if (rc == ZSW_SUCCESS) *pAnswerCount = answers;
  return rc;
}

// Sends the trace command, waits up to a minute for the completion event and parses the route out
// of its text. Unlike the pings, the event is kept after the wait, because it carries the result.
static ZSW_RESULT_T rtGetTraceRouteFront(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* sourceWWN,
                                            const std::uint8_t* destinationWWN, int maxHops, int* pEntryCount,
                                            ZSW_TRACEROUTE_ENTRY_T** ppEntries) {
  static constexpr char kFn[] = "zsw_rtGetTraceRoute";
  if (hSwitch == nullptr || sourceWWN == nullptr || destinationWWN == nullptr || pEntryCount == nullptr ||
      ppEntries == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  *pEntryCount = 0;
  *ppEntries = nullptr;
  ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_FC_TRACEROUTE);
  if (rc != ZSW_SUCCESS) return rc;
  if (!rtIsSml(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  const bool own = !rtRegistered(hSwitch);
  if ((rc = rtNotify(hSwitch, "Switch.FCTrace", ZSW_EVENT_TRACEROUTE_COMPLETE, true)) != ZSW_SUCCESS) return rc;
  char source[17], destination[17];
  zsw_ByteToStr(source, sourceWWN, 8);
  zsw_ByteToStr(destination, destinationWWN, 8);
  char command[sizeof(ZSW_SML_STR)];
  std::snprintf(command, sizeof command, "Cmd.Switch.FCTraceRoute.%s.%s.%d", source, destination, maxHops);
  // Listening before the request: the switch may answer before its reply.
  zsw_connArmListener(hSwitch, zsw_compareTraceRoute, nullptr);
  rc = rtSmlSet(hSwitch, command);
  ZSW_EVENTOBJ_T* event = nullptr;
  if (rc == ZSW_SUCCESS) rc = zsw_swWaitForEvent(hSwitch, zsw_compareTraceRoute, nullptr, kRtTraceWaitMs, &event);
  zsw_connDisarmListener(hSwitch);
  if (own) {
    const ZSW_RESULT_T off = rtNotify(hSwitch, "Switch.FCTrace", ZSW_EVENT_TRACEROUTE_COMPLETE, false);
    if (rc == ZSW_SUCCESS) rc = off;
  }
  // A successful wait without an event counts as no response. Past this point event is known to be
  // valid.
  if (rc != ZSW_SUCCESS || event == nullptr) {
    std::free(event);
    return rc != ZSW_SUCCESS ? rc : ZSW_ERR_NO_RESPONSE;
  }
  // Copied out with an extra zero byte so that the text is terminated and the event can be freed
  // before parsing, which may throw.
  char text[sizeof event->Event.Text + 1] = {};
  std::memcpy(text, event->Event.Text, sizeof event->Event.Text);
  std::free(event);
  zsw__trace(ZSW_TRACE_INFO, kFn, text);
  std::vector<ZSW_TRACEROUTE_ENTRY_T> entries;
  bool limit = false;
  rc = zsw_rtParseTraceRoute(text, entries, &limit);
  // The vector's content moves to a block from the library's allocator because the caller has to
  // free it. A trace without hops succeeds with a null pointer and count 0.
  if (rc == ZSW_SUCCESS && !entries.empty()) {
    void* block = nullptr;
    rc = zsw_libAllocMem(&block, sizeof(ZSW_TRACEROUTE_ENTRY_T) * entries.size());
    if (rc == ZSW_SUCCESS) {
      std::memcpy(block, entries.data(), sizeof(ZSW_TRACEROUTE_ENTRY_T) * entries.size());
      *ppEntries = static_cast<ZSW_TRACEROUTE_ENTRY_T*>(block);
      *pEntryCount = static_cast<int>(entries.size());
    }
  }
  // This result can come with entries: the hops up to the limit are already in the outputs, so the
  // caller should look at the count and free the block although the call did not answer success.
  if (limit) return ZSW_SMLERR_TR_MAX_HOP_COUNT_REACHED;
  return rc;
}

// The entry points: nothing thrown inside (an allocation of a walk) crosses
// the library boundary.
namespace {

// Runs a front end and turns whatever it throws into a result code. The vectors, strings and sets
// of the walks are what can throw, hence the memory error. RtGroup objects are freed as the stack
// unwinds.
template <typename Body>
ZSW_RESULT_T rtGuarded(const char* function, Body body) {
  try {
    return body();
  } catch (...) {
    zsw__trace(ZSW_TRACE_ERRS, function, "out of memory");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
}

}  // namespace

// This entry point and those below share one shape: the lambda captures by reference, which is
// sound because rtGuarded runs it before returning. Argument checks are left to the front ends,
// and a new entry point should be wrapped the same way.
extern "C" ZSW_RESULT_T zsw_rtGetCapabilities(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_ROUTE_CAPS_T* pCaps) {
  return rtGuarded("zsw_rtGetCapabilities", [&] { return rtGetCapabilitiesFront(hSwitch, pCaps); });
}

extern "C" ZSW_RESULT_T zsw_rtGetLinkStateDB(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                             ZSW_LSDB_RECORD_T** ppRecords) {
  return rtGuarded("zsw_rtGetLinkStateDB", [&] { return rtGetLinkStateDBFront(hSwitch, pCount, ppRecords); });
}

extern "C" ZSW_RESULT_T zsw_rtGetSteeringTable(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                               ZSW_STEERING_T** ppRecords) {
  return rtGuarded("zsw_rtGetSteeringTable", [&] { return rtGetSteeringTableFront(hSwitch, pCount, ppRecords); });
}

extern "C" ZSW_RESULT_T zsw_rtFabricPing(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* targetWWN,
                                         int requestCount, int timeoutSeconds, int* pResponseCount,
                                         ZSW_FCPING_RESPONSE_T** ppResponses) {
  return rtGuarded("zsw_rtFabricPing", [&] {
    return rtFabricPingFront(hSwitch, targetWWN, requestCount, timeoutSeconds, pResponseCount, ppResponses);
  });
}

extern "C" ZSW_RESULT_T zsw_rtIPPing(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, const char* targetIPAddress,
                                     int pingCount, int* pAnswerCount) {
  return rtGuarded("zsw_rtIPPing",
                   [&] { return rtIPPingFront(hSwitch, portNo, targetIPAddress, pingCount, pAnswerCount); });
}

extern "C" ZSW_RESULT_T zsw_rtGetTraceRoute(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* sourceWWN,
                                            const std::uint8_t* destinationWWN, int maxHops, int* pEntryCount,
                                            ZSW_TRACEROUTE_ENTRY_T** ppEntries) {
  return rtGuarded("zsw_rtGetTraceRoute", [&] {
    return rtGetTraceRouteFront(hSwitch, sourceWWN, destinationWWN, maxHops, pEntryCount, ppEntries);
  });
}
