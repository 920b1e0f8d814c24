// The address settings and the port configuration of an iSCSI port. Every
// value passes through a row of the command-line libraries' port settings
// table, which knows the firmware block's layout per chip; the two records
// are row tables over one read and one write cycle.
#include "port_access.h"
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "tcix/tcix_frame.h"

namespace {

using iscsi::kNoPort;
using iscsi::kOk;
using iscsi::kResetFailed;

constexpr int kRefused = 23;
constexpr int kNotTaken = 24;

enum class Kind { YesNo, Number, Address };

// When a port configuration field is applied at all; a field whose condition
// fails is skipped without a word. A field of the second-generation chips
// only is neither reported nor skipped on the other ports: its row refuses a
// value there, and a record read from the port never asks for one.
enum class When { Always, OwnThrottle, ZioSupported, ZioModeOn, Model4022, SecondGeneration };

struct Field {
  std::size_t offset;  // in the host's record
  std::uint32_t bit;   // in ValidMask
  HBAParamRow row;
  Kind kind;
  const char* logged;
  // Yes/no fields whose value the start line shows: the expression it names.
  const char* shown;
  When when;
  // Address fields: the family the text must be (4 or 6), and whether the
  // text comes from the block's own address rather than the row.
  int family;
  bool blockAddress;
};

// What the two records' cycles do differently.
struct Cycle {
  bool rowType;     // value storage of the row's own type, else 3 or 0 by kind
  bool classMark;   // mark 0x1 for address-block rows, else always 0x2
  const char* who;  // in the reset failure line
};

#define HP(f) offsetof(ZUAPI_ISCSI_HBA_PARAMS, f)
#define PC(f) offsetof(ZUAPI_ISCSI_PORT_CONFIG, f)

constexpr Field kHbaFields[] = {
    {HP(EnableIPv4), 0x1, HBAP_ENABLE_IPV4, Kind::YesNo, "ENABLE_IPV4", "pParams->EnableIPv4", When::Always, 0, false},
    {HP(TCPDHCP), 0x2, HBAP_TCP_DHCP, Kind::YesNo, "TCP_DHCP", nullptr, When::Always, 0, false},
    {HP(IPAddress), 0x4, HBAP_IP_Address, Kind::Address, "IPADDR", nullptr, When::Always, 4, true},
    {HP(SubnetMask), 0x8, HBAP_IP_Subnet_Mask, Kind::Address, "SUBNET", nullptr, When::Always, 4, false},
    {HP(Gateway), 0x10, HBAP_IP_Gateway, Kind::Address, "GATEWAY", nullptr, When::Always, 4, false},
    {HP(IPVLANEnable), 0x20, HBAP_VLAN_Enable, Kind::YesNo, "IP_VLAN_ENABLE", nullptr, When::Always, 0, false},
    {HP(IPVLANUserPriority), 0x40, HBAP_VLAN_User_Priority, Kind::Number, "IP_VLAN_U_PRIORITY", nullptr, When::Always,
     0, false},
    {HP(IPVLANID), 0x80, HBAP_VLAN_ID, Kind::Number, "IP_VLAN_ID", nullptr, When::Always, 0, false},
    {HP(EnableIPv6), 0x100, HBAP_ENABLE_IPV6, Kind::YesNo, "ENABLE_IPV6", nullptr, When::Always, 0, false},
    {HP(IPv6LinkLocalAuto), 0x200, HBAP_LOC_LINK_AUTO, Kind::YesNo, "LOC_LINK_AUTO", nullptr, When::Always, 0, false},
    {HP(IPv6LinkLocalAddress), 0x400, HBAP_IPv6_Addr_Local_link, Kind::Address, "IPv6AD_LLINK", nullptr, When::Always,
     6, false},
    {HP(IPv6RoutableAuto), 0x800, HBAP_ROUTABLE_AUTO, Kind::YesNo, "ROUTABLE_AUTO", nullptr, When::Always, 0, false},
    {HP(IPv6RoutableAddress0), 0x1000, HBAP_IPv6_Addr_Routable0, Kind::Address, "IPv6AD_ROUTABLE0", nullptr,
     When::Always, 6, false},
    {HP(IPv6RoutableAddress1), 0x2000, HBAP_IPv6_Addr_Routable1, Kind::Address, "IPv6AD_ROUTABLE1", nullptr,
     When::Always, 6, false},
    {HP(IPv6DefaultRouter), 0x4000, HBAP_Default_IPv6_Router, Kind::Address, "DEFAULT_IPv6_ROUTER", nullptr,
     When::Always, 6, false},
    {HP(IPv6VLANEnable), 0x8000, HBAP_IPv6_VLAN_Enable, Kind::YesNo, "IPV6_VLAN_ENABLE", nullptr, When::Always, 0,
     false},
    {HP(IPv6VLANUserPriority), 0x10000, HBAP_IPv6_VLAN_User_Priority, Kind::Number, "IPV6_VLAN_UPRIORITY", nullptr,
     When::Always, 0, false},
    {HP(IPv6VLANID), 0x20000, HBAP_IPv6_VLAN_ID, Kind::Number, "IPV6_VLAN_ID", nullptr, When::Always, 0, false},
};

#define YN(f, bit, row, logged, w) {PC(f), bit, row, Kind::YesNo, logged, "CFG." #f, w, 0, false}
#define NUM(f, bit, row, logged, w) {PC(f), bit, row, Kind::Number, logged, nullptr, w, 0, false}

constexpr Field kPortFields[] = {
    YN(ForceNegotiateMainiSCSIKeys, 0x1, HBAP_Force_Negotiate_Main_iSCSI_Keys, "ISCSI_FORCE_NEG_KEYS", When::Always),
    YN(HeaderDigests, 0x2, HBAP_iSCSI_Header_Digests, "ISCSI_HEADER_DIGESTS", When::Always),
    YN(DataDigests, 0x4, HBAP_iSCSI_Data_Digests, "ISCSI_DATA_DIGESTS", When::Always),
    YN(ImmediateData, 0x8, HBAP_iSCSI_Immediate_Data, "ISCSI_IMMEDIATE_DATA", When::Always),
    YN(InitialR2T, 0x10, HBAP_iSCSI_Initial_R2T, "ISCSI_INITIAL_R2T", When::Always),
    YN(Snack, 0x20, HBAP_iSCSI_Snack, "ISCSI_SNACK", When::Always),
    YN(DiscoveryLogout, 0x40, HBAP_iSCSI_Discovery_Logout, "ISCSI_DISCOVERY_LOGOUT", When::Always),
    YN(StrictLogin, 0x80, HBAP_iSCSI_Strict_Login, "ISCSI_STRICT_LOGIN", When::Always),
    NUM(ErrorRecoveryLevel, 0x100, HBAP_iSCSI_Error_Recovery_Level, "ISCSI_ERR_REC_LEVEL", When::Always),
    NUM(FirstBurstLen, 0x200, HBAP_FirstBurstLen, "FIRSTBURSTLEN", When::Always),
    NUM(MaxBurstLen, 0x400, HBAP_MaxBurstLen, "MAXBURSTLEN", When::Always),
    NUM(ExeThrottle, 0x800, HBAP_ExeThrottle, "EXETHROTTLE", When::OwnThrottle),
    NUM(KeepAliveTO, 0x1000, HBAP_KeepAliveTO, "KEEPALIVETO", When::Always),
    NUM(MaxOutstandingR2T, 0x2000, HBAP_MaxOutstandingR2T, "MAXOUTSTANDINGR2T", When::Always),
    YN(ZIOEnableMode, 0x4000, HBAP_FW_ZIO_Enable_Mode, "FW_ZIO_ENABLE_MODE", When::ZioSupported),
    NUM(ZINTO, 0x8000, HBAP_ZIO, "ZINTO", When::ZioModeOn),
    YN(AFWSerlzTaskMngmt, 0x10000, HBAP_AFW_Serlz_Task_Mngmt, "AFW_SERZ_TASK_MANAGEMENT", When::Model4022),
    YN(AFWDeviceTimeouts, 0x20000, HBAP_AFW_Device_Timeouts, "AFW_DEVICE_TIMEOUTS", When::Always),
    YN(AFWAutoConnect, 0x40000, HBAP_AFW_AutoConnect, "AFW_AUTOCONNECT", When::Always),
    YN(LargeFrames, 0x80000, HBAP_Large_Frames, "LARGE_FRAMES", When::Always),
    YN(AFWDelayedAck, 0x100000, HBAP_AFW_Delayed_Ack, "AFW_DELAYED_ACK", When::Model4022),
    YN(TCPNagle, 0x200000, HBAP_TCP_Nagle, "TCP_NAGLE", When::Always),
    YN(IPARPRedirect, 0x400000, HBAP_IP_ARP_Redirect, "IP_ARP_REDIRECT", When::Always),
    YN(TCPTimeStamp, 0x800000, HBAP_TCP_Time_Stamp, "TCP_TIMESTAMP", When::Always),
    YN(IPv4TOSENABLE, 0x1000000, HBAP_IPv4_TOS_ENABLE, "IP_TOS_ENABLE", When::Always),
    YN(TCPWindowScaleEnable, 0x2000000, HBAP_TCP_Window_Scale_Enable, "TCP_WINDOWSCALE_DISABLE", When::Always),
    NUM(TaskMngmtTimeout, 0x4000000, HBAP_Task_Management_Timeout, "TASK_MNGMT_TIMEOUT", When::Always),
    NUM(TCPWindowScale, 0x8000000, HBAP_TCP_Window_Scale, "TCP_WINDOWSCALE", When::Always),
    NUM(IPv4TOS, 0x10000000, HBAP_IPv4TOS, "IPV4TOS", When::Always),
    NUM(TCPMaxWindowSize, 0x20000000, HBAP_K7X_TCP_Max_Window_Size, "PAR_K7X_TCP_Max_Window_Size",
        When::SecondGeneration),
    NUM(IPv4TTL, 0x40000000, HBAP_IPv4TTL, "IPV4TTL", When::Always),
};
static_assert(sizeof kPortFields / sizeof kPortFields[0] == 31);

#undef YN
#undef NUM
#undef HP
#undef PC

constexpr Cycle kHbaCycle{true, true, "ISCSI_SetiSCSIHBAParams"};
constexpr Cycle kPortCycle{false, false, "ISCSI_SetiSCSIPortConfig"};

// ---- Record access (fields of packed records, so by copy) -------------------

std::uint32_t field_value(const void* record, const Field& f) {
  const auto* p = static_cast<const std::uint8_t*>(record) + f.offset;
  if (f.kind == Kind::YesNo) return *p;
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void put_value(void* record, const Field& f, std::uint32_t v) {
  auto* p = static_cast<std::uint8_t*>(record) + f.offset;
  if (f.kind == Kind::YesNo)
    *p = static_cast<std::uint8_t>(v);
  else
    std::memcpy(p, &v, sizeof v);
}

ZUAPI_ISCSIIPADDR address_of(const void* record, const Field& f) {
  ZUAPI_ISCSIIPADDR a;
  std::memcpy(&a, static_cast<const std::uint8_t*>(record) + f.offset, sizeof a);
  return a;
}

void set_mask(void* record, std::size_t at, std::uint32_t bit) {
  std::uint64_t m;
  std::memcpy(&m, static_cast<std::uint8_t*>(record) + at, sizeof m);
  m |= bit;
  std::memcpy(static_cast<std::uint8_t*>(record) + at, &m, sizeof m);
}

int storage_type(const Field& f, const Cycle& c) {
  if (c.rowType) return HBAParam[f.row].type & 0xF;
  return f.kind == Kind::YesNo ? kParamOnOff : kParamNumber;
}

// ---- The port -----------------------------------------------------------------

// The addressed port with its settings image, made the command-line
// libraries' current port: the rows' checks and some of their reads judge
// the chip of the current port, which must be this one.
hbaEntry_t* settings_port(std::uint32_t instance) {
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr || hba->tableInst < 0 || hba->IFW == nullptr) return nullptr;
  HBA_setCurrentInstance(hba->tableInst);
  return hba;
}

// ---- Reading ------------------------------------------------------------------

// Whether the port has the field at all: a row of the second-generation
// chips answers an error code on the others, which is no value of theirs.
bool reported(const Field& f, const hbaEntry_t* hba) {
  return f.when != When::SecondGeneration || hba_isK7X(hba->tableInst) != 0;
}

// 0, or 8 when an address text does not convert (the fields before stay).
int read_fields(hbaEntry_t* hba, const Field* fields, std::size_t n, void* record, std::size_t maskAt,
                const Cycle& c) {
  INITFWISCSI* image = &hba->IFW->IFW_image;
  for (std::size_t i = 0; i < n; ++i) {
    const Field& f = fields[i];
    if (!reported(f, hba)) continue;
    paramEntry_t& row = HBAParam[f.row];
    if (f.kind == Kind::Address) {
      char text[256] = {};
      if (f.blockAddress)
        IPaddToStr(image->IPAddr.IPAddress, text, 4);
      else
        row.get(image, text);
      ZUAPI_ISCSIIPADDR a{};
      const int rc = ZUAPI_ConvertIPAddressFromString(text, &a, f.family);
      if (rc != 0) {
        ISCSI_DEBUG("%s: ZUAPI_ConvertIPAddressFromString() returned  = %d", f.logged, rc);
        return kNoPort;
      }
      std::memcpy(static_cast<std::uint8_t*>(record) + f.offset, &a, sizeof a);
      set_mask(record, maskAt, f.bit);
      continue;
    }
    FW_GetMem(&row.value, storage_type(f, c));
    char scratch[256] = {};
    const int result = row.get(image, scratch);
    if (row.value != nullptr) std::memcpy(row.value, &result, sizeof result);
    FW_clearParam(HBAParam, f.row);
    // A yes/no row that does not apply to the chip says so with -1; the
    // field is then not reported rather than reported as "yes".
    if (f.kind == Kind::YesNo && result == kParamNotApplicable) continue;
    put_value(record, f, f.kind == Kind::YesNo ? (result != 0 ? 1u : 0u) : static_cast<std::uint32_t>(result));
    set_mask(record, maskAt, f.bit);
  }
  return kOk;
}

// ---- Writing ------------------------------------------------------------------

bool applies(const Field& f, const hbaEntry_t* hba, const ZUAPI_ISCSI_PORT_CONFIG* cfg) {
  switch (f.when) {
    case When::Always: return true;
    case When::OwnThrottle: return hba_isK7X(hba->tableInst) == 0 && hba_isBirchAdapter(hba->tableInst) == 0;
    case When::ZioSupported: return checkIfZIOSupported() == 0;
    case When::ZioModeOn: return checkIfZIOSupported() == 0 && cfg != nullptr && cfg->ZIOEnableMode != 0;
    case When::Model4022: return hba->hbaModel == 0x4022;
    case When::SecondGeneration: return true;
  }
  return false;
}

// One field into the port's settings image: store, check, convert, mark.
int write_field(hbaEntry_t* hba, const Field& f, const void* record, const Cycle& c) {
  paramEntry_t& row = HBAParam[f.row];
  if (f.shown != nullptr)
    ISCSI_DEBUG("Begin setting %s param %s= %d.", f.logged, f.shown, static_cast<int>(field_value(record, f)));
  else
    ISCSI_DEBUG("Begin setting %s param.", f.logged);

  if (FW_GetMem(&row.value, storage_type(f, c)) != 0 || row.value == nullptr) {
    ISCSI_DEBUG("%s update failed.", f.logged);
    return kNotTaken;
  }
  if (f.kind == Kind::Address) {
    const ZUAPI_ISCSIIPADDR a = address_of(record, f);
    std::memcpy(row.value, a.IPAddress, sizeof a.IPAddress);
    if (f.row == HBAP_IP_Address) {
      char text[40] = {};
      ISCSI_ConvertIPAddressToString(a, text);
      ISCSI_DEBUG("IPV4 address = %s", text);
    }
  } else {
    const std::uint32_t v = field_value(record, f);
    const std::int32_t stored =
        f.kind == Kind::YesNo ? (v != 0 ? kParamOn : kParamOff) : static_cast<std::int32_t>(v);
    std::memcpy(row.value, &stored, sizeof stored);
  }

  if (row.check() != 0) {
    ISCSI_DEBUG("%s validation failed.", f.logged);
    FW_clearParam(HBAParam, f.row);
    return kRefused;
  }
  if (row.convert(&hba->IFW->IFW_image, 0) != 0) {
    ISCSI_DEBUG("%s update failed.", f.logged);
    FW_clearParam(HBAParam, f.row);
    return kNotTaken;
  }
  hba->IFW->modified |= c.classMark && row.acb == 1 ? 0x1 : 0x2;
  FW_clearParam(HBAParam, f.row);
  ISCSI_DEBUG("Successful in setting %s param.", f.logged);
  return kOk;
}

// Reads the port's settings from the adapter into its image, with nothing
// left pending; false (logged) when the read fails.
bool read_current(hbaEntry_t* hba) {
  const int rc = HBA_getHbaIFW(hba->tableInst);
  if (rc != 0) {
    ISCSI_DEBUG("HBA_getHbaIFW call failed with return code = %d.", rc);
    return false;
  }
  hba->IFW->modified = 0;
  return true;
}

// Drops what a stopped set left in the image: the adapter's settings are
// read again, so no half-applied edit waits for an unrelated later save.
void drop_edits(hbaEntry_t* hba) { read_current(hba); }

// The edited image saved; the reset it asks for is left to the caller.
int save(hbaEntry_t* hba, int* resetNeeded) {
  const int saved = HBA_SavePort(hba, resetNeeded, hba->tableInst);
  if (saved != 0) {
    ISCSI_DEBUG("SDSetInitFW call failed with return code = %d.", saved);
    drop_edits(hba);
    return kResetFailed;
  }
  ISCSI_DEBUG("Successful in calling HBA_SavePort().");
  return kOk;
}

// Reset when the save asked for it and the port may be reset, re-read.
int reset_reread(hbaEntry_t* hba, int resetNeeded, const char* who) {
  if (resetNeeded != 0 && HBA_canReset(hba->tableInst) == 1) {
    const int rc = ISCSI_ChipReset(hba->device);
    if (rc != kOk) {
      ISCSI_ERROR("%s(): ISCSI_ChipReset call failed, return code = %d", who, rc);
      return kResetFailed;
    }
    ISCSI_DEBUG("Successful in calling ISCSI_ChipReset().");
  }
  const int rc = HBA_getHbaIFW(hba->tableInst);
  if (rc != 0) {
    ISCSI_DEBUG("HBA_getHbaIFW call failed with return code = %d.", rc);
    return kResetFailed;
  }
  ISCSI_DEBUG("Successful in calling SDGetInitFW().");
  return kOk;
}

int write_fields(hbaEntry_t* hba, const Field* fields, std::size_t n, const void* record, std::uint64_t mask,
                 const ZUAPI_ISCSI_PORT_CONFIG* cfg, const Cycle& c) {
  int resetNeeded = 0;
  {
    // The save writes the whole block: the fields named are edited into the
    // block as the adapter holds it now, not as the inventory read it, and
    // no other writer comes between that read and the write.
    iscsi::PortAccess access;
    if (!read_current(hba)) return kResetFailed;
    for (std::size_t i = 0; i < n; ++i) {
      const Field& f = fields[i];
      if ((mask & f.bit) == 0 || !applies(f, hba, cfg)) continue;
      const int rc = write_field(hba, f, record, c);
      if (rc != kOk) {
        drop_edits(hba);
        return rc;
      }
    }
    const int saved = save(hba, &resetNeeded);
    if (saved != kOk) return saved;
  }
  return reset_reread(hba, resetNeeded, c.who);
}

template <std::size_t N>
constexpr std::size_t field_count(const Field (&)[N]) {
  return N;
}

}  // namespace

extern "C" {

int ISCSI_GetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params) {
  hbaEntry_t* hba = params == nullptr ? nullptr : settings_port(instance);
  if (hba == nullptr) {
    ISCSI_DEBUG("Could not find the HBA entry from device instance.");
    return kNoPort;
  }
  return read_fields(hba, kHbaFields, field_count(kHbaFields), params, offsetof(ZUAPI_ISCSI_HBA_PARAMS, ValidMask),
                     kHbaCycle);
}

int ISCSI_SetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params) {
  hbaEntry_t* hba = params == nullptr ? nullptr : settings_port(instance);
  if (hba == nullptr) {
    ISCSI_DEBUG("Could not get find the HBA entry from device instance.");
    return kNoPort;
  }
  return write_fields(hba, kHbaFields, field_count(kHbaFields), params, params->ValidMask, nullptr, kHbaCycle);
}

int ISCSI_GetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG* config) {
  if (config == nullptr) {
    ISCSI_ERROR("pCfg is NULL.");
    return kNoPort;
  }
  hbaEntry_t* hba = settings_port(instance);
  if (hba == nullptr) {
    ISCSI_ERROR("Could not find the HBA entry from device instance.");
    return kNoPort;
  }
  config->ACBSupported = static_cast<std::uint8_t>(hba->IFW->acbSupported);
  return read_fields(hba, kPortFields, field_count(kPortFields), config, offsetof(ZUAPI_ISCSI_PORT_CONFIG, ValidMask),
                     kPortCycle);
}

int ISCSI_SetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG config) {
  hbaEntry_t* hba = settings_port(instance);
  if (hba == nullptr) {
    ISCSI_DEBUG("Could not get find the HBA entry from device instance.");
    return kNoPort;
  }
  return write_fields(hba, kPortFields, field_count(kPortFields), &config, config.ValidMask, &config, kPortCycle);
}

}  // extern "C"
