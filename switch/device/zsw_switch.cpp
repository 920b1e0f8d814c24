// Switch device operations: the shared dispatch of the front ends, the
// switch's feature set and its attributes on both protocols.
#include "zsw_switch.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Wait handed to every message exchange in this file except the last command of
// zsw_umSwitchSetConfig, which gets 30000 instead.
constexpr std::uint32_t kExchangeMs = 5000;

// Switch texts longer than a record's field are cut at 255 characters.
void copyText(ZSW_STRING_T out, const char* value) {
  // A null value leaves the field as it was, so a record zeroed beforehand keeps an empty text.
  // The size is that of ZSW_STRING_T, so the destination must be a whole field of that type and
  // never a shorter buffer.
  if (value == nullptr) return;
  std::snprintf(out, sizeof(ZSW_STRING_T), "%s", value);
}

// Null and text without leading digits both give 0, so a caller cannot tell a reported zero from
// an unreadable number. Parsing stops at the first character that is not a digit: "12abc" gives
// 12.
std::int32_t decimal(const char* value) {
  return value == nullptr ? 0 : static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
}

// Frees the group on every way out.
struct Group {
  // Null when the creation failed. The constructor cannot report that, so each user tests g before
  // adding commands and returns ZSW_ERR_MEMORY_ALLOC_ERROR.
  ZSW_SML_MSGGROUP_T* g;
  explicit Group(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~Group() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // A copy would hold the same pointer, and both destructors would free the one message group.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

}  // namespace

// Picks the protocol for a connection. The SML test is a mask, so one shared bit is enough, while
// the utility-message protocol needs exact equality with a single platform value. The public entry
// points turn anything else into ZSW_ERR_COMMAND_NOT_SUPPORTED.
ZswRoute zsw_swRoute(ZSW_CONNECTION_T* connection) {
  const std::uint32_t platform = zsw_connGetPlatform(connection);
  if ((platform & ZSW_PFM_SMAPI_MASK) != 0) return ZswRoute::Sml;
  if (platform == ZSW_PFM_TORVIK) return ZswRoute::Um;
  return ZswRoute::Unsupported;
}

// Reads the attributes in two exchanges: one group for the switch itself, then one with an ASIC
// count per slot. It expects a record already zeroed, since skipped or tolerated items are left
// untouched and AsicCount is added to rather than assigned. On failure the record may be partly
// filled.
ZSW_RESULT_T zsw_smlSwitchGetAttributes(ZSW_CONNECTION_T* connection, ZSW_SWITCH_ATTRIBUTES_T* a) {
  static constexpr char kFn[] = "zsw_smlSwitchGetAttributes";
  zsw__trace(ZSW_TRACE_INFO, kFn, "zsw_smlMgCreate..");
  const std::uint32_t revision = zsw_connGetRevision(connection);
  const std::uint32_t platform = zsw_connGetPlatform(connection);
  // Each bound is the last revision without the items, so "> 0x0103FFFF" means 0x01040000 and
  // later. These flags decide both what is asked and what is read, and both places must use the
  // same one.
  const bool r104 = revision > 0x0103FFFFu;
  const bool r105 = revision > 0x0104FFFFu;
  const bool r2 = revision > 0x01FFFFFFu;
  // The comparison is strict here too, so revision 0x06020000 itself does not qualify, and the
  // platform must match as well. The same holds for 0x06060000 in the next flag.
  const bool cpu = revision > 0x06020000u && platform == ZSW_PFM_HALDER;
  const bool ft = revision > 0x06060000u && platform == ZSW_PFM_HALDER;

  ZSW_RESULT_T rc = ZSW_SUCCESS;
  {
    // The inner block ends this group's life before the second group is created, and the early
    // returns inside it free the group too.
    Group group(ZSW_MGT_SMLGET);
    if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    // The order of this table is a contract with the reads below, which find responses by position
    // and not by path. A new item needs a read, or a step of the index, at the same place and
    // under the same condition; otherwise every later field takes its neighbour's value.
    const struct {
      const char* path;
      bool asked;
    } kItems[] = {
        {"Config.Snmp.SysDescr", true},
        {"Config.Mfg.WWN", true},
        {"Oper.Switch.OperState", true},
        {"Oper.Switch.DomainID", true},
        {"Oper.Switch.PrincipalSwitch", true},
        {"Config.Mfg.Mac", true},
        {"Config.Mfg.ChassisSerialNum", true},
        {"Oper.Switch.ActiveVersion", true},
        {"Oper.Switch.SwVersion.0", true},
        {"Oper.Switch.SwVersion.1", true},
        {"Oper.Switch.MaxPorts", true},
        {"Oper.Switch.Chassis", true},
        {"Oper.Chassis.0.Blades", true},
        {"Oper.Chassis.1.Blades", true},
        {"Oper.Switch.DiagStatus", r104},
        {"Oper.Switch.FlasherVersion", r104},
        {"Oper.Switch.UpstrmPrincipal", r105},
        {"Oper.Switch.ActiveVer", r2},
        {"Oper.Switch.PendingVer", r2},
        {"Oper.Switch.ResetReason", r2},
        {"Oper.Switch.PrimaryCPU", cpu},
        {"Oper.Switch.FTSecondaryStatus", ft},
        {"Oper.Switch.FTFailoverReason", ft},
        {"Oper.Switch.FTFailoverTimestamp", ft},
        {"Oper.Switch.FTFailovers", ft},
    };
    for (const auto& item : kItems) {
      // An item that is not asked takes no position in the group, so the read side must not step
      // the index for it.
      if (!item.asked) continue;
      rc = zsw_smlMgAddCommand(group.g, item.path);
      if (rc != ZSW_SUCCESS) return rc;
    }
    rc = zsw_smlMgExchange(connection, group.g, kExchangeMs);
    if (rc != ZSW_SUCCESS) return rc;

    // Position of the next response. It advances even when the read fails, so a tolerated failure
    // still leaves the following reads lined up with their commands.
    int index = 0;
    char* v = nullptr;
    // Reads the next response; a failure ends the read with its code.
    auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
    // A response whose failure the record tolerates.
    auto tolerated = [&]() { return next() == ZSW_SUCCESS; };

    // Preset to -1 because 0 would read as a real port number. It stays -1 when the revision is
    // too old to be asked or the response fails.
    a->UpstreamPrincipalPortNo = -1;
    // Fills the bytes with the character '0' (0x30), not with zero. This value remains when the
    // switch has no failover to report or is not asked for one.
    std::memset(&a->SwitchoverTimestamp, '0', sizeof a->SwitchoverTimestamp);
    a->FirmwareImageCode = revision;
    // Runs once; the loop exists so that a failed read can break to the shared trace and return
    // below with its code in rc.
    do {
      if ((rc = next()) != ZSW_SUCCESS) break;
      copyText(a->Model, v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      // A name of any other length is skipped without an error and Name keeps its zeros. Sixteen
      // hex digits make the eight bytes of a world wide name.
      if (std::strlen(v) == 16) zsw_StrToByte(a->Name, v, 16, sizeof a->Name);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->SwitchState = zsw_smlCnvToZSWSwitchState(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->DomainID = static_cast<ZSW_DOMAINID_T>(decimal(v));
      // Built from the domain alone, with the other two address bytes zero. DomainID must
      // therefore be set first.
      a->ManagementID = ZSW_FCADDR_T{a->DomainID, 0, 0};
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->PrincipalSwitch = zsw_smlCnvToZSWBoolean(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      copyText(a->MacAddress, v);
      // tolerated() does not store into rc, so a missing serial number leaves the field empty and
      // the read goes on.
      if (tolerated()) copyText(a->SerialNo, v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      // ActiveVersion tells which of the two version texts is the running one. Both were asked, at
      // positions 8 and 9, and exactly one is read. With "0", position 8 is read and 9 is stepped
      // over; otherwise 8 is stepped over and 9 is read. Either way the index ends at 10, where
      // MaxPorts sits.
      const bool first = v[0] == '0';
      if (!first) ++index;  // steps over SwVersion.0
      if ((rc = next()) != ZSW_SUCCESS) break;
      copyText(a->FirmwareImageVersion, v);
      if (first) ++index;  // steps over SwVersion.1
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->PortCount = decimal(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->ChassisCount = decimal(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->BladeCount = decimal(v);
      // The blade count of the second chassis was asked unconditionally, so its response holds a
      // position even when it is not wanted. With two chassis of 8 and 4 blades the total is 12;
      // with one, the response is stepped over unread.
      if (a->ChassisCount == 2) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->BladeCount += decimal(v);
      } else {
        ++index;
      }
      if (r104) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->SwitchStatus = static_cast<ZSW_HW_STATUS_T>(zsw_smlCnvDiagToZSWHardwareStatus(v));
        if (tolerated()) copyText(a->FlasherVersion, v);
      }
      // The && keeps the index right: at older revisions tolerated() is not called, matching an
      // item that was not asked.
      if (r105 && tolerated()) {
        const std::int32_t port = decimal(v);
        // A reported 65535 becomes -1, the same value the field has when nothing was read.
        a->UpstreamPrincipalPortNo = port == 65535 ? -1 : port;
      }
      if (r2) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        // Replaces the version text taken from SwVersion earlier. At these revisions both are
        // read, and the later one stays.
        copyText(a->FirmwareImageVersion, v);
        if ((rc = next()) != ZSW_SUCCESS) break;
        copyText(a->PendingImageVersion, v);
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->LastReset = static_cast<ZSW_LAST_RESET_T>(zsw_smlCnvResetReasonToZSWLastReset(v));
      }
      if (cpu) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->PrimaryCPU = static_cast<ZSW_PRIMARY_CPU_T>(zsw_smlCnvSlotNoToZSWPrimaryCPU(decimal(v)));
      }
      if (ft) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->SecondaryCPUStatus = static_cast<ZSW_SEC_CPU_STATUS_T>(zsw_smlCnvSecCPUStatusToZSWSecCPUStatus(v));
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->SwitchoverReason = static_cast<ZSW_SWITCHOVER_REASON_T>(zsw_smlCnvSOReasonToZSWSOReason(v));
        if ((rc = next()) != ZSW_SUCCESS) break;
        // Without a failover the switch answers with this word instead of a time. Passing it to
        // the conversion would risk failing the whole read, so the preset value is kept.
        if (std::strncmp(v, "NotApplicable", 13) != 0) {
          ZSW_DATETIME_T when{};
          // Converted into a local first, so a failed conversion does not leave a half-written
          // timestamp in the record.
          if ((rc = zsw_smlCnvTimestampToZSWTime(&when, v)) != ZSW_SUCCESS) break;
          a->SwitchoverTimestamp = when;
        }
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->NumberOfSwitchovers = decimal(v);
      }
    } while (false);
  }
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("attributes failed (%d)", rc));
    return rc;
  }

  // The second exchange depends on the slot count from the connection. From here on a failure
  // still returns an error, though the fields above are already filled.
  int slots = 0;
  rc = zsw_connGetSlotCount(connection, &slots);
  if (rc != ZSW_SUCCESS) return rc;
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // One command per slot, added in slot order, so the slot number serves directly as the response
  // index below. The loop stops at the first command that cannot be added, and the exchange is
  // then skipped.
  for (int slot = 0; slot < slots && rc == ZSW_SUCCESS; ++slot) {
    char path[64];
    std::snprintf(path, sizeof path, "Oper.Blade.%i.NumberOfAsics", slot);
    rc = zsw_smlMgAddCommand(group.g, path);
  }
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kExchangeMs);
  if (rc == ZSW_SUCCESS) {
    // A blade that does not answer adds nothing.
    for (int slot = 0; slot < slots; ++slot) {
      // A failed response is not stored in rc. With slots answering 2, an error and 4, AsicCount
      // ends at 6 and the call succeeds.
      char* v = nullptr;
      if (zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, slot), &v) == ZSW_SUCCESS) a->AsicCount += decimal(v);
    }
  }
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("ASIC counts failed (%d)", rc));
  return rc;
}

// Gathers the attributes from seven loads and fills the record only once all have succeeded, so a
// failed load leaves it as the caller passed it. Each load is skipped after the first failure,
// whose code is returned.
ZSW_RESULT_T zsw_umSwitchGetAttributes(ZSW_CONNECTION_T* connection, ZSW_SWITCH_ATTRIBUTES_T* a) {
  static constexpr char kFn[] = "zsw_umSwitchGetAttributes";
  ZSW_GET_VER_RET_T ver{};
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T topo{};
  ZSW_GET_CHASSIS_INFO_RET_T info{};
  ZSW_GET_CHASSIS_MODEL_RET_T model{};
  ZSW_GET_CHASSIS_STATE_RET_T state{};
  ZSW_SWITCH_COUNTERS_RET_T counters{};
  ZSW_GET_SWITCH_CONFIG_RET_T config{};
  ZSW_RESULT_T rc = zsw_umLoadVersion(connection, &ver, ZSW_FALSE);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadFabricTopology(connection, &topo, 0, 0);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisInfo(connection, &info);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisModel(connection, &model);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisState(connection, &state);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSwitchCounters(connection, &counters);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSwitchConfig(connection, &config);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("load failed (%d)", rc));
    return rc;
  }
  zsw_umCnvFromUMChassisModel(a->Model, model.model);
  std::memcpy(a->Name, ver.world_wide_name, sizeof a->Name);
  a->SwitchState = static_cast<ZSW_SWITCHSTATE_T>(zsw_umCnvToZSWSwitchState(state.oper_chassis_mode));
  // The address is one number with the domain in bits 16 to 23 and the two lower address bytes
  // beneath. 0x040200 gives domain 4 and management address 4, 2, 0.
  const std::uint32_t module = ver.module_addr.get();
  a->DomainID = static_cast<ZSW_DOMAINID_T>((module >> 16) & 0xFFu);
  a->ManagementID = ZSW_FCADDR_T{a->DomainID, static_cast<std::uint8_t>((module >> 8) & 0xFFu),
                                 static_cast<std::uint8_t>(module & 0xFFu)};
  // The switch is the principal when the fabric's principal name equals its own, compared over all
  // eight bytes.
  a->PrincipalSwitch = std::memcmp(ver.world_wide_name, topo.principal_switch, 8) == 0 ? ZSW_TRUE : ZSW_FALSE;
  a->UpstreamPrincipalPortNo = -1;
  zsw_ByteToStr(a->MacAddress, ver.mac_address, 6);
  // The revision is kept twice: printed in hex as the version text, and passed through
  // zsw_umCleanRevision for the numeric code. The two need not show the same digits.
  std::snprintf(a->FirmwareImageVersion, sizeof a->FirmwareImageVersion, "%x", ver.flash_revision.get());
  a->FirmwareImageCode = zsw_umCleanRevision(ver.flash_revision.get());
  std::snprintf(a->FlasherVersion, sizeof a->FlasherVersion, "%u", ver.prom_sw_version.get());
  a->PortCount = info.num_of_ports;
  a->AsicCount = counters.num_of_s4;
  // Chassis and blade counts are constants on this path; no message is asked for them.
  a->ChassisCount = 1;
  a->BladeCount = 1;
  // Being down counts as a fault only when it was not configured. Operating state down with the
  // configured state also down gives ZSW_HS_UNKNOWN; down against any other configured state gives
  // ZSW_HS_BAD.
  if (a->SwitchState == ZSW_SS_DOWNED)
    a->SwitchStatus = zsw_umCnvToZSWSwitchState(config.admin_chassis_mode) == ZSW_SS_DOWNED ? ZSW_HS_UNKNOWN
                                                                                             : ZSW_HS_BAD;
  else
    a->SwitchStatus = ZSW_HS_GOOD;
  a->LastReset = ZSW_LR_UNKNOWN;
  return ZSW_SUCCESS;
}

// ---- Configuration -------------------------------------------------------------

namespace {

// Utility-message writes of the older platform (big-endian fields).
#pragma pack(push, 1)
// A configuration write carries the record a read answers.
typedef ZSW_GET_SWITCH_CONFIG_RET_T ZSW_SET_SWITCH_CONFIG_REQ_T;
// Laid out byte for byte as sent, so the order and widths of the fields are the protocol. The text
// fields have fixed sizes and are zero-filled when shorter.
typedef struct zsw_set_snmp_config_req_s {
  ZSW_UTILMSG_HDR_T header;
  char snmpName[64];
  char snmpContact[64];
  char snmpLocation[64];
  ZSW_BE32 snmpDoAuthTrap;
  ZSW_BE32 snmpTrapAddress;
  ZSW_BE32 sum;
} ZSW_SET_SNMP_CONFIG_REQ_T;
#pragma pack(pop)
// These checks stop the build if a field moves or padding creeps in. For the SNMP record, a
// 16-byte header and three texts of 64 put snmpDoAuthTrap at 208, and three words of 4 bytes end
// it at 220.
static_assert(sizeof(ZSW_SET_SWITCH_CONFIG_REQ_T) == 92 && offsetof(ZSW_SET_SWITCH_CONFIG_REQ_T, fabric_id) == 24);
static_assert(offsetof(ZSW_SET_SWITCH_CONFIG_REQ_T, rttov) == 28 && offsetof(ZSW_SET_SWITCH_CONFIG_REQ_T, mfs_mode) == 72);
static_assert(sizeof(ZSW_SET_SNMP_CONFIG_REQ_T) == 220 && offsetof(ZSW_SET_SNMP_CONFIG_REQ_T, snmpDoAuthTrap) == 208);

// Writes the most significant byte first whatever the host's byte order. 10000 is 0x00002710 and
// is stored as 00 00 27 10.
void putBe32(ZSW_BE32& field, std::uint32_t v) {
  field.b[0] = static_cast<std::uint8_t>(v >> 24);
  field.b[1] = static_cast<std::uint8_t>(v >> 16);
  field.b[2] = static_cast<std::uint8_t>(v >> 8);
  field.b[3] = static_cast<std::uint8_t>(v);
}

// Sends a prepared write to the switch: header, sequence and trailer are
// filled here.
ZSW_RESULT_T umWrite(ZSW_CONNECTION_T* connection, void* request, int size, std::uint16_t command) {
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &fcAddr);
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(request, size, &fcAddr, command);
  if (rc != ZSW_SUCCESS) return rc;
  std::uint8_t reply[1472];
  rc = zsw_connExchangeMsgs(connection, request, size, reply, sizeof reply, kExchangeMs, 2);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umSwitchSetConfig", "coExchange failed");
  return rc;
}

// Sets one SML command; failures are the operation's.
ZSW_RESULT_T smlCommand(ZSW_CONNECTION_T* connection, const char* command) {
  // The value buffer is required by the call, and whatever it holds afterwards is dropped; only
  // the result code is passed on.
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

}  // namespace

// Reads either the configured values or the switch's own defaults; the two differ only in the path
// prefix. It relies on a zeroed record, because settings the revision lacks are not written.
// zsw_smlSwitchSetConfig uses it to learn the current state before a change.
ZSW_RESULT_T zsw_smlSwitchGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SWITCH_CONFIG_T* c) {
  static constexpr char kFn[] = "zsw_smlSwitchGetConfig";
  const std::uint32_t revision = zsw_connGetRevision(connection);
  // Evaluated once and kept, so that the request and the reads agree on whether the FDMI item is
  // in the group.
  const bool fdmi = zsw_connCheckFeature(connection, ZSW_SF_FDMI) == ZSW_SUCCESS;
  const bool bcast = revision > 0x0102FFFFu;
  const bool mfs = revision > 0x01040029u && zsw_connGetPlatform(connection) == ZSW_PFM_WENDAL;
  const bool legacy = revision > 0x010500FFu;
  const bool loop = revision > 0x03FFFFFFu;
  const bool delay = revision > 0x0400FFFFu;
  const bool media = revision > 0x0401FFFFu;
  // Only ZSW_TRUE selects the defaults; any other value reads the configured set.
  const char* set = defaults == ZSW_TRUE ? "Default" : "Config";
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // As with the attributes, responses are matched by position, so this order must equal the order
  // of the reads below.
  const struct {
    const char* name;
    bool asked;
  } kItems[] = {{"SymName", true},        {"AdminState", true},   {"R_A_TOV", true},        {"R_T_TOV", true},
                {"E_D_TOV", true},        {"FS_TOV", true},       {"DS_TOV", true},         {"DomainID", true},
                {"DomainIDLock", true},   {"PriPriority", true},  {"FdmiEnable", fdmi},     {"BcastEnable", bcast},
                {"MFSHardEnable", mfs},   {"NonSW2Legacy", legacy}, {"AutoLoopInhibit", loop},
                {"DNSRouteDelay", delay}, {"EnforceMediaSpeeds", media}};
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (const auto& item : kItems) {
    if (!item.asked) continue;
    char path[64];
    std::snprintf(path, sizeof path, "%s.Switch.%s", set, item.name);
    if ((rc = zsw_smlMgAddCommand(group.g, path)) != ZSW_SUCCESS) return rc;
  }
  if ((rc = zsw_smlMgExchange(connection, group.g, kExchangeMs)) != ZSW_SUCCESS) return rc;
  int index = 0;
  char* v = nullptr;
  auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
  auto u32 = [&]() { return static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)); };
  // Stands for "no delay setting", since 0 could be a configured delay. It remains when the
  // revision is too old to be asked, and the setter accepts the same value back.
  c->DNSRouteDelay = -1;
  do {
    if ((rc = next()) != ZSW_SUCCESS) break;
    copyText(c->SymbolicName, v);
    if ((rc = next()) != ZSW_SUCCESS) break;
    c->SwitchState = zsw_smlCnvToZSWSwitchState(v);
    // In the order of the five timeout rows of the table, because each pointer takes the next
    // response.
    std::uint32_t* timeouts[] = {&c->RATimeout, &c->RTTimeout, &c->EDTimeout, &c->FSTimeout, &c->DSTimeout};
    for (std::uint32_t* t : timeouts) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      *t = u32();
    }
    // The break inside the for loop leaves only that loop. This test carries the failure out of
    // the outer block before more responses are read.
    if (rc != ZSW_SUCCESS) break;
    if ((rc = next()) != ZSW_SUCCESS) break;
    c->DomainID = static_cast<std::uint8_t>(u32());
    if ((rc = next()) != ZSW_SUCCESS) break;
    c->DomainIDLocked = zsw_smlCnvToZSWBoolean(v);
    if ((rc = next()) != ZSW_SUCCESS) break;
    c->PriPriority = static_cast<std::uint8_t>(u32());
    if (fdmi) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      c->FDMIEnable = zsw_smlCnvToZSWBoolean(v);
    }
    if (bcast) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      c->BroadcastEnable = zsw_smlCnvToZSWBoolean(v);
    }
    if (mfs) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      c->MFSHardEnable = zsw_smlCnvToZSWBoolean(v);
    }
    if (legacy) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      // The switch holds the opposite sense: NonSW2Legacy true means LegacyAddrEnable false. The
      // setter inverts it again when writing.
      c->LegacyAddrEnable = zsw_smlCnvToZSWBoolean(v) == ZSW_TRUE ? ZSW_FALSE : ZSW_TRUE;
    }
    if (loop) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      c->AutoLoopInhibit = zsw_smlCnvToZSWBoolean(v);
    }
    if (delay) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      c->DNSRouteDelay = decimal(v);
    }
    if (media) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      c->EnforceTransceiverSpeeds = zsw_smlCnvToZSWBoolean(v);
    }
  } while (false);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("read failed (%d)", rc));
  return rc;
}

// Writes only what differs from the switch's present configuration. All commands are checked and
// collected first; only then is the administrative session opened, the group sent, and the result
// saved and activated. A refused value therefore reaches the caller before anything on the switch
// has been changed.
ZSW_RESULT_T zsw_smlSwitchSetConfig(ZSW_CONNECTION_T* connection, ZSW_SWITCH_CONFIG_T config) {
  static constexpr char kFn[] = "zsw_smlSwitchSetConfig";
  ZSW_SWITCH_CONFIG_T now{};
  ZSW_RESULT_T rc = zsw_smlSwitchGetConfig(connection, ZSW_FALSE, &now);
  if (rc != ZSW_SUCCESS) return rc;
  const std::uint32_t revision = zsw_connGetRevision(connection);
  const bool transparent = zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT;
  Group group(ZSW_MGT_SMLSET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;

  // A command is formatted at full length so that a caller's text too long
  // for one command is refused (98) rather than cut.
  char command[2 * sizeof(ZSW_SML_STR)];
  // Scratch space for the text of a boolean, shared by the rows below. Each row formats its
  // command straight away, before the next row overwrites it.
  char text[8];
  auto add = [&](const char* format, auto value) {
    std::snprintf(command, sizeof command, format, value);
    return zsw_smlMgAddCommand(group.g, command);
  };
  auto boolText = [&](ZSW_BOOLEAN_T flag) { return zsw_smlCnvFromZSWBoolean(text, flag); };
  // The tests of a row, then its command.
  auto guarded = [&](bool differs, bool modeTest, bool available, bool neutral, auto emit) -> ZSW_RESULT_T {
    // The order of the tests matters. An unchanged value passes even in transparent mode or on a
    // switch lacking the setting, so a configuration that was read can be handed back whole. A
    // changed value is refused by mode first, then by availability, where a neutral value (off, or
    // -1 for the route delay) is accepted without a command.
    if (!differs) return ZSW_SUCCESS;
    if (modeTest && transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    if (!available) return neutral ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
    return emit();
  };

  // The string functions below need a terminator, and the caller's array might lack one. Only this
  // by-value copy is altered.
  config.SymbolicName[sizeof config.SymbolicName - 1] = '\0';
  const bool nameDiffers = std::strcmp(config.SymbolicName, now.SymbolicName) != 0;
  if (nameDiffers) {
    // The name is checked only when it changes, so an existing name is not refused for its
    // characters when another setting is edited.
    rc = zsw_smlCheckValue(config.SymbolicName, -1);
    if (rc == ZSW_SUCCESS) rc = add("Config.Switch.SymName.%s", config.SymbolicName);
  }
  if (rc == ZSW_SUCCESS && config.SwitchState != now.SwitchState) {
    char state[32] = "";
    zsw_smlCnvFromZSWSwitchState(state, config.SwitchState);
    rc = add("Config.Switch.AdminState.%s", state);
  }
  const struct {
    const char* format;
    std::uint32_t want, have;
  } kTimeouts[] = {{"Config.Switch.R_A_TOV.%u", config.RATimeout, now.RATimeout},
                   {"Config.Switch.R_T_TOV.%u", config.RTTimeout, now.RTTimeout},
                   {"Config.Switch.E_D_TOV.%u", config.EDTimeout, now.EDTimeout},
                   {"Config.Switch.FS_TOV.%u", config.FSTimeout, now.FSTimeout},
                   {"Config.Switch.DS_TOV.%u", config.DSTimeout, now.DSTimeout}};
  // The timeouts are compared and added without the transparent-mode test that guards the domain
  // settings below. After a failure the remaining rows are skipped.
  for (const auto& t : kTimeouts)
    if (rc == ZSW_SUCCESS && t.want != t.have) rc = add(t.format, t.want);
  // Keeps the first failure. The test of rc before each use is still needed: the argument is
  // evaluated before step runs, so guarded would otherwise go on adding commands after a refusal.
  auto step = [&](ZSW_RESULT_T r) {
    if (rc == ZSW_SUCCESS) rc = r;
  };
  // This row and the next two pass available as true, so they can be refused for the mode but not
  // for the firmware revision.
  if (rc == ZSW_SUCCESS)
    step(guarded(config.DomainID != now.DomainID, true, true, false,
                 [&] { return add("Config.Switch.DomainID.%u", unsigned{config.DomainID}); }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.DomainIDLocked != now.DomainIDLocked, true, true, false,
                 [&] { return add("Config.Switch.DomainIDLock.%s", boolText(config.DomainIDLocked)); }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.PriPriority != now.PriPriority, true, true, false,
                 [&] { return add("Config.Switch.PriPriority.%u", unsigned{config.PriPriority}); }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.FDMIEnable != now.FDMIEnable, true,
                 zsw_connCheckFeature(connection, ZSW_SF_FDMI) == ZSW_SUCCESS, config.FDMIEnable == 0,
                 [&] { return add("Config.Switch.FdmiEnable.%s", boolText(config.FDMIEnable)); }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.BroadcastEnable != now.BroadcastEnable, true, revision > 0x0102FFFFu,
                 config.BroadcastEnable == 0,
                 [&] { return add("Config.Switch.BcastEnable.%s", boolText(config.BroadcastEnable)); }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.MFSHardEnable != now.MFSHardEnable, true, revision > 0x01040034u, config.MFSHardEnable == 0,
                 [&] { return add("Config.Switch.MFSHardEnable.%s", boolText(config.MFSHardEnable)); }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.LegacyAddrEnable != now.LegacyAddrEnable, true, revision > 0x010500FFu,
                 config.LegacyAddrEnable == 0, [&] {
                   // Inverted to match the read: address mode off (0) is sent as NonSW2Legacy
                   // true.
                   return add("Config.Switch.NonSW2Legacy.%s",
                              boolText(config.LegacyAddrEnable == 0 ? ZSW_TRUE : ZSW_FALSE));
                 }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.AutoLoopInhibit != now.AutoLoopInhibit, true, revision > 0x03FFFFFFu,
                 config.AutoLoopInhibit == 0,
                 [&] { return add("Config.Switch.AutoLoopInhibit.%s", boolText(config.AutoLoopInhibit)); }));
  if (rc == ZSW_SUCCESS)
    step(guarded(config.DNSRouteDelay != now.DNSRouteDelay, true, revision > 0x0400FFFFu, config.DNSRouteDelay == -1,
                 [&] {
                   return add("Config.Switch.DNSRouteDelay.%u", static_cast<unsigned>(config.DNSRouteDelay));
                 }));
  // The one guarded row with the mode test off, so this setting can be changed in transparent mode
  // too.
  if (rc == ZSW_SUCCESS)
    step(guarded(config.EnforceTransceiverSpeeds != now.EnforceTransceiverSpeeds, false, revision > 0x0401FFFFu,
                 config.EnforceTransceiverSpeeds == 0, [&] {
                   return add("Config.Switch.EnforceMediaSpeeds.%s", boolText(config.EnforceTransceiverSpeeds));
                 }));
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("refused (%d)", rc));
    return rc;
  }
  // With nothing to change the call ends here, without taking the administrative session or
  // activating anything.
  if (group.g->cmdcount == 0) return ZSW_SUCCESS;

  // If the session is not granted there is nothing to release, so this is the only return between
  // here and the release below.
  rc = smlCommand(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlCommand(connection, "Cmd.Switch.EditConfig");
  if (rc == ZSW_SUCCESS) {
    rc = zsw_smlMgExchange(connection, group.g, kExchangeMs);
    // The exchange can succeed while the switch rejects single commands, so the responses are
    // checked separately. Either failure cancels the edit; the cancel's own result is dropped so
    // that rc keeps the original cause.
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group.g);
    if (rc != ZSW_SUCCESS) {
      smlCommand(connection, "Cmd.Switch.CancelConfig");
    } else {
      rc = smlCommand(connection, "Cmd.Switch.SaveConfig");
      if (rc == ZSW_SUCCESS) {
        rc = smlCommand(connection, "Cmd.Switch.ActConfig");
        // Activation may restart the switch's management before it answers.
        if (rc == ZSW_ERR_NO_RESPONSE) rc = ZSW_SUCCESS;
        // Brings the connection's stored domain ID in line with the configuration just activated.
        // It is not touched if saving or activating failed.
        if (rc == ZSW_SUCCESS) zsw_connSetDomainID(connection, config.DomainID);
      }
    }
  }
  // Runs after success and failure alike once the session was granted, so that it is not left
  // held. Its own failure is reported only when everything before it succeeded; otherwise the
  // earlier code is kept.
  const ZSW_RESULT_T released = smlCommand(connection, "Cmd.Switch.RelAdmin");
  if (rc == ZSW_SUCCESS) rc = released;
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("write failed (%d)", rc));
  return rc;
}

ZSW_RESULT_T zsw_umSwitchGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SWITCH_CONFIG_T* c) {
  // The defaults are constants here, so no message is sent. Only these five fields are set; the
  // others keep what the caller's record held.
  if (defaults == ZSW_TRUE) {
    c->SwitchState = ZSW_SS_ONLINE;
    c->RATimeout = 10000;
    c->RTTimeout = 100;
    c->EDTimeout = 2000;
    c->DomainID = 4;
    return ZSW_SUCCESS;
  }
  ZSW_GET_SNMP_CONFIG_RET_T snmp{};
  ZSW_GET_SWITCH_CONFIG_RET_T sw{};
  ZSW_RESULT_T rc = zsw_umLoadSnmpConfig(connection, &snmp);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSwitchConfig(connection, &sw);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umSwitchGetConfig", zsw_sprintf("load failed (%d)", rc));
    return rc;
  }
  // The name field may be filled to its last byte with no terminator, so its length is measured
  // within the field's size and passed along.
  zsw_charcpy(c->SymbolicName, sizeof c->SymbolicName, snmp.snmpName,
              static_cast<int>(strnlen(snmp.snmpName, sizeof snmp.snmpName)));
  c->SwitchState = static_cast<ZSW_SWITCHSTATE_T>(zsw_umCnvToZSWSwitchState(sw.admin_chassis_mode));
  c->RATimeout = sw.ratov.get();
  c->RTTimeout = sw.rttov.get();
  c->EDTimeout = sw.edtov.get();
  c->FSTimeout = sw.mfstov.get();
  // The domain ID is stored in two parts: the upper four bits in fabric_id and the lower four in
  // chassis_num, scaled by 4. With fabric_id 2 and chassis_num 44 it is 2 * 16 + 44 / 4 = 43.
  c->DomainID = static_cast<std::uint8_t>(sw.fabric_id * 16 + sw.chassis_num / 4);
  c->DomainIDLocked = sw.lock_chassis_num != 0 ? ZSW_TRUE : ZSW_FALSE;
  c->DNSRouteDelay = -1;
  return ZSW_SUCCESS;
}

// Changes the name through the SNMP record and the rest through the switch record, each sent whole
// after being read. Both loads come before any check or write, because the checks compare against
// them and the writes are built from them.
ZSW_RESULT_T zsw_umSwitchSetConfig(ZSW_CONNECTION_T* connection, ZSW_SWITCH_CONFIG_T config) {
  static constexpr char kFn[] = "zsw_umSwitchSetConfig";
  ZSW_GET_SWITCH_CONFIG_RET_T sw{};
  ZSW_GET_SNMP_CONFIG_RET_T snmp{};
  ZSW_RESULT_T rc = zsw_umLoadSwitchConfig(connection, &sw);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSnmpConfig(connection, &snmp);
  if (rc != ZSW_SUCCESS) return rc;
  config.SymbolicName[sizeof config.SymbolicName - 1] = '\0';
  // Settings this path cannot change must arrive with the value zsw_umSwitchGetConfig reports for
  // them: the two timeouts as just read, the others zero, and the route delay -1. A caller who
  // reads, edits and writes back passes; one who alters such a field is refused before any write.
  const bool fixed = config.RTTimeout == sw.rttov.get() && config.FSTimeout == sw.mfstov.get() &&
                     config.DSTimeout == 0 && config.PriPriority == 0 && config.SwitchState >= 1 &&
                     config.SwitchState <= 3 && config.BroadcastEnable == 0 && config.MFSHardEnable == 0 &&
                     config.LegacyAddrEnable == 0 && config.AutoLoopInhibit == 0 &&
                     config.EnforceTransceiverSpeeds == 0 && config.DNSRouteDelay == -1;
  // The name field holds 63 characters; a cut name would rename the switch
  // to something the caller did not ask for.
  if (!fixed || std::strlen(config.SymbolicName) >= sizeof snmp.snmpName) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid value");
    return ZSW_ERR_INVALID_VALUE;
  }
  // The SNMP record is sent only for a changed name. The comparison is bounded by the field size
  // because the stored name may have no terminator.
  if (strncmp(config.SymbolicName, snmp.snmpName, sizeof snmp.snmpName) != 0) {
    // The write carries the whole SNMP record: the contact, location and
    // trap settings just read go back unchanged.
    ZSW_SET_SNMP_CONFIG_REQ_T req{};
    // The length is below 64 by the check above and the record starts zeroed, so at least one zero
    // byte follows the name.
    std::memcpy(req.snmpName, config.SymbolicName, std::strlen(config.SymbolicName));
    std::memcpy(req.snmpContact, snmp.snmpContact, sizeof req.snmpContact);
    std::memcpy(req.snmpLocation, snmp.snmpLocation, sizeof req.snmpLocation);
    req.snmpDoAuthTrap = snmp.snmpDoAuthTrap;
    req.snmpTrapAddress = snmp.snmpTrapAddress;
    rc = umWrite(connection, &req, sizeof req, ZSW_UM_CMD_SET_SNMP_CONFIG);
    if (rc != ZSW_SUCCESS) return rc;
  }
  ZSW_SET_SWITCH_CONFIG_REQ_T req{};
  static_assert(sizeof req == sizeof sw);
  // Starting from the record just read sends the fields not set below back unchanged. The copied
  // header is stale for a write; umWrite prepares it again.
  std::memcpy(&req, &sw, sizeof req);
  putBe32(req.sub_cmd, 5);
  req.admin_chassis_mode = static_cast<std::uint8_t>(zsw_umCnvFromZSWSwitchState(config.SwitchState));
  putBe32(req.ratov, config.RATimeout);
  putBe32(req.edtov, config.EDTimeout);
  // The reverse of the split in zsw_umSwitchGetConfig. Domain 43 (0x2B) gives fabric_id 2 and
  // chassis_num 11 << 2 = 44, which reads back as 43.
  req.fabric_id = static_cast<std::uint8_t>(config.DomainID >> 4);
  req.chassis_num = static_cast<std::uint8_t>((config.DomainID & 0x0Fu) << 2);
  req.lock_chassis_num = config.DomainIDLocked == ZSW_TRUE ? 1 : 0;
  rc = umWrite(connection, &req, sizeof req, ZSW_UM_CMD_CONFIG);
  if (rc != ZSW_SUCCESS) return rc;
  // The result of command 7 is not looked at; command 9, with its longer wait, decides what the
  // caller gets. The connection's domain ID follows only if that one succeeds.
  zsw_umSimpleConfigCommand(connection, 7, kExchangeMs);
  rc = zsw_umSimpleConfigCommand(connection, 9, 30000);
  if (rc == ZSW_SUCCESS) zsw_connSetDomainID(connection, config.DomainID);
  return rc;
}

extern "C" {

// Goes straight to the connection without choosing a protocol, so unlike the other entry points it
// adds no unsupported-platform result of its own.
ZSW_RESULT_T zsw_swSwitchGetSupportedFeatures(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_FEATURES_T* pFeatures) {
  if (hSwitch == nullptr || pFeatures == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return zsw_connGetFeatures(hSwitch, pFeatures);
}

ZSW_RESULT_T zsw_swSwitchGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_ATTRIBUTES_T* pAttributes) {
  if (hSwitch == nullptr || pAttributes == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Both readers depend on this: they skip fields the switch does not offer, and the SML one sums
  // ASIC counts onto the zero. It comes before the routing, so an unsupported platform also leaves
  // the record cleared.
  std::memset(pAttributes, 0, sizeof *pAttributes);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSwitchGetAttributes(hSwitch, pAttributes);
    case ZswRoute::Um: return zsw_umSwitchGetAttributes(hSwitch, pAttributes);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swSwitchGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, ZSW_SWITCH_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Settings that the revision or protocol lacks are not written by the readers and so come back
  // as zero. The setters compare against the same zero, which lets an unedited record pass.
  std::memset(pConfig, 0, sizeof *pConfig);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSwitchGetConfig(hSwitch, defaults, pConfig);
    case ZswRoute::Um: return zsw_umSwitchGetConfig(hSwitch, defaults, pConfig);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// The configuration is taken by value, so the terminator the setters force into the name never
// shows in the caller's record.
ZSW_RESULT_T zsw_swSwitchSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSwitchSetConfig(hSwitch, config);
    case ZswRoute::Um: return zsw_umSwitchSetConfig(hSwitch, config);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
