// The port table on the console: the one-line summary of a port and the list
// of all ports, the interactive choice of the current port, a port's firmware
// settings by parameter group and the complete per-port report, and the chip
// revision text.
#include <cstdio>
#include <cstring>

#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

// Prints what the console shows about ports: a short summary, a numbered list, the firmware
// settings by parameter group and a full report per port. Ports are looked up by table slot, and
// the outer calls build on the inner ones: the report runs the summary and the settings listing,
// and the settings listing filters the rows of a parameter table by group bits. Text comes from
// the port entry and its firmware image, which may not have been read yet. Choosing a port
// interactively also changes shared state: the current instance, the instance option and the
// parameter table that later listings read.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

// The one IPv4 address state shown without a remark; the summary marks an address in another state
// as not active.
constexpr std::uint8_t kAddressValid = 5;
constexpr const char* kNoPorts = "No HBAs Detected in system\n\n";

// The check answers with a status code, so TCIX_OK means yes here.
bool field_output() { return checkFieldOutput() == TCIX_OK; }

// Output without the trace prefix, as the field form and the firmware line
// need it.
struct BareOutput {
  // The previous mode is saved rather than assumed off, so one of these can live inside another
  // and the outer mode survives the inner one's end.
  BareOutput() : saved_(trace_get_display_str_only()) { trace_set_display_str_only(1); }
  ~BareOutput() { trace_set_display_str_only(saved_); }
  BareOutput(const BareOutput&) = delete;
  BareOutput& operator=(const BareOutput&) = delete;

 private:
  int saved_;
};

// Guards table lookups by instance; the upper bound is exclusive, so kHbaTableSlots itself is
// refused.
bool slot_ok(int instance) { return instance >= 0 && instance < kHbaTableSlots; }

// The heading is used as a format string and must hold exactly one %d, which receives the
// instance.
int group_display(paramEntry_t* table, hbaEntry_t* hba, std::uint32_t group, const char* heading, int instance) {
  OUT(heading, instance);
  return HBA_DisplayGeneralGroupSetting(table, hba, group);
}

}  // namespace

namespace tcix {

// Returns the SDM status, not a TCIX code. The structure is cleared first because
// displayFWVersionAndType goes on to use it even when the call fails.
int read_chip_property(hbaEntry_t* hba, CHIPINFO* chip) {
  std::memset(chip, 0, sizeof *chip);
  const SDMGT_STATUS rc = SDGetHbaDeviceChipPropertyiSCSI(hba->device, chip);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetHbaDeviceChipPropertyiSCSI rc=0x%x\n", hba->tableInst, rc);
  if (rc != SDMGT_NONE)
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d SDGetHbaDeviceChipPropertyiSCSI return code = 0x%x\n", hba->tableInst,
             rc);
  return static_cast<int>(rc);
}

// The copper tests come first and win: a port of type 2 on board 24 is reported as Copper, not
// Fiber.
const char* connection_type(const hbaEntry_t* hba, const CHIPINFO& chip) {
  if (hba->PortalInfo.Type == 1 || chip.boardId == 4 || chip.boardId == 24) return "Copper";
  if (hba->PortalInfo.Type == 2) return "Fiber";
  return "Unknown";
}

// Copies a fixed-width field that may lack a terminator and always terminates the result, unless
// size is 0, where size - 1 would wrap around. A full 16-byte field copied into 17 bytes keeps all
// 16 characters and gets its terminator at out[16]; copied into 8 bytes it keeps 7.
void bounded_text(char* out, std::size_t size, const void* field, std::size_t field_size) {
  if (size == 0) return;
  const std::size_t n = strnlen(static_cast<const char*>(field), field_size < size - 1 ? field_size : size - 1);
  std::memcpy(out, field, n);
  out[n] = '\0';
}

}  // namespace tcix

using tcix::bounded_text;

extern "C" {

// Prints the line whatever the chip read returned, and hands that SDM status back as the result.
// The prefix may be null.
ZV_API int displayFWVersionAndType(hbaEntry_t* hba, const char* prefix, int newline) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  CHIPINFO chip;
  const int rc = tcix::read_chip_property(hba, &chip);
  char version[sizeof hba->PortalInfo.FWVersion + 1];
  bounded_text(version, sizeof version, hba->PortalInfo.FWVersion, sizeof hba->PortalInfo.FWVersion);
  // Created after the chip read, so the trace lines of that read keep their usual form. The mode
  // lasts until the return, and the caller's next output is back in the earlier one.
  BareOutput bare;
  if (prefix != nullptr) OUT("%s", prefix);
  if (newline != 0)
    OUT("FW Version: %s Type: %s%s\n", iutils_get_trimmed_fw_version(version), tcix::connection_type(hba, chip), "");
  else
    OUT("FW Version: %s Type: %s%s", iutils_get_trimmed_fw_version(version), tcix::connection_type(hba, chip), "");
  return rc;
}

ZV_API int HBA_displayHBA(hbaEntry_t* hba, int numbering, int /*unused*/) {
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  const bool interactive = in_interactive_mode() != 0;
  // In interactive mode a nonzero numbering argument gives one-based numbers, so table instance 0
  // appears as 1; otherwise the raw instance is printed.
  const int number = interactive && numbering != 0 ? hba->tableInst + 1 : hba->tableInst;
  char number_text[16];
  std::snprintf(number_text, sizeof number_text, "%2d.", number);
  OUT("%s HBA: %d Port: %d HBA Port %s: %d HBA Model: %.63s\n", number_text, hba->hbaNumber, hba->hbaPort,
      interactive ? "Index" : "Instance", number, hba->modelName);
  char serial[sizeof hba->PortalInfo.SerialNumber + 1];
  bounded_text(serial, sizeof serial, hba->PortalInfo.SerialNumber, sizeof hba->PortalInfo.SerialNumber);
  OUT("    HBA Serial Number: (%s)", serial);
  displayFWVersionAndType(hba, " ", 0);
  OUT("\n");

  const INITFWISCSI* image = hba->IFW != nullptr ? &hba->IFW->IFW_image : nullptr;
  char address[20] = "0.0.0.0";
  if (image != nullptr) HBA_IPAdd2Str(image->IPAddr.IPAddress, address);
  // Tested before the address state, so a disabled IPv4 is reported as such whatever the image
  // holds. The question is asked only for ports that support IPv6.
  if (hba->IPv6Supported != 0 && HBA_isIPv4Enabled(hba->tableInst) == 0) {
    OUT("    IP Address: %s\n", "0.0.0.0 (IPv4 Disabled)");
  } else if (image != nullptr && image->IPv4AddrState != kAddressValid) {
    OUT("    IP Address: %s %s\n", address, "(Not Active)");
  } else {
    OUT("    IP Address: %s\n", address);
  }
  // sizeof does not evaluate its operand, so these sizes are valid even when image is null.
  char alias[sizeof image->Alias + 1] = "";
  char name[sizeof image->iSCSIName + 1] = "";
  if (image != nullptr) {
    bounded_text(alias, sizeof alias, image->Alias, sizeof image->Alias);
    bounded_text(name, sizeof name, image->iSCSIName, sizeof image->iSCSIName);
  }
  OUT("    Alias: %s\n", alias);
  OUT("    iSCSI Name: %s  \n", name);
  if (hba_isK7X(hba->tableInst) != 0) OUT("    PCI Function Number: %x\n", hba->NodeInfo.PCIFunction);
  return TCIX_OK;
}

// Instances come from option values and table walks; one outside the table
// is an empty slot rather than a read past it.
ZV_API int HBA_displayHBAInst(int instance, int numbering, int unused) {
  if (!slot_ok(instance)) return TCIX_ERR_BAD_HBA;
  return HBA_displayHBA(HBA_getHBA(instance), numbering, unused);
}

// An empty slot makes the summary return an error before it prints, so it is passed over and not
// counted. The running number starts at 1 and serves the summary merely as a nonzero numbering
// argument.
ZV_API int listHBAs(void) {
  int shown = 0, running = 1;
  for (int slot = 0; slot < kHbaTableSlots; ++slot)
    if (HBA_displayHBAInst(slot, running++, 1) == TCIX_OK) ++shown;
  if (shown == 0) {
    OUT("%s", kNoPorts);
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return TCIX_OK;
}

int HBA_listHBAInstances(void) {
  const int rc = listHBAs();
  pause_step();
  return rc;
}

int HBA_selectHBAInstance(void) {
  hbaEntry_t* current = HBA_getCurrentHBA();
  if (current == nullptr || current->tableInst == -1) {
    OUT("%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  for (;;) {
    if (listHBAs() != TCIX_OK) return TCIX_OK;
    const int rc = readInstParam();
    if (rc != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
      OUT("Press a key to continue.\n");
      // The end of the operator's input ends the choice: asking again would
      // never get an answer.
      if (std::getchar() == EOF) return rc;
      continue;
    }
    // The row is read after readInstParam has succeeded, since its value is the operator's entry.
    const paramEntry_t& row = paramTable[kOptInstance];
    if (row.value == nullptr) return TCIX_ERR_BAD_INSTANCE;
    const std::int32_t wanted = *static_cast<const std::int32_t*>(row.value);
    int chosen = -1;
    // The entry counts filled slots from 1, not table slots: with slots 0 and 3 filled, 2 chooses
    // slot 3. Zero, a negative number or one beyond the last filled slot leaves chosen at -1, and
    // the list is shown again.
    for (int slot = 0, filled = 0; slot < kHbaTableSlots && chosen < 0; ++slot)
      if (HBA_getHBA(slot) != nullptr && ++filled == wanted) chosen = slot;
    if (chosen < 0) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:paramTable[PARAMTBL_INST] is 0x%x\n", static_cast<unsigned>(wanted));
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
      continue;
    }
    // The option is overwritten along with the current instance, so from here on it holds a table
    // slot instead of the position that was typed.
    HBA_setCurrentInstance(chosen);
    *static_cast<std::int32_t*>(paramTable[kOptInstance].value) = chosen;
    hbaEntry_t* hba = HBA_getHBA(chosen);
    // The flag is set in the shared HBAParam table, not in the port entry; settings listings then
    // mark the row with (*).
    if (OSD_DelayedAckSupported(hba->PortalInfo.FWVersion, hba->hbaModel) != 0)
      HBAParam[HBAP_AFW_Delayed_Ack].type |= kParamReadOnly;
    hbaVersionCheck_SetHBAParams(hba);
    TCIX_LOG(TCIX_LVL_TRACE, "DBG:currentHBAInstance set to %d\n", chosen);
    return rc;
  }
}

// Walks the table up to the row with id -1, which must therefore exist. A null image is passed on
// to the value reader, and rows it cannot read are left out without failing the listing.
ZV_API int HBA_DisplayGeneralGroupSetting(paramEntry_t* table, hbaEntry_t* hba, std::uint32_t group) {
  if (table == nullptr || hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  void* image = hba->IFW != nullptr ? &hba->IFW->IFW_image : nullptr;
  for (int i = 0; table[i].id != -1; ++i) {
    paramEntry_t& r = table[i];
    char value[256] = {};
    // A row whose value cannot be read has nothing to show.
    if (HBA_getCharVal(&r, image, value) != TCIX_OK) continue;
    value[sizeof value - 1] = '\0';
    // A row needs all bits of the group, and may belong to several: mask 0x14 is listed under 0x4
    // and under 0x10. The hidden mark is compared with the whole mask, not as a bit.
    if (r.mask == kParamHidden || (r.mask & group) != group) continue;
    const char* name = r.name != nullptr ? r.name : "";
    // These checks answer nonzero when the row is to be left out.
    if ((std::strcmp(name, "ZIO") == 0 || std::strcmp(name, "FW_ZIO_Enable_Mode") == 0) && checkIfZIOSupported() != 0)
      continue;
    if (std::strcmp(name, "ENABLE_4022IPV4") == 0 && checkENABLE_4022IPV4() != 0) continue;
    // Only second-generation ports have the window size; the row's read
    // answers its refusal on the others, which is no value to show.
    if (std::strcmp(name, "K7X_TCP_Max_Window_Size") == 0 && hba_isK7X(hba->tableInst) == 0) continue;
    // The field form prints bare values, each followed by a bar, with neither name nor line end;
    // HBA_DisplayFWSettings closes the line after the last group.
    if (field_output()) {
      BareOutput bare;
      OUT("%s|", value);
    } else {
      OUT("%-35.255s :  %s%s\n", name, value, (r.type & kParamReadOnly) != 0 ? "(*)" : "");
    }
  }
  return TCIX_OK;
}

ZV_API int HBA_DisplayFWGroupSetting(hbaEntry_t* hba, std::uint32_t group) {
  return HBA_DisplayGeneralGroupSetting(HBAParam, hba, group);
}

ZV_API int HBA_DisplayFWSettings(int instance) {
  hbaEntry_t* hba = slot_ok(instance) ? HBA_getHBA(instance) : nullptr;
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The image is read on first need. The result is not examined: if no memory was available, IFW
  // stays null and the listing continues without an image.
  if (hba->IFW == nullptr) HBA_getHbaIFW(instance);
  const bool fields = field_output();
  if (fields) {
    BareOutput bare;
    OUT("%s", "");
  }
  // Results are combined with OR, so a later group that succeeds cannot hide an earlier failure.
  int rc = 0;
  // The two arrangements use separate group bits, 0x100000 and up against 0x4 to 0x10000, so a row
  // appears in each according to its own mask bits.
  if (hba_use_new_FW_arrangement() != 0) {
    rc |= group_display(HBAParam, hba, 0x100000, "*** Displaying ISCSI Settings inst=%d ***\n", instance);
    rc |= group_display(HBAParam, hba, 0x200000, "*** Displaying Firmware Settings inst=%d ***\n", instance);
    rc |= group_display(HBAParam, hba, 0x400000, "*** Displaying IPv4 Settings inst=%d ***\n", instance);
    if (hba->IPv6Supported != 0)
      rc |= group_display(HBAParam, hba, 0x800000, "*** Displaying IPv6 Settings inst=%d ***\n", instance);
  } else {
    rc |= group_display(HBAParam, hba, 0x4, "*** Displaying ISCSI Settings inst=%d ***\n", instance);
    rc |= group_display(HBAParam, hba, 0x10, "*** Displaying Firmware Settings inst=%d ***\n", instance);
    rc |= group_display(HBAParam, hba, 0x80, "*** Displaying Device Settings inst=%d ***\n", instance);
    rc |= group_display(HBAParam, hba, 0x400, "*** Displaying Basic Settings inst=%d ***\n", instance);
    rc |= group_display(HBAParam, hba, 0x800, "*** Displaying Advanced Settings inst=%d ***\n", instance);
    // Printed without a heading of its own, so these rows continue the Advanced Settings block.
    if (hba->hbaModel != 0x4010) rc |= HBA_DisplayGeneralGroupSetting(HBAParam, hba, 0x1000);
    if (hba->IPv6Supported != 0) {
      rc |= group_display(HBAParam, hba, 0x8000, "*** Displaying IPv6 Settings inst=%d ***\n", instance);
      rc |= group_display(HBAParam, hba, 0x10000, "*** Displaying IPv6 TCP Settings inst=%d ***\n", instance);
    }
  }
  if (hba->hbaModel != 0x4010) {
    OUT("*** Displaying Remaining parameters inst=%d ***\n", instance);
    // Without an image the support is shown as off.
    const bool acb = hba->IFW != nullptr && hba->IFW->acbSupported != 0;
    OUT("%-35s :  %s%s\n", "ACB_Supported", acb ? "on" : "off", "(*)");
  }
  if (!fields) {
    OUT("Values noted with (*) are read only.\n");
  } else {
    BareOutput bare;
    OUT("\n");
  }
  return rc;
}

ZV_API int HBA_DisplayInstFWSet(int instance) {
  // Checked before the banner, so an empty slot prints nothing.
  if (!slot_ok(instance) || HBA_getHBA(instance) == nullptr) return TCIX_ERR_BAD_INSTANCE;
  OUT("\n");
  OUT("*******************************\n");
  OUT("*** Displaying Port inst=%d ***\n", instance);
  OUT("*******************************\n");
  OUT("*** Displaying HBA (Adapter) Level Information inst=%d ***\n", instance);
  // Each part is shown; the first that could not be is the result.
  int rc = SHBA_Display_hbaparms_hbaparams(instance);
  auto keep = [&rc](int part) {
    if (rc == TCIX_OK) rc = part;
  };
  OUT("*** Displaying Port General Summary Information inst=%d ***\n", instance);
  // The -1 counts as a nonzero numbering argument: in interactive mode instance 0 is summarised as
  // Index 1, while the headings here say inst=0.
  keep(HBA_displayHBAInst(instance, -1, 0));
  keep(HBA_DisplayHBANetSet(instance, 0));
  keep(HBA_DisplayFWSettings(instance));
  return rc;
}

ZV_API int HBA_DisplayAllFWSet(void) {
  int shown = 0;
  bool failed = false;
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    HBA_setCurrentInstance(slot);
    // After the first slot that does not return TCIX_OK no further report is printed, but the loop
    // still moves the current instance, which ends on the last slot. Ports shown before that point
    // make the result TCIX_OK.
    if (failed) continue;
    if (HBA_DisplayInstFWSet(slot) == TCIX_OK)
      ++shown;
    else
      failed = true;
  }
  if (shown == 0) {
    OUT("%s", kNoPorts);
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return TCIX_OK;
}

// The result lives in one static buffer that the next call overwrites, so a caller that needs two
// revisions must copy the first. It must not be freed.
ZV_API const char* HBA_getChipRevisionString(int instance) {
  static char text[8];
  std::memset(text, 0, sizeof text);
  const hbaEntry_t* hba = slot_ok(instance) ? HBA_getHBA(instance) : nullptr;
  if (hba == nullptr) {
    std::snprintf(text, sizeof text, "NA");
    return text;
  }
  const unsigned v = hba->ChipInfo.ChipVersion;
  const char* name = nullptr;
  // Revision names apply to K7X ports alone: 0x55 becomes B1 there and the text 0x55 on others. A
  // K7X value outside the list is also shown in hexadecimal.
  if (hba_isK7X(instance) != 0) {
    switch (v) {
      case 1:
      case 0x50: name = "A0"; break;
      case 2:
      case 0x54: name = "B0"; break;
      case 0x55: name = "B1"; break;
      case 0x58: name = "C0"; break;
      case 0x5c: name = "D0"; break;
      default: break;
    }
  }
  char full[16];
  if (name != nullptr)
    std::snprintf(full, sizeof full, "%s", name);
  else
    std::snprintf(full, sizeof full, "0x%x", v);
  // At most six characters are kept, enough for 0x and four hexadecimal digits.
  std::snprintf(text, 7, "%s", full);
  TCIX_LOG(TCIX_LVL_TRACE, "In HBA_getChipRevisionString: chipRevision=0x%x translated to chipRevisionString=%s\n", v,
           text);
  return text;
}

}  // extern "C"
