// The command-line handlers of a port's network side: manual IPv4 and IPv6
// addresses, DHCP, link settings, the IPv6 and ARP tables and the iSNS
// displays. The address commands store words in the port settings table,
// let the table convert into the port's image and save the port.
#include <cstdio>
#include <cstring>

#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/nettables/nettables.h"
#include "port_maint.h"
#include "port_ops.h"
#include "sddiscovery.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr const char* kNoPorts = "No HBAs Detected in system\n\n";
constexpr const char* kIPv6Suppressed = "DRVAPI RELATED: IPv6 Information feature suppressed at DRVAPI level.\n";
constexpr std::uint16_t kCopper = 1;
constexpr std::uint16_t kSlpDaViaDhcpBit = 0x0080;

// The option row of a switch, by its name.
paramEntry_t* option(const char* name) {
  for (int i = 0; paramTable[i].id != -1; ++i)
    if (paramTable[i].name != nullptr && std::strcmp(paramTable[i].name, name) == 0) return &paramTable[i];
  return nullptr;
}

// A switch counts as given when its row holds a value its check accepts.
bool given(const char* name) {
  paramEntry_t* r = option(name);
  return r != nullptr && r->value != nullptr && r->check != nullptr && r->check() == TCIX_OK;
}

const char* text_of(const char* name) {
  paramEntry_t* r = option(name);
  return r != nullptr && r->value != nullptr ? static_cast<const char*>(r->value) : "";
}

std::int32_t number_of(const char* name) {
  paramEntry_t* r = option(name);
  return r != nullptr && r->value != nullptr ? *static_cast<const std::int32_t*>(r->value) : 0;
}

// The port the command line chose, or -1.
int instance() {
  const paramEntry_t& r = paramTable[kOptInstance];
  return r.value != nullptr ? *static_cast<const std::int32_t*>(r.value) : -1;
}

bool any_given(std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (given(n)) return true;
  return false;
}

// Stores a word in a row of the port settings table. The rows copy whole
// 128-character blocks, so the word goes through a zero-filled buffer.
int set_row(int row, const char* word) {
  paramEntry_t& r = HBAParam[row];
  if (r.set == nullptr) return TCIX_ERR_INVALID_PARAM;
  char buffer[128] = {};
  std::snprintf(buffer, sizeof buffer, "%s", word);
  return r.set(buffer);
}

// A command that stopped at a refused value: the rows stored before it are
// dropped, so the next conversion of the table does not carry them out.
int refused(int rc) {
  FW_clearParamTbl(HBAParam);
  return rc;
}

// The settings table into the port's image, then the port to the adapter.
int convert_and_save(int inst) {
  const int rc = ParamsToIFW(HBAParam, inst);
  if (rc != TCIX_OK) return refused(rc);
  return HBA_SaveHBASettings(inst);
}

// Sets each (row, word) in order; the first refusal ends the list.
struct RowWord {
  int row;
  const char* word;
};
int set_rows(std::initializer_list<RowWord> rows) {
  for (const RowWord& rw : rows) {
    const int rc = set_row(rw.row, rw.word);
    if (rc != TCIX_OK) return rc;
  }
  return TCIX_OK;
}

// An address row from its switch, when the switch is given.
int set_from(int row, const char* name) { return given(name) ? set_row(row, text_of(name)) : TCIX_OK; }

int netconf6_consistent() {
  const bool v4_static = any_given({"-IP", "-IPNM", "-IPGW"});
  const bool v4_dhcp = given("-IPV4DHCP");
  const bool v6_any = any_given({"-IPLL", "-IPLLA", "-IPR0", "-IPR1", "-IPR01A", "-IPRR", "-IPRRA"});
  if (!v4_static && !v4_dhcp && !v6_any && !any_given({"-DISN4", "-DISN6"})) {
    OUT("Ambiguous. At least one switch has to be present\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (v4_dhcp && v4_static) {
    OUT("Ambiguous. Switch IPV4DHCP and (IPADDR,IPNM,IPGW) are exclusive\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if ((v4_static || v4_dhcp) && given("-DISN4"))
    TCIX_LOG(TCIX_LVL_WARNING, "Warning: Switch DISN4  will take precedence over (IPADDR,IPNM,IPGW,IPV4DHCP)\n");
  if (given("-IPLL") && given("-IPLLA")) {
    OUT("Ambiguous. Switch IPLL and IPLLA are exclusive\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (given("-IPR01A") && any_given({"-IPR0", "-IPR1"})) {
    OUT("Ambiguous. Switch IPR01A and (IPR0,IPR1) are exclusive\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (given("-IPRR") && given("-IPRRA")) {
    OUT("Ambiguous. Switch IPRR and IPRRA are exclusive\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (v6_any && given("-DISN6"))
    TCIX_LOG(TCIX_LVL_WARNING, "Warning: Switch DISN6  will take precedence over other IPv6 switches\n");
  return TCIX_OK;
}

int netconf6_ipv4() {
  if (given("-DISN4")) return set_row(HBAP_ENABLE_IPV4, "off");
  if (given("-IPV4DHCP")) return set_rows({{HBAP_ENABLE_IPV4, "on"}, {HBAP_TCP_DHCP, "on"}});
  if (!any_given({"-IP", "-IPNM", "-IPGW"})) return TCIX_OK;
  int rc = set_rows({{HBAP_ENABLE_IPV4, "on"}, {HBAP_TCP_DHCP, "off"}});
  if (rc == TCIX_OK) rc = set_from(HBAP_IP_Address, "-IP");
  if (rc == TCIX_OK) rc = set_from(HBAP_IP_Subnet_Mask, "-IPNM");
  if (rc == TCIX_OK) rc = set_from(HBAP_IP_Gateway, "-IPGW");
  return rc;
}

int netconf6_ipv6() {
  if (given("-DISN6")) return set_row(HBAP_ENABLE_IPV6, "off");
  if (!any_given({"-IPLL", "-IPLLA", "-IPR0", "-IPR1", "-IPR01A", "-IPRR", "-IPRRA"})) return TCIX_OK;
  int rc = set_row(HBAP_ENABLE_IPV6, "on");
  if (rc != TCIX_OK) return rc;
  if (given("-IPLLA")) {
    rc = set_row(HBAP_LOC_LINK_AUTO, "on");
  } else if (given("-IPLL")) {
    rc = set_row(HBAP_LOC_LINK_AUTO, "off");
    if (rc == TCIX_OK) rc = set_from(HBAP_IPv6_Addr_Local_link, "-IPLL");
  }
  if (rc != TCIX_OK) return rc;
  if (given("-IPR01A")) {
    rc = set_row(HBAP_ROUTABLE_AUTO, "on");
  } else if (any_given({"-IPR0", "-IPR1"})) {
    rc = set_row(HBAP_ROUTABLE_AUTO, "off");
    if (rc == TCIX_OK) rc = set_from(HBAP_IPv6_Addr_Routable0, "-IPR0");
    if (rc == TCIX_OK) rc = set_from(HBAP_IPv6_Addr_Routable1, "-IPR1");
  }
  if (rc != TCIX_OK) return rc;
  if (given("-IPRRA")) return set_rows({{HBAP_LDROUTER_AUTO, "on"}, {HBAP_Default_IPv6_Router, "::"}});
  if (given("-IPRR")) {
    rc = set_row(HBAP_LDROUTER_AUTO, "off");
    if (rc == TCIX_OK) rc = set_from(HBAP_Default_IPv6_Router, "-IPRR");
  }
  return rc;
}

// One port's iSNS discovery state as the adapter reports it. A record the
// adapter did not give is not shown as one: the failure is the result.
int isnstable_report(int inst, hbaEntry_t* hba) {
  SDM_ISNS_CONFIG cfg{};
  cfg.RequestFlags = 3;
  const SDMGT_STATUS rc = SDGet_iSNSDiscoveryConfig(hba->device, &cfg);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGet_iSNSDiscoveryConfig ret=0x%x (rc=0x%x)\n", inst,
           static_cast<unsigned>(rc), static_cast<unsigned>(rc));
  OUT("=== inst %d iSNS %s\n", inst, HBA_iSNSSupported(hba) == 1 ? "Supported" : "Not Supported");
  // A record the adapter did not give is no table to show.
  if (rc != 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGet_iSNSDiscoveryConfig return code = 0x%x\n", inst, static_cast<unsigned>(rc));
    return TCIX_ERR_SDM_CALL;
  }
  OUT("iSNSNotSupported        : 0x%x\n", static_cast<unsigned>(cfg.Flags2));
  OUT("performiSNSDiscovery    : 0x%x\n", static_cast<unsigned>(cfg.performiSNSDiscovery));
  OUT("AutomaticiSNSDiscovery  : 0x%x\n", static_cast<unsigned>(cfg.AutomaticiSNSDiscovery));
  // The adapter's name need not end inside its field.
  const auto* name = reinterpret_cast<const char*>(cfg.initiatorName);
  OUT("initiatorName           : \"%.*s\"\n", static_cast<int>(strnlen(name, sizeof cfg.initiatorName)), name);
  if ((cfg.ResponseFlags & 0x2) != 0) OUT("Connection Status       : %s\n", cfg.Flags3 != 0 ? "open" : "not open");
  char address[64] = {};
  IPaddToStr(cfg.ipAddr.IPAddress, address, cfg.ipAddr.Type == 1 ? 6 : 4);
  OUT("ipAddr.Type             : 0x%x\n", static_cast<unsigned>(cfg.ipAddr.Type));
  OUT("ipAddr.IPAddress        : \"%s\"\n", address);
  OUT("ipAddr.Reserved         : 0x%x\n", static_cast<unsigned>(cfg.ipAddr.Reserved));
  OUT("PortNumber              : 0x%x\n", static_cast<unsigned>(cfg.PortNumber));
  OUT("Reserved2               : 0x%x 0x%x\n", static_cast<unsigned>(cfg.Reserved2[0]),
      static_cast<unsigned>(cfg.Reserved2[1]));
  char version[sizeof hba->PortalInfo.DriverVersion + 1] = {};
  std::memcpy(version, hba->PortalInfo.DriverVersion, sizeof hba->PortalInfo.DriverVersion);
  OUT("For hba->PortalInfo.DriverVersion: %s -> %s\n", version,
      OSD_iSNSSupported(version) == 1 ? "iSND Not Supoorted" : "iSNS Supoorted");
  return TCIX_OK;
}

using Display = int (*)(int);

int ipv6_table(const char* suppressed_trace, Display display) {
  if (cmd_feature_suppressed(hba_isIPv6LogsFeatureSupportedAtDRVAPILevel(), suppressed_trace)) return TCIX_OK;
  return display(instance());
}

}  // namespace

extern "C" {

ZV_API int cl_netconf6(void) {
  const int inst = instance();
  if (HBA_isIPv6Supported(inst) == 0) return TCIX_ERR_NOT_SUPPORTED;
  tcix::AccessLock lock;
  if (const int reread = tcix::read_again_or_refuse(HBA_getHBA(inst), tcix::Piece::firmware); reread != TCIX_OK)
    return refused(reread);
  int rc = netconf6_consistent();
  if (rc != TCIX_OK) return rc;
  rc = netconf6_ipv4();
  if (rc == TCIX_OK) rc = netconf6_ipv6();
  if (rc != TCIX_OK) return refused(rc);
  return convert_and_save(inst);
}

ZV_API int cl_netconf(void) {
  const int inst = instance();
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  // Ports with IPv6 are configured with -netconf6.
  if (HBA_isIPv6Supported(inst) == 1) return TCIX_ERR_NOT_SUPPORTED;
  if (hba->IFW == nullptr) {
    const int rc = HBA_getHbaIFW(inst);
    if (rc != TCIX_OK) return rc;
  }
  tcix::AccessLock lock;
  if (const int reread = tcix::read_again_or_refuse(hba, tcix::Piece::firmware); reread != TCIX_OK)
    return refused(reread);
  int rc = TCIX_OK;
  if (hba->IFW->acbSupported != 0) {
    // Only the 4022 has a switch of its own; another address-block port here
    // is one whose IPv6 is suppressed, and it takes the common switch.
    rc = set_row(HBAP_ENABLE_4022IPV4, "on");
    if (rc == kParamNotApplicable) rc = set_row(HBAP_ENABLE_IPV4, "on");
    if (rc == TCIX_OK) rc = set_row(HBAP_TCP_DHCP, "on");
  }
  if (rc == TCIX_OK) rc = set_from(HBAP_IP_Address, "-IP");
  if (rc == TCIX_OK) rc = set_from(HBAP_IP_Subnet_Mask, "-IPNM");
  if (rc == TCIX_OK) rc = set_from(HBAP_IP_Gateway, "-IPGW");
  if (rc == TCIX_OK && any_given({"-IP", "-IPNM", "-IPGW"})) {
    rc = set_row(HBAP_TCP_DHCP, "off");
    // A directory agent found by DHCP goes with DHCP.
    if (rc == TCIX_OK && (hba->IFW->IFW_image.DeviceInfo.TCPOptions & kSlpDaViaDhcpBit) != 0)
      rc = set_rows({{HBAP_TCP_SLP_DA_Via_DHCP, "off"}, {HBAP_TCP_SLP_Use_DA, "off"}});
  }
  if (rc != TCIX_OK) return refused(rc);
  return convert_and_save(inst);
}

ZV_API int cl_ipdhcp(void) {
  const int inst = instance();
  tcix::AccessLock lock;
  if (const int reread = tcix::read_again_or_refuse(HBA_getHBA(inst), tcix::Piece::firmware); reread != TCIX_OK)
    return refused(reread);
  const int rc = set_row(HBAP_TCP_DHCP, "on");
  if (rc != TCIX_OK) return refused(rc);
  return convert_and_save(inst);
}

ZV_API int cl_dnsdhcp_obsolete(void) { return TCIX_OK; }
ZV_API int cl_slp_obsolete(void) { return TCIX_OK; }

ZV_API int cl_LinkConfiguration(void) {
  const int inst = instance();
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // Over the link word as the adapter holds it now, with no writer between.
  tcix::AccessLock lock;
  if (const int reread = tcix::read_again_or_refuse(hba, tcix::Piece::link); reread != TCIX_OK) return refused(reread);
  paramEntry_t& autoneg = HBAParam[HBAP_Auto_neg_Link_Speed];
  paramEntry_t& speed = HBAParam[HBAP_Link_Speed];
  paramEntry_t& flow = HBAParam[HBAP_Duplex_Full];
  const bool autoneg_given = given("-AUTONEG");
  const bool autoneg_on = autoneg_given ? number_of("-AUTONEG") == kParamOn : autoneg.get(hba, nullptr) != 0;
  // A copper port switched to a fixed speed runs at the one the line names
  // (the option is taken only with -AUTONEG off).
  const bool fixed_speed = autoneg_given && !autoneg_on && hba->PortalInfo.Type == kCopper;
  // Switching auto-negotiation off on copper needs the speed to run at;
  // without one the port would be left with no speed at all.
  if (fixed_speed && !given("-LNKSPD")) {
    TCIX_LOG(TCIX_LVL_ERROR, "A link speed (-LNKSPD 100 or 10) is required with -AUTONEG off on this port.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  int rc = TCIX_OK;
  if (autoneg_given) {
    rc = set_row(HBAP_Auto_neg_Link_Speed, autoneg_on ? "on" : "off");
    if (rc == TCIX_OK) rc = autoneg.convert(hba, 0);
  }
  // While auto-negotiation stays off, the speed the port runs at stays;
  // otherwise all speeds, or the fixed one.
  const bool speed_stays = !autoneg_given && !autoneg_on;
  if (rc == TCIX_OK && !speed_stays) {
    const char* code = "5";  // all speeds
    if (fixed_speed) code = std::strcmp(text_of("-LNKSPD"), "100") == 0 ? "1" : "2";
    rc = set_row(HBAP_Link_Speed, code);
    if (rc == TCIX_OK) rc = speed.convert(hba, 0);
  }
  if (rc == TCIX_OK && given("-FLOW")) {
    rc = set_row(HBAP_Duplex_Full, number_of("-FLOW") == kParamOn ? "on" : "off");
    if (rc == TCIX_OK) rc = flow.convert(hba, 0);
  }
  if (rc != TCIX_OK) return refused(rc);
  return HBA_SaveHBASettings(inst);
}

ZV_API int cl_DispLinkConfig(void) { return HBA_dispConfigPortInfoByHba(HBA_getHBA(instance())); }

ZV_API int cl_displayNeigborCache(void) {
  return ipv6_table("IPv6 Information feature suppressed at DRVAPI level.\n", hbaDiag_displayNeighCacheByInst);
}
ZV_API int cl_displayDestinationCache(void) { return ipv6_table(kIPv6Suppressed, hbaDiag_displayDestCacheByInst); }
ZV_API int cl_displayDefaultRouterList(void) {
  return ipv6_table(kIPv6Suppressed, hbaDiag_displayDefaultRouterListByInst);
}
ZV_API int cl_displayLocalPrefixList(void) { return ipv6_table(kIPv6Suppressed, hbaDiag_displayLocalPrefixListByInst); }

ZV_API int cl_displayArpTable(void) {
  const int inst = instance();
  if (inst < 0) return TCIX_ERR_INVALID_PARAM;
  HBA_setCurrentInstance(inst);
  // The configuration turns the display off: no table is shown.
  if (hba_suppress_DisplayARPTable_forInstance(inst) == 1) {
    OUT("Display ARP Table feature not supported for this release.\n");
    return TCIX_ERR_NOT_SUPPORTED;
  }
  if (cmd_feature_suppressed(hba_isIPv6LogsFeatureSupportedAtDRVAPILevel(), kIPv6Suppressed)) return TCIX_OK;
  int shown = 0;
  return hbaDiag_displayArpTableByInstance(inst, &shown);
}

ZV_API int cl_isnstable(void) {
  if (paramTable[kOptInstance].value != nullptr) {
    const int inst = instance();
    hbaEntry_t* hba = HBA_getHBA(inst);
    return hba == nullptr ? TCIX_ERR_BAD_HBA : isnstable_report(inst, hba);
  }
  int result = TCIX_OK;
  bool any = false;
  for (int slot = 0; slot < kHbaTableSlots && result == TCIX_OK; ++slot) {
    hbaEntry_t* hba = HBA_getHBA(slot);
    if (hba == nullptr) continue;
    any = true;
    result |= isnstable_report(slot, hba);
  }
  if (!any) {
    OUT("%s", kNoPorts);
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return result;
}

ZV_API int cl_isns_info(void) {
  if (cmd_feature_suppressed(hba_isISNSFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: iSNS feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  if (paramTable[kOptInstance].value != nullptr) {
    const int inst = instance();
    OUT("\ninst %d *** iSNS Settings ***\n", inst);
    return HBA_DisplayiSNSSet_forInstance(inst);
  }
  // Every port is shown; one that could not be is the result, whichever
  // port came after it.
  int result = TCIX_OK;
  bool any = false;
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    if (HBA_getHBA(slot) == nullptr) continue;
    any = true;
    HBA_setCurrentInstance(slot);
    OUT("\ninst %d *** iSNS Settings ***\n", slot);
    const int rc = HBA_DisplayiSNSSet_forInstance(slot);
    if (result == TCIX_OK) result = rc;
  }
  if (!any) {
    OUT("%s", kNoPorts);
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return result;
}

ZV_API int cl_isns6_info(void) { return cl_isns_info(); }

ZV_API int cl_displayNeigborCache_params(int count, char** args) { return cl_ReqHba(count, args); }
ZV_API int cl_displayDestinationCache_params(int count, char** args) { return cl_ReqHba(count, args); }
ZV_API int cl_displayDefaultRouterList_params(int count, char** args) { return cl_ReqHba(count, args); }
ZV_API int cl_displayLocalPrefixList_params(int count, char** args) { return cl_ReqHba(count, args); }
ZV_API int cl_displayArpTable_params(int count, char** args) { return cl_ReqHba(count, args); }
ZV_API int cl_isnstable_params(int count, char** args) { return cl_OptHba(count, args); }

ZV_API int cl_isns_info_params(int count, char** args) {
  if (count <= 1) return cl_OptHba(count, args);
  TCIX_LOG(TCIX_LVL_ERROR, "Suspected umber of parameters (%d)\n", count);
  return TCIX_ERR_INVALID_PARAM;
}
ZV_API int cl_isns6_info_params(int count, char** args) { return cl_isns_info_params(count, args); }

}  // extern "C"
