// The parameter sets an import clones from a record of the host
// configuration file onto a live port: each changes the port's records in
// memory and marks them; the port save writes them. Only the target set
// writes at once, to clear the port's old targets first.
#include <cstdint>
#include <cstring>

#include "diag/hostcfg/hostcfg_import.h"
#include "ops/chap/chap_ops.h"
#include "ops/targets/target_save.h"
#include "ops/targets/tgt_ops.h"
#include "ops/port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr int kSlots = 512;
constexpr std::uint16_t kTcpOptionsMask = 0x2B80;
constexpr std::size_t kIscsiNameKept = 224;
constexpr std::size_t kBootIdMax = 12;

// A text whole, to its field's end: a field the port's setting fills to its
// last byte (the alias) is carried as it is, never cut by one.
template <typename T, std::size_t N>
void copy_text(T (&dst)[N], const T (&src)[N]) {
  const std::size_t n = strnlen(reinterpret_cast<const char*>(src), N);
  std::memcpy(dst, src, n);
  if (n < N) dst[n] = 0;
}

void copy_address(ISCSIIPADDR& dst, const ISCSIIPADDR& src) {
  std::memcpy(dst.IPAddress, src.IPAddress, sizeof dst.IPAddress);
}

bool both_ipv6(const hbaEntry_t* dst, const hbaEntry_t* src) { return dst->IPv6Supported == 1 && src->IPv6Supported == 1; }

bool ready(const hbaEntry_t* dst, const hbaEntry_t* src) {
  return dst != nullptr && src != nullptr && dst->IFW != nullptr && src->IFW != nullptr;
}

void copy_hba_level(hbaEntry_t* dst, const hbaEntry_t* src) {
  if (dst->hbaParms == nullptr || src->hbaParms == nullptr) return;
  HBALEVELPARAMSISCSI& d = dst->hbaParms->params;
  const HBALEVELPARAMSISCSI& s = src->hbaParms->params;
  copy_text(d.Alias, s.Alias);
  d.TCPMaxWindowSize = s.TCPMaxWindowSize;
  d.FragReassTimeout = s.FragReassTimeout;
  d.ReservedTCPConfig = s.ReservedTCPConfig;
  dst->hbaParms->modified = 1;
}

}  // namespace

// Declared with C linkage in the header; defined here with its rows.
ZV_EXPORT hbaImportParam_t Parameters[7] = {
    {0, "HBA Level Settings", hbaImport_setHbaLevelParams, 0},
    {1, "Network Settings", hbaImport_setNetworkSettings, 0},
    {2, "iSCSI Name", hbaImport_setiSCSIName, 0},
    {3, "Firmware Settings", hbaImport_setFirmwareSettings, 0},
    {4, "CHAP Table", hbaImport_setChapTable, 0},
    {5, "Target Settings (required if Boot Settings is needed)", hbaImport_setTargetSettings, 0},
    {6, "Boot Settings", hbaImport_setBootSettings, 0},
};

extern "C" {

ZV_API int hbaImport_setHbaLevelParams(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* /*opts*/) {
  if (dst == nullptr || src == nullptr) return TCIX_OK;
  copy_hba_level(dst, src);
  return TCIX_OK;
}

ZV_API int hbaImport_setNetworkSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts) {
  if (!ready(dst, src)) return TCIX_OK;
  INITFWISCSI& d = dst->IFW->IFW_image;
  const INITFWISCSI& s = src->IFW->IFW_image;
  d.DeviceInfo.TCPOptions = static_cast<std::uint16_t>((d.DeviceInfo.TCPOptions & ~kTcpOptionsMask) |
                                                       (s.DeviceInfo.TCPOptions & kTcpOptionsMask));
  const bool asked = in_interactive_mode() != 0 && opts != nullptr;
  const int ipv4 = asked ? opts->ipv4 : 2;
  if (ipv4 == 1) {
    d.DeviceInfo.TCPOptions = static_cast<std::uint16_t>(d.DeviceInfo.TCPOptions | kImportTcpDhcp);
  } else if (ipv4 == 2) {
    copy_address(d.IPAddr, s.IPAddr);
    copy_address(d.Gateway, s.Gateway);
    copy_address(d.SubnetMask, s.SubnetMask);
  }
  copy_address(d.PrimaryDNS.IPAddr, s.PrimaryDNS.IPAddr);
  copy_address(d.SLPDAAddr, s.SLPDAAddr);
  const bool isns = HBA_iSNSSupported(dst) != 0;
  if (isns) {
    SDM_ISNS_CONFIG& di = dst->IFW->iSNSInfo;
    const SDM_ISNS_CONFIG& si = src->IFW->iSNSInfo;
    copy_address(di.ipAddr, si.ipAddr);
    di.AutomaticiSNSDiscovery = si.AutomaticiSNSDiscovery;
    di.performiSNSDiscovery = si.performiSNSDiscovery;
    di.PortNumber = si.PortNumber;
  }
  d.TCPWindowScaleFactor = s.TCPWindowScaleFactor;
  if (both_ipv6(dst, src)) {
    d.IPv6AddOptions = s.IPv6AddOptions;
    if (asked && opts->ipv6 != 0) {
      d.IPv6AddOptions = static_cast<std::uint16_t>(d.IPv6AddOptions | kImportIpv6AutoConfig);
    } else {
      d.IPv6Address0 = s.IPv6Address0;
      d.IPv6Address1 = s.IPv6Address1;
      d.IPv6DefaultRouterIPAddr = s.IPv6DefaultRouterIPAddr;
    }
    if (isns) d.IPv6iSNSServerIPAddr = s.IPv6iSNSServerIPAddr;
  }
  dst->IFW->modified = 1;
  if (isns) dst->IFW->isnsModified = 1;
  return TCIX_OK;
}

ZV_API int hbaImport_setiSCSIName(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* /*opts*/) {
  if (!ready(dst, src) || HBA_iSNSSupported(dst) == 0) return TCIX_OK;
  INITFWISCSI& d = dst->IFW->IFW_image;
  const INITFWISCSI& s = src->IFW->IFW_image;
  const std::size_t n = strnlen(reinterpret_cast<const char*>(s.iSCSIName), kIscsiNameKept);
  std::memcpy(d.iSCSIName, s.iSCSIName, n);
  d.iSCSIName[n] = 0;
  dst->IFW->modified = 1;
  return TCIX_OK;
}

ZV_API int hbaImport_setFirmwareSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* /*opts*/) {
  if (!ready(dst, src)) return TCIX_OK;
  INITFWISCSI& d = dst->IFW->IFW_image;
  const INITFWISCSI& s = src->IFW->IFW_image;
  d.Version = s.Version;
  d.ACBVersion = s.ACBVersion;
  d.Reserved1 = s.Reserved1;
  d.FWOptions = s.FWOptions;
  d.addFWOptions = s.addFWOptions;
  d.wakeupThreshold = s.wakeupThreshold;
  d.EthernetMTU = s.EthernetMTU;
  d.TCI = s.TCI;
  d.ZIO = s.ZIO;
  d.TCPWindowScaleFactor = s.TCPWindowScaleFactor;
  copy_text(d.Alias, s.Alias);
  d.DeviceInfo = s.DeviceInfo;
  copy_hba_level(dst, src);
  if (both_ipv6(dst, src)) {
    d.IPv6DadCount = s.IPv6DadCount;
    d.IPv6HopLimit = s.IPv6HopLimit;
    std::memcpy(d.IPv6InterfaceID, s.IPv6InterfaceID, sizeof d.IPv6InterfaceID);
    d.IPv6VLANTagControlInfo = s.IPv6VLANTagControlInfo;
    std::memcpy(d.Reserved, s.Reserved, 6);
  }
  dst->IFW->modified = 1;
  if (dst->hbaParms != nullptr) dst->hbaParms->modified = 1;
  return TCIX_OK;
}

ZV_API int hbaImport_setChapTable(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* /*opts*/) {
  if (dst == nullptr || src == nullptr) return TCIX_OK;
  HBACHAPTBL& d = dst->ChapTbl;
  // An entry the destination has no slot for refuses the table before any
  // entry of the port is cleared: the set goes in whole or not at all.
  const int max = hbaChap_getMAX_CHAP_ENTRIES(dst->tableInst);
  int beyond = 0;
  int first_beyond = -1;
  for (int i = max > 0 ? max : 0; i < kSlots; ++i)
    if (src->ChapTbl.ct[i] != nullptr && beyond++ == 0) first_beyond = i;
  if (beyond != 0) {
    TCIX_LOG(TCIX_LVL_ERROR,
             "%d CHAP entries from entry %d on are beyond the %d entries of this hba; its CHAP table is left as it "
             "was.\n",
             beyond, first_beyond, max);
    return TCIX_ERR_INVALID_PARAM;
  }
  for (int i = 0; i < kSlots; ++i) {
    HBACHAPENTRY* e = d.ct[i];
    if (e == nullptr) continue;
    std::memset(e->ce.ChapName, 0, sizeof e->ce.ChapName);
    std::memset(e->ce.ChapSecret, 0, sizeof e->ce.ChapSecret);
    e->ce.ChapSecretLength = 0;
    e->ce.Flags = 0;
    e->modified = 1;
    e->deleted = 1;
    d.modified = 1;
    hbaChap_DeleteChapFromDDB(dst, i);
  }
  for (int i = 0; i < max && i < kSlots; ++i) {
    const HBACHAPENTRY* s = src->ChapTbl.ct[i];
    if (s == nullptr) continue;
    if (d.ct[i] == nullptr) d.ct[i] = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
    if (d.ct[i] == nullptr) continue;
    d.ct[i]->ce = s->ce;
    d.ct[i]->modified = 1;
    d.ct[i]->deleted = 0;
    d.modified = 1;
  }
  // Counted from the slots in use, so the save's count never goes negative.
  int entries = 0;
  for (const HBACHAPENTRY* e : d.ct)
    if (e != nullptr && e->deleted == 0) ++entries;
  d.entries = entries;
  d.need_conv = 0;
  return TCIX_OK;
}

ZV_API int hbaImport_setTargetSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* /*opts*/) {
  if (dst == nullptr || src == nullptr) return TCIX_OK;
  // Every old entry is deleted and the new ones written by slot: an entry
  // the table missed would stay under them.
  if (const int rc = tcix::tgt_table_read(dst, "; no target was imported."); rc != TCIX_OK) return rc;
  HBATgtEntry_t* table = dst->TgtTbl;
  for (int i = 0; i < kSlots; ++i) {
    HBATgtEntry_t& e = table[i];
    if (e.dev == nullptr) continue;
    e.dev->DeviceState = 0;
    e.logout = 1;
    e.modified = 1;
    if (e.LunTbl != nullptr) tcix_CoreFree(e.LunTbl);
    e.LunTbl = nullptr;
    e.NumberOfLuns = 0;
  }
  // The new entries go in only over a table whose old ones are gone from the
  // adapter; otherwise the port keeps what it has.
  if (tcix::save_targets_saying(dst, HBA_GetDevice(dst->tableInst), dst->tableInst) != TCIX_OK) {
    // Memory follows the adapter again; a read that fails is noted, so no
    // later save takes the table for the adapter's.
    HBA_LoadDDBs(dst->tableInst, 'r');
    CORE_printErr(TCIX_ERR_SAVE_DDB);
    return TCIX_ERR_SAVE_DDB;
  }
  table = dst->TgtTbl;
  if (table == nullptr) return TCIX_OK;
  const HBATgtEntry_t* from = src->TgtTbl;
  for (int i = 0; i < kSlots; ++i) {
    HBATgtEntry_t& e = table[i];
    const DEVICEENTRYISCSI* s = from != nullptr ? from[i].dev : nullptr;
    // The old target's current address leaves with it: it belonged to a
    // session that is gone.
    if (e.CurrentIPInfo != nullptr) tcix_CoreFree(e.CurrentIPInfo);
    e.CurrentIPInfo = nullptr;
    if (s == nullptr) {
      if (e.dev != nullptr) tcix_CoreFree(e.dev);
      e.dev = nullptr;
      e.modified = 0;
      e.logout = 0;
      continue;
    }
    if (e.dev == nullptr) e.dev = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
    if (e.dev == nullptr) continue;
    *e.dev = *s;
    e.modified = 1;
    e.logout = 0;
  }
  return TCIX_OK;
}

ZV_API int hbaImport_setBootSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* /*opts*/) {
  if (dst == nullptr || src == nullptr) return TCIX_OK;
  const BOOTCODEDHCPISCSI& sd = src->BootcodeInfo.BootcodeDhcpData;
  // A length past its 12-byte field is refused before anything changes: the
  // identifier it counts is not all there.
  if (sd.AltClientIDLength > kBootIdMax || sd.VendorIDLength > kBootIdMax) {
    TCIX_LOG(TCIX_LVL_ERROR, "The boot settings give an identifier longer than its %zu bytes; they are left as they "
             "were.\n", kBootIdMax);
    return TCIX_ERR_INVALID_PARAM;
  }
  BOOTCODEINFOISCSI& d = dst->BootcodeInfo.BootcodeData;
  const BOOTCODEINFOISCSI& s = src->BootcodeInfo.BootcodeData;
  d.Flags = s.Flags;
  d.PriID = s.PriID;
  std::memcpy(d.PriLUN, s.PriLUN, sizeof d.PriLUN);
  d.SecID = s.SecID;
  std::memcpy(d.SecLUN, s.SecLUN, sizeof d.SecLUN);
  BOOTCODEDHCPISCSI& dd = dst->BootcodeInfo.BootcodeDhcpData;
  std::memcpy(dd.AltClientID, sd.AltClientID, sd.AltClientIDLength);
  dd.AltClientIDLength = sd.AltClientIDLength;
  std::memcpy(dd.VendorID, sd.VendorID, sd.VendorIDLength);
  dd.VendorIDLength = sd.VendorIDLength;
  dd.UseRequireVIDLearnIQN = sd.UseRequireVIDLearnIQN;
  dd.UseRequireRootPath = sd.UseRequireRootPath;
  dst->BootcodeInfo.modified = 1;
  return TCIX_OK;
}

}  // extern "C"
