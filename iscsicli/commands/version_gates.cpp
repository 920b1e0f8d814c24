// Which settings a port offers, from its device ID, firmware and boot-code
// versions: the boot-code DHCP gate and the adaptation of the port settings
// table to the port that commands act on.
#include <cstdlib>
#include <cstring>

#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// Up to four decimal parts; a missing or unreadable part reads 0.
void parse_version(const char* text, long out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  const char* p = text;
  for (int i = 0; i < 4 && p != nullptr && *p != '\0'; ++i) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // strtol leaves end at p when no digit was read. Leading zeros drop out in base 10, so "1.04"
    // gives 1 and 4.
    out[i] = end == p ? 0 : v;
    p = std::strchr(p, '.');
    if (p != nullptr) ++p;
  }
}

bool gen2(std::uint32_t model) { return CORE_IsiSCSIGen2ChipSupported(model) != 0; }
bool ipv6_mask(std::uint32_t mask) { return (mask & kGrpIPv6Any) != 0; }

// The applicability masks as the table was built, taken before any change.
std::uint32_t g_pristine[kHbaParamSlots];
// While this is false g_pristine holds zeros, so nothing may be copied back from it.
bool g_haveCopy = false;

constexpr const char* kVlanZioFirmware = "2.0.0.6";
constexpr std::uint32_t kVlanZioModel = 0x4022;
constexpr const char* kBootDhcpVersion = "1.04";
constexpr int kGatedRows[] = {HBAP_VLAN_Enable, HBAP_VLAN_User_Priority, HBAP_VLAN_ID, HBAP_ZIO,
                              HBAP_FW_ZIO_Enable_Mode};

}  // namespace

ZV_API int hbaVersionCheck_FWSupports(const char* current, const char* required) {
  if (current == nullptr || current[0] == '\0') return 1;
  long c[4], r[4];
  parse_version(current, c);
  parse_version(required, r);
  for (int i = 0; i < 4; ++i)
    if (c[i] != r[i]) return c[i] < r[i] ? 1 : 0;
  return 0;
}

ZV_API int hbaVersionCheck_BootcodeSupports(int major, int minor, const char* required) {
  long r[4];
  parse_version(required, r);
  TCIX_LOG(TCIX_LVL_LOW, " BootcodeMajVersion = %d BootcodeMinorVer = %d requiredVersion = %s\n", major, minor,
           required != nullptr ? required : "");
  // Just the first two parts count. Against "1.04", boot code 1.3 gives 1, while 1.4 and 2.0 give
  // 0.
  const int rc = (major < r[0] || (major == r[0] && minor < r[1])) ? 1 : 0;
  TCIX_LOG(TCIX_LVL_TRACE, "hbaVersionCheck_BootcodeSupports returns rc=0x%x\n", rc);
  return rc;
}

ZV_API int hbaVersionCheck_BootcodeDhcpWithModel(std::uint32_t model, hbaEntry_t* hba) {
  // The model is judged before the null check, so an unsupported model with a null port answers
  // 0x4010.
  if (model != 0x4022 && model != 0x4032 && !gen2(model)) return 0x4010;
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  return hbaVersionCheck_BootcodeSupports(b.MajorVer, b.MinorVer, kBootDhcpVersion);
}

ZV_API int hbaVersionCheck_BootcodeDhcp(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  return hbaVersionCheck_BootcodeDhcpWithModel(hba->hbaModel, hba);
}

ZV_API int hbaVersionCheck_FWSupportsSetGroup(const char* fw, const char* required, std::uint32_t model,
                                              std::uint32_t requiredModel, int row) {
  if (row < 0 || row >= kHbaParamRows) return 1;
  // The model must match exactly; a newer firmware on another model does not open the row.
  if (model != requiredModel || hbaVersionCheck_FWSupports(fw, required) != 0) {
    HBAParam[row].mask = kParamHidden;
    return 1;
  }
  // Undoes the hiding that a previously selected port left in the shared table.
  if (g_haveCopy) HBAParam[row].mask = g_pristine[row];
  return 0;
}

ZV_API int IPv6_FWSupportsSetNOGroup(paramEntry_t* table, hbaEntry_t* hba) {
  if (table == nullptr || hba == nullptr) return 0;
  // Stops at the slot limit or at the row with id -1. Row i is paired with g_pristine[i], so the
  // table must have the row order of HBAParam.
  for (int i = 0; i < kHbaParamSlots && table[i].id != -1; ++i) {
    if (hba->IPv6Supported != 0) {
      if (g_haveCopy && ipv6_mask(g_pristine[i])) table[i].mask = g_pristine[i];
    } else if (ipv6_mask(table[i].mask)) {
      table[i].mask = kParamHidden;
    }
  }
  return 0;
}

ZV_API int hbaVersionCheck_SetHBAParams(hbaEntry_t* hba) {
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "hba is NULL in hbaVersionCheck_SetHBAParams\n");
    return TCIX_ERR_BAD_INSTANCE;
  }
  // Copied once, before the changes below. A second copy would record rows hidden for an earlier
  // port as if they had been built that way.
  if (!g_haveCopy) {
    for (int i = 0; i < kHbaParamSlots; ++i) g_pristine[i] = HBAParam[i].mask;
    g_haveCopy = true;
  }
  if (hba->hbaModel != 0x4032 && !gen2(hba->hbaModel)) {
    for (int row : kGatedRows)
      hbaVersionCheck_FWSupportsSetGroup(hba->PortalInfo.FWVersion, kVlanZioFirmware, hba->hbaModel, kVlanZioModel,
                                         row);
  } else {
    // These ports have the rows whatever their firmware: their own masks
    // come back, not the state an older port left.
    for (int row : kGatedRows) HBAParam[row].mask = g_pristine[row];
  }
  IPv6_FWSupportsSetNOGroup(HBAParam, hba);
  return TCIX_OK;
}
