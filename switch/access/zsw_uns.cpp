// The name server: the devices logged in to one switch or to the whole
// fabric, read entry by entry through linked keys.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "zsw_fabric.h"
#include "zsw_fabricapi.h"
#include "zsw_fcs.h"
#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"
#include "zsw_uns.h"
#include "zsw_utmsg.h"

namespace {

// Collects name-server entries of one switch or a whole fabric into one growing array that the
// caller receives with its count. The two exported functions check the arguments, choose between a
// walk over text attributes and a walk over binary utility messages by the connection's platform,
// and let unsFinish drop all records when a walk fails. Both walks fetch one entry at a time,
// using the last key or address to reach the next, and keep a set of visited entries so that a
// looping list ends. They share an UnsOutput, so a fabric read appends the entries of several
// switches to the same array.
constexpr std::uint32_t kUnsExchangeMs = 5000;
// Firmware from this revision on serves every domain's name server itself.
constexpr std::uint32_t kUnsAllDomainsRevision = 0x0103FFFF;

// Any bit of the mask is enough here, while unsIsUm wants the exact platform value; callers test
// this one first.
bool unsIsSml(ZSW_CONNECTION_T* connection) { return (zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) != 0; }
bool unsIsUm(ZSW_CONNECTION_T* connection) { return zsw_connGetPlatform(connection) == ZSW_PFM_TORVIK; }

// Points at the caller's own count and list, so each appended record shows there at once. unsCheck
// sets them to 0 and null before the first append.
struct UnsOutput {
  int* count;
  ZSW_UNS_RECORD_T** list;
};

// Adds one record to the end. On failure the caller's pointer and count keep their old values, so
// unsFinish can still release what was gathered.
ZSW_RESULT_T unsAppend(const UnsOutput& out, const ZSW_UNS_RECORD_T& record) {
  // The limit applies to the whole array, so in a fabric read it covers all switches together.
  if (*out.count >= kZswFabricWalkLimit) return ZSW_ERR_INVALID_RESPONSE;
  void* grown = *out.list;
  // Asks for room for one more record than is held: with 3 records the size is that of 4.
  const ZSW_RESULT_T rc =
      zsw_libAllocMem(&grown, sizeof(ZSW_UNS_RECORD_T) * static_cast<std::size_t>(*out.count + 1));
  if (rc != ZSW_SUCCESS) return rc;
  *out.list = static_cast<ZSW_UNS_RECORD_T*>(grown);
  (*out.list)[(*out.count)++] = record;
  return ZSW_SUCCESS;
}

// Resets both outputs after freeing, so the caller is left with no pointer to released memory and
// a second call does nothing.
void unsDiscard(const UnsOutput& out) {
  if (*out.list != nullptr) zsw_libFreeMemory(*out.list);
  *out.list = nullptr;
  *out.count = 0;
}

// The value of one answer of a group; a response without one reads as empty.
ZSW_RESULT_T unsAnswer(ZSW_SML_MSGGROUP_T* group, int index, char** value) {
  // Static because its address leaves the function; callers share it and must not write to it.
  static char empty[1] = {'\0'};
  const ZSW_RESULT_T rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, index), value);
  // Error codes pass through untouched; unsSmlWalk depends on this to see the end of the list.
  if (rc == ZSW_SUCCESS && *value == nullptr) *value = empty;
  return rc;
}

// A value longer than the field is cut to leave room for the terminator, and the length scan stops
// at the same bound.
void unsCopyText(ZSW_STRING_T out, const char* value) {
  zsw_charcpy(out, sizeof(ZSW_STRING_T), value, static_cast<int>(strnlen(value, sizeof(ZSW_STRING_T) - 1)));
}

// Takes the first 16 hex digits as 8 bytes. A shorter text leaves out as it was, which is all zero
// in a fresh record.
void unsWwn(std::uint8_t* out, const char* text) {
  if (std::strlen(text) >= 16) zsw_StrToByte(out, text, 16, 8);
}

// One switch's entries, linked from first to the next key; fabricDomain < 0
// reads the connected switch's own server, else the all-domains server of that
// domain (which adds FabricPortName and may answer "Unknown").
ZSW_RESULT_T unsSmlWalk(ZSW_CONNECTION_T* connection, int fabricDomain, const std::uint8_t* switchName,
                        const UnsOutput& out) {
  static constexpr char kFn[] = "zsw_smlGetSwitchNameserverData";
  // Domain 5 gives the prefix "Oper.NameServerAll.5.", a negative domain gives "Oper.NameServer.";
  // the names below are all built on it.
  std::string base = "Oper.NameServer.";
  if (fabricDomain >= 0) base = "Oper.NameServerAll." + std::to_string(fabricDomain) + ".";
  ZSW_SML_STR key{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, (base + "FirstNsEntry").c_str(), key);
  // No first entry means an empty name server, which is a success without records.
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  std::set<std::string> seen;
  while (rc == ZSW_SUCCESS) {
    // Checks the first key and also each key taken from a NextNsEntry answer. A missing answer
    // reads as empty text and is refused here too.
    if (!zsw_unsEntryKey(key)) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "entry key is not an address");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    // A switch that links back to an entry would keep the walk going for ever.
    if (!seen.insert(key).second) {
      // Unlike unsUmWalk, where a repeat is the normal end, a repeat here is a failure, because
      // this list has its own end-of-list answer.
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "name server repeats an entry");
      return ZSW_ERR_FAILED;
    }
    const std::string entry = base + "Entry." + key + ".";
    // From here to zsw_smlMgFree nothing may return early: errors are kept in rc so that the group
    // is released on every path.
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    // The order of this list is the order of the answers; the index i below steps through it, so a
    // new item needs its reader at the same place.
    std::vector<std::string> items = {"PortNumber", "PortWwn", "NodeWwn", "COSList", "NodeIPAddress",
                                      "FC4TypeBitMap", "SymPortName", "SymNodeName", "PortType"};
    // Goes in at index 1, right after PortNumber, and moves the later answers up by one.
    if (fabricDomain >= 0) items.insert(items.begin() + 1, "FabricPortName");
    for (const auto& item : items)
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, (entry + item).c_str());
    // The link to the next entry travels in the same group, so each entry costs one exchange.
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, (base + "NextNsEntry." + key).c_str());
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kUnsExchangeMs);
    // Starts all zero, so a field whose answer is missing or too short stays zero or empty.
    ZSW_UNS_RECORD_T r{};
    zsw_smlCnvToZSWFCAddr(&r.PortId, key);
    std::memcpy(r.SwitchName, switchName, 8);
    int i = 0;
    char* v = nullptr;
    const int withFabricPort = fabricDomain >= 0 ? 1 : 0;
    if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS) {
      r.SwitchPort = zsw_libStrToInt32(v, -1);
      // The all-domains server may give no usable port number; the port is then worked out from
      // the fabric port's name, and stays -1 if that is not exactly 16 hex digits or yields no
      // port.
      if (fabricDomain >= 0 && r.SwitchPort == -1) {
        char* fabricPort = nullptr;
        if ((rc = unsAnswer(group, 1, &fabricPort)) == ZSW_SUCCESS) {
          ZSW_WWN_T portName{};
          ZSW_WWN_T nodeName{};
          int port = -1;
          if (std::strlen(fabricPort) == 16 && zsw_StrToByte(portName, fabricPort, 16, 8) == 8 &&
              zsw_libCalcNodeNameFromPortName(portName, nodeName, &port) == ZSW_SUCCESS)
            r.SwitchPort = port;
          else
            r.SwitchPort = -1;
        }
      }
    }
    // Steps over the FabricPortName answer, which was read by its fixed index 1: i goes from 1 to
    // 2 for a domain walk and stays 1 otherwise.
    i += withFabricPort;
    if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS) unsWwn(r.PortName, v);
    if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS) unsWwn(r.NodeName, v);
    if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS)
      r.ClassOfService = static_cast<std::uint32_t>(zsw_smlCnvToZSWClassOfService(v));
    if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS) {
      char ip[64] = {};
      // A text of 16 characters or more is not converted; ip stays empty and so does the record's
      // address.
      if (std::strlen(v) < 16) zsw_smlCnvToIPString(ip, v);
      unsCopyText(r.IPAddress, ip);
    }
    if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS) zsw_unsReadFc4Bitmap(r.Fc4Types, v);
    // Reads two answers in turn. The index moves on even when "Unknown" is skipped, so the port
    // type is still read from its own answer.
    for (char* name : {r.SymbolicPortName, r.SymbolicNodeName})
      if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS &&
          !(fabricDomain >= 0 && std::strcmp(v, "Unknown") == 0))
        unsCopyText(name, v);
    if (rc == ZSW_SUCCESS && (rc = unsAnswer(group, i++, &v)) == ZSW_SUCCESS)
      r.PortType = zsw_smlCnvToZSWPortType(v);
    bool last = false;
    if (rc == ZSW_SUCCESS) {
      // i now stands on the NextNsEntry answer: 9 after the nine items, 10 when FabricPortName was
      // added.
      rc = unsAnswer(group, i, &v);
      // End of list is no error here; the current entry is complete and is still appended before
      // the walk returns.
      if (rc == ZSW_ERR_SML_END_OF_LIST) {
        last = true;
        rc = ZSW_SUCCESS;
      } else if (rc == ZSW_SUCCESS) {
        // The next key is copied out before the group is freed, and the loop checks it at its next
        // turn.
        zsw_charcpy(key, sizeof key, v, static_cast<int>(strnlen(v, sizeof key - 1)));
      }
    }
    zsw_smlMgFree(group);
    if (rc == ZSW_SUCCESS) rc = unsAppend(out, r);
    if (rc != ZSW_SUCCESS || last) return rc;
  }
  // Reached only when the first key could not be read, since failures inside the loop return
  // there.
  return rc;
}

// Each record gets the connected switch's own name, because this server lists only that switch's
// entries.
ZSW_RESULT_T unsSmlSwitch(ZSW_CONNECTION_T* connection, const UnsOutput& out) {
  ZSW_WWN_T own{};
  const ZSW_RESULT_T rc = zsw_connGetWWN(connection, own);
  if (rc != ZSW_SUCCESS) return rc;
  return unsSmlWalk(connection, -1, own, out);
}

// One name-server request of the older platform (520 bytes) and its reply
// (1508 bytes); the header and trailer are the utility message's.
constexpr int kUnsRequestSize = 520;
constexpr int kUnsReplySize = 1508;
// Offset of the data in both directions: the start address in a request, the entry in a reply.
constexpr int kUnsData = 28;
constexpr std::uint32_t kUnsThisSwitch = 2;
// Equal in number to kUnsData, but this is a request code and not an offset.
constexpr std::uint32_t kUnsFabric = 28;
constexpr std::uint8_t kUnsNoFurtherEntry = 0x12;

// Most significant byte first: 0x010203 is stored as 00 01 02 03.
void unsPutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t unsBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Sends one request; answers 0 with *ended set when the switch has no
// further entry, 144 for any other reject.
ZSW_RESULT_T unsUmExchange(ZSW_CONNECTION_T* connection, std::uint32_t code, int part, std::uint32_t start,
                           std::uint8_t* reply, bool* ended, const char* failure) {
  std::uint8_t request[kUnsRequestSize] = {};
  ZSW_FCADDR_T own{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &own);
  // Fills the header for a 520-byte message to the connected switch; it comes before the other
  // fields because it clears the header.
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(request, kUnsRequestSize, &own, ZSW_UM_CMD_NS_GET_ALL_NEXT);
  if (rc != ZSW_SUCCESS) return rc;
  unsPutBe32(request + 16, code);
  request[24] = static_cast<std::uint8_t>(part >> 8);
  request[25] = static_cast<std::uint8_t>(part);
  unsPutBe32(request + kUnsData, start);
  // unsUmGetAllNext uses one buffer for both parts, so clearing it keeps bytes of the first part
  // out of the second.
  std::memset(reply, 0, kUnsReplySize);
  rc = zsw_connExchangeMsgs(connection, request, kUnsRequestSize, reply, kUnsReplySize, kUnsExchangeMs, 2);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, code == kUnsFabric ? "zsw_umDsFabricGetAllNext" : "zsw_umDsGetAllNext", failure);
    return rc;
  }
  *ended = false;
  // A zero in this byte means the request was accepted; otherwise byte 23 gives the reason.
  if (reply[21] == 0) return ZSW_SUCCESS;
  if (part == 0 && reply[23] == kUnsNoFurtherEntry) {
    *ended = true;
    return ZSW_SUCCESS;
  }
  return ZSW_ERR_NS_GETALLNEXT_REJECTED;
}

// The byte at lengthAt is the length and the text follows it. The length is held to the field: 200
// in a 127-byte field copies 127.
void unsUmName(ZSW_STRING_T out, const std::uint8_t* data, std::size_t lengthAt, std::size_t field) {
  const std::size_t n = std::min<std::size_t>(data[lengthAt], field);
  zsw_charcpy(out, sizeof(ZSW_STRING_T), reinterpret_cast<const char*>(data + lengthAt + 1), static_cast<int>(n));
}

// Each of the four numbers of the address takes a full 32-bit word, so 16 bytes are read.
void unsUmIp(ZSW_STRING_T out, const std::uint8_t* words) {
  std::snprintf(out, sizeof(ZSW_STRING_T), "%u.%u.%u.%u", unsBe32(words), unsBe32(words + 4), unsBe32(words + 8),
                unsBe32(words + 12));
}

// Reads the entry after the address start: its two parts on this switch,
// or the one fabric part (SwitchName then stays zero). An end leaves the
// record clear.
ZSW_RESULT_T unsUmGetAllNext(ZSW_CONNECTION_T* connection, bool fabric, std::uint32_t start, ZSW_UNS_RECORD_T* r) {
  *r = ZSW_UNS_RECORD_T{};
  std::vector<std::uint8_t> reply(kUnsReplySize);
  bool ended = false;
  const std::uint32_t code = fabric ? kUnsFabric : kUnsThisSwitch;
  ZSW_RESULT_T rc = unsUmExchange(connection, code, 0, start, reply.data(), &ended,
                                  fabric ? "coExchange failed" : "coExchange 1 failed");
  // When the list has ended the record is still clear, and its zero address is what stops
  // unsUmWalk.
  if (rc != ZSW_SUCCESS || ended) return rc;
  // Keeps the data without header and trailer: 1508 - 28 - 4 = 1476 bytes.
  std::vector<std::uint8_t> first(reply.begin() + kUnsData, reply.begin() + kUnsReplySize - 4);
  zsw_unsReadUmEntry(fabric, 0, first.data(), r);
  if (fabric) return ZSW_SUCCESS;
  if ((rc = zsw_connGetWWN(connection, r->SwitchName)) != ZSW_SUCCESS) return rc;
  // The same start address with part 1 asks for the second half of the same entry.
  rc = unsUmExchange(connection, code, 1, start, reply.data(), &ended, "coExchange 2 failed");
  if (rc == ZSW_SUCCESS && ended) rc = ZSW_ERR_NS_GETALLNEXT_REJECTED;
  // A half-filled record is cleared rather than handed back.
  if (rc != ZSW_SUCCESS) {
    *r = ZSW_UNS_RECORD_T{};
    return rc;
  }
  zsw_unsReadUmEntry(false, 1, reply.data() + kUnsData, r);
  return ZSW_SUCCESS;
}

// Entry after entry from address 0 until an empty one, or one the walk has
// already returned (the switch has come back to its start).
ZSW_RESULT_T unsUmWalk(ZSW_CONNECTION_T* connection, bool fabric, const UnsOutput& out) {
  std::set<std::uint32_t> seen;
  std::uint32_t start = 0;
  for (;;) {
    ZSW_UNS_RECORD_T r{};
    const ZSW_RESULT_T rc = unsUmGetAllNext(connection, fabric, start, &r);
    if (rc != ZSW_SUCCESS) return rc;
    // Packs the three address bytes into one number: domain 1, area 2, port 3 give 0x010203.
    const std::uint32_t address = (std::uint32_t{r.PortId.domain} << 16) | (std::uint32_t{r.PortId.area} << 8) |
                                  r.PortId.port;
    if (address == 0 || !seen.insert(address).second) return ZSW_SUCCESS;
    if (const ZSW_RESULT_T added = unsAppend(out, r); added != ZSW_SUCCESS) return added;
    start = address;
  }
}

ZSW_RESULT_T unsUmSwitch(ZSW_CONNECTION_T* connection, const UnsOutput& out) {
  return unsUmWalk(connection, false, out);
}

// The fabric's entries through the connected switch; each names its switch
// by the domain of its address.
ZSW_RESULT_T unsUmFabric(ZSW_CONNECTION_T* connection, const UnsOutput& out) {
  int switches = 0;
  ZSW_FCS_SWITCH_T* list = nullptr;
  // Fetched before the walk because fabric entries carry no switch name, only the domain in their
  // address.
  ZSW_RESULT_T rc = zsw_umGetSwitchList(connection, ZSW_FALSE, &switches, &list);
  if (rc != ZSW_SUCCESS) return rc;
  rc = unsUmWalk(connection, true, out);
  for (int i = 0; i < *out.count && rc == ZSW_SUCCESS; ++i) {
    ZSW_UNS_RECORD_T& r = (*out.list)[i];
    // The first switch with the same domain gives the name; if there is none, SwitchName stays
    // zero.
    for (int s = 0; s < switches; ++s) {
      if (list[s].DomainID != r.PortId.domain) continue;
      std::memcpy(r.SwitchName, list[s].Name, 8);
      break;
    }
  }
  if (list != nullptr) zsw_libFreeMemory(list);
  return rc;
}

// Every domain's entries through the connected switch (newer firmware).
ZSW_RESULT_T unsSmlFabricAllDomains(ZSW_CONNECTION_T* connection, const UnsOutput& out) {
  int switches = 0;
  ZSW_FCS_SWITCH_T* list = nullptr;
  ZSW_RESULT_T rc = zsw_smlGetSwitchList(connection, ZSW_FALSE, &switches, &list);
  if (rc != ZSW_SUCCESS) return rc;
  // Stops at the first domain that fails; unsFinish then drops the records of the earlier domains
  // as well.
  for (int s = 0; s < switches && rc == ZSW_SUCCESS; ++s)
    rc = unsSmlWalk(connection, list[s].DomainID, list[s].Name, out);
  if (list != nullptr) zsw_libFreeMemory(list);
  return rc;
}

// Older firmware: each switch's own server, the others reached in band one
// at a time, each connection closed before the next switch.
ZSW_RESULT_T unsSmlFabricPerSwitch(ZSW_CONNECTION_T* connection, const UnsOutput& out) {
  int switches = 0;
  ZSW_FCS_SWITCH_T* list = nullptr;
  ZSW_RESULT_T rc = zsw_smlGetSwitchList(connection, ZSW_FALSE, &switches, &list);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_WWN_T own{};
  // Needed to recognise the connected switch in the list, which is then read over the existing
  // connection.
  rc = zsw_connGetWWN(connection, own);
  for (int s = 0; s < switches && rc == ZSW_SUCCESS; ++s) {
    ZSW_CONNECTION_T* target = connection;
    if (std::memcmp(own, list[s].Name, 8) != 0 &&
        (rc = zsw_cnInternalConnect(connection, list[s].Name, &target)) != ZSW_SUCCESS)
      break;
    // The other switch may be of either platform, so the choice is made again for each target; one
    // that is neither adds no records.
    if (unsIsSml(target))
      rc = unsSmlSwitch(target, out);
    else if (unsIsUm(target))
      rc = unsUmSwitch(target, out);
    // Closes only a connection opened in this loop. An error from the walk takes precedence over
    // one from closing.
    if (target != connection) {
      const ZSW_RESULT_T closed = zsw_Disconnect(target);
      if (rc == ZSW_SUCCESS) rc = closed;
    }
  }
  if (list != nullptr) zsw_libFreeMemory(list);
  return rc;
}

ZSW_RESULT_T unsFinish(ZSW_RESULT_T rc, const UnsOutput& out) {
  // Nothing partial goes back: a failed walk returns no records.
  if (rc != ZSW_SUCCESS || *out.count == 0) unsDiscard(out);
  return rc;
}

// The outputs are cleared before the mode is checked, so after any later failure the caller sees 0
// and null. With a null argument nothing is written.
ZSW_RESULT_T unsCheck(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount, ZSW_UNS_RECORD_T** ppRecords) {
  if (hSwitch == nullptr || pCount == nullptr || ppRecords == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppRecords = nullptr;
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  return ZSW_SUCCESS;
}

}  // namespace

bool zsw_unsEntryKey(const char* text) {
  // Looking at 7 characters is enough to tell a key of 6 from a longer text without reading on.
  const std::size_t n = strnlen(text, 7);
  if (n == 0 || n > 6) return false;
  // "010203" passes, while "0x0102" fails at the x. The terminator, which strchr would also find,
  // lies outside the n characters tested.
  for (std::size_t i = 0; i < n; ++i)
    if (std::strchr("0123456789abcdefABCDEF", text[i]) == nullptr) return false;
  return true;
}

void zsw_unsReadFc4Bitmap(ZSW_FC4BITMAP_T out, const char* text) {
  // Clearing first leaves zero bytes behind a short text.
  std::memset(out, 0, sizeof(ZSW_FC4BITMAP_T));
  // Rounds down to whole byte pairs, so 7 digits are read as 6.
  const int digits = static_cast<int>(strnlen(text, 64)) & ~1;
  zsw_StrToByte(out, text, digits, static_cast<int>(sizeof(ZSW_FC4BITMAP_T)));
}

// Fills only the fields its part carries and leaves the rest of the record alone, so two calls
// with parts 0 and 1 complete a switch entry.
void zsw_unsReadUmEntry(bool fabric, int part, const std::uint8_t* data, ZSW_UNS_RECORD_T* r) {
  if (part == 0) {
    r->PortType = static_cast<ZSW_PORTTYPE_T>(zsw_umCnvNSToZSWPortType(data[0]));
    r->PortId = ZSW_FCADDR_T{data[1], data[2], data[3]};
    // The area byte of the address also serves as the switch's port number.
    r->SwitchPort = data[2];
    std::memcpy(r->PortName, data + 4, 8);
    unsUmName(r->SymbolicPortName, data, 12, fabric ? 127 : 255);
  }
  // The fabric entry carries both parts in one, the node part at 140.
  const std::uint8_t* node = fabric ? data + 140 : data;
  if (fabric || part == 1) {
    std::memcpy(r->NodeName, node, 8);
    unsUmName(r->SymbolicNodeName, node, 8, fabric ? 127 : 255);
    // The fabric entry's name field is 128 bytes shorter, so what follows moves up: 8 + 1 + 255 =
    // 264 in a switch entry, 8 + 1 + 127 = 136 in a fabric one.
    std::memcpy(r->InitialProcessAssoc, node + 264 - (fabric ? 128 : 0), 8);
    const std::uint8_t* rest = node + 272 - (fabric ? 128 : 0);
    unsUmIp(r->IPAddress, rest);
    r->ClassOfService = unsBe32(rest + 16);
    std::memcpy(r->Fc4Types, rest + 20, sizeof r->Fc4Types);
  }
}

extern "C" ZSW_RESULT_T zsw_unsGetSwitchNameserverData(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                       ZSW_UNS_RECORD_T** ppRecords) {
  ZSW_RESULT_T rc = unsCheck(hSwitch, pCount, ppRecords);
  if (rc != ZSW_SUCCESS) return rc;
  const UnsOutput out{pCount, ppRecords};
  if (unsIsSml(hSwitch)) return unsFinish(unsSmlSwitch(hSwitch, out), out);
  if (unsIsUm(hSwitch)) return unsFinish(unsUmSwitch(hSwitch, out), out);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

extern "C" ZSW_RESULT_T zsw_unsGetFabricNameserverData(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                       ZSW_UNS_RECORD_T** ppRecords) {
  ZSW_RESULT_T rc = unsCheck(hSwitch, pCount, ppRecords);
  if (rc != ZSW_SUCCESS) return rc;
  const UnsOutput out{pCount, ppRecords};
  if (unsIsSml(hSwitch)) {
    // The comparison is strict: a switch at exactly this revision is still read switch by switch.
    rc = zsw_connGetRevision(hSwitch) > kUnsAllDomainsRevision ? unsSmlFabricAllDomains(hSwitch, out)
                                                                : unsSmlFabricPerSwitch(hSwitch, out);
    return unsFinish(rc, out);
  }
  if (unsIsUm(hSwitch)) return unsFinish(unsUmFabric(hSwitch, out), out);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}
