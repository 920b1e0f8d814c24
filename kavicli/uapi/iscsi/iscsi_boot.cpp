// How the adapter's boot code boots from an iSCSI port: the boot mode (or a
// plain switch on boards without boot-code DHCP settings), the boot targets
// and the DHCP identifiers, kept in the port's boot-code settings of the
// command-line libraries and written through them.
// The device library's boot-code reads, with the device headers first (see
// iscsi_engine.h).
#include "sdsettings.h"
#include "port_access.h"
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include <cstring>

namespace {

using iscsi::kNoPort;
using iscsi::kOk;
using iscsi::kResetFailed;

constexpr int kInvalidInput = 2;
constexpr int kNoBootcode = 32;
constexpr int kNoEnableSwitch = 34;
constexpr int kNoDhcpIds = 35;
constexpr int kUnusableBootcode = 33;
constexpr int kNoDhcpSettings = 16400;

constexpr std::uint32_t kMode = 0x1;
constexpr std::uint32_t kEnable = 0x2;
constexpr std::uint32_t kPriTarget = 0x4;
constexpr std::uint32_t kPriLun = 0x8;
constexpr std::uint32_t kSecTarget = 0x10;
constexpr std::uint32_t kSecLun = 0x20;
constexpr std::uint32_t kVendorId = 0x40;
constexpr std::uint32_t kAltClientId = 0x80;

constexpr std::uint16_t kBootDisabledFlag = 0x8;
constexpr std::uint16_t kBootEnabledFlag = 0x2;
constexpr std::uint8_t kTargetSet = 0x80;

// The boot modes a port's settings show: the high byte of the flags, then
// what the DHCP use word must ask for and the boards the mode is for. The
// first row that matches names the mode; none: 0.
enum class Need { Any, On };
enum class Board { Any, Other, Ibm };
struct BootMode {
  std::uint8_t mode;
  std::uint8_t high;
  Need rootPath;
  Need vendor;
  Board board;
};
constexpr BootMode kBootModes[] = {
    {1, 0, Need::Any, Need::Any, Board::Any},  {2, 1, Need::Any, Need::Any, Board::Any},
    {7, 3, Need::Any, Need::Any, Board::Any},  {5, 2, Need::On, Need::On, Board::Any},
    {4, 2, Need::Any, Need::On, Board::Any},   {3, 2, Need::On, Need::Any, Board::Other},
    {6, 4, Need::On, Need::On, Board::Ibm},
};

std::uint8_t boot_mode(hbaEntry_t* hba) {
  const auto high = static_cast<std::uint8_t>(hba->BootcodeInfo.BootcodeData.Flags >> 8);
  const bool root = rootPathOn(hba) != 0;
  const bool vendor = vendorOn(hba) != 0;
  const bool ibm = isIBMCard(hba) != 0;
  for (const BootMode& m : kBootModes) {
    if (m.high != high) continue;
    if (m.rootPath == Need::On && !root) continue;
    if (m.vendor == Need::On && !vendor) continue;
    if ((m.board == Board::Other && ibm) || (m.board == Board::Ibm && !ibm)) continue;
    return m.mode;
  }
  return 0;
}

int unusable(std::uint8_t valid) {
  switch (valid) {
    case 15: return 30;
    case 14: return 31;
    case 13: return 32;
    case 1:
    case 2:
    case 3: return kOk;
    default: return kUnusableBootcode;
  }
}

// An identifier of twelve bytes without a terminator; twelve zeros remove it.
void put_id(const char (&from)[12], std::uint8_t (&to)[12], std::uint8_t* length) {
  static constexpr char kNone[12] = {};
  if (std::memcmp(from, kNone, sizeof kNone) == 0) {
    *length = 0;
    return;
  }
  std::memcpy(to, from, sizeof to);
  *length = static_cast<std::uint8_t>(strnlen(from, sizeof from));
}

// Steps that edit the port's boot-code settings in memory; the provisional
// result (the DHCP check's value) or the first refusal.
int edit(hbaEntry_t* hba, const ZUAPI_ISCSI_BIOS_BOOT_PARAMS& p, int check, bool ibm, int tcpDhcp) {
  BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  int result = check;
  if (check == 0) {
    if ((p.ValidMask & kMode) != 0) {
      if (validateBotcodeUserInput(tcpDhcp, ibm ? 1 : 0, p.BootMode) != 0) {
        ISCSI_DEBUG("ISCSI_SetiSCSIBiosBootParams():Invalid BootMode input");
        return kInvalidInput;
      }
      const int rc = setBootcodeFlags(hba, p.BootMode);
      if (rc != 0) {
        ISCSI_DEBUG("ISCSI_SetiSCSIBiosBootParams(): setBootcodeFlags() call failed with return code = %d", rc);
        return kResetFailed;
      }
    }
  } else if ((p.ValidMask & kEnable) != 0) {
    if (check != kNoDhcpSettings) {
      ISCSI_DEBUG(
          "ISCSI_SetiSCSIBiosBootParams():This Board Model does not support setting the BootEnableDisable field");
      return kNoEnableSwitch;
    }
    if (p.BootEnableDisable != 1 && p.BootEnableDisable != 2) {
      ISCSI_DEBUG("ISCSI_SetiSCSIBiosBootParams():Invalid BootEnableDisable input");
      return kInvalidInput;
    }
    result = kOk;
    if (p.BootEnableDisable == 2)
      b.Flags = static_cast<std::uint16_t>((b.Flags & ~kBootEnabledFlag) | kBootDisabledFlag);
    else
      b.Flags = static_cast<std::uint16_t>((b.Flags | kBootEnabledFlag) & ~kBootDisabledFlag);
  }

  // The primary and the secondary target each take an id and a LUN together.
  const auto set_target = [&](std::uint32_t targetBit, std::uint32_t lunBit, const char* which, const char* field,
                              std::uint32_t id, const std::uint8_t* lun, std::uint8_t* outId, std::uint32_t* outLun,
                              std::size_t lunSize) {
    const bool given = (p.ValidMask & targetBit) != 0;
    if (given != ((p.ValidMask & lunBit) != 0)) {
      ISCSI_DEBUG("ISCSI_SetiSCSIBiosBootParams(): Both %s target id and LUN id has to be specified.", which);
      return false;
    }
    // The id has 7 bits beside the bit that says it is set: a larger one
    // would be stored as the target its low bits name.
    if (given && id >= kTargetSet) {
      ISCSI_DEBUG("ISCSI_SetiSCSIBiosBootParams(): %s target id %u is past %u", which, static_cast<unsigned>(id),
                  static_cast<unsigned>(kTargetSet - 1));
      return false;
    }
    if (given) {
      *outId = static_cast<std::uint8_t>(id | kTargetSet);
      std::memcpy(outLun, lun, lunSize);
      ISCSI_DEBUG("hba->BootcodeInfo.BootcodeData.%sID = %u", field, static_cast<unsigned>(*outId));
      ISCSI_DEBUG("hba->BootcodeInfo.BootcodeData.%sLUN = %u", field, static_cast<unsigned>(outLun[0]));
    }
    return true;
  };
  if (!set_target(kPriTarget, kPriLun, "primary", "Pri", p.PriTargetID, p.PriLUN, &b.PriID, b.PriLUN,
                  sizeof b.PriLUN) ||
      !set_target(kSecTarget, kSecLun, "secondary", "Sec", p.SecTargetID, p.SecLUN, &b.SecID, b.SecLUN,
                  sizeof b.SecLUN))
    return kInvalidInput;

  for (const std::uint32_t bit : {kVendorId, kAltClientId}) {
    if ((p.ValidMask & bit) == 0) continue;
    if (check != 0) {
      ISCSI_DEBUG(
          "ISCSI_SetiSCSIBiosBootParams():The Board Type or FW version does not\nsupport enhanced BOOTCODE DHCP");
      return kNoDhcpIds;
    }
    if (bit == kVendorId) {
      put_id(p.BootVendorID, d.VendorID, &d.VendorIDLength);
      ISCSI_DEBUG("pParams->BootVendorID = %.12s", p.BootVendorID);
      ISCSI_DEBUG("VendorIDLength = %u", static_cast<unsigned>(d.VendorIDLength));
    } else {
      put_id(p.BootAltClientID, d.AltClientID, &d.AltClientIDLength);
      ISCSI_DEBUG("pParams->BootAltClientID = %.12s", p.BootAltClientID);
      ISCSI_DEBUG("AltClientIDLength = %u", static_cast<unsigned>(d.AltClientIDLength));
    }
  }
  return result;
}

// The port's boot settings (the flags, the two targets and the DHCP
// identifiers) as the adapter holds them now: the port table read them when
// the inventory was built, and a write built on that copy would put back
// what another program changed since. What the table found of the boot code
// itself (its version, whether it is usable) stays.
bool read_boot_settings(hbaEntry_t* hba, int check) {
  BOOTCODEINFOISCSI now{};
  SDMGT_STATUS rc = SDGetBootcodeInfo(hba->device, &now);
  BOOTCODEDHCPISCSI dhcp = hba->BootcodeInfo.BootcodeDhcpData;
  if (rc == SDMGT_NONE && check == 0) rc = SDGetBootcodeDhcp(hba->device, &dhcp);
  if (rc != SDMGT_NONE) {
    ISCSI_DEBUG("ISCSI_SetiSCSIBiosBootParams(): the boot settings could not be read (0x%x)",
                static_cast<unsigned>(rc));
    return false;
  }
  BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  b.Flags = now.Flags;
  b.PriID = now.PriID;
  std::memcpy(b.PriLUN, now.PriLUN, sizeof b.PriLUN);
  b.SecID = now.SecID;
  std::memcpy(b.SecLUN, now.SecLUN, sizeof b.SecLUN);
  hba->BootcodeInfo.BootcodeDhcpData = dhcp;
  return true;
}

hbaEntry_t* open_port(std::uint32_t instance, const char* notFound) {
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr) {
    ISCSI_DEBUG("%s", notFound);
    return nullptr;
  }
  return hba->tableInst < 0 ? nullptr : hba;
}

}  // namespace

extern "C" {

int ISCSI_GetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params) {
  if (params == nullptr) return kNoPort;
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr) {
    ISCSI_DEBUG("Could not get find the HBA entry from device instance.");
    return kNoPort;
  }
  std::memset(params, 0, sizeof *params);
  if (hba->tableInst < 0) return kNoPort;
  const BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  const BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  const int bad = unusable(b.BootcodeValid);
  if (bad != kOk) return bad;

  const int check = hbaVersionCheck_BootcodeDhcp(hba);
  if (check != 0) {
    params->BootEnableDisable = hbaBootcode_IsEnabled(hba) != 0 ? 2 : 1;
    params->ValidMask |= kEnable;
  } else {
    params->BootMode = boot_mode(hba);
    params->ValidMask |= kMode;
  }
  if ((b.PriID & kTargetSet) != 0) {
    params->PriTargetID = static_cast<std::uint8_t>(b.PriID & 0x7F);
    std::memcpy(params->PriLUN, b.PriLUN, sizeof params->PriLUN);
    params->ValidMask |= kPriTarget | kPriLun;
  }
  if ((b.SecID & kTargetSet) != 0) {
    params->SecTargetID = static_cast<std::uint8_t>(b.SecID & 0x7F);
    std::memcpy(params->SecLUN, b.SecLUN, sizeof params->SecLUN);
    params->ValidMask |= kSecTarget | kSecLun;
  }
  if (check == 0) {
    if (d.VendorIDLength != 0) {
      std::memcpy(params->BootVendorID, d.VendorID, sizeof params->BootVendorID);
      params->ValidMask |= kVendorId;
    }
    if (d.AltClientIDLength != 0) {
      std::memcpy(params->BootAltClientID, d.AltClientID, sizeof params->BootAltClientID);
      params->ValidMask |= kAltClientId;
    }
  }
  return kOk;
}

int ISCSI_SetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params) {
  if (params == nullptr) return kNoPort;
  hbaEntry_t* hba =
      open_port(instance, "ISCSI_SetiSCSIBiosBootParams(): Could not get find the HBA entry from device instance.");
  if (hba == nullptr) return kNoPort;
  const bool ibm = isIBMCard(hba) != 0;
  const int tcpDhcp = hba->IFW != nullptr ? getTCPDHCP(&hba->IFW->IFW_image, nullptr) : 0;
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) != 0) return kNoBootcode;

  const int check = hbaVersionCheck_BootcodeDhcp(hba);
  {
    // No other writer comes between the read of the settings and their
    // write: the record is written whole.
    iscsi::PortAccess access;
    if (!read_boot_settings(hba, check)) return kResetFailed;
    // The edits become the port's settings only once the adapter took them:
    // a refused request or a failed write leaves the settings as they were.
    const HBABOOTCODE before = hba->BootcodeInfo;
    const int result = edit(hba, *params, check, ibm, tcpDhcp);
    if (result != kOk) {
      hba->BootcodeInfo = before;
      return result;
    }
    HBA_SyncBootcodeDHCP(hba);
    const int rc = hbaBootcode_SetBootcode(hba->tableInst, &hba->BootcodeInfo, check == 0 ? 1 : 0);
    if (rc != 0) {
      ISCSI_DEBUG("ISCSI_SetiSCSIBiosBootParams(): hbaBootcode_SetBootcode returned rc = %d", rc);
      hba->BootcodeInfo = before;
      return rc;
    }
  }
  if (HBA_canReset(hba->tableInst) == 1) {
    const int reset = ISCSI_ChipReset(hba->device);
    if (reset != kOk) {
      ISCSI_ERROR("ISCSI_SetiSCSIBiosBootParams(): ISCSI_ChipReset call failed, return code = %d", reset);
      return kResetFailed;
    }
    ISCSI_DEBUG("Successful in calling ISCSI_ChipReset().");
  }
  return kOk;
}

}  // extern "C"
