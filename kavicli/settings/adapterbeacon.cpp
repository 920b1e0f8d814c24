/*
 * Shows, toggles and sets the beacon of one port for the command line, and runs the interactive
 * menus that flash an adapter or its targets. The show and toggle commands go by the mode kept in
 * the port's record, while GetAdapterBeaconStatus and UpdateAdapterBeacon ask the driver. An
 * adapter's beacon is changed through SDUpdateBeaconControl, and the menu stores the new mode in
 * the record once the driver has accepted it. Targets are instead collected in a shared beacon
 * list, which a worker started from the menu serves and which is reset and freed when the user
 * leaves.
 */
#include "settings/adapterbeacon.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcdrv/sdmapi.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "targets/beacon.h"
#include "xml/xml.h"

namespace {

constexpr const char* kNoHba = "Unable to locate the specified HBA!";
constexpr const char kEnter[] = "\n\tPress <Enter> to continue: ";

void pause_for_enter() {
  tcfxDiagnosticsPrint(kEnter);
  TCFX_GetEnterKeystroke();
}

// Chip codes 0 and 1 and these adapters have no beacon.
bool has_no_beacon(const SDMDevice* d) {
  // GetAdapterBeaconStatus repeats the chip code test on its own, because it answers 8 for those
  // chips but 0 for the other adapters matched here.
  return CoreGetKXCType(d) <= 1 || isEServerBladeCenterHBA(d) || isMezzHBA(d) || isOstrelHBA(d) ||
         isEbbardHBA(d) || isK7XHBA(d) || isVirtualPortHBA(d) || isFCOeHBA(d);
}

// The mode kept in the port's record, or "not supported".
std::uint32_t kept_mode(const SDMDevice* d) {
  // The adapter test comes first, so whatever the record holds for a port without a beacon is
  // ignored.
  return has_no_beacon(d) ? ZV_BEACON_NOT_SUPPORTED : d->BeaconControlFlags;
}

// format holds "%lu" for the instance, then eight "%02X" for the port name.
void port_text(char* out, std::size_t size, const char* format, const SDMDevice* d) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  std::snprintf(out, size, format, static_cast<unsigned long>(d->DeviceNumber), w[0], w[1], w[2], w[3], w[4], w[5],
                w[6], w[7]);
}

// A macro rather than a constant, so that the compiler joins it with the neighbouring literals
// into one format string.
#define ZV_WWPN "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
constexpr const char* kUnsupported = "Beaconing is unsupported with current HBA (Instance %lu WWPN " ZV_WWPN ")!";
constexpr const char* kUnreadable = "Unable to read the beacon state of HBA (Instance %lu - WWPN " ZV_WWPN ")!";

// Ties a request to the driver with its two outcome texts. Both texts are formats for port_text
// and must take the instance and the eight port name bytes, in that order.
struct ToggleTexts {
  std::uint32_t ask;
  const char* done;
  const char* failed;
};
constexpr ToggleTexts kTurnOn = {SDMGT_BEACON_ON, "Beacon ON (HBA instance %lu WWPN " ZV_WWPN ")",
                                 "Failed to turn on HBA beaconning (Instance %lu - WWPN " ZV_WWPN ")!"};
constexpr ToggleTexts kTurnOff = {SDMGT_BEACON_OFF, "Beacon OFF (HBA instance %lu WWPN " ZV_WWPN ")",
                                  "Failed to turn off HBA beaconning (Instance %lu - WWPN " ZV_WWPN ")!"};

// Asks the driver for the change; the text of the outcome in text.
int change(SDMDevice* d, const ToggleTexts& t, char* text, std::size_t size) {
  zvcli::begin_change();
  const std::uint32_t s = SDUpdateBeaconControl(static_cast<std::int32_t>(d->DeviceHandle), t.ask);
  port_text(text, size, s == 0 ? t.done : t.failed, d);
  // Every driver error becomes 242; its own status is not passed on.
  return s == 0 ? 0 : 242;
}

// Text on the console, or a whole status document in XML mode.
void report(int result, const char* text) {
  if (bXmlOutPut != 0)
    XML_EmitStatusMessage(result != 0 ? 1 : 0, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

int back_to_main(SDMDevice*) { return TCFX_RETURN_TO_MAIN_MENU; }
int locate_hba(SDMDevice*) { return ToggleFlashHBALed_MENU_Display(); }
int locate_targets(SDMDevice*) { return FlashDeviceBeacon_Menu_Display(); }

// Both flags must be set; a target with just one of them is reported as offline or unconfigured
// and is not listed.
bool target_ready(const SDMTarget* t) { return (t->TargetAgentFlags & 0x2) != 0 && (t->TargetFlags & 0x1) != 0; }

// Adds or removes the target of the beacon list; false when it cannot be
// added.
bool toggle_target(SDMDevice* d, SDMTarget* t) {
  const std::uint8_t* wwpn = t->DiscTargetProperty.PortWWN;
  // The target's flag decides the direction, and the list is searched before each change: a target
  // already gone is not deleted again, and one already present is not added twice.
  if (t->BeaconControlFlags == 1) {
    if (FindTargetInBeaconList(d, wwpn) != nullptr) DeleteBeaconEntryInBeaconTargetList(wwpn);
    t->BeaconControlFlags = 0;
    return true;
  }
  // The count is taken before the add, so with two targets listed the third is added with 2. On
  // failure the flag stays as it was.
  if (FindTargetInBeaconList(d, wwpn) == nullptr &&
      AddTargetToBeaconTargetList(d, wwpn, "on", static_cast<std::uint16_t>(CountTargetInBeaconList()), 0) != 0)
    return false;
  t->BeaconControlFlags = 1;
  return true;
}

// The targets of one port, picked until the user leaves: -3 leaves the
// screen, -5 goes back to the port choice, -14 a target could not be listed.
int beacon_targets_of(SDMDevice* d) {
  for (;;) {
    SDMTarget* t = nullptr;
    const int r = MENU_Display_Select_Targets_to_FlashBeacon_For_HBA(d, &t);
    if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_RETURN_TO_MAIN_MENU) {
      // The reset is started while the list still exists; the list is freed after it.
      StartResetTargetBeacon(d);
      FreeBeaconTargetList();
      return r;
    }
    if (r == TCFX_NO_TARGETS) {
      tcfxDiagnosticsPrint("No fabric attached devices on selected HBA!\n");
      pause_for_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    // The user asked to start flashing: the thread is created only when the flags were updated,
    // otherwise the screen waits for Enter. Either way the target list is shown again.
    if (r == TCFX_TARGET_BEACON_CMD) {
      if (UpdateTargetBeaconControlFlag(d) == 0)
        CreateThreadForTargetBeacon(d);
      else
        pause_for_enter();
      continue;
    }
    // Any other result without a target shows the list again.
    if (r <= 0 || t == nullptr) continue;
    if (!target_ready(t)) {
      const std::uint8_t* w = t->DiscTargetProperty.PortWWN;
      char text[128];
      std::snprintf(text, sizeof text, "Target " ZV_WWPN " is offline/unconfigured!\n", w[0], w[1], w[2], w[3], w[4],
                    w[5], w[6], w[7]);
      tcfxDiagnosticsPrint(text);
      continue;
    }
    if (!toggle_target(d, t)) {
      StartResetTargetBeacon(d);
      FreeBeaconTargetList();
      // Unlike a plain return to the previous menu, this value also ends the port choice in
      // FlashDeviceBeacon_Menu_Display.
      return TCFX_RETURN_TO_PREV_MENU_AND_SAVE;
    }
  }
}

}  // namespace

extern "C" {

int DisplayBeaconStatusOfSingleHBA(SDMDevice* device) {
  if (device == nullptr) {
    report(8, kNoHba);
    return 8;
  }
  // Taken from the record without asking the driver, so it shows the last mode stored there.
  const std::uint32_t mode = kept_mode(device);
  char text[192];
  int result = 0;
  if (mode == SDMGT_BEACON_OFF) {
    port_text(text, sizeof text, "HBA instance %lu (WWPN " ZV_WWPN "): Beacon is OFF.", device);
  } else if (mode == SDMGT_BEACON_ON) {
    port_text(text, sizeof text, "HBA instance %lu (WWPN " ZV_WWPN "): Beacon is ON.", device);
  } else {
    port_text(text, sizeof text, kUnsupported, device);
    // Any mode other than on or off ends here, not just the "not supported" value.
    result = 243;
  }
  report(result, text);
  return result;
}

int SetAdapterBeacon(SDMDevice* device) {
  if (device == nullptr) {
    report(8, kNoHba);
    return 8;
  }
  const std::uint32_t mode = kept_mode(device);
  char text[192];
  // Stands when the mode is neither on nor off; otherwise change() replaces it with 0 or 242.
  int result = 243;
  if (mode == SDMGT_BEACON_OFF)
    result = change(device, kTurnOn, text, sizeof text);
  else if (mode == SDMGT_BEACON_ON)
    result = change(device, kTurnOff, text, sizeof text);
  else
    port_text(text, sizeof text, kUnsupported, device);
  report(result, text);
  return result;
}

// mode may be null when only the status is wanted. Without a port *mode is left untouched; on the
// other paths it is filled, even when the driver call fails.
int GetAdapterBeaconStatus(SDMDevice* device, std::uint32_t* mode) {
  if (device == nullptr) return 8;
  if (CoreGetKXCType(device) <= 1) {
    if (mode != nullptr) *mode = ZV_BEACON_NOT_SUPPORTED;
    return 8;
  }
  if (has_no_beacon(device)) {
    if (mode != nullptr) *mode = ZV_BEACON_NOT_SUPPORTED;
    return 0;
  }
  std::uint32_t read = 0;
  const std::uint32_t s = SDGetBeaconControl(static_cast<std::int32_t>(device->DeviceHandle), &read);
  if (s != 0) {
    TCLILogMessage(100, "GetAdapterBeaconStatus: SDGetBeaconControl returned 0x%0x (%s)\n", s, SDGetErrorString(s));
    // Replaces whatever the failed call left, so the caller gets "unknown" in *mode together with
    // the driver's status.
    read = ZV_BEACON_UNKNOWN;
  }
  // Passes on just the three values callers test for; anything else the driver reports becomes
  // "unknown".
  if (mode != nullptr)
    *mode = read == SDMGT_BEACON_OFF || read == SDMGT_BEACON_ON || read == ZV_BEACON_NOT_SUPPORTED ? read
                                                                                                   : ZV_BEACON_UNKNOWN;
  return static_cast<int>(s);
}

int UpdateAdapterBeacon(SDMDevice* device, std::uint32_t mode) {
  if (device == nullptr) return 8;
  std::uint32_t current = ZV_BEACON_NOT_SUPPORTED;
  // The status can be ignored: a failed read leaves "unknown" in current, which falls through to
  // 243 below.
  if (!has_no_beacon(device)) GetAdapterBeaconStatus(device, &current);
  const ToggleTexts* t = nullptr;
  if (current == SDMGT_BEACON_OFF) {
    // Nothing is sent unless the opposite state is asked for: off when already off returns 0, and
    // so does a mode that is neither on nor off.
    if (mode != SDMGT_BEACON_ON) return 0;
    t = &kTurnOn;
  } else if (current == SDMGT_BEACON_ON) {
    if (mode != SDMGT_BEACON_OFF) return 0;
    t = &kTurnOff;
  } else {
    return 243;
  }
  char text[192];
  const int result = change(device, *t, text, sizeof text);
  // The outcome text goes to the log only; the caller has to tell the user from the result.
  TCLILogMessage(100, "%s\n", text);
  return result;
}

int FlashBeacon_Menu_Init(void) { return 0; }
int TOGGLE_FLASH_HBA_LED_MENU_Init(void) { return 0; }

int FlashBeacon_Menu_Display(void) {
  for (;;) {
    // Labels of constant text: nothing to allocate or free per display.
    MenuItem items[] = {{"Return to Main Menu", back_to_main, 0},
                        {"Locate HBA", locate_hba, 0},
                        {"Locate Target(s)", locate_targets, 0},
                        {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};
    MenuInfo menu{};
    // The count must match the entries of items.
    MENU_Init(&menu, 4, "Beacon Menu", items);
    const int r = MENU_Display(&menu);
    // Only these two results leave; after any other the loop builds and shows the menu again.
    if (r == TCFX_RETURN_TO_MAIN_MENU || r == TCFX_RETURN_TO_PREV_MENU) return r;
  }
}

int ToggleFlashHBALed_MENU_Display(void) {
  for (;;) {
    SDMDevice* d = nullptr;
    std::uint32_t kept = 0;
    const int r = MENU_Display_Select_Beacon_HBA(&d, &kept, 1);
    if (r == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    // Previous on the port list is turned into the second-level value, not passed on as it came.
    if (r == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    if (r < 0 || d == nullptr) continue;
    // Preset so that a port without a beacon, for which the driver is not called, reaches the "not
    // supported" message below.
    std::uint32_t status = ZV_BEACON_NOT_SUPPORTED;
    // The action is the opposite of the kept state: off gives kTurnOn, on gives kTurnOff. Null
    // covers both "not supported" and "unreadable", which are told apart further down.
    const ToggleTexts* t = kept == SDMGT_BEACON_OFF ? &kTurnOn : kept == SDMGT_BEACON_ON ? &kTurnOff : nullptr;
    char text[192];
    if (t != nullptr) {
      zvcli::begin_change();
      status = SDUpdateBeaconControl(static_cast<std::int32_t>(d->DeviceHandle), t->ask);
      // Kept only once the driver took it: a refused change must not turn
      // the meaning of every later toggle round.
      if (status == 0) UpdateAdapterBeaconState(d, t->ask);
      TCLIMenuLogMessage(100, "ToggleFlashHBALed_MENU_Display: SDUpdateBeaconControl(0x%x) returned 0x%x\n", t->ask,
                         status);
    } else if (kept != ZV_BEACON_NOT_SUPPORTED) {
      // The state could not be read: the port has a beacon, whose state is
      // not known, so nothing is changed.
      port_text(text, sizeof text, kUnreadable, d);
      std::printf("%s\n", text);
      continue;
    }
    // Also true when the driver itself answers with this value. In the next branch t cannot be
    // null, because status differs from its preset only after a driver call made with t set.
    if (status == ZV_BEACON_NOT_SUPPORTED) {
      std::printf("HBA beacon is currently not supported with selected HBA!\n");
    } else if (status != 0) {
      // A refused change is said, as the command line says it.
      port_text(text, sizeof text, t->failed, d);
      std::printf("%s\n", text);
    }
  }
}

int FlashDeviceBeacon_Menu_Display(void) {
  for (;;) {
    SDMDevice* d = nullptr;
    const int r = MENU_Display_Select_PhysicalHBA_Or_ALL(&d, "Target Beacon Menu", 0);
    if (r == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    if (r == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    // An error or a choice without a port asks again.
    if (r < 0 || d == nullptr) continue;
    // These ports are turned away before their targets are listed, and the port choice is shown
    // again.
    if (isFCOeHBA(d)) {
      tcfxDiagnosticsPrint("FCoE Engine port selected!");
      pause_for_enter();
      continue;
    }
    const int t = beacon_targets_of(d);
    // A plain return to the previous menu, which a port without targets also gives, stays in the
    // loop and offers the ports again; the other two results leave.
    if (t == TCFX_RETURN_TO_MAIN_MENU || t == TCFX_RETURN_TO_PREV_MENU_AND_SAVE) return t;
  }
}

}  // extern "C"
