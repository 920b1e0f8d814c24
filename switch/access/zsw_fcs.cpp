// The fabric as switches: the fabric name and the switch list on both
// protocols, and the names and addresses read from each switch itself.
#include "zsw_fcs.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "zsw_fabric.h"
#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_portapi.h"
#include "zsw_route.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Lists the switches of a fabric, the ports of one switch and the devices behind one port, over
// two protocols chosen by the connection's platform. Each extern "C" entry checks its arguments,
// clears its outputs and hands over to an SML reader or a UM reader. The SML readers walk keyed
// lists, where each round asks for one entry together with the key of the next; the UM readers
// build the same records from loaded tables and the link-state database. Arrays grow through an
// out pointer and a count, and a finishing helper frees them when a step fails. Data held by
// another switch is read over a temporary in-band connection, closed after the read.
constexpr std::uint32_t kFcsExchangeMs = 5000;

// A mask test, so a platform with any bit of the mask counts as SML, while fcsIsUm wants one exact
// value. A platform that passes neither test ends in ZSW_ERR_COMMAND_NOT_SUPPORTED in the callers.
bool fcsIsSml(ZSW_CONNECTION_T* connection) { return (zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) != 0; }
bool fcsIsUm(ZSW_CONNECTION_T* connection) { return zsw_connGetPlatform(connection) == ZSW_PFM_TORVIK; }

// Cuts the value at one character less than the buffer, which leaves room for a terminator. The
// size comes from the type because the parameter out is a plain pointer in here. The walks also
// use it to store the key for their next round.
void fcsCopyText(ZSW_STRING_T out, const char* value) {
  zsw_charcpy(out, sizeof(ZSW_STRING_T), value, static_cast<int>(strnlen(value, sizeof(ZSW_STRING_T) - 1)));
}

// Grows the array by one record per call. The limit is tested first, so a list holding
// kZswFabricWalkLimit records is refused another.
ZSW_RESULT_T fcsAppendRecord(ZSW_FCS_SWITCH_T** list, int* count, const ZSW_FCS_SWITCH_T& record) {
  if (*count >= kZswFabricWalkLimit) return ZSW_ERR_INVALID_RESPONSE;
  // The allocation works on a copy of the pointer, so *list and *count still describe the old
  // array when it fails and fcsFinishList can release it.
  void* grown = *list;
  const ZSW_RESULT_T rc = zsw_libAllocMem(&grown, sizeof(ZSW_FCS_SWITCH_T) * static_cast<std::size_t>(*count + 1));
  if (rc != ZSW_SUCCESS) return rc;
  *list = static_cast<ZSW_FCS_SWITCH_T*>(grown);
  (*list)[(*count)++] = record;
  return ZSW_SUCCESS;
}

// The value of one fcsAnswer; a response without one reads as empty text.
ZSW_RESULT_T fcsAnswer(ZSW_SML_MSGGROUP_T* group, int index, char** value) {
  // Shared by every call, so callers may read through the returned pointer but must not write to
  // it.
  static char empty[1] = {'\0'};
  const ZSW_RESULT_T rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, index), value);
  if (rc == ZSW_SUCCESS && *value == nullptr) *value = empty;
  return rc;
}

// A domain key from the switch; it goes back into the next request.
bool fcsDomainKey(const char* text, int* domain) {
  if (*text == '\0' || std::strlen(text) > 3) return false;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
  }
  if (value > 255) return false;
  *domain = value;
  return true;
}

}  // namespace

// The fabric is named after its principal switch, so the answer is that switch's WWN. It must be
// exactly 16 characters that convert to 8 bytes; otherwise the name is zeroed again, so that a
// half-converted WWN is not left behind.
ZSW_RESULT_T zsw_smlGetFabricName(ZSW_CONNECTION_T* connection, std::uint8_t* name) {
  ZSW_SML_STR value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.WhoIsPrincipal", value);
  if (rc != ZSW_SUCCESS) return rc;
  if (std::strlen(value) != 16 || zsw_StrToByte(name, value, 16, 8) != 8) {
    std::memset(name, 0, 8);
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlGetFabricName", "principal switch name is not a WWN");
    return ZSW_ERR_FAILED;
  }
  return ZSW_SUCCESS;
}

// Gives the same answer as zsw_smlGetFabricName, the principal switch's WWN, but takes it from the
// topology reply, where it is already binary and needs no text check.
ZSW_RESULT_T zsw_umGetFabricName(ZSW_CONNECTION_T* connection, std::uint8_t* name) {
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T topology{};
  const ZSW_RESULT_T rc = zsw_umLoadFabricTopology(connection, &topology, 0, 0);
  if (rc != ZSW_SUCCESS) return rc;
  std::memcpy(name, topology.principal_switch, 8);
  return ZSW_SUCCESS;
}

namespace {

// Walks the domain list by key: the first request yields a domain, and each round reads that
// domain's entry and the key after it in one exchange. On failure the records gathered so far stay
// in *list for fcsFinishList to free.
ZSW_RESULT_T fcsSmlWalkDomains(ZSW_CONNECTION_T* connection, const std::uint8_t* fabricName, int* count,
                            ZSW_FCS_SWITCH_T** list) {
  static constexpr char kFn[] = "zsw_smlGetSwitchList";
  ZSW_SML_STR key{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Fabric.FirstDomainID", key);
  // An end of list on the very first key means an empty list, not an error. The count stays 0, and
  // fcsFinishList then puts in the connected switch itself.
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  std::set<int> seen;
  while (rc == ZSW_SUCCESS) {
    int domain = 0;
    if (!fcsDomainKey(key, &domain)) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "domain key is not a domain");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    // A switch that names a domain again would keep the walk going for ever.
    if (!seen.insert(domain).second) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "domain list repeats a domain");
      return ZSW_ERR_FAILED;
    }
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    char path[96];
    // The order of these items fixes the answer indexes 0 to 4 used below, so a new item has to go
    // in with its index. The text is built in two steps: the first puts the item behind the prefix
    // with its %d intact, the second fills in the domain. Domain 5 gives
    // "Oper.Fabric.Entry.5.WWN".
    for (const char* item : {"Entry.%d.WWN", "Entry.%d.NodeID", "Entry.%d.SymNodeName", "Entry.%d.NodeIPAddress",
                             "NextDomainID.%d"}) {
      char format[64];
      std::snprintf(format, sizeof format, "Oper.Fabric.%s", item);
      std::snprintf(path, sizeof path, format, domain);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
    }
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kFcsExchangeMs);
    ZSW_FCS_SWITCH_T record{};
    char* v = nullptr;
    if (rc == ZSW_SUCCESS && (rc = fcsAnswer(group, 0, &v)) == ZSW_SUCCESS) zsw_StrToByte(record.Name, v, 16, 8);
    if (rc == ZSW_SUCCESS && (rc = fcsAnswer(group, 1, &v)) == ZSW_SUCCESS) {
      // The domain is the last byte converted, wherever the text ends: "FFFC0A" gives three bytes
      // and domain 0x0A, or 10, and "0A" alone gives the same. With nothing converted it is 0.
      std::uint8_t address[3] = {};
      const int n = zsw_StrToByte(address, v, 6, 3);
      record.ManagementID.domain = n > 0 ? address[n - 1] : 0;
    }
    if (rc == ZSW_SUCCESS) {
      record.DomainID = static_cast<ZSW_DOMAINID_T>(domain);
      std::memcpy(record.FabricName, fabricName, 8);
      // Name and address are optional: a failed answer leaves the field empty without touching rc,
      // and fcsFinishList may fill it later from the switch itself.
      if (fcsAnswer(group, 2, &v) == ZSW_SUCCESS) fcsCopyText(record.LogicalName, v);
      if (fcsAnswer(group, 3, &v) == ZSW_SUCCESS) {
        char ip[64] = {};
        // Text of 16 characters or more is not passed to the converter; ip then stays empty and so
        // does the address.
        if (std::strlen(v) < 16) zsw_smlCnvToIPString(ip, v);
        fcsCopyText(record.MgmtAddress, ip);
      }
      // The status of the last answer steers the walk. Success stores the next key, and an end of
      // list says that this entry is the last one.
      rc = fcsAnswer(group, 4, &v);
      if (rc == ZSW_SUCCESS) fcsCopyText(key, v);
    }
    zsw_smlMgFree(group);
    // The status is put aside because the append overwrites rc. The record just read is valid even
    // when no further key follows, so it is appended before the end of the list is acted on;
    // returning earlier would lose the last switch.
    const ZSW_RESULT_T next = rc;
    if (next != ZSW_SUCCESS && next != ZSW_ERR_SML_END_OF_LIST) return next;
    if ((rc = fcsAppendRecord(list, count, record)) != ZSW_SUCCESS) return rc;
    if (next == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  }
  return rc;
}

// No switch listed: the fabric is the connected switch alone.
ZSW_RESULT_T fcsOwnRecord(ZSW_CONNECTION_T* connection, int* count, ZSW_FCS_SWITCH_T** list) {
  ZSW_FCS_SWITCH_T self{};
  ZSW_RESULT_T rc = zsw_connGetWWN(connection, self.Name);
  if (rc == ZSW_SUCCESS) rc = zsw_connGetFCAddr(connection, &self.ManagementID);
  if (rc != ZSW_SUCCESS) return rc;
  // Taken from the switch's own address. A switch on its own has no other principal, so its WWN
  // also serves as the fabric name.
  self.DomainID = self.ManagementID.domain;
  std::memcpy(self.FabricName, self.Name, 8);
  return fcsAppendRecord(list, count, self);
}

// Common end of both switch lists: adds the connected switch to an empty list, fills in names and
// addresses when extended is set, and on failure frees the array and clears the outputs, so the
// caller gets a whole list or none.
ZSW_RESULT_T fcsFinishList(ZSW_CONNECTION_T* connection, ZSW_RESULT_T rc, bool sml, ZSW_BOOLEAN_T extended, int* count,
                        ZSW_FCS_SWITCH_T** list) {
  if (rc == ZSW_SUCCESS && *count == 0) rc = fcsOwnRecord(connection, count, list);
  if (rc == ZSW_SUCCESS && extended == ZSW_TRUE) {
    for (int i = 0; i < *count; ++i) {
      ZSW_FCS_SWITCH_T& r = (*list)[i];
      // Each lookup may open a connection to another switch, so SML records that already have both
      // texts are passed over, as are switches whose WWN the vendor check refuses. UM records come
      // from the link-state database without either text, so each of them is looked up.
      if (sml && ((r.LogicalName[0] != '\0' && r.MgmtAddress[0] != '\0') || zsw_IsZelvorSwitch(r.Name) != ZSW_TRUE))
        continue;
      zsw_swGetExtSwitchInfo(connection, &r);  // what it cannot read stays empty
    }
  }
  if (rc != ZSW_SUCCESS) {
    zsw_libFreeMemory(*list);
    *list = nullptr;
    *count = 0;
  }
  return rc;
}

}  // namespace

ZSW_RESULT_T zsw_smlGetSwitchList(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T extended, int* count,
                                  ZSW_FCS_SWITCH_T** list) {
  *count = 0;
  *list = nullptr;
  ZSW_WWN_T fabric{};
  ZSW_SML_STR principal{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.WhoIsPrincipal", principal);
  if (rc != ZSW_SUCCESS) return rc;
  zsw_StrToByte(fabric, principal, 16, 8);
  rc = fcsSmlWalkDomains(connection, fabric, count, list);
  return fcsFinishList(connection, rc, true, extended, count, list);
}

// One record per entry of the link-state database. The fabric name is read first and copied into
// each record.
ZSW_RESULT_T zsw_umGetSwitchList(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T extended, int* count,
                                 ZSW_FCS_SWITCH_T** list) {
  *count = 0;
  *list = nullptr;
  ZSW_WWN_T fabric{};
  ZSW_RESULT_T rc = zsw_umGetFabricName(connection, fabric);
  if (rc != ZSW_SUCCESS) return rc;
  int records = 0;
  ZSW_LSDB_RECORD_T* lsdb = nullptr;
  if ((rc = zsw_rtGetLinkStateDB(connection, &records, &lsdb)) != ZSW_SUCCESS) return rc;
  for (int i = 0; i < records && rc == ZSW_SUCCESS; ++i) {
    ZSW_FCS_SWITCH_T record{};
    std::memcpy(record.Name, lsdb[i].SwitchName, 8);
    record.DomainID = lsdb[i].DomainID;
    // The database gives a domain but no full address, so the other two bytes are zero: domain 5
    // becomes 05 00 00.
    record.ManagementID = ZSW_FCADDR_T{lsdb[i].DomainID, 0, 0};
    std::memcpy(record.FabricName, fabric, 8);
    rc = fcsAppendRecord(list, count, record);
  }
  // Reached after a failed append too, because the loop ends on rc instead of returning, so the
  // database is freed on both paths.
  if (lsdb != nullptr) zsw_libFreeMemory(lsdb);
  return fcsFinishList(connection, rc, false, extended, count, list);
}

// Reads the symbolic name and IP address from the switch that the record's WWN names, and writes
// them into that record. Fields it has not reached when a step fails keep their earlier content.
ZSW_RESULT_T zsw_swGetExtSwitchInfo(ZSW_CONNECTION_T* connection, ZSW_FCS_SWITCH_T* record) {
  if (connection == nullptr || record == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_WWN_T own{};
  ZSW_RESULT_T rc = zsw_connGetWWN(connection, own);
  if (rc != ZSW_SUCCESS) return rc;
  // Starts as the caller's connection and changes only when the record names another switch. The
  // comparison at the end relies on this to close a connection opened here and leave the caller's
  // open.
  ZSW_CONNECTION_T* target = connection;
  if (std::memcmp(own, record->Name, 8) != 0 &&
      (rc = zsw_cnInternalConnect(connection, record->Name, &target)) != ZSW_SUCCESS)
    return rc;
  // The protocol is chosen by the target, not by the gateway, since the two switches may be of
  // different platforms.
  if (fcsIsSml(target)) {
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    // A missing group is turned into rc, not returned at once, so that control still reaches the
    // disconnect below.
    if (group == nullptr) rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, "Config.Switch.SymName");
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, "Config.System.IPAddress");
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(target, group, kFcsExchangeMs);
    char* v = nullptr;
    if (rc == ZSW_SUCCESS && (rc = fcsAnswer(group, 0, &v)) == ZSW_SUCCESS) fcsCopyText(record->LogicalName, v);
    if (rc == ZSW_SUCCESS && (rc = fcsAnswer(group, 1, &v)) == ZSW_SUCCESS) {
      char ip[64] = {};
      if (std::strlen(v) < 16) zsw_smlCnvToIPString(ip, v);
      fcsCopyText(record->MgmtAddress, ip);
    }
    if (group != nullptr) zsw_smlMgFree(group);
  } else if (fcsIsUm(target)) {
    ZSW_GET_SNMP_CONFIG_RET_T snmp{};
    ZSW_GET_IP_CONFIG_RET_T ip{};
    rc = zsw_umLoadSnmpConfig(target, &snmp);
    if (rc == ZSW_SUCCESS) rc = zsw_umLoadIPConfig(target, &ip);
    if (rc == ZSW_SUCCESS) {
      // The length is bounded by the size of the source field, so a name that fills it without a
      // terminator is not read past its end.
      zsw_charcpy(record->LogicalName, sizeof record->LogicalName, snmp.snmpName,
                  static_cast<int>(strnlen(snmp.snmpName, sizeof snmp.snmpName)));
      zsw_ipConvUIntToIPAddrStr(record->MgmtAddress, htonl(ip.netAddress.get()));
    }
  } else {
    rc = ZSW_ERR_COMMAND_NOT_SUPPORTED;
  }
  if (target != connection) {
    // An error from closing is reported only when the read itself succeeded; otherwise the read's
    // error is kept as the one that matters.
    const ZSW_RESULT_T closed = zsw_Disconnect(target);
    if (rc == ZSW_SUCCESS) rc = closed;
  }
  return rc;
}

extern "C" ZSW_RESULT_T zsw_fcsGetFabricName(ZSW_SWITCH_HANDLE_T hSwitch, std::uint8_t* pFabricName) {
  if (hSwitch == nullptr || pFabricName == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Zeroed before the platform is tested, so an unsupported switch leaves a zero name and not the
  // caller's old bytes.
  std::memset(pFabricName, 0, 8);
  if (fcsIsSml(hSwitch)) return zsw_smlGetFabricName(hSwitch, pFabricName);
  if (fcsIsUm(hSwitch)) return zsw_umGetFabricName(hSwitch, pFabricName);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

extern "C" ZSW_RESULT_T zsw_fcsGetSwitchList(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount, ZSW_FCS_SWITCH_T** ppSwitches) {
  if (hSwitch == nullptr || pCount == nullptr || ppSwitches == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppSwitches = nullptr;
  // Asks for the extended form, so this call can take one further connection per listed switch.
  if (fcsIsSml(hSwitch)) return zsw_smlGetSwitchList(hSwitch, ZSW_TRUE, pCount, ppSwitches);
  if (fcsIsUm(hSwitch)) return zsw_umGetSwitchList(hSwitch, ZSW_TRUE, pCount, ppSwitches);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// ---- Ports and what is attached to them ---------------------------------------------

namespace {

// Runs read on the switch named by wwn: the caller's connection when it is
// that switch, else an in-band connection for this one read.
ZSW_RESULT_T fcsOnSwitch(ZSW_CONNECTION_T* connection, const std::uint8_t* wwn,
                         const std::function<ZSW_RESULT_T(ZSW_CONNECTION_T*)>& read) {
  // The WWN comparison decides whether a connection is needed. A connection opened here is closed
  // before returning, so read must not keep the pointer it is given. When both the read and the
  // close fail, the read's error is returned.
  ZSW_WWN_T own{};
  ZSW_RESULT_T rc = zsw_connGetWWN(connection, own);
  if (rc != ZSW_SUCCESS) return rc;
  if (std::memcmp(own, wwn, 8) == 0) return read(connection);
  ZSW_CONNECTION_T* target = nullptr;
  if ((rc = zsw_cnInternalConnect(connection, wwn, &target)) != ZSW_SUCCESS) return rc;
  rc = read(target);
  const ZSW_RESULT_T closed = zsw_Disconnect(target);
  return rc != ZSW_SUCCESS ? rc : closed;
}

// Allocates the whole array from the port count and then reads the attributes port by port. A
// failure partway leaves the partly filled array in *list, and the caller frees it through
// fcsFinish.
ZSW_RESULT_T fcsSmlPortList(ZSW_CONNECTION_T* connection, int* count, ZSW_FCS_PORT_T** list) {
  ZSW_SML_STR value{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.MaxPorts", value);
  if (rc != ZSW_SUCCESS) return rc;
  // Text that is not a number becomes -1 and is refused by the range test below, together with
  // negative counts. The test also bounds the allocation to 4096 records.
  const std::int32_t ports = zsw_libStrToInt32(value, -1);
  // One record per port of one switch: a count past any chassis is no count.
  if (ports < 0 || ports > 4096) return ZSW_ERR_INVALID_RESPONSE;
  if (ports == 0) return ZSW_SUCCESS;
  void* block = nullptr;
  if ((rc = zsw_libAllocMem(&block, sizeof(ZSW_FCS_PORT_T) * static_cast<std::size_t>(ports))) != ZSW_SUCCESS)
    return rc;
  *list = static_cast<ZSW_FCS_PORT_T*>(block);
  std::memset(*list, 0, sizeof(ZSW_FCS_PORT_T) * static_cast<std::size_t>(ports));
  *count = ports;
  for (int p = 0; p < ports; ++p) {
    ZSW_PORT_ATTRIBUTES_T a{};
    if ((rc = zsw_swPortGetAttributes(connection, p, &a)) != ZSW_SUCCESS) return rc;
    ZSW_FCS_PORT_T& r = (*list)[p];
    std::memcpy(r.PortName, a.PortName, 8);
    r.Type = a.OperationalType;
    r.TxType = a.MediaType;
    r.ModuleType = a.TransType;
    r.PortNo = p;
    r.State = a.OperationalState;
    r.PortID = a.PortID;
  }
  return ZSW_SUCCESS;
}

// Two replies feed the list: the port states give type and state, the chassis information gives
// the media. Names and addresses are not in either of them and are calculated from the switch's
// own WWN and address.
ZSW_RESULT_T fcsUmPortList(ZSW_CONNECTION_T* connection, int* count, ZSW_FCS_PORT_T** list) {
  ZSW_GET_ALL_PORTS_STATE_RET_T state{};
  ZSW_GET_CHASSIS_INFO_RET_T chassis{};
  ZSW_RESULT_T rc = zsw_umLoadAllPortsState(connection, &state);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisInfo(connection, &chassis);
  if (rc != ZSW_SUCCESS) return rc;
  // A switch that claims no port has none to list. The state tables hold 16
  // ports whatever count the switch claims.
  if (state.num_of_ports == 0) return ZSW_ERR_FAILED;
  int ports = state.num_of_ports;
  if (ports > 16) ports = 16;
  ZSW_WWN_T own{};
  ZSW_FCADDR_T address{};
  if ((rc = zsw_connGetWWN(connection, own)) != ZSW_SUCCESS) return rc;
  zsw_connGetFCAddr(connection, &address);
  void* block = nullptr;
  if ((rc = zsw_libAllocMem(&block, sizeof(ZSW_FCS_PORT_T) * static_cast<std::size_t>(ports))) != ZSW_SUCCESS)
    return rc;
  *list = static_cast<ZSW_FCS_PORT_T*>(block);
  std::memset(*list, 0, sizeof(ZSW_FCS_PORT_T) * static_cast<std::size_t>(ports));
  *count = ports;
  for (int p = 0; p < ports; ++p) {
    ZSW_FCS_PORT_T& r = (*list)[p];
    zsw_libCalcPortNameFromNodeName(own, p, r.PortName);
    r.Type = static_cast<ZSW_PORTTYPE_T>(zsw_umCnvToZSWPortType(state.port_type[p], state.logged_in[p], state.al_disabled[p]));
    r.TxType = static_cast<ZSW_MEDIATYPE_T>(zsw_umCnvToZSWMediaType(chassis.gbic_types[p]));
    // No module type is reported here, so it is derived from the media: 1 when the converter
    // returns a non-zero media type, else 0.
    r.ModuleType = static_cast<ZSW_TRANSCEIVERTYPE_T>(r.TxType != 0 ? 1 : 0);
    r.PortNo = p;
    r.State = static_cast<ZSW_PORTSTATE_T>(zsw_umCnvToZSWPortState(state.operational_state[p]));
    // Built from the switch's domain, the port index and a zero byte: port 3 of domain 5 gets 05
    // 03 00.
    r.PortID = ZSW_FCADDR_T{address.domain, static_cast<std::uint8_t>(p), 0};
  }
  return ZSW_SUCCESS;
}

// The same keyed walk as fcsSmlWalkDomains, but over the remote entries of one port, with the
// entry's address as the key. A port with nothing attached answers the first request with an end
// of list and yields success with no nodes.
ZSW_RESULT_T fcsSmlPortTopology(ZSW_CONNECTION_T* connection, int portNo, int* count,
                                ZSW_FCS_ATTACHED_NODE_T** list) {
  static constexpr char kFn[] = "zsw_smlGetPortTopology";
  ZSW_SML_STR key{};
  char path[160];
  std::snprintf(path, sizeof path, "Oper.Topology.0.%d.FirstRemoteEntry", portNo);
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, path, key);
  if (rc == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  // Remote port numbers are used from revision 0x01030000 upwards. At 0x0102FFFF and below the
  // answer is not used and the port is given as -1, meaning unknown.
  const bool numbered = zsw_connGetRevision(connection) > 0x0102FFFFu;
  std::set<std::string> seen;
  while (rc == ZSW_SUCCESS) {
    // The key is a Fibre Channel address that goes back into the next request.
    if (std::strlen(key) > 6 || std::strspn(key, "0123456789abcdefABCDEF") != std::strlen(key) || key[0] == '\0') {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "remote entry key is not an address");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    // Keys are compared as text, so the same address in other letter case would pass as new. The
    // record limit further down still ends such a walk.
    if (!seen.insert(key).second) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "remote entries repeat");
      return ZSW_ERR_FAILED;
    }
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
    if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    // The answers are read back by their place in this list. The port number is filled in first
    // while the item keeps its %s, which then takes the key: port 4 and key "0A0300" give
    // "Oper.Topology.0.4.Entry.0A0300.RemoteNodeWwn".
    for (const char* item : {"Entry.%s.RemotePortNumber", "Entry.%s.RemoteNodeWwn", "Entry.%s.RemotePortWwn",
                             "Entry.%s.RemoteIPAddr", "NextRemoteEntry.%s"}) {
      char format[96];
      std::snprintf(format, sizeof format, "Oper.Topology.0.%d.%s", portNo, item);
      std::snprintf(path, sizeof path, format, key);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
    }
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kFcsExchangeMs);
    ZSW_FCS_ATTACHED_NODE_T node{};
    char* v = nullptr;
    if (rc == ZSW_SUCCESS && (rc = fcsAnswer(group, 0, &v)) == ZSW_SUCCESS)
      node.PortNo = numbered ? zsw_libStrToInt32(v, 0) : -1;
    if (rc == ZSW_SUCCESS && (rc = fcsAnswer(group, 1, &v)) == ZSW_SUCCESS) zsw_StrToByte(node.NodeName, v, 16, 8);
    if (rc == ZSW_SUCCESS && (rc = fcsAnswer(group, 2, &v)) == ZSW_SUCCESS) zsw_StrToByte(node.PortName, v, 16, 8);
    if (rc == ZSW_SUCCESS) {
      // The address is not asked for, since the key is the address. It has to be converted before
      // the next key overwrites it a few lines down.
      zsw_smlCnvToZSWFCAddr(&node.PortID, key);
      if (fcsAnswer(group, 3, &v) == ZSW_SUCCESS) {
        char ip[64] = {};
        if (std::strlen(v) < 16) zsw_smlCnvToIPString(ip, v);
        fcsCopyText(node.MgmtAddress, ip);
      }
      rc = fcsAnswer(group, 4, &v);
      if (rc == ZSW_SUCCESS) fcsCopyText(key, v);
    }
    zsw_smlMgFree(group);
    // As in the domain walk, an end of list still belongs to a valid entry: the node is stored
    // first and the walk ends afterwards.
    const ZSW_RESULT_T next = rc;
    if (next != ZSW_SUCCESS && next != ZSW_ERR_SML_END_OF_LIST) return next;
    if (*count >= kZswFabricWalkLimit) return ZSW_ERR_INVALID_RESPONSE;
    void* grown = *list;
    if ((rc = zsw_libAllocMem(&grown, sizeof node * static_cast<std::size_t>(*count + 1))) != ZSW_SUCCESS) return rc;
    *list = static_cast<ZSW_FCS_ATTACHED_NODE_T*>(grown);
    (*list)[(*count)++] = node;
    if (next == ZSW_ERR_SML_END_OF_LIST) return ZSW_SUCCESS;
  }
  return rc;
}

ZSW_RESULT_T fcsAppendNode(int* count, ZSW_FCS_ATTACHED_NODE_T** list, const ZSW_FCS_ATTACHED_NODE_T& node) {
  if (*count >= kZswFabricWalkLimit) return ZSW_ERR_INVALID_RESPONSE;
  void* grown = *list;
  const ZSW_RESULT_T rc = zsw_libAllocMem(&grown, sizeof node * static_cast<std::size_t>(*count + 1));
  if (rc != ZSW_SUCCESS) return rc;
  *list = static_cast<ZSW_FCS_ATTACHED_NODE_T*>(grown);
  (*list)[(*count)++] = node;
  return ZSW_SUCCESS;
}

// The older platform has no topology of its own: the devices come from the
// name server, the neighbour switches from the link-state database.
ZSW_RESULT_T fcsUmPortTopology(ZSW_CONNECTION_T* connection, int portNo, int* count,
                               ZSW_FCS_ATTACHED_NODE_T** list) {
  // Both sources are loaded before any node is built. From here on errors travel in rc, which
  // stops the loops but still lets the two arrays be freed at the end.
  int entries = 0;
  ZSW_UNS_RECORD_T* ns = nullptr;
  ZSW_RESULT_T rc = zsw_unsGetSwitchNameserverData(connection, &entries, &ns);
  if (rc != ZSW_SUCCESS) return rc;
  int records = 0;
  ZSW_LSDB_RECORD_T* lsdb = nullptr;
  rc = zsw_rtGetLinkStateDB(connection, &records, &lsdb);
  ZSW_FCADDR_T own{};
  if (rc == ZSW_SUCCESS) rc = zsw_connGetFCAddr(connection, &own);
  for (int i = 0; i < entries && rc == ZSW_SUCCESS; ++i) {
    // The name server data covers the whole switch, so devices on its other ports are passed over.
    if (ns[i].SwitchPort != portNo) continue;
    ZSW_FCS_ATTACHED_NODE_T node{};
    ZSW_WWN_T nodeName{};
    int derived = 0;
    // A port name without a port number in it leaves the port unknown, not port 0.
    node.PortNo = zsw_libCalcNodeNameFromPortName(ns[i].PortName, nodeName, &derived) == ZSW_SUCCESS ? derived : -1;
    node.PortID = ns[i].PortId;
    std::memcpy(node.NodeName, ns[i].NodeName, 8);
    std::memcpy(node.PortName, ns[i].PortName, 8);
    std::memcpy(node.MgmtAddress, ns[i].IPAddress, sizeof node.MgmtAddress);
    rc = fcsAppendNode(count, list, node);
  }
  // Looks at the links from the far side: a neighbour is a switch whose link names this domain and
  // this port as its remote end. If domain 7 lists a link from its port 9 to port 2 of domain 5,
  // asking domain 5 for port 2 gives port number 9 and address 07 09 00. The node carries the
  // switch's WWN as node name, while port name and management address stay empty.
  for (int i = 0; i < records && rc == ZSW_SUCCESS; ++i) {
    for (int k = 0; k < lsdb[i].LinkCount; ++k) {
      const ZSW_LSDB_LINK_T& link = lsdb[i].Links[k];
      if (link.NeighborID != own.domain || link.RemotePort != static_cast<std::uint32_t>(portNo)) continue;
      ZSW_FCS_ATTACHED_NODE_T node{};
      node.PortNo = static_cast<std::int32_t>(link.LocalPort);
      node.PortID = ZSW_FCADDR_T{lsdb[i].DomainID, static_cast<std::uint8_t>(link.LocalPort & 0xFF), 0};
      std::memcpy(node.NodeName, lsdb[i].SwitchName, 8);
      rc = fcsAppendNode(count, list, node);
      // One matching link is enough, so each database record adds at most one node.
      break;
    }
  }
  if (ns != nullptr) zsw_libFreeMemory(ns);
  if (lsdb != nullptr) zsw_libFreeMemory(lsdb);
  return rc;
}

// Shared by the port list and the topology, whose readers may stop with a partly built array. On
// failure it is freed and the outputs are cleared, as fcsFinishList does for switches.
template <typename T>
ZSW_RESULT_T fcsFinish(ZSW_RESULT_T rc, int* count, T** list) {
  if (rc != ZSW_SUCCESS) {
    zsw_libFreeMemory(*list);
    *list = nullptr;
    *count = 0;
  }
  return rc;
}

}  // namespace

extern "C" ZSW_RESULT_T zsw_fcsGetPortList(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* switchWWN, int* pCount,
                                           ZSW_FCS_PORT_T** ppPorts) {
  if (hSwitch == nullptr || switchWWN == nullptr || pCount == nullptr || ppPorts == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppPorts = nullptr;
  const ZSW_RESULT_T rc = fcsOnSwitch(hSwitch, switchWWN, [&](ZSW_CONNECTION_T* c) -> ZSW_RESULT_T {
    // The test is made on the connection handed in, because the named switch may speak another
    // protocol than the one behind hSwitch.
    if (fcsIsSml(c)) return fcsSmlPortList(c, pCount, ppPorts);
    if (fcsIsUm(c)) return fcsUmPortList(c, pCount, ppPorts);
    return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  });
  return fcsFinish(rc, pCount, ppPorts);
}

extern "C" ZSW_RESULT_T zsw_fcsGetPortTopology(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* portWWN, int* pCount,
                                               ZSW_FCS_ATTACHED_NODE_T** ppNodes) {
  if (hSwitch == nullptr || portWWN == nullptr || pCount == nullptr || ppNodes == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppNodes = nullptr;
  ZSW_WWN_T switchWWN{};
  int portNo = 0;
  // A port WWN carries both the WWN of its switch and the port number. The first decides which
  // switch is asked and the second which port, so a name that cannot be split ends the call before
  // anything is read.
  if (zsw_libCalcNodeNameFromPortName(portWWN, switchWWN, &portNo) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_fcsGetPortTopology", "Unable to resolve Node WWN from Port WWN");
    return ZSW_ERR_FAILED;
  }
  const ZSW_RESULT_T rc = fcsOnSwitch(hSwitch, switchWWN, [&](ZSW_CONNECTION_T* c) -> ZSW_RESULT_T {
    if (fcsIsSml(c)) return fcsSmlPortTopology(c, portNo, pCount, ppNodes);
    if (fcsIsUm(c)) return fcsUmPortTopology(c, portNo, pCount, ppNodes);
    return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  });
  return fcsFinish(rc, pCount, ppNodes);
}
