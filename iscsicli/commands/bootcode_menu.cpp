// The port BIOS/UEFI settings menu: the display of the boot settings, the
// mode, vendor-ID, client-ID and boot-target dialogs, the boot-code image
// write and the menu's entry and exit. The dialogs edit the port's copy;
// "Save changes" writes it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "ops/port_maint.h"
#include "ops/targets/tgt_ops.h"
#include "port_ops.h"
#include "sdadapter.h"
#include "sdupdate.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

namespace {

constexpr const char* kNoBios = "This HW platform does not support a BIOS/UEFI.\n";
constexpr std::uint16_t kBiosDisabled = 0x02;
constexpr std::uint16_t kBiosBootEnabled = 0x08;
// The answer of hbaVersionCheck_BootcodeDhcp for which the mode dialog offers just disabled and
// manual, kept in the low bits of Flags.
constexpr int kBoardWithoutDhcpBoot = 0x4010;
constexpr int kBootImageKind = 6;
// The HBA_FirmwareUpd result after which the boot code is erased.
constexpr int kBadChecksum = 150;
constexpr int kLine = 128;

// Signs and blanks are refused along with letters, so a number that passes is never negative.
bool all_digits(const char* s) {
  if (s == nullptr || *s == '\0') return false;
  for (; *s != '\0'; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// A decimal number of at most nine digits, so it fits an int.
bool small_number(const char* s, int* out) {
  // Nine digits reach 999999999, below the int limit of 2147483647; ten could pass it, and atoi
  // does not report overflow. On failure the output is left untouched.
  if (!all_digits(s) || std::strlen(s) > 9) return false;
  *out = std::atoi(s);
  return true;
}

// Boot settings the load could not read are no base for a dialog: its
// choices and the save's comparison would rest on what memory held, and a
// "cleared" or a new mode would answer for settings nobody read.
bool boot_settings_read(const hbaEntry_t* hba) {
  if (tcix::read_or_said(hba, tcix::Piece::boot, "BIOS/UEFI boot settings", "; nothing was changed.")) return true;
  pause_step();
  return false;
}

bool valid_code(const BOOTCODEINFOISCSI& b) {
  return b.BootcodeValid == 1 || b.BootcodeValid == 2 || b.BootcodeValid == 3;
}

// Every line of the display carries the boot code's kind.
void show(const BOOTCODEINFOISCSI& b, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Formats the line first, so that the kind can be put in front of it; text beyond the buffer is
// cut.
void show(const BOOTCODEINFOISCSI& b, int level, const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // The callers come here only after valid_code, so the value left for FCode is 2.
  const char* kind = b.BootcodeValid == 3 ? "UEFI" : b.BootcodeValid == 1 ? "BIOS" : "FCode";
  TCIX_LOG(level, "%s %s", kind, text);
}

// Turns the stored flags back into the menu's mode number, the reverse of setBootcodeFlags.
// Combinations no menu mode stands for are shown with a question mark and the number 0.
void show_mode(hbaEntry_t* hba) {
  const BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  const bool ibm = isIBMCard(hba) != 0;
  const bool root = rootPathOn(hba) != 0;
  const bool vendor = vendorOn(hba) != 0;
  // This is the stored byte, not the menu number: Flags 0x0300 gives 3 here and is shown as System
  // Mode, number 7.
  const int mode = (b.Flags & 0xFF00) >> 8;
  const char* name = nullptr;
  int number = 0;
  int level = TCIX_LVL_INFO;
  char unknown[32];
  switch (mode) {
    case 0:
      name = "Disabled", number = 1;
      break;
    case 1:
      name = "Manual", number = 2;
      break;
    case 2:
      // Both bits are tested first, since DHCP-Auto has root path and vendor on together and would
      // otherwise match the vendor case.
      if (root && vendor) {
        name = "DHCP-Auto", number = 5;
      } else if (vendor) {
        name = "DHCP-Vendor ID", number = 4;
      } else if (root && !ibm) {
        name = "DHCP-Root Path", number = 3;
      } else {
        name = ibm ? "DHCP (?" "?)" : "DHCP (?)", level = TCIX_LVL_WARNING;
      }
      break;
    case 3:
      name = "System Mode", number = 7;
      break;
    case 4:
      if (ibm && root && vendor) {
        name = "Auto", number = 6;
      } else {
        name = "Auto (?)";
      }
      break;
    default:
      std::snprintf(unknown, sizeof unknown, "%s %d", "Unknown - ", mode);
      name = unknown;
      break;
  }
  show(b, level, "Mode: %s (0x%x)\n", name, number);
}

void show_target(const BOOTCODEINFOISCSI& b, const char* which, std::uint8_t id, const std::uint32_t* lun) {
  // Bit 0x80 tells target 0 from no target: 0x80 is shown as 0, 0x85 as 5, and 0x00 as NA. The
  // padding after the label puts both targets in the same column.
  if ((id & 0x80) != 0) {
    show(b, TCIX_LVL_INFO, "%s Target ID:%s%-3d   LUN: %-3d\n", which, which[0] == 'P' ? "   " : " ", id & 0x7F,
         static_cast<int>(lun[0]));
  } else {
    show(b, TCIX_LVL_INFO, "%s Target ID:%sNA   \n", which, which[0] == 'P' ? "   " : " ");
  }
}

// A DHCP identifier as text: at most its field, empty when its length is 0.
std::string id_text(const std::uint8_t* field, std::size_t size, std::uint8_t length) {
  // The length is tested because the dialog keeps the old bytes when it sets the length to 0;
  // without this test a removed identifier would still be shown.
  if (length == 0) return "";
  std::size_t n = 0;
  while (n < size && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// For version fields that may be filled to the last byte with no ending zero; reading stops at the
// field's size.
std::string bounded(const char* text, std::size_t size) {
  std::size_t n = 0;
  while (n < size && text[n] != '\0') ++n;
  return std::string(text, n);
}

// The vendor-ID and client-ID dialogs: empty keeps the text and sets the
// length to 0; a longer text is cut to the most the boot code takes.
int ask_id(const char* prompt, const char* cut_text, std::size_t most, std::uint8_t* field, std::size_t size,
           std::uint8_t* length) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || HBA_getCurrentInstance() == -1) return TCIX_ERR_BAD_INSTANCE;
  if (!boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", kNoBios);
    pause_step();
    return TCIX_ERR_NOT_SUPPORTED;
  }
  // A board without DHCP boot settings is told so and the answer is TCIX_OK: nothing was changed.
  if (hbaVersionCheck_BootcodeDhcp(hba) != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "The Board Type or FW version does not\nsupport enhanced BIOS/UEFI (BIOS/UEFI DHCP).\n");
    pause_step();
    return TCIX_OK;
  }
  TCIX_LOG(TCIX_LVL_INFO, "%s", prompt);
  char line[kLine];
  // End of input cancels: nothing is changed.
  if (ui_readUserInput(line, sizeof line) != TCIX_OK) return TCIX_OK;
  std::size_t n = std::strlen(line);
  if (n == 0) {
    *length = 0;
  } else {
    // Cutting to most also keeps the copy below inside the field, as long as the caller's most is
    // not larger than size.
    if (n > most) {
      TCIX_LOG(TCIX_LVL_INFO, "%s", cut_text);
      pause_step();
      n = most;
    }
    // Zeroing the whole field drops the tail of a longer old text: after ABCDEFGH, entering XY
    // leaves XY and zeros.
    std::memset(field, 0, size);
    std::memcpy(field, line, n);
    *length = static_cast<std::uint8_t>(n);
  }
  // Reached for empty input too, since a length set to 0 is a change to save.
  hba->BootcodeInfo.modified = 1;
  return TCIX_OK;
}

// End of input counts as no, as does any answer utils_theAnswerIsYES does not accept.
bool yes_to(const char* question) {
  TCIX_LOG(TCIX_LVL_INFO, "%s", question);
  char answer[kLine];
  if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) return false;
  return utils_theAnswerIsYES(answer) != 0;
}

constexpr const char* kProceed = "Do you want to proceed with setting the boot target LUN anyway? [no]\n";

// The target must already be within 0 to 127, or bit 0x80 would mix with the ID. Target 5 and LUN
// 3 are stored as 0x85 and the words 3 and 0. The LUN prompt takes no negative number, so the high
// word is 0 for what it returns.
void store_target(hbaEntry_t* hba, int target, int lun, std::uint8_t* id, std::uint32_t* lunField) {
  *id = static_cast<std::uint8_t>(target | 0x80);
  const auto wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(lun));
  lunField[0] = static_cast<std::uint32_t>(wide);
  lunField[1] = static_cast<std::uint32_t>(wide >> 32);
  hba->BootcodeInfo.modified = 1;
}

// Picks a target, gets its LUN list and asks for a LUN; the port's copy changes only in
// store_target, so each earlier return leaves the boot target as it was.
int set_target(hbaEntry_t* hba, std::uint8_t* id, std::uint32_t* lunField) {
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) != TCIX_OK) return TCIX_ERR_NOT_SUPPORTED;
  int target = -1;
  int rc = HBATGT_readUserTGT(&target, 4, hba, 0, 0);
  if (rc != TCIX_OK) return rc;
  // The picker answers IDs of the port's table; the boot fields hold 7 bits.
  if (target < 0 || target > 127 || hba->TgtTbl == nullptr) return TCIX_ERR_BAD_TGT;
  HBATgtEntry_t& t = hba->TgtTbl[target];
  int loaded = TCIX_OK;
  // A list already in memory is used as it is, and loaded then keeps its TCIX_OK.
  if (t.LunTbl == nullptr) loaded = HBATGT_LoadTgtLunInfo(hba->tableInst, target, 1);
  int lun = 0;
  // With no list to choose from, the user may still name a LUN blind, after agreeing to it.
  if (loaded != TCIX_OK || t.LunTbl == nullptr || t.NumberOfLuns == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "Cannot obtain Lun Information for this target.\n");
    // Declining is not an error: TCIX_OK with nothing stored keeps the caller from printing a
    // failure.
    if (!yes_to(kProceed)) return TCIX_OK;
    rc = hbaBootcode_askLun("(default 0)", &lun);
    if (rc != TCIX_OK) return rc;
    store_target(hba, target, lun, id, lunField);
    return TCIX_OK;
  }
  std::string list;
  // LUNs 0, 1 and 2 give the prompt text 0,1,2,(default 0).
  for (std::uint32_t i = 0; i < t.NumberOfLuns; ++i) list += std::to_string(t.LunTbl[i].LunNum) + ",";
  list += "(default 0)";
  rc = hbaBootcode_askLun(list.c_str(), &lun);
  if (rc != TCIX_OK) return rc;
  bool known = false;
  for (std::uint32_t i = 0; i < t.NumberOfLuns; ++i) known = known || t.LunTbl[i].LunNum == lun;
  // The question is put only for a LUN outside the list; a listed one is stored straight away.
  if (!known && !yes_to(kProceed)) return TCIX_OK;
  store_target(hba, target, lun, id, lunField);
  return TCIX_OK;
}

// Runs the dialog for one of the two targets and turns its error code into a message. Success and
// a declined question both return silently.
int set_target_item(bool primary) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  // Checked before the dialog so that no target is chosen over unread settings; the call has
  // already told the user, so no second message follows.
  if (hba != nullptr && !boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  int rc = TCIX_ERR_BAD_INSTANCE;
  if (hba != nullptr) {
    BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
    rc = primary ? set_target(hba, &b.PriID, b.PriLUN) : set_target(hba, &b.SecID, b.SecLUN);
  }
  if (rc == TCIX_OK) return rc;
  const char* text = "An error occurred, reason unknown.\n";
  switch (rc) {
    case TCIX_ERR_INVALID_PARAM: text = "Invalid input.\n"; break;
    case TCIX_ERR_BAD_INSTANCE: text = "The HBA specified is invalid.\n\n"; break;
    case TCIX_ERR_COUNT_REQUIRED: text = "No targets are available for assignment.\n"; break;
    case TCIX_ERR_NOT_SUPPORTED: text = kNoBios; break;
    case TCIX_ERR_BAD_LUN: text = "Invalid Lun.\n"; break;
    case TCIX_ERR_GET_LUN: text = "Cannot obtain Lun Information for this target.\n"; break;
    case 151: text = "Selected target is a boot target and BIOS/UEFI boot is enabled.\n"; break;
    default: break;
  }
  TCIX_LOG(TCIX_LVL_INFO, "%s", text);
  pause_step();
  TCIX_LOG(TCIX_LVL_TRACE, "rc=0x%x\n", static_cast<unsigned>(rc));
  return rc;
}

// The common refusal of the mode dialog: it prints the error, pauses, and hands the code back for
// the caller to return.
int invalid_choice() {
  CORE_printErr(TCIX_ERR_INVALID_PARAM);
  pause_step();
  return TCIX_ERR_INVALID_PARAM;
}

}  // namespace

extern "C" {

// "Enter a LUN Number[...]:" with the choices: empty or ALL is LUN 0.
int hbaBootcode_askLun(const char* choices, int* lun) {
  TCIX_LOG(TCIX_LVL_INFO, "Enter a LUN Number[%s]:", choices != nullptr ? choices : "");
  char line[kLine];
  if (ui_readUserInput(line, sizeof line) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  // ALL is matched in capitals only; all in small letters goes on to the number test and is
  // refused.
  if (line[0] == '\0' || std::strcmp(line, "ALL") == 0) {
    *lun = 0;
    return TCIX_OK;
  }
  // At most nine digits are taken, and on refusal the caller's LUN keeps its value.
  return small_number(line, lun) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

int hbaBootcode_DisplayBootcodeByInstance(int instance) {
  hbaEntry_t* hba = instance == -1 ? nullptr : HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // Settings the adapter did not give would show as no BIOS/UEFI loaded.
  if (!tcix::read_or_said(hba, tcix::Piece::boot, "BIOS/UEFI boot settings")) return TCIX_ERR_SDM_CALL;
  const BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  // Without usable boot code there are no settings to list, so one line gives the reason and the
  // answer is still TCIX_OK. Codes 13 to 15 are the ones checkBootcodeSupport refuses; the rest,
  // such as 0, mean none is loaded.
  if (!valid_code(b)) {
    switch (b.BootcodeValid) {
      case 15:
        TCIX_LOG(TCIX_LVL_INFO, "The BIOS/UEFI (%d.%d) version loaded is not supported by this application.\n",
                 b.MajorVer, b.MinorVer);
        break;
      case 14:
        TCIX_LOG(TCIX_LVL_INFO, "The FW version loaded (%s) does not permit the BIOS/UEFI to be reported.\n",
                 iutils_get_trimmed_fw_version(hba->PortalInfo.FWVersion));
        break;
      case 13:
        TCIX_LOG(TCIX_LVL_INFO, "%s", kNoBios);
        break;
      default:
        TCIX_LOG(TCIX_LVL_INFO, "BIOS/UEFI is not loaded on this Port.\n");
        break;
    }
    return TCIX_OK;
  }
  // Decides two parts of the display: with DHCP boot settings the mode and the identifiers are
  // shown, without them a plain enabled line.
  const bool dhcp_settings = hbaVersionCheck_BootcodeDhcp(hba) == 0;
  if (dhcp_settings) {
    show_mode(hba);
  } else {
    show(b, TCIX_LVL_INFO, "Enabled: %s\n", hbaBootcode_IsEnabled(hba) != 0 ? "True" : "False");
  }
  show_target(b, "Primary", b.PriID, b.PriLUN);
  show_target(b, "Secondary", b.SecID, b.SecLUN);
  if (dhcp_settings) {
    const BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
    show(b, TCIX_LVL_INFO, "Vendor ID = %s\n", id_text(d.VendorID, sizeof d.VendorID, d.VendorIDLength).c_str());
    show(b, TCIX_LVL_INFO, "Alt Client ID = %s\n",
         id_text(d.AltClientID, sizeof d.AltClientID, d.AltClientIDLength).c_str());
  }
  // The minor number is padded to two digits, so 1 and 5 show as 1.05.
  show(b, TCIX_LVL_INFO, "Version: %d.%02d\n", b.MajorVer, b.MinorVer);
  if (CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0) {
    ISDM_BOOT_VERSIONS v{};
    // One call fetches all three versions, so its failure shows NA on all three lines.
    const bool got = SDGetiSCSIBootVersions(hba->device, &v) == 0;
    show(b, TCIX_LVL_INFO, "BIOS Version = %s\n", got ? bounded(v.BIOS, sizeof v.BIOS).c_str() : "NA");
    show(b, TCIX_LVL_INFO, "FCode Version = %s\n", got ? bounded(v.FCode, sizeof v.FCode).c_str() : "NA");
    show(b, TCIX_LVL_INFO, "EFI Version = %s\n", got ? bounded(v.EFI, sizeof v.EFI).c_str() : "NA");
  } else {
    const std::string full = bounded(b.FullVersion, sizeof b.FullVersion);
    show(b, TCIX_LVL_INFO, "Full Version: %s\n", full.empty() ? "NA" : full.c_str());
  }
  return TCIX_OK;
}

int hbaBootcode_DisplayBootcodeInfo(void) {
  const int rc = hbaBootcode_DisplayBootcodeByInstance(HBA_getCurrentInstance());
  pause_step();
  return rc;
}

// Asks for the boot mode and edits the port's copy. The version check picks the dialog: 0 gives
// the full list, kBoardWithoutDhcpBoot the two-choice list, and another value a message with no
// change.
int hbaBootcode_setBootcodeMode(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!boot_settings_read(hba)) return TCIX_ERR_EXTENDED;
  BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  if (checkBootcodeSupport(&b) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", kNoBios);
    pause_step();
    return TCIX_ERR_NOT_SUPPORTED;
  }
  // DHCP counts as off when the port's interface settings are not loaded, which rules out modes 3
  // to 5.
  const int dhcp = hba->IFW != nullptr ? getTCPDHCP(&hba->IFW->IFW_image, nullptr) : 0;
  const int ibm = isIBMCard(hba);
  const int gate = hbaVersionCheck_BootcodeDhcp(hba);
  char line[kLine];
  if (gate == kBoardWithoutDhcpBoot) {
    TCIX_LOG(TCIX_LVL_INFO,
             "Choose from one of the following modes:\n1) BIOS/UEFI Boot Disabled\n2) BIOS/UEFI Boot Manual Mode\n");
    if (ui_readUserInput(line, sizeof line) != TCIX_OK) return invalid_choice();
    if (std::strcmp(line, "1") == 0) {
      // One bit is set and the other cleared, so the pair never contradicts itself: Flags 0x0008
      // becomes 0x0002 here. These are the bits hbaBootcode_IsEnabled_iSCSI reads when the version
      // check is not 0.
      b.Flags = static_cast<std::uint16_t>((b.Flags | kBiosDisabled) & ~kBiosBootEnabled);
    } else if (std::strcmp(line, "2") == 0) {
      b.Flags = static_cast<std::uint16_t>((b.Flags & ~kBiosDisabled) | kBiosBootEnabled);
    } else {
      return invalid_choice();
    }
    hba->BootcodeInfo.modified = 1;
    return TCIX_OK;
  }
  if (gate != 0) {
    TCIX_LOG(TCIX_LVL_INFO,
             "This Board Model does not support setting the BIOS/UEFI mode.\nUse Ordwell to enable BIOS/UEFI.\n");
    pause_step();
    return TCIX_OK;
  }
  // Just a label on modes 3 to 5; the refusal itself comes from validateBotcodeUserInput further
  // down.
  const char* off = dhcp != 0 ? "" : " (Disabled)";
  TCIX_LOG(TCIX_LVL_INFO, "Choose from one of the following modes:\n");
  TCIX_LOG(TCIX_LVL_INFO, "1) BIOS/UEFI Boot Disabled\n2) BIOS/UEFI Boot Manual Mode\n");
  TCIX_LOG(TCIX_LVL_INFO, "3) BIOS/UEFI Boot DHCP-Root Path%s\n4) BIOS/UEFI Boot DHCP-Vendor%s\n", off, off);
  TCIX_LOG(TCIX_LVL_INFO, "5) BIOS/UEFI Boot DHCP-Auto%s\n", off);
  if (ibm != 0) TCIX_LOG(TCIX_LVL_INFO, "6) BIOS/UEFI Boot Auto\n7) BIOS/UEFI Boot System Mode\n");
  if (dhcp == 0) TCIX_LOG(TCIX_LVL_INFO, "(BIOS/UEFI Boot DHCP Mode is not available unless HBA DHCP is on)\n");
  TCIX_LOG(TCIX_LVL_INFO, "Please Enter Selection: ");
  int mode = 0;
  // The order matters: mode holds the user's number only once small_number has accepted the line.
  // On a card that is not IBM, 6 is refused although it is a number.
  if (ui_readUserInput(line, sizeof line) != TCIX_OK || !small_number(line, &mode) ||
      validateBotcodeUserInput(dhcp, ibm, mode) != TCIX_OK)
    return invalid_choice();
  // Also marks the boot settings as modified, so nothing more is needed here.
  return setBootcodeFlags(hba, mode);
}

int hbaBootcode_SetVendorID(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  return ask_id("Enter the Vendor ID (8 char max): ",
                "The Vendor ID entered is more than\n8 chars and has been truncated.\n", 8, d.VendorID,
                sizeof d.VendorID, &d.VendorIDLength);
}

int hbaBootcode_SetAltClientID(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  BOOTCODEDHCPISCSI& d = hba->BootcodeInfo.BootcodeDhcpData;
  // The limit of 7 is the dialog's own: hbaBootcode_SetAltClientID_cl cuts at the size of the
  // vendor field instead.
  return ask_id("Enter the Alt Client ID (7 char max): ",
                "The Alt Client ID entered is more than\n7 chars and has been truncated.\n", 7, d.AltClientID,
                sizeof d.AltClientID, &d.AltClientIDLength);
}

int hbaBootcode_SetPri(void) { return set_target_item(true); }
int hbaBootcode_SetSec(void) { return set_target_item(false); }

int hbaBootcode_WriteBootcodeCode(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int instance = HBA_getCurrentInstance();
  int rc = TCIX_OK;
  // A nonzero answer means not supported, here and in the hardware test below. Both cases print a
  // warning and leave rc at TCIX_OK.
  if (OSD_FWSupportsReadBootcode(hba->PortalInfo.FWVersion, hba->hbaModel) != 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "The FW version loaded (%s) does not permit the BIOS/UEFI updated.\n",
             iutils_get_trimmed_fw_version(hba->PortalInfo.FWVersion));
  } else if (OSD_HWSupportsBootcode() != 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "%s", kNoBios);
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Downloading BIOS/UEFI\n");
    const std::uint32_t model = hba->hbaModel;
    const char* label =
        model == 0x4022 || model == 0x4032 || CORE_IsiSCSIGen2ChipSupported(model) != 0 ? "Bootcode" : nullptr;
    // The image path is read from row 11 of the option table, so it has to be stored there before
    // this item runs.
    const auto* file = static_cast<const char*>(paramTable[11].value);
    rc = HBA_FirmwareUpd(instance, file, kBootImageKind, label, 0);
    if (rc == TCIX_OK) {
      // The port is read again so that its copy matches the new boot code; if that fails, its code
      // becomes the answer although the download succeeded.
      rc = HBA_RefreshByInst(instance);
    } else if (rc == kBadChecksum && SDEraseBootCode(hba->device) == 0) {
      // A half-written boot code must not run: it is erased.
      TCIX_LOG(TCIX_LVL_ERROR,
               "The checksum test failed due to a corrupt BIOS/UEFI file\nor problems during download.\nBIOS/UEFI has "
               "been erased to avoid major failure of the HBA.\n");
      // The port is read again to show it has no boot code; the download
      // itself failed, and that stays the answer.
      HBA_RefreshByInst(instance);
    } else {
      // Also reached after a bad checksum when the erase failed, so the message about erased boot
      // code is never shown for code still in place.
      TCIX_LOG(TCIX_LVL_ERROR, "An Error occurred downloading the BIOS/UEFI\n");
    }
  }
  pause_step();
  return rc;
}

int HBABOOTCODE_Menu(void) { return ui_enterMenu(&hbaBootcodeTbl); }

int HBABOOTCODE_ExitMenu(void) {
  const int instance = HBA_getCurrentInstance();
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  // Changed interface settings count as well as changed boot settings, and IFW may be null when
  // they are not loaded.
  if (hba != nullptr && (hba->BootcodeInfo.modified != 0 || (hba->IFW != nullptr && hba->IFW->modified != 0)))
    HBA_askToSaveChanges(instance);
  // Cleared whatever came of the save question, whose result is not looked at.
  hbaBootcodeTbl.active = 0;
  return TCIX_OK;
}

}  // extern "C"
