// A port's BIOS/UEFI boot settings: the support and enabled tests, the boot
// mode rule and its flags, the DHCP identifiers, the clearing of the boot
// targets, the write to the adapter, the boot-from-SAN marks and the factory
// restore of the boot settings. Setters edit the port's copy only; the port
// save writes it.
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/dumps/dumps.h"
#include "ops/targets/tgt_ops.h"
#include "port_ops.h"
#include "sdsettings.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "zv/export.h"

namespace {

// These two low-byte bits hold the boot state on ports without DHCP boot settings; ports that have
// them keep the mode in the high byte of the same Flags word.
constexpr std::uint16_t kBiosDisabled = 0x02;
constexpr std::uint16_t kBiosBootEnabled = 0x08;
constexpr std::uint16_t kModeBits = 0xFF00;
// Two-bit masks: rootPathOn and vendorOn ask for both bits, so 0x0040 alone does not count as root
// path on.
constexpr std::uint16_t kRootPathBits = 0x00C0;
constexpr std::uint16_t kVendorBits = 0x0600;
// set_id uses this size for both identifiers, so AltClientID must be at least as large as
// VendorID.
constexpr std::size_t kIdField = sizeof(BOOTCODEDHCPISCSI::VendorID);

// High byte of the flags and the DHCP bits of each mode, 1 to 7.
struct ModeBits {
  std::uint16_t high;
  std::uint16_t dhcp;
};
// The index is the mode number of the menu. Modes 3, 4 and 5 share the high byte 0x02 and differ
// in the DHCP bits alone: 0x00C0 root path, 0x0600 vendor, 0x06C0 both. Row 0 is a filler, as
// setBootcodeFlags refuses modes below 1. The menu's mode display decodes the same values, so a
// change here needs one there.
constexpr ModeBits kModes[8] = {{0, 0},      {0, 0},      {0x0100, 0},      {0x0200, 0x00C0},
                                {0x0200, 0x0600}, {0x0200, 0x06C0}, {0x0400, 0x06C0}, {0x0300, 0}};

// Nonzero while a factory restore runs; unset_item reads it to choose its log level.
int g_restoreMode = 0;
int g_bfsstate[kHbaTableSlots] = {};

// Narrower than checkBootcodeSupport, which refuses just 13, 14 and 15: with BootcodeValid 0 the
// settings can be edited, yet the port does not count as boot enabled by its flags.
bool valid_code(const BOOTCODEINFOISCSI& b) {
  return b.BootcodeValid == 1 || b.BootcodeValid == 2 || b.BootcodeValid == 3;
}

// Copies at most the field's bytes whatever the caller passes.
int set_id(hbaEntry_t* hba, const char* text, std::uint8_t* field, std::uint8_t* length) {
  if (hba == nullptr || hba->tableInst == -1) return TCIX_ERR_BAD_INSTANCE;
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) != TCIX_OK) return TCIX_ERR_NOT_SUPPORTED;
  // The bounded length lets a text fill the field with no ending zero, which is why the length is
  // stored beside it. A null text gives 0 and so clears the identifier.
  const std::size_t n = text == nullptr ? 0 : strnlen(text, kIdField);
  // The whole field is zeroed first, or a shorter text would keep the tail of the earlier one.
  std::memset(field, 0, kIdField);
  if (n > 0) std::memcpy(field, text, n);
  *length = static_cast<std::uint8_t>(n);
  hba->BootcodeInfo.modified = 1;
  return TCIX_OK;
}

// Clears one target in the port's copy. An ID of 0 lacks bit 0x80 and so means no target, whereas
// target 0 is stored as 0x80.
int unset(hbaEntry_t* hba, bool primary) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  if (checkBootcodeSupport(&b) != TCIX_OK) return TCIX_ERR_NOT_SUPPORTED;
  if (primary) {
    b.PriID = 0;
    std::memset(b.PriLUN, 0, sizeof b.PriLUN);
  } else {
    b.SecID = 0;
    std::memset(b.SecLUN, 0, sizeof b.SecLUN);
  }
  hba->BootcodeInfo.modified = 1;
  return TCIX_OK;
}

// The menu items on the current port.
int unset_item(bool primary) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  const char* which = primary ? "primary" : "secondary";
  // Settings nobody read cannot be said cleared: the save would find no
  // change against them.
  if (!tcix::read_or_said(hba, tcix::Piece::boot, "BIOS/UEFI boot settings", "; nothing was changed.")) {
    if (checkPause() == TCIX_OK) ui_pause(nullptr);
    return TCIX_ERR_EXTENDED;
  }
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_INFO, "This HW platform does not support a BIOS/UEFI.\n");
    TCIX_LOG(TCIX_LVL_TRACE, "Failed to clear the %s boot target.\n", which);
    if (checkPause() == TCIX_OK) ui_pause(nullptr);
    return TCIX_ERR_NOT_SUPPORTED;
  }
  // The result can be ignored: the null port and the missing support, its two failures, were both
  // ruled out above.
  unset(hba, primary);
  // During a factory restore the line is a trace, not console output.
  TCIX_LOG(g_restoreMode != 0 ? TCIX_LVL_TRACE : TCIX_LVL_INFO, "Successfully cleared the %s boot target.\n", which);
  return TCIX_OK;
}

}  // namespace

extern "C" {

// Refuses the codes 13, 14 and 15 and a null pointer; other values pass, including those for which
// no boot code is loaded.
ZV_API int checkBootcodeSupport(BOOTCODEINFOISCSI* data) {
  if (data == nullptr) return TCIX_ERR_NOT_SUPPORTED;
  const int v = data->BootcodeValid;
  return v == 13 || v == 14 || v == 15 ? TCIX_ERR_NOT_SUPPORTED : TCIX_OK;
}

ZV_API int hbaBootcode_IsEnabled_iSCSI(hbaEntry_t* hba) {
  if (hba == nullptr) return 0;
  const BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  if (!valid_code(b)) return 0;
  // A nonzero answer means the port has no DHCP boot settings, so the two low bits decide and the
  // disabled bit wins: Flags 0x000A gives 0, 0x0008 gives 1. Otherwise a nonzero mode byte is
  // enough, so 0x0100 gives 1.
  if (hbaVersionCheck_BootcodeDhcp(hba) != 0)
    return (b.Flags & kBiosBootEnabled) != 0 && (b.Flags & kBiosDisabled) == 0 ? 1 : 0;
  return (b.Flags & kModeBits) != 0 ? 1 : 0;
}

ZV_API int hbaBootcode_IsEnabled(hbaEntry_t* hba) {
  if (hba == nullptr) return 0;
  if (hbaBootcode_IsEnabled_iSCSI(hba) == 1) return 1;
  // Second-generation chips report the ports their boot code boots from.
  return hba->BootcodeInfo.BootcodeData.FCBootPorts != 0 ? 1 : 0;
}

ZV_API int rootPathOn(hbaEntry_t* hba) {
  return hba != nullptr && (hba->BootcodeInfo.BootcodeDhcpData.UseRequireRootPath & kRootPathBits) == kRootPathBits
             ? 1
             : 0;
}

ZV_API int vendorOn(hbaEntry_t* hba) {
  return hba != nullptr && (hba->BootcodeInfo.BootcodeDhcpData.UseRequireRootPath & kVendorBits) == kVendorBits ? 1
                                                                                                                : 0;
}

// A port whose target table is not loaded reports no change, even when its modified mark is set.
ZV_API int hbaBootcode_checkChanges(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  return hba != nullptr && hba->TgtTbl != nullptr && hba->BootcodeInfo.modified != 0 ? 1 : 0;
}

ZV_API int validateBotcodeUserInput(int tcpDhcpOn, int ibmCard, int mode) {
  const bool dhcp = tcpDhcpOn != 0;
  const bool ibm = ibmCard != 0;
  // The largest mode by card and DHCP state. With DHCP on, other cards get 1 to 5 and IBM cards 1
  // to 7; with it off, other cards get 1 and 2, and IBM cards 1, 2, 6 and 7 because of the second
  // test below.
  const int largest = ibm ? 7 : (dhcp ? 5 : 2);
  if (mode < 1 || mode > largest) return TCIX_ERR_INVALID_PARAM;
  if (!dhcp && mode >= 3 && mode <= 5) return TCIX_ERR_INVALID_PARAM;
  return TCIX_OK;
}

// Replaces the mode byte and the DHCP bits together, since modes 3 to 5 can be told apart by the
// DHCP bits alone. Mode 4 on Flags 0x0108 gives 0x0208 and UseRequireRootPath 0x0600; the low byte
// stays as it was.
ZV_API int setBootcodeFlags(hbaEntry_t* hba, int mode) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  b.Flags = static_cast<std::uint16_t>(b.Flags & ~kModeBits);
  d.UseRequireRootPath = 0;
  if (mode < 1 || mode > 7) return TCIX_ERR_INVALID_PARAM;
  b.Flags = static_cast<std::uint16_t>(b.Flags | kModes[mode].high);
  d.UseRequireRootPath = kModes[mode].dhcp;
  hba->BootcodeInfo.modified = 1;
  return TCIX_OK;
}

ZV_API int hbaBootcode_SetVendorID_cl(hbaEntry_t* hba, const char* text) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  return set_id(hba, text, d.VendorID, &d.VendorIDLength);
}

ZV_API int hbaBootcode_SetAltClientID_cl(hbaEntry_t* hba, const char* text) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  return set_id(hba, text, d.AltClientID, &d.AltClientIDLength);
}

// A boot target is stored as its ID with bit 0x80 in an 8-bit field: IDs
// above 127 do not fit, and a missing target is refused before anything is
// stored.
ZV_API int hbaBootcode_SetXXTgtLun_cl(hbaEntry_t* hba, int target, int lun, int* modified, std::uint8_t* id,
                                      std::uint32_t* lunField) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) != TCIX_OK) return TCIX_ERR_NOT_SUPPORTED;
  if (id == nullptr || lunField == nullptr || target < 0 || target > 127) return TCIX_ERR_BAD_TGT;
  // A target the table could not read is no missing one.
  if (const int rc = tcix::tgt_table_read(hba, "; the boot target was not set."); rc != TCIX_OK) return rc;
  // A row without a device is an ID at which the table holds no target.
  if (hba->TgtTbl[target].dev == nullptr) return TCIX_ERR_BAD_TGT;
  HBATgtEntry_t& t = hba->TgtTbl[target];
  // The LUN list is loaded on first need. If it is still null afterwards the loop below does not
  // run, the LUN counts as unknown, and that is logged without stopping the store.
  if (t.LunTbl == nullptr) HBATGT_LoadTgtLunInfo(hba->tableInst, target, 1);
  bool known = false;
  for (std::uint32_t i = 0; t.LunTbl != nullptr && i < t.NumberOfLuns; ++i) known = known || t.LunTbl[i].LunNum == lun;
  if (!known) TCIX_LOG(TCIX_LVL_INFO, "Lun information is not available for selection, proceeding anyway.\n");
  *id = static_cast<std::uint8_t>(target | 0x80);
  // The LUN field is 64 bits: the 32-bit LUN sign-extended.
  const auto wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(lun));
  // Low word first: LUN 5 is stored as 5 and 0, LUN -1 as 0xFFFFFFFF twice.
  lunField[0] = static_cast<std::uint32_t>(wide);
  lunField[1] = static_cast<std::uint32_t>(wide >> 32);
  // The change is marked through the caller's pointer; this function does not touch the port's own
  // modified mark.
  if (modified != nullptr) *modified = 1;
  return TCIX_OK;
}

// An instance without a port arrives in unset as null and is answered with TCIX_ERR_BAD_INSTANCE.
ZV_API int hbaBootcode_UnSetPri_cl(int instance) { return unset(HBA_getHBA(instance), true); }
ZV_API int hbaBootcode_UnSetSec_cl(int instance) { return unset(HBA_getHBA(instance), false); }

// Writes the boot settings and, when withDhcp is set, the DHCP settings. The second write is tried
// even when the first failed, and either failure gives TCIX_ERR_SAVE_BIOS, so just the log lines
// tell which part was stored.
ZV_API int hbaBootcode_SetBootcode(int instance, HBABOOTCODE* boot, int withDhcp) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || boot == nullptr) return TCIX_ERR_BAD_INSTANCE;
  dump_HBABOOTCODE(instance, TCIX_LVL_MEMORY, boot, "Dump before call SDSetBootcodeInfoV2");
  tcix::begin_change();
  const SDMGT_STATUS settings = SDSetBootcodeInfo(hba->device, &boot->BootcodeData);
  if (settings != 0)
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDSetBootcodeInfoV2 return code = 0x%x\n", instance,
             static_cast<unsigned>(settings));
  SDMGT_STATUS dhcp = 0;
  if (withDhcp != 0) {
    dhcp = SDSetBootcodeDhcp(hba->device, &boot->BootcodeDhcpData);
    if (dhcp == 0) {
      TCIX_LOG(TCIX_LVL_INFO, "Successfully Saved DHCP Bootcode settings.\n");
    } else {
      TCIX_LOG(TCIX_LVL_INFO, "Failed to Save DHCP Bootcode settings. (%s)\n", SDGetErrorStringiSCSI(dhcp));
    }
  }
  // Two writes: when one failed, say which of them reached the adapter.
  if (settings != 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "The BIOS/UEFI boot settings (boot targets and mode) were not saved. (%s)\n",
             SDGetErrorStringiSCSI(settings));
  } else if (dhcp != 0) {
    TCIX_LOG(TCIX_LVL_ERROR,
             "The BIOS/UEFI boot settings (boot targets and mode) were saved; the DHCP boot settings were not.\n");
  }
  boot->modified = 0;
  return settings != 0 || dhcp != 0 ? TCIX_ERR_SAVE_BIOS : TCIX_OK;
}

// Answers 1 for an instance outside the table and 0 when stored, not a TCIX code.
ZV_API int bootcode_set_bfsstate(int instance, int value) {
  if (instance < 0 || instance >= kHbaTableSlots) return 1;
  g_bfsstate[instance] = value;
  return 0;
}

// An instance outside the table reads as unmarked.
int bootcode_was_bfsstate(int instance) {
  return instance < 0 || instance >= kHbaTableSlots ? 0 : g_bfsstate[instance];
}

ZV_API void bootcode_init_bfsstate(void) {
  for (int& m : g_bfsstate) m = 0;
}

ZV_API void bootcode_set_restore_factory_defaults_mode(int flag) { g_restoreMode = flag; }
ZV_API int bootcode_is_restore_factory_defaults_mode(void) { return g_restoreMode; }

int hbaBootcode_UnSetPri(void) { return unset_item(true); }
int hbaBootcode_UnSetSec(void) { return unset_item(false); }

// Resets the port's copy to mode 1 with no targets and no identifiers, then writes it at once
// instead of waiting for the port save. All steps run even if an earlier one failed; the first bad
// code in the order write, flags, primary, secondary is returned.
ZV_API int bootcode_restore_factory_defaults(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // Other chips, and ports without boot code support, have nothing to restore here and count as
  // success.
  if (CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) == 0) return TCIX_OK;
  const int support = checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData);
  TCIX_LOG(TCIX_LVL_TRACE, "From checkBootcodeSupport rc=0x%x\n", support);
  if (support != TCIX_OK) return TCIX_OK;

  // Must be set before the two clearing calls, which look at it when they log.
  g_restoreMode = 1;
  if (HBA_canReset(instance) == 0) bootcode_set_bfsstate(instance, 1);
  // Mode 1 is boot disabled: both the mode byte and the DHCP bits become 0.
  const int flags = setBootcodeFlags(hba, 1);
  TCIX_LOG(TCIX_LVL_TRACE, "From setBootcodeFlags rc=0x%x\n", flags);
  // The two clearing calls work on the current port, while the other steps use instance, so the
  // caller must have made instance the current port.
  const int pri = hbaBootcode_UnSetPri();
  TCIX_LOG(TCIX_LVL_TRACE, "From hbaBootcode_UnSetPri rc=0x%x\n", pri);
  const int sec = hbaBootcode_UnSetSec();
  TCIX_LOG(TCIX_LVL_TRACE, "From hbaBootcode_UnSetSec rc=0x%x\n", sec);
  BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  std::memset(d.VendorID, 0, sizeof d.VendorID);
  std::memset(d.AltClientID, 0, sizeof d.AltClientID);
  d.VendorIDLength = 0;
  d.AltClientIDLength = 0;
  hba->BootcodeInfo.modified = 1;

  // The DHCP part is written only where the version check answers 0, meaning the port has DHCP
  // boot settings.
  const int write = hbaBootcode_SetBootcode(instance, &hba->BootcodeInfo, hbaVersionCheck_BootcodeDhcp(hba) == 0 ? 1 : 0);
  TCIX_LOG(TCIX_LVL_TRACE, "From hbaBootcode_SetBootcode rc=0x%x\n", write);
  hba->BootcodeInfo.modified = 0;
  // No step since the mode was set returns early, so each restore that switched it on also
  // switches it off here.
  g_restoreMode = 0;
  // A write the adapter refused is a boot-settings save that failed (its
  // own code, which its lines explained), not a parameter of the caller's.
  for (const int rc : {write, flags, pri, sec})
    if (rc != TCIX_OK) return rc;
  return TCIX_OK;
}

}  // extern "C"
