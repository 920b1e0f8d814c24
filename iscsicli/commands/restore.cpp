// Factory defaults of chosen groups of a port's settings: the letters name
// the groups, from which the region and field masks of the device API's
// restore are built (differently when the port's settings are an address
// control block); the port is reset afterwards.
#include <cctype>
#include <cstring>

#include "fwblocks.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "zv/export.h"

namespace {

constexpr std::uint32_t kRegionInitFw = 0x1;
constexpr std::uint32_t kRegionDdb = 0x2;
constexpr std::uint32_t kRegionChap = 0x4;
constexpr std::uint32_t kRegionNvram = 0x10;
constexpr std::uint32_t kRegionAcb = 0x20 | 0x40;  // general and non-general ACB
constexpr std::uint32_t kRegionInverseInitFw = 0x2000000;
constexpr std::uint32_t kAll = 0xFFFFFFFF;

constexpr std::uint32_t kIscsiAlias = 0x100000;
constexpr std::uint32_t kIscsiName = 0x2000000;
constexpr std::uint32_t kFwMask = 0x2E0F9F;
constexpr std::uint32_t kNetworkMask = 0x1C1F060;
constexpr std::uint32_t kFwMask2 = 0x1E7D87FF;
constexpr std::uint32_t kNetworkMask2 = 0x1A27800;

constexpr const char* kRestoreFirmware4022 = "2.0.0.6";

bool has(const char* letters, char c) {
  if (letters == nullptr) return false;
  for (const char* p = letters; *p != '\0'; ++p)
    if (std::toupper(static_cast<unsigned char>(*p)) == c) return true;
  return false;
}
bool empty(const char* letters) { return letters == nullptr || letters[0] == '\0'; }

}  // namespace

extern "C" {

ZV_API int restoreParams(const char* letters, char letter) {
  return has(letters, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) ? 1 : 0;
}
ZV_API int restoreAll(const char* l) { return restoreParams(l, 'A'); }
ZV_API int restoreFW(const char* l) { return restoreParams(l, 'F'); }
ZV_API int restoreBIOS(const char* l) { return restoreParams(l, 'B'); }
ZV_API int restoreNVRAM(const char* l) { return restoreParams(l, 'V'); }
ZV_API int restoreDDBs(const char* l) { return restoreParams(l, 'T'); }
ZV_API int restoreCHAP(const char* l) { return restoreParams(l, 'C'); }
ZV_API int restoreNetwork(const char* l) { return restoreParams(l, 'N'); }
ZV_API int restoreiSCSIName(const char* l) { return restoreParams(l, 'I'); }

ZV_API std::uint32_t getRestoreDefaultRegionMask(const char* letters, int acb) {
  if (empty(letters)) return 0;
  const bool all = restoreAll(letters) != 0;
  const std::uint32_t fw_region = acb != 0 ? kRegionAcb : kRegionInitFw;
  std::uint32_t mask = 0;
  if (restoreFW(letters) != 0 && !all) {
    mask = acb != 0 ? kRegionAcb : kRegionInverseInitFw;
  } else {
    if (all || restoreNetwork(letters) != 0) mask |= fw_region;
    if (all || restoreiSCSIName(letters) != 0) mask |= fw_region;
  }
  if (all || restoreNVRAM(letters) != 0) mask |= kRegionNvram;
  if (all || restoreDDBs(letters) != 0) mask |= kRegionDdb;
  if (all || restoreCHAP(letters) != 0) mask |= kRegionChap;
  return mask;
}

ZV_API std::uint32_t getRestoreDefaultDetailMask(const char* letters, int acb) {
  if (empty(letters)) return TCIX_ERR_INVALID_PARAM;
  if (restoreAll(letters) != 0) return kAll;
  const bool fw = restoreFW(letters) != 0;
  const bool net = restoreNetwork(letters) != 0;
  const bool name = restoreiSCSIName(letters) != 0;
  std::uint32_t mask = 0;
  if (acb != 0) {
    if (fw) mask |= kFwMask;
    if (net) mask |= kNetworkMask;
    if (name) mask |= kIscsiName;
    return mask;
  }
  // Without ACB the firmware restore is by inverse region: the mask names
  // the fields that keep their values.
  if (fw) mask = kNetworkMask | kIscsiName | kIscsiAlias;
  if (net) mask = fw ? (mask & ~kNetworkMask) : (mask | kNetworkMask);
  if (name) mask = fw ? (mask & ~kIscsiName) : (mask | kIscsiName);
  return mask;
}

ZV_API std::uint32_t getRestoreDefaultDetailMask2(const char* letters, int acb) {
  if (empty(letters) || acb == 0) return 0;
  if (restoreAll(letters) != 0) return kAll;
  std::uint32_t mask = 0;
  if (restoreFW(letters) != 0) mask |= kFwMask2;
  if (restoreNetwork(letters) != 0) mask |= kNetworkMask2;
  return mask;
}

ZV_API int restoreDefaults_Implemention(hbaEntry_t* hba, const char* letters) {
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  if (empty(letters)) return TCIX_ERR_INVALID_PARAM;
  const std::uint32_t model = hba->hbaModel;
  const bool supported = (model == 0x4022 && hbaVersionCheck_FWSupports(hba->PortalInfo.FWVersion,
                                                                        kRestoreFirmware4022) == 0) ||
                         model == 0x4032 || CORE_IsiSCSIGen2ChipSupported(model) != 0;
  if (!supported) return TCIX_ERR_NOT_SUPPORTED;
  // A port whose settings holder is not loaded has nothing to say whether
  // it takes an ACB: nothing is sent.
  if (hba->IFW == nullptr) return TCIX_ERR_BAD_HBA;
  const int acb = hba->IFW->acbSupported;
  const std::uint32_t region = getRestoreDefaultRegionMask(letters, acb);
  const std::uint32_t detail = getRestoreDefaultDetailMask(letters, acb);
  const std::uint32_t detail2 = getRestoreDefaultDetailMask2(letters, acb);
  const int inst = hba->tableInst;
  TCIX_LOG(TCIX_LVL_LOW, "inst %d Restore Defaults acb          = %d\n", inst, acb);
  TCIX_LOG(TCIX_LVL_LOW, "inst %d Restore Defaults defaults     = %s\n", inst, letters);
  TCIX_LOG(TCIX_LVL_LOW, "inst %d Restore Defaults defaultFlags = 0x%08x\n", inst, region);
  TCIX_LOG(TCIX_LVL_LOW, "inst %d Restore Defaults initFWMask   = 0x%08x\n", inst, detail);
  TCIX_LOG(TCIX_LVL_LOW, "inst %d Restore Defaults initFWMask1  = 0x%08x\n", inst, detail2);

  // The boot settings' defaults are written by the engine itself, before
  // the driver's restore, from the port's copy of them: a copy the load could
  // not read is read again first, and without it nothing is written.
  const bool boot_asked = restoreAll(letters) != 0 || restoreBIOS(letters) != 0;
  if (boot_asked && CORE_IsiSCSIGen2ChipSupported(model) != 0 &&
      tcix::read_failure(hba, tcix::Piece::boot) != SDMGT_NONE &&
      tcix::read_again_or_refuse(hba, tcix::Piece::boot) != TCIX_OK)
    return TCIX_ERR_EXTENDED;
  const bool boot_written = boot_asked && CORE_IsiSCSIGen2ChipSupported(model) != 0 &&
                            checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) == TCIX_OK;
  int boot = TCIX_OK;
  if (boot_asked) boot = bootcode_restore_factory_defaults(inst);

  SDMGT_STATUS rc;
  tcix::begin_change();
  if (acb != 0) {
    rc = SDRestoreDefaultsV2(hba->device, region, detail, detail2);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDRestoreDefaultsV2 ret=0x%x (rc=0x%x)\n", inst, static_cast<unsigned>(rc),
             static_cast<unsigned>(rc));
    if (rc != 0) TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDRestoreDefaultsV2 return code = 0x%x\n", inst, static_cast<unsigned>(rc));
  } else {
    rc = SDRestoreDefaults(hba->device, region, detail);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDRestoreDefaults ret=0x%x (rc=0x%x)\n", inst, static_cast<unsigned>(rc),
             static_cast<unsigned>(rc));
    if (rc != 0) TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDRestoreDefaults return code = 0x%x\n", inst, static_cast<unsigned>(rc));
  }
  if (rc != 0) {
    // The boot settings' writes went before and stay; their lines said how
    // they went.
    if (boot_written)
      TCIX_LOG(TCIX_LVL_ERROR, "%s",
               boot == TCIX_OK ? "The BIOS/UEFI boot settings were restored to their defaults; the port's other "
                                 "defaults were not, and the port was not reset.\n"
                               : "The port's other defaults were not restored, and the port was not reset.\n");
    return TCIX_ERR_SDM_CALL;
  }
  if (boot != TCIX_OK) TCIX_LOG(TCIX_LVL_ERROR, "The port's other defaults were restored.\n");
  // The defaults take effect with the reset: one that fails is the result,
  // after a line saying the port still needs one.
  const int reset = HBA_Reset(inst);
  if (reset != TCIX_OK)
    TCIX_LOG(TCIX_LVL_ERROR,
             "The defaults are written, but the port could not be reset: it still needs a reset for them to take "
             "effect.\n");
  return boot != TCIX_OK ? boot : reset;
}

}  // extern "C"
