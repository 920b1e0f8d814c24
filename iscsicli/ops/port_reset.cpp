// Resetting a port, the boot protection that guards it, and the waits for a
// port's firmware or driver to become ready again.
#include <cstring>

#include "commands/options.h"
#include "ildapi.h"
#include "sddiag.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

namespace {

// Decides whether a port may be reset, resets it through the device library and polls until the
// firmware answers ready. The boot check comes first: a boot-enabled port on the adapter refuses
// the reset before the library is called. After a reset, the shared polling loop runs with the
// port-back rule, on both ports when the adapter has two; the address-block rule serves a separate
// wait. The boot state recorded at refresh is later compared with a new check to notice that boot
// was turned off. The save flag here is only stored and returned.
int g_saveWithoutAsking = 0;

constexpr std::uint32_t kPortFunctionReset = 0;
constexpr std::uint32_t kChipReset = 1;

const char kResetRefused[] =
    "The action you have performed requires an HBA reset.\nHowever, the BIOS/UEFI is enabled on iSCSI or FCoE and "
    "resetting the\nHBA may crash the system, so HBA reboot is not automatic.\nEither reboot the system now or "
    "disable BIOS/UEFI boot for\nthis HBA to update configuration.\n";

// One polling policy. Tries times interval bounds the sleeping, not the time spent in the library
// calls.
struct WaitRule {
  int tries;
  std::uint32_t interval_s;
  bool acb;  // the address-block rule; else the port-back rule
};

// Judges by the settings image held in memory, not by the port's live state; a port with no image
// loaded counts as having DHCP off.
bool dhcp_on(const hbaEntry_t* hba) {
  return hba->IFW != nullptr && (hba->IFW->IFW_image.DeviceInfo.TCPOptions & 0x200) != 0;
}

// Any nonzero firmware state is unready under both rules. The address-block rule then asks for
// dhcpState bit 0x4 only when the image has both DHCP and IPv4 on.
bool ready(const hbaEntry_t* hba, const FWSTATEPROPS& st, bool acb) {
  if (st.fwState != 0) return false;
  if (acb) {
    const bool ipv4_on = hba->IFW != nullptr && (hba->IFW->IFW_image.DeviceInfo.IPOptions & 0x8000) != 0;
    return !dhcp_on(hba) || !ipv4_on || (st.dhcpState & 0x4) != 0;
  }
  // The port-back rule ignores the image and looks at the reported bits: dhcpState 0x0 is ready,
  // 0x2 is still waiting, 0x6 is ready.
  return (st.dhcpState & 0x2) == 0 || (st.dhcpState & 0x4) != 0;
}

// The last status; *timed_out is set when every try was used.
SDMGT_STATUS wait_ready(hbaEntry_t* hba, const WaitRule& rule, bool* timed_out) {
  TCIX_LOG(TCIX_LVL_INFO, "inst %d Waiting for port to be ready\n", hba->tableInst);
  SDMGT_STATUS status = SDMGT_NONE;
  // Declared outside the loop because its final value tells the outcome: a break leaves it below
  // rule.tries, so equality means the tries ran out.
  int i = 0;
  for (; i < rule.tries; ++i) {
    FWSTATEPROPS st{};
    status = SDGetHbaFWStateProps(hba->device, &st);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetHbaFWStateProps rc=0x%x\n", hba->tableInst, status);
    if (status != SDMGT_NONE) TCIX_LOG(TCIX_LVL_LOW, "SDGetHbaFWStateProps return code = 0x%x\n", status);
    // An address-configuration flag means nothing on a port without DHCP.
    if (!dhcp_on(hba)) st.fwState = static_cast<std::uint16_t>(st.fwState & ~0x8u);
    // A failed read must not reach the readiness test: st starts zeroed, and a zero firmware state
    // with zero dhcpState would pass the port-back rule.
    if (status != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:Card not responsive waiting %d.\n", i);
      tcix_OSSSleep(rule.interval_s);
      continue;
    }
    if (ready(hba, st, rule.acb)) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:HBA ready! ...\n");
      break;
    }
    // Address configuration without a link will not finish.
    if (st.fwState == 0x8 && st.linkStatus == 0) break;
    TCIX_LOG(TCIX_LVL_LOW, "DBG:State not ready waiting %d..\n", i);
    tcix_OSSSleep(rule.interval_s);
  }
  if (status != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "SDGetHbaFWStateProps return code = 0x%x\n", status);
  *timed_out = i == rule.tries;
  if (*timed_out) TCIX_LOG(TCIX_LVL_ERROR, "Timedout waiting for card to return from reset\n");
  return status;
}

// Up to 70 sleeps of 1 s, so about 70 s at most plus the calls; the port-back wait below sleeps up
// to 32 x 4 = 128 s for each port.
constexpr WaitRule kAcbWait{70, 1, true};
constexpr WaitRule kPortBackWait{32, 4, false};

// True when the port answered ready (or ended its address configuration).
bool port_came_back(hbaEntry_t* hba) {
  bool timed_out = false;
  const SDMGT_STATUS rc = wait_ready(hba, kPortBackWait, &timed_out);
  return rc == SDMGT_NONE && !timed_out;
}

}  // namespace

extern "C" {

// Returns 1 only when boot is off on every port considered. A null port or one without a parent
// gives 0, so an unknown adapter is treated as not resettable. With just one port present, only
// the port passed in is checked.
ZV_API int HBA_canReset_impl(hbaEntry_t* hba) {
  if (hba == nullptr || hba->parent == nullptr) return 0;
  TCIX_LOG(TCIX_LVL_TRACE, "inst 0x%x HBA_dispHBAInfo", hba->tableInst);
  TCIX_LOG(TCIX_LVL_TRACE, "BOOTCODE-FLAGS-6 inst %d Flags=0x%x", hba->tableInst,
           hba->BootcodeInfo.BootcodeData.Flags);
  hbaEntry_t* first = hba->parent->port0;
  hbaEntry_t* second = hba->parent->port1;
  if (first != nullptr && second != nullptr) {
    // Either port of the adapter may carry the host's boot disk.
    if (hbaBootcode_IsEnabled(first) != 0) return 0;
    TCIX_LOG(TCIX_LVL_TRACE, "BOOTCODE-FLAGS-7 inst %d Flags=0x%x", second->tableInst,
             second->BootcodeInfo.BootcodeData.Flags);
    return hbaBootcode_IsEnabled(second) != 0 ? 0 : 1;
  }
  return hbaBootcode_IsEnabled(hba) != 0 ? 0 : 1;
}

ZV_API int HBA_canReset(int instance) { return HBA_canReset_impl(HBA_getHBA(instance)); }

// A refusal prints the explanation and returns TCIX_OK, so that result alone does not prove a
// reset took place. chipReset takes effect only on Gen2 chips; other models get the port function
// reset whatever the caller asked.
ZV_API int HBA_Reset_impl(int instance, int chipReset) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  // Pending image edits count as consumed from here, reset or not.
  if (hba->IFW != nullptr) hba->IFW->modified = 0;
  if (HBA_canReset(instance) == 0 || bootcode_was_bfsstate(instance) != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "%s", kResetRefused);
    if (checkPause() == TCIX_OK) ui_pause(nullptr);
    return TCIX_OK;
  }
  std::uint32_t options[2] = {kPortFunctionReset, 0};
  if (CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0) {
    if (chipReset != 0) {
      options[0] = kChipReset;
      TCIX_LOG(TCIX_LVL_TRACE,
               "Setting the resetParams.ResetOptions = SDMGT_DEF_HBA_CHIP_RESET before calling  SDResetHBA()");
    } else {
      TCIX_LOG(TCIX_LVL_TRACE,
               "Setting the resetParams.ResetOptions = SDMGT_DEF_PORT_FUNCTION_RESET before calling  SDResetHBA()");
    }
  } else {
    TCIX_LOG(TCIX_LVL_TRACE,
             "Setting the resetParams.ResetOptions = SDMGT_DEF_PORT_FUNCTION_RESET for "
             "non-CORE_IsiSCSIGen2ChipSupported before calling  SDResetHBA()");
  }
  TCIX_LOG(TCIX_LVL_INFO, "Resetting HBA.  This may take a few minutes.\n");
  // Placed after the refusals and right before the reset, so a pending interrupt can still end the
  // command while the adapter is untouched.
  tcix::begin_change();
  const SDMGT_STATUS rc = SDResetHBA(hba->device, options);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDResetHBA rc=0x%x\n", instance, rc);
  hba_SET_SDSet_iSNSDiscoveryConfig_CALLED(0);
  bool back = true;
  if (hba->parent != nullptr && hba->parent->port0 != nullptr && hba->parent->port1 != nullptr) {
    back = port_came_back(hba->parent->port0);
    // The call stands left of && so the second port is waited for even when the first did not come
    // back; swapping the operands would skip that wait. Two silent ports can mean about 256 s of
    // sleeping.
    back = port_came_back(hba->parent->port1) && back;
  } else {
    back = port_came_back(hba);
  }
  // A reset that failed or a port that never came back is not a success:
  // the callers report the result of the reset as the command's.
  if (rc != SDMGT_NONE || !back) return TCIX_ERR_RESET_HBA;
  return TCIX_OK;
}

ZV_API int HBA_Reset(int instance) { return HBA_Reset_impl(instance, 0); }

// Returns the last read's status; running out of tries is reported in the log, not in the result.
ZV_API int HBA_wait_for_set_acb_to_finish(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  bool timed_out = false;
  return static_cast<int>(wait_ready(hba, kAcbWait, &timed_out));
}

ZV_API int HBA_wait_for_port_to_come_back(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  bool timed_out = false;
  return static_cast<int>(wait_ready(hba, kPortBackWait, &timed_out));
}

// Polls the driver property rather than the firmware state, and the first successful read ends the
// wait. After 32 failures, 4 s apart, the last status is returned.
ZV_API int wait_for_driver(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  SDMGT_STATUS status = SDMGT_NONE;
  for (int i = 0; i < 32; ++i) {
    DRIVERINFO driver{};
    status = SDGetHbaDeviceDriverPropertyiSCSI(hba->device, &driver);
    if (status == SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:Driver ready! ...\n");
      return TCIX_OK;
    }
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetHbaDeviceDriverPropertyiSCSI return code = 0x%x\n", status);
    tcix_OSSSleep(4);
  }
  TCIX_LOG(TCIX_LVL_ERROR, "SDGetHbaDeviceDriverPropertyiSCSI return code = 0x%x\n", status);
  TCIX_LOG(TCIX_LVL_ERROR, "Timedout waiting for driver: 0x%x\n", status);
  return static_cast<int>(status);
}

ZV_API int HBA_setBootcodeEnabledAtRefresh(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // Stores the inverse of the reset check, so a port without a parent is also recorded as 1.
  hba->bootcodeEnabledAtRefresh = HBA_canReset_impl(hba) == 0 ? 1 : 0;
  return TCIX_OK;
}

ZV_API int HBA_changedFromEnabledToDisabled(hbaEntry_t* hba) {
  if (hba == nullptr) return 0;
  // Needs the value recorded at refresh: 1 then and resettable now gives 1. A record of 0 gives 0
  // whatever the boot state is now.
  return hba->bootcodeEnabledAtRefresh == 1 && HBA_canReset_impl(hba) == 1 ? 1 : 0;
}

ZV_API int HBA_SaveWithoutAsking(void) { return g_saveWithoutAsking; }
ZV_API int HBA_SetSaveWithoutAsking(int value) { return g_saveWithoutAsking = value; }

// The menu's "HBA Reset".
int HBA_bootHBA(void) {
  const int instance = HBA_getCurrentInstance();
  if (HBA_getHBA(instance) == nullptr) {
    TCIX_LOG(TCIX_LVL_WARNING, "No HBAs Detected in system\n\n");
    if (checkPause() == TCIX_OK) ui_pause(nullptr);
    return TCIX_ERR_BAD_INSTANCE;
  }
  TCIX_LOG(TCIX_LVL_INFO, "Do you want to reset the selected HBA now?\n");
  char answer[128];
  const int read = ui_readUserInput(answer, sizeof answer);
  if (read == kInputTooLong) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (read != TCIX_OK) return TCIX_ERR_INVALID_PARAM;  // end of input
  ui_strToUpper(answer);
  // Asks for a chip reset, unlike HBA_Reset, which passes 0. Any answer other than yes leaves the
  // port alone and still counts as success.
  return utils_theAnswerIsYES(answer) != 0 ? HBA_Reset_impl(instance, 1) : TCIX_OK;
}

}  // extern "C"
