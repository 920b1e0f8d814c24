// Port attributes, the connection's port-to-slot map, forced LIPs and port
// resets on both protocols.
#include "zsw_ports.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_threads.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Passed as the timeout of attribute reads, slot lookups and forced LIPs. The ten times longer
// kPortStateMs is used only for the administrative state changes of a port reset.
constexpr std::uint32_t kPortExchangeMs = 5000;
constexpr std::uint32_t kPortStateMs = 50000;

// Owns one message group for a scope, so each early return frees it. Creation can fail and leave g
// null, which is why users test g before adding commands. Readers finish with the response strings
// before the group goes out of scope.
struct PortGroup {
  ZSW_SML_MSGGROUP_T* g;
  PortGroup() : g(zsw_smlMgCreate(ZSW_MGT_SMLGET)) {}
  ~PortGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // A copy would free the same group twice.
  PortGroup(const PortGroup&) = delete;
  PortGroup& operator=(const PortGroup&) = delete;
};

// The slot map is shared by every lookup on the connection.
struct SlotMapLock {
  // A null lock is accepted and the scope then runs without locking. held records whether the lock
  // was really taken, so the destructor never opens one that this object did not close.
  explicit SlotMapLock(ZSW_DATALOCK_T* l) : lock(l), held(l != nullptr && zsw_mtCloseLock(l) != 0) {}
  ~SlotMapLock() {
    if (held) zsw_mtOpenLock(lock);
  }
  // A copy would open the same lock twice.
  SlotMapLock(const SlotMapLock&) = delete;
  SlotMapLock& operator=(const SlotMapLock&) = delete;
  ZSW_DATALOCK_T* lock;
  bool held;
};

// Base from the prefix ("0x" hexadecimal, leading 0 octal), leading digits
// only, clamped to 32 bits.
std::int32_t prefixed(const char* text) {
  // A null text counts as 0, so callers that must tell a missing value from a zero test the
  // pointer first, as zsw_smlEnterSlots does.
  if (text == nullptr) return 0;
  // "0x10" gives 16, "010" gives 8 and "12ab" gives 12. On overflow strtoll returns the limit of
  // long long, which the clamp below then brings to the 32-bit limit.
  const long long v = std::strtoll(text, nullptr, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// An optional sign and the leading digits, clamped to 32 bits.
std::int64_t decimalNumber(const char* text) {
  if (text == nullptr) return 0;
  // Base ten is fixed here, so "010" gives 10 where prefixed gives 8. Credits and blade instance
  // numbers are read this way.
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return v;
}

// Queues one item of a port and sends nothing; the queued items go out together in
// zsw_smlMgExchange. For port 5 and item WWN of set Oper the path is "Oper.UserPort.0.5.WWN".
ZSW_RESULT_T portItem(ZSW_SML_MSGGROUP_T* group, const char* set, int portNo, const char* item) {
  char path[80];
  std::snprintf(path, sizeof path, "%s.UserPort.%u.%u.%s", set, 0u, static_cast<unsigned>(portNo), item);
  return zsw_smlMgAddCommand(group, path);
}

// Runs a "Cmd." path by setting it like an attribute. The path names the action, so the value
// stays zeroed.
ZSW_RESULT_T setCommand(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_SML_STR value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// Stores the most significant byte first whatever the host's byte order: 91 becomes the bytes 00
// 00 00 5B.
void putBe32(ZSW_BE32& field, std::uint32_t v) {
  field.b[0] = static_cast<std::uint8_t>(v >> 24);
  field.b[1] = static_cast<std::uint8_t>(v >> 16);
  field.b[2] = static_cast<std::uint8_t>(v >> 8);
  field.b[3] = static_cast<std::uint8_t>(v);
}

#pragma pack(push, 1)
// Laid out byte for byte as sent, hence the packing. The header takes 16 bytes and sub_cmd four,
// which puts port_num at offset 20 and sum at 24.
struct UmPortLipReq {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t port_num;
  std::uint8_t use_reset_LIP_type;
  std::uint8_t reset_LIP_type;
  std::uint8_t reserved;
  ZSW_BE32 sum;
};
struct UmSetAdminPortStateReq {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t port_num;
  std::uint8_t admin_state;
  std::uint8_t reserved[2];
  ZSW_BE32 sum;
};
#pragma pack(pop)
// Stops the build if a change to the header or the packing would move a field of these requests.
static_assert(sizeof(UmPortLipReq) == 28 && offsetof(UmPortLipReq, port_num) == 20);
static_assert(sizeof(UmSetAdminPortStateReq) == 28 && offsetof(UmSetAdminPortStateReq, admin_state) == 21);

// The request must begin with a ZSW_UTILMSG_HDR_T, which is filled in here from the connection's
// own address; callers set only the fields after it. The reply is received but not looked at, so
// success means only that the exchange itself succeeded.
ZSW_RESULT_T umSend(ZSW_CONNECTION_T* connection, void* request, int size, std::uint32_t timeoutMs) {
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &fcAddr);
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(request, size, &fcAddr, ZSW_UM_CMD_CONFIG);
  if (rc != ZSW_SUCCESS) return rc;
  std::uint8_t reply[1472];
  // Two attempts: the first sending and one resend.
  return zsw_connExchangeMsgs(connection, request, size, reply, sizeof reply, timeoutMs, 1);
}

// Admin rights around one port command; the command's failure wins over the
// release's.
ZSW_RESULT_T smlPortCommand(ZSW_CONNECTION_T* connection, int portNo, const char* command) {
  // Without admin rights the port command is not sent, and there is nothing to release.
  ZSW_RESULT_T rc = setCommand(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  char text[80];
  std::snprintf(text, sizeof text, "Cmd.UserPort.%d.%d.%s", 0, portNo, command);
  rc = setCommand(connection, text);
  // Release is tried even when the command failed, otherwise the connection would keep the admin
  // rights.
  const ZSW_RESULT_T released = setCommand(connection, "Cmd.Switch.RelAdmin");
  return rc != ZSW_SUCCESS ? rc : released;
}

// The revision is tested first, so switches older than 0x01040000 are not asked about the feature.
// A feature check that fails for whatever reason also counts as not bladed.
bool bladed(ZSW_CONNECTION_T* connection) {
  return zsw_connGetRevision(connection) >= 0x01040000u &&
         zsw_connCheckFeature(connection, ZSW_SF_BLADED) == ZSW_SUCCESS;
}

}  // namespace

// ---- Slot map ----------------------------------------------------------------------

ZSW_RESULT_T zsw_smlEnterSlots(const ZswSlotBlade* blades, int count, bool corvel, std::uint8_t* map) {
  // Writes slot i into the map entry of each port the blade claims; a blade in slot 2 with first
  // port 16 and 16 ports sets map[16] to map[31] to 2. Entries no blade claims are left alone, so
  // the caller fills the map beforehand. Where ranges overlap, the later slot wins.
  for (int i = 0; i < count; ++i) {
    const ZswSlotBlade& b = blades[i];
    // An item that could not be read is an error only at the point where it is needed: a blade of
    // another type may lack its state and port range without failing the call. The error indexes
    // follow the order type, state, first port, port count.
    if (b.type == nullptr) return b.error[0];
    if (std::strcmp(b.type, "IO") != 0) continue;
    if (b.state == nullptr) return b.error[1];
    // An empty slot of the bladed platform still reports its IO type.
    if (corvel && std::strstr(b.state, "NotInstalled") != nullptr) continue;
    if (b.firstUserPort == nullptr) return b.error[2];
    if (b.userPorts == nullptr) return b.error[3];
    const long long first = prefixed(b.firstUserPort);
    const long long ports = prefixed(b.userPorts);
    // A range that does not fit the 256 entries is skipped whole, not cut: first port 250 with 8
    // ports ends at 258 and enters nothing. The sum is formed in 64 bits, so two clamped 32-bit
    // values cannot overflow it.
    if (first < 0 || ports < 0 || first + ports > 256) continue;
    for (long long p = first; p < first + ports; ++p) map[p] = static_cast<std::uint8_t>(i);
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlFindSlot(ZSW_CONNECTION_T* connection, int portNo, int* slotNo) {
  // portNo indexes the 256 entries of the slot map below, so the range is checked before anything
  // else.
  if (portNo < 0 || portNo > 255) return ZSW_ERR_INVALID_VALUE;
  // Without blades the whole switch counts as slot 0 and the map is not used.
  if (!bladed(connection)) {
    *slotNo = 0;
    return ZSW_SUCCESS;
  }
  ZSW_SML_STR value{};
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.MaxPorts", value);
  if (rc != ZSW_SUCCESS) return rc;
  // Ports count from 0, so a number equal to MaxPorts is already one too high.
  if (portNo >= prefixed(value)) return ZSW_ERR_INVALID_INSTANCE;

  std::uint8_t remembered;
  {
    // The lock covers only the copy of one entry. It is not held across the exchanges that follow,
    // which may take seconds.
    SlotMapLock lock(connection->dataLock);
    remembered = connection->portSlots[portNo];
  }
  char path[64];
  // A remembered slot is only a hint, since blades can be moved or replaced. The blade is asked
  // again, and if it is no longer an IO blade covering this port, control falls through to the
  // full rebuild. A failed exchange or unreadable item returns its error instead.
  if (remembered != 255) {
    PortGroup group;
    if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    for (const char* item : {"Type", "FirstUserPort", "UserPorts"}) {
      std::snprintf(path, sizeof path, "Oper.Blade.%u.%s", unsigned{remembered}, item);
      if ((rc = zsw_smlMgAddCommand(group.g, path)) != ZSW_SUCCESS) return rc;
    }
    if ((rc = zsw_smlMgExchange(connection, group.g, kPortExchangeMs)) != ZSW_SUCCESS) return rc;
    char* v[3] = {};
    for (int i = 0; i < 3; ++i)
      if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, i), &v[i])) != ZSW_SUCCESS) return rc;
    const long long first = prefixed(v[1]);
    // The range is half open: first port 16 with 16 ports accepts 16 to 31, and port 32 leads to
    // the rebuild.
    if (std::strcmp(v[0], "IO") == 0 && first <= portNo && portNo < first + prefixed(v[2])) {
      *slotNo = remembered;
      return ZSW_SUCCESS;
    }
  }

  int slots = 0;
  if ((rc = zsw_connGetSlotCount(connection, &slots)) != ZSW_SUCCESS) return rc;
  // The blades array has 256 elements and a map entry is one byte, so a higher slot number could
  // not be stored.
  if (slots > 256) slots = 256;
  PortGroup group;
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  for (int i = 0; i < slots; ++i) {
    // Four commands per slot in this fixed order. The reading loop finds item k of slot i at
    // response 4 * i + k, so the State of slot 2 is response 9. Changing the list means changing
    // the fields array and the factor too.
    for (const char* item : {"Type", "State", "FirstUserPort", "UserPorts"}) {
      std::snprintf(path, sizeof path, "Oper.Blade.%u.%s", static_cast<unsigned>(i), item);
      if ((rc = zsw_smlMgAddCommand(group.g, path)) != ZSW_SUCCESS) return rc;
    }
  }
  if ((rc = zsw_smlMgExchange(connection, group.g, kPortExchangeMs)) != ZSW_SUCCESS) return rc;
  ZswSlotBlade blades[256];
  for (int i = 0; i < slots; ++i) {
    const char** fields[] = {&blades[i].type, &blades[i].state, &blades[i].firstUserPort, &blades[i].userPorts};
    for (int k = 0; k < 4; ++k) {
      char* v = nullptr;
      // Item errors are kept with the blade rather than returned at once, because
      // zsw_smlEnterSlots decides whether the missing item matters for that blade type.
      blades[i].error[k] = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 4 * i + k), &v);
      *fields[k] = blades[i].error[k] == ZSW_SUCCESS ? v : nullptr;
    }
  }
  const bool corvel = zsw_connGetPlatform(connection) == ZSW_PFM_CORVEL;
  // The map is built afresh: a port no blade claims any more must not keep
  // the slot of a blade that left, and a failed rebuild leaves the old map.
  std::uint8_t map[sizeof connection->portSlots];
  // 255 marks a port that no blade claims, the same mark tested above before a remembered slot is
  // used.
  std::memset(map, 255, sizeof map);
  rc = zsw_smlEnterSlots(blades, slots, corvel, map);
  if (rc != ZSW_SUCCESS) return rc;
  // Taken only once the new map is complete, so other lookups see either the old map or the new
  // one, never a mixture.
  SlotMapLock lock(connection->dataLock);
  std::memcpy(connection->portSlots, map, sizeof map);
  *slotNo = connection->portSlots[portNo];
  return ZSW_SUCCESS;
}

// ---- Attributes ---------------------------------------------------------------------

ZSW_RESULT_T zsw_smlPortGetAttributes(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_ATTRIBUTES_T* a) {
  // These flags decide both which items are requested and which are read back. The two uses must
  // agree, or later values would land in the wrong fields.
  const std::uint32_t revision = zsw_connGetRevision(connection);
  const bool diag = revision >= 0x01040000u;
  const bool donor = revision >= 0x04000000u;
  const bool module = revision >= 0x04010000u;
  const bool guard = revision >= 0x04020000u;
  const bool transparent = zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  {
    // The inner scope frees this group before zsw_smlFindSlot builds groups of its own.
    PortGroup group;
    if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    // The order of this table is the order in which the responses are read below. Items not asked
    // for take up no response, so a new entry needs its read at the same position and under the
    // same condition.
    const struct {
      const char* set;
      const char* item;
      bool asked;
    } kItems[] = {{"Oper", "WWN", true},          {"Oper", "PortID", true},          {"Oper", "GBICType", true},
                  {"Oper", "OperState", true},    {"Oper", "RunningType", true},     {"Oper", "LoginStatus", true},
                  {"Oper", "SyncStatus", true},   {"Oper", "LinkState", true},       {"Oper", "LinkSpeed", true},
                  {"Oper", "EpConnState", true},  {"Oper", "EpIsoReason", true},     {"Oper", "MaxCredit", true},
                  {"Oper", "DonatedToPort", true}, {"Config", "RSCNEnable", true},   {"Oper", "DiagStatus", diag},
                  {"Oper", "DonorGroup", donor},  {"Oper", "CreditsToDonate", donor}, {"Oper", "MediaModuleType", module},
                  {"Oper", "PerfTuningMode", module}, {"Oper", "IOStreamGuardMode", guard},
                  {"Oper", "ActiveTFPortMap", transparent}};
    for (const auto& item : kItems)
      if (item.asked && (rc = portItem(group.g, item.set, portNo, item.item)) != ZSW_SUCCESS) return rc;
    if ((rc = zsw_smlMgExchange(connection, group.g, kPortExchangeMs)) != ZSW_SUCCESS) return rc;

    int index = 0;
    char* v = nullptr;
    // Steps to the next response even when the current one is unreadable, so a tolerated failure
    // does not shift the items after it.
    auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
    // Defaults for items that this revision or mode does not ask for, or that are not reached when
    // reading ends early.
    a->PortStatus = ZSW_HS_UNKNOWN;
    a->PerfTuningMode = ZSW_PTM_UNKNOWN;
    a->ActiveTFPortNoMap = -1;
    if (!donor) a->DonorCredits = 11;
    do {
      if ((rc = next()) != ZSW_SUCCESS) break;
      // Only a text of exactly 16 digits, two for each of the 8 name bytes, is converted; with
      // another length PortName keeps the zeros set by the front end.
      if (std::strlen(v) == 16) zsw_StrToByte(a->PortName, v, 16, sizeof a->PortName);
      if ((rc = next()) != ZSW_SUCCESS) break;
      zsw_smlCnvToZSWFCAddr(&a->PortID, v);
      // An unreadable GBICType is tolerated: rc stays untouched and reading goes on with the next
      // item.
      if (next() == ZSW_SUCCESS) {
        a->MediaType = zsw_smlCnvToZSWMediaType(v);
        a->TransType = static_cast<ZSW_TRANSCEIVERTYPE_T>(zsw_smlCnvGBICTypeToTransType(v));
      } else {
        a->TransType = ZSW_PMT_UNKNOWN;
      }
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->OperationalState = zsw_smlCnvToZSWPortState(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->OperationalType = zsw_smlCnvToZSWPortType(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->IsLoggedIn = std::strcmp(v, "LoggedIn") == 0 ? ZSW_TRUE : ZSW_FALSE;
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->IsSynchAcquired = std::strcmp(v, "SyncAcquired") == 0 ? ZSW_TRUE : ZSW_FALSE;
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->LinkState = static_cast<ZSW_LINKSTATE_T>(zsw_smlCnvToZSWLinkState(v));
      if ((rc = next()) != ZSW_SUCCESS) break;
      // The speed is reported only once synchronisation is acquired, so SyncStatus has to be read
      // before it.
      a->OperationalLinkSpeed = a->IsSynchAcquired == ZSW_TRUE ? zsw_smlCnvToZSWLinkSpeed(v) : ZSW_LINKSPEED_UNKNOWN;
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->EportConnState = zsw_smlCnvToZSWConnState(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->EportIsolReason = zsw_smlCnvToZSWIsoReason(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->Credits = static_cast<std::uint32_t>(decimalNumber(v));
      if ((rc = next()) != ZSW_SUCCESS) break;
      // The value counts only for a port running as Donor, which relies on RunningType having been
      // read above; other ports get -1.
      a->DonatedToPortNo = a->OperationalType == ZSW_PORTTYPE_Donor ? prefixed(v) : -1;
      // From here an unreadable optional item ends the reading without error.
      if (next() != ZSW_SUCCESS) break;
      // First setting, taken from RSCNEnable. Revisions from 0x04020000 replace it below with the
      // value of their own IOStreamGuardMode item.
      a->IOStreamGuardMode = static_cast<ZSW_IOSG_MODE_T>(zsw_smlCnvRSCNToZSWIOStreamGuardMode(v));
      if (diag && next() == ZSW_SUCCESS)
        a->PortStatus = static_cast<ZSW_HW_STATUS_T>(zsw_smlCnvDiagToZSWHardwareStatus(v));
      if (donor) {
        // Each of the two donor items falls back to -1 by itself, and reading continues.
        // DonorCredits is unsigned, so there the -1 shows as 0xFFFFFFFF.
        a->DonorGroupIndex = next() == ZSW_SUCCESS ? prefixed(v) : -1;
        a->DonorCredits = static_cast<std::uint32_t>(next() == ZSW_SUCCESS ? prefixed(v) : -1);
      }
      if (module) {
        if (next() != ZSW_SUCCESS) break;
        // The media module type replaces the type derived from GBICType, except where that one
        // already said nothing is installed.
        if (a->TransType != ZSW_PMT_NOT_INSTALLED)
          a->TransType = static_cast<ZSW_TRANSCEIVERTYPE_T>(zsw_smlCnvMediaModuleTypeToZSWTransType(v));
        if (next() != ZSW_SUCCESS) break;
        a->PerfTuningMode = static_cast<ZSW_PERFTUNING_MODE_T>(zsw_smlCnvToZSWPerfTuningMode(v));
      }
      if (guard) {
        if (next() != ZSW_SUCCESS) break;
        a->IOStreamGuardMode = static_cast<ZSW_IOSG_MODE_T>(zsw_smlCnvToZSWIOStreamGuardMode(v));
      }
      if (transparent) {
        // Unlike the optional items before it, a failure here is returned to the caller.
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->ActiveTFPortNoMap = zsw_libStrToInt32(v, -1);
      }
    } while (false);
  }
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlPortGetAttributes", zsw_sprintf("read failed (%d)", rc));
    return rc;
  }
  int slot = 0;
  if ((rc = zsw_smlFindSlot(connection, portNo, &slot)) != ZSW_SUCCESS) return rc;
  a->SlotNo = slot;
  // These revisions have no DonorGroup item, so the group is derived: the slot itself without
  // blades, otherwise the number in the blade's Instance text. An Instance shorter than three
  // characters gives group 0.
  if (revision < 0x04000000u) {
    if (!bladed(connection)) {
      a->DonorGroupIndex = slot;
    } else {
      char path[64];
      std::snprintf(path, sizeof path, "Oper.Blade.%i.Instance", slot);
      ZSW_SML_STR instance{};
      if ((rc = zsw_smlGetAttribute(connection, path, instance)) != ZSW_SUCCESS) return rc;
      // "IO-3": the number after the blade kind.
      a->DonorGroupIndex = strnlen(instance, 3) == 3 ? static_cast<std::int32_t>(decimalNumber(instance + 3)) : 0;
    }
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_umPortGetAttributes(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_ATTRIBUTES_T* a) {
  constexpr std::int32_t kEcsUnknown = 0, kEcsIsolated = 1, kEcsConnected = 2, kIrNone = 254;
  constexpr std::uint8_t kRawDonor = 6;
  ZSW_GET_ALL_PORTS_STATE_RET_T all{};
  ZSW_GET_PCB_RET_T pcb{};
  ZSW_GET_EPORT_LINK_STATE_RET_T links{};
  ZSW_GET_CHASSIS_INFO_RET_T info{};
  ZSW_GET_SWITCH_CONFIG_RET_T config{};
  ZSW_GET_RSCN_ENABLE_RET_T rscn{};
  // All six replies are loaded before any field is written. The first failure skips the remaining
  // loads and leaves the attributes as the front end zeroed them.
  ZSW_RESULT_T rc = zsw_umLoadAllPortsState(connection, &all);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadPortControlBlock(connection, &pcb, static_cast<std::uint32_t>(portNo));
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadEPortLinkStates(connection, &links);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisInfo(connection, &info);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSwitchConfig(connection, &config);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadRSCNEnable(connection, &rscn);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umPortGetAttributes", zsw_sprintf("load failed (%d)", rc));
    return rc;
  }
  // Every per-port table of these replies holds 16 entries.
  const int ports = all.num_of_ports < 16 ? all.num_of_ports : 16;
  if (portNo < 0 || portNo >= ports) return ZSW_ERR_INVALID_VALUE;
  const int p = portNo;

  std::uint8_t wwn[8] = {};
  // A WWN that cannot be read is no error; PortName then stays zero.
  if (zsw_connGetWWN(connection, wwn) == ZSW_SUCCESS) zsw_libCalcPortNameFromNodeName(wwn, p, a->PortName);
  ZSW_FCADDR_T own{};
  zsw_connGetFCAddr(connection, &own);
  // The port address is the switch's own domain, the port number and a zero byte: port 5 in domain
  // 10 gives 0x0A0500.
  a->PortID = ZSW_FCADDR_T{own.domain, static_cast<std::uint8_t>(p), 0};
  a->MediaType = static_cast<ZSW_MEDIATYPE_T>(zsw_umCnvToZSWMediaType(info.gbic_types[p]));
  a->TransType = a->MediaType != 0 ? ZSW_PMT_GBIC : ZSW_PMT_UNKNOWN;
  a->OperationalState = static_cast<ZSW_PORTSTATE_T>(zsw_umCnvToZSWPortState(all.operational_state[p]));
  a->OperationalType =
      static_cast<ZSW_PORTTYPE_T>(zsw_umCnvToZSWPortType(all.port_type[p], all.logged_in[p], all.al_disabled[p]));
  a->IsLoggedIn = all.logged_in[p] != 0 ? ZSW_TRUE : ZSW_FALSE;
  // Link state, synchronisation and speed all follow from this one value; an active link is
  // reported as 1 gigabit.
  const bool active = pcb.LinkState.get() == 1;
  a->LinkState = active ? ZSW_LINKSTATE_ACTIVE : ZSW_LINKSTATE_INACTIVE;
  a->IsSynchAcquired = active ? ZSW_TRUE : ZSW_FALSE;
  a->OperationalLinkSpeed = active ? ZSW_LINKSPEED_1GIG : ZSW_LINKSPEED_UNKNOWN;
  // Isolation is judged only on an active link: reason 0 means unknown, 254 connected and any
  // other value isolated. On an inactive link both fields keep their zeros.
  if (active) {
    a->EportIsolReason = static_cast<ZSW_ISOLATION_REASON_T>(zsw_umCnvToZSWIsoReason(links.eportIsolatedReason[p]));
    a->EportConnState = a->EportIsolReason == 0        ? kEcsUnknown
                        : a->EportIsolReason == kIrNone ? kEcsConnected
                                                        : kEcsIsolated;
  }
  // The administrative state, AL-disabled and MFS tables are one run of n
  // entries each.
  const std::uint8_t* run =
      reinterpret_cast<const std::uint8_t*>(&config) + offsetof(ZSW_GET_SWITCH_CONFIG_RET_T, prt_admin_state);
  // The tables are packed by the switch's port count, so the MFS entry of port p lies at run[2 * n
  // + p]. With 8 ports, port 3 is found at run[19].
  const int n = config.num_of_ports < 16 ? config.num_of_ports : 16;
  // A downed port counts as bad only if the configuration does not want it down. If its
  // administrative state is downed as well, nothing can be said about the hardware and the status
  // is unknown.
  if (a->OperationalState == ZSW_PS_DOWNED)
    a->PortStatus = p < n && zsw_umCnvToZSWPortState(run[p]) == ZSW_PS_DOWNED ? ZSW_HS_UNKNOWN : ZSW_HS_BAD;
  else
    a->PortStatus = ZSW_HS_GOOD;
  a->SlotNo = 0;
  a->DonorGroupIndex = p / 4;
  const std::uint32_t mfs = p < n ? zsw_umCnvToZSWMFSMode(run[2 * n + p]) : 0;
  a->PerfTuningMode = mfs == 2 || mfs == 3 ? ZSW_PTM_MFS : ZSW_PTM_NORMAL;
  a->IOStreamGuardMode = rscn.sendRSCN[p] != 0 ? ZSW_IOSG_ENABLE : ZSW_IOSG_DISABLE;

  // Groups of four: a donor gives its credits to the first port of its group.
  const bool donor = a->OperationalType == ZSW_PORTTYPE_Donor;
  // For the first port of a group the highest raw donor among the next three decides the credits.
  // If port 6 is a donor and port 7 is not, port 4 shows 24. In the other branch donor port 6
  // shows 0 credits and names port 4 as receiver.
  if (p % 4 == 0) {
    auto donorAt = [&](int q) { return q < 16 && all.port_type[q] == kRawDonor; };
    a->Credits = donor ? 8 : donorAt(p + 3) ? 32 : donorAt(p + 2) ? 24 : donorAt(p + 1) ? 16 : 8;
    a->DonatedToPortNo = -1;
    a->DonorCredits = 0;
  } else {
    a->Credits = donor ? 0 : 8;
    a->DonatedToPortNo = donor ? (p / 4) * 4 : -1;
    a->DonorCredits = 8;
  }
  return ZSW_SUCCESS;
}

// ---- LIP and reset -----------------------------------------------------------------------

ZSW_RESULT_T zsw_smlPortForceLip(ZSW_CONNECTION_T* connection, int portNo) {
  return smlPortCommand(connection, portNo, "ForceLip");
}

ZSW_RESULT_T zsw_smlPortForceReset(ZSW_CONNECTION_T* connection, int portNo) {
  return smlPortCommand(connection, portNo, "Reset");
}

ZSW_RESULT_T zsw_umPortForceLip(ZSW_CONNECTION_T* connection, int portNo) {
  // The request carries the port in one byte: a number the switch does not
  // have would loop another port.
  ZSW_RESULT_T rc = zsw_umCheckPortNo(connection, portNo);
  if (rc != ZSW_SUCCESS) return rc;
  UmPortLipReq request{};
  // The remaining fields stay zero, including use_reset_LIP_type, so no particular LIP type is
  // requested.
  putBe32(request.sub_cmd, 91);
  request.port_num = static_cast<std::uint8_t>(portNo);
  rc = umSend(connection, &request, sizeof request, kPortExchangeMs);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umPortForceLip", "coExchange failed");
  return rc;
}

ZSW_RESULT_T zsw_umPortForceReset(ZSW_CONNECTION_T* connection, int portNo) {
  static constexpr char kFn[] = "zsw_umPortForceReset";
  ZSW_GET_SWITCH_CONFIG_RET_T config{};
  ZSW_RESULT_T rc = zsw_umLoadSwitchConfig(connection, &config);
  if (rc != ZSW_SUCCESS) return rc;
  // The per-port tables hold 16 entries whatever port count the switch claims.
  const int ports = config.num_of_ports < 16 ? config.num_of_ports : 16;
  if (portNo < 0 || portNo >= ports) return ZSW_ERR_INVALID_VALUE;
  // The raw byte is kept, not its converted form, because it is sent back unchanged in the second
  // request.
  const std::uint8_t admin = config.prt_admin_state[portNo];
  // A port configured for any other state is refused before anything is sent to it.
  if (zsw_umCnvToZSWPortState(admin) != ZSW_PS_ONLINE) {
    zsw__trace(ZSW_TRACE_INFO, kFn, "reset allowed, only when port is ONLINE");
    return ZSW_ERR_MSGHDR_INVALID_STATE;
  }
  // The reset is made of two state changes: first to state 2, which takes the port offline, then
  // back to the saved state. The second is sent only after the first succeeded.
  UmSetAdminPortStateReq request{};
  putBe32(request.sub_cmd, 84);
  request.port_num = static_cast<std::uint8_t>(portNo);
  request.admin_state = 2;
  rc = umSend(connection, &request, sizeof request, kPortStateMs);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, kFn, "coExchange failed on Port State OFFLINE");
    return rc;
  }
  UmSetAdminPortStateReq back{};
  putBe32(back.sub_cmd, 84);
  back.port_num = static_cast<std::uint8_t>(portNo);
  back.admin_state = admin;
  // A failure here is returned even though the first change went through, since the port may still
  // be offline.
  rc = umSend(connection, &back, sizeof back, kPortStateMs);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, kFn, "coExchange failed on Port State ONLINE");
  return rc;
}

// ---- Front ends ----------------------------------------------------------------------------

extern "C" {

ZSW_RESULT_T zsw_swPortGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_ATTRIBUTES_T* pAttributes) {
  if (hSwitch == nullptr || pAttributes == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Both implementations rely on this clearing, because they leave fields unwritten when an item
  // is missing or the link is inactive. After an error the structure may be partly filled.
  std::memset(pAttributes, 0, sizeof *pAttributes);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlPortGetAttributes(hSwitch, portNo, pAttributes);
    case ZswRoute::Um: return zsw_umPortGetAttributes(hSwitch, portNo, pAttributes);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swPortForceLip(ZSW_SWITCH_HANDLE_T hSwitch, int portNo) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml:
      // The revision must be above 0x1020008; that revision itself and older ones are answered as
      // not supported, without sending anything.
      if (zsw_connGetRevision(hSwitch) > 0x1020008u) return zsw_smlPortForceLip(hSwitch, portNo);
      break;
    case ZswRoute::Um: return zsw_umPortForceLip(hSwitch, portNo);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swPortForceReset(ZSW_SWITCH_HANDLE_T hSwitch, int portNo) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Unlike the forced LIP, a reset has no revision limit on the Sml route.
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlPortForceReset(hSwitch, portNo);
    case ZswRoute::Um: return zsw_umPortForceReset(hSwitch, portNo);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
