/*
 * Keeps the linked list of target ports to be left out of the R/W buffer test, checks it against
 * the adapter's targets and starts the test. The list hangs from one global head, is filled before
 * the run and is emptied after it; when the check refuses, it stays as it was. The same code
 * decides whether a chip supports the chosen loopback type and pattern, and releases the stored
 * test results.
 */
#include "diag/params/exclusion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/diagstate.h"
#include "diag/params/diagparams.h"
#include "diag/services.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "zv/maker.h"

extern "C" {
// Null means no port is excluded. The list owns its nodes, which come from CoreZMalloc and go back
// through CoreFree.
DisableDiagDevice* g_SDMDisableDiagDeviceList = nullptr;
}

namespace {

// A refusal's message, as XML status or as a console line.
void say(const char* message) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

bool is_compliance_pattern(const char* text) {
  return striscmp(text, "CRPAT") == 0 || striscmp(text, "CJTPAT") == 0 || striscmp(text, "CSPAT") == 0;
}

// Whether no earlier node holds this port name: a target named twice is
// left out once, so only its first node counts.
bool first_listing(const DisableDiagDevice* node) {
  // The walk has no end test: it stops at the node itself at the latest, so the argument must
  // already be in the list.
  const DisableDiagDevice* first = g_SDMDisableDiagDeviceList;
  while (std::memcmp(first->PortName, node->PortName, sizeof node->PortName) != 0) first = first->next;
  return first == node;
}

bool chip_in(int chip, std::initializer_list<int> chips) {
  for (int c : chips)
    if (c == chip) return true;
  return false;
}

}  // namespace

extern "C" {

// Appends without looking for duplicates, so a port may be listed twice. A null name leaves the
// port name all zero, and a failed allocation returns 115 with the list unchanged.
int AddDeviceToDisableList(const std::uint8_t* portName, std::uint32_t entryNumber, int) {
  auto* node = static_cast<DisableDiagDevice*>(CoreZMalloc(sizeof(DisableDiagDevice)));
  if (node == nullptr) {
    TCLILogMessage(100, "Unable to allocate memory!");
    return 115;
  }
  if (portName != nullptr) std::memcpy(node->PortName, portName, sizeof node->PortName);
  node->EntryNumber = entryNumber;
  // Walking the address of each link makes the empty list no special case. The zeroed node already
  // has a null next, which ends the list.
  DisableDiagDevice** tail = &g_SDMDisableDiagDeviceList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return 0;
}

DisableDiagDevice* FindDeviceInDisableDiagList(const std::uint8_t* portName) {
  if (portName == nullptr) return nullptr;
  for (DisableDiagDevice* n = g_SDMDisableDiagDeviceList; n != nullptr; n = n->next)
    if (std::memcmp(n->PortName, portName, sizeof n->PortName) == 0) return n;
  return nullptr;
}

void DeleteDeviceFromDisableDiagList(const std::uint8_t* portName) {
  if (portName == nullptr) return;
  // Holding the address of the link lets the head be removed like any other node. Only the first
  // match goes, so a port listed twice is still found afterwards.
  for (DisableDiagDevice** at = &g_SDMDisableDiagDeviceList; *at != nullptr; at = &(*at)->next) {
    if (std::memcmp((*at)->PortName, portName, sizeof(*at)->PortName) != 0) continue;
    DisableDiagDevice* gone = *at;
    *at = gone->next;
    CoreFree(gone);
    return;
  }
}

void DeleteAllDeviceFromDisableDiagList(void) {
  while (g_SDMDisableDiagDeviceList != nullptr) {
    DisableDiagDevice* gone = g_SDMDisableDiagDeviceList;
    // The head moves on before the node is freed, so it never points at released memory.
    g_SDMDisableDiagDeviceList = gone->next;
    TCLILogMessage(100, "DeleteAllDeviceFromDisableDiagList: Removing node %d...", static_cast<int>(gone->EntryNumber));
    CoreFree(gone);
  }
}

// Counts nodes, duplicates included, unlike distinct_disabled_devices.
int CountDisableDiagDeviceList(void) {
  int n = 0;
  for (const DisableDiagDevice* d = g_SDMDisableDiagDeviceList; d != nullptr; d = d->next) ++n;
  return n;
}

void PrintDisableDiagDeviceList(void) {
  for (const DisableDiagDevice* d = g_SDMDisableDiagDeviceList; d != nullptr; d = d->next) {
    const std::uint8_t* w = d->PortName;
    TCLILogMessage(100, "PrintDisableDiagDeviceList: Entry %d WWPN=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                   static_cast<int>(d->EntryNumber), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  }
}

// Returns 0 when the test may run, 8 for a null device, 119 when the adapter has no targets, 46
// when an excluded port is not among them, and 45 when the exclusions leave nothing to test.
int CheckExDevicesToRunDiagnostics(SDMDevice* device) {
  if (device == nullptr) return 8;
  const std::uint32_t targets = device->TargetList.count;
  // Comes before the test for an empty list, so an adapter without targets is refused even when
  // nothing is excluded.
  if (targets == 0) {
    say("Unable to find any target device. Diagnostics test aborted!");
    return 119;
  }
  if (g_SDMDisableDiagDeviceList == nullptr) return 0;
  char message[256] = "";
  int result = 0;
  std::uint32_t found = 0;
  for (const DisableDiagDevice* d = g_SDMDisableDiagDeviceList; d != nullptr; d = d->next) {
    if (FindTargetInTargetListByWWPN(device, d->PortName) == nullptr) {
      const std::uint8_t* w = d->PortName;
      std::snprintf(message, sizeof message,
                    "Specified target device (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X) is missing!", w[0], w[1], w[2],
                    w[3], w[4], w[5], w[6], w[7]);
      result = 46;
      break;
    }
    // Counting names once keeps the comparison with the target count right. With two targets, a
    // list of A, A gives 1 and the test runs, while A, B gives 2 and is refused.
    if (first_listing(d)) ++found;
  }
  // This also runs after a missing target ended the loop, and its result and message then replace
  // the earlier ones if the ports found so far already cover all targets.
  if (found >= targets) {
    std::snprintf(message, sizeof message, "%s", "Unable to run R/W buffer test (No fabric attached devices)!");
    result = 45;
  }
  if (result != 0) say(message);
  return result;
}

int RunDiagnosticsRwBufferTest(SDMDevice* device) {
  if (device == nullptr) return 8;
  const int rc = CheckExDevicesToRunDiagnostics(device);
  if (rc != 0) return rc;
  CreateReadWriteBufferThreadTest(device);
  // The exclusions apply to a single run, so the next test starts with an empty list. The test's
  // outcome is taken from the global result and not from the call above.
  DeleteAllDeviceFromDisableDiagList();
  return g_iDiagResult;
}

// Judges the type and pattern texts now in the general table against the chip, so the options must
// be stored first. Returns 0 when supported and 48 when not.
int CheckSupportedLoopbackType(SDMDevice* device) {
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  const bool compliance = is_compliance_pattern(UserDiagnosticsParam[kRowPattern].value);
  const int type = static_cast<int>(std::strtol(UserDiagnosticsParam[kRowLoopbackType].value, nullptr, 10));
  // Only a value of exactly 1 opens the converged K7X chip's loopbacks.
  const bool loopbackKey = TCLIPreferenceGetKeyValue("node.fcoe.k7x.loopback.enable", 0) == 1;
  // Needs both preferences: the second is read only if the first is 1. Chip 17 demands the pair
  // for types 1 and 4, but only the first for types 2 and 3.
  const bool bothKeys = loopbackKey && TCLIPreferenceGetKeyValue("node.cna.diag.intloopback.enable", 0) == 1;
  const bool birchOrCedar = chip == 21 || chip == 24;
  bool supported = false;
  switch (type) {
    case 0:
      supported = chip <= 12;
      break;
    case 1:
    case 4:
      // Chips 21 and 24 refuse the compliance patterns: with chip 21, type 1 passes for "Random"
      // and fails for "CRPAT".
      supported = chip_in(chip, {12, 15, 25, 26}) || (chip == 17 && bothKeys) || (birchOrCedar && !compliance);
      break;
    case 2:
      // Chip 17 depends on the preference alone. Every other chip passes, except 21 and 24 with a
      // compliance pattern.
      supported = chip == 17 ? loopbackKey : (!birchOrCedar || !compliance);
      break;
    case 3:
      // Chip 24 is absent here although it shares the rule of chip 21 for the types above.
      supported = chip_in(chip, {15, 26}) || (chip == 17 && loopbackKey) || (chip == 21 && !compliance);
      break;
    case 5:
      // A range and not a list: 12, 15, 17, 21 and 24 pass, while 25 and 26 do not.
      supported = chip >= 12 && chip <= 24;
      break;
    case 6:
      supported = true;
      break;
    default:
      break;
  }
  TCLILogMessage(100, "CheckSupportedLoopbackType: chip=%d type=%d pattern=%s supported=%d", chip, type,
                 UserDiagnosticsParam[kRowPattern].value, supported ? 1 : 0);
  return supported ? 0 : 48;
}

int isVuraTovrinCard(SDMDevice* device) {
  if (device == nullptr) return 0;
  const std::uint32_t ssdid =
      SDGetVariableValue(static_cast<int>(device->DeviceHandle), device->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1);
  const std::uint32_t ssvid =
      SDGetVariableValue(static_cast<int>(device->DeviceHandle), device->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1);
  // The subsystem device IDs are not enough alone, as other vendors may use the same numbers; the
  // subsystem vendor ID must match too.
  const bool family = ssdid == 0x0228 || ssdid == 0x0229 || ssdid == 0x0230 || ssdid == 0x0231;
  return family && ssvid == zv::kMakerPciVendorId ? 1 : 0;
}

void FreeDiagLoopBackList(void) {
  if (gDiagLoopbackTestResult == nullptr) return;
  TCLILogMessage(100, "FreeDiagLoopBackList: Deallocating Loopback Result list...");
  CoreFree(gDiagLoopbackTestResult);
  // Clearing the pointer makes a second call harmless and keeps later code from using the freed
  // result.
  gDiagLoopbackTestResult = nullptr;
}

void FreeDiagRWBufferList(void) {
  if (gDiagRWBufferTestResultList == nullptr) return;
  // The results form a list, so they go through their own release function instead of a single
  // CoreFree.
  FreeRWBufferTestResultList(gDiagRWBufferTestResultList);
  gDiagRWBufferTestResultList = nullptr;
}

}  // extern "C"

// Applies the same first-listing rule as CheckExDevicesToRunDiagnostics, so the two agree on
// repeated names: A, B, A counts as 2. Each node is searched from the head, which makes the cost
// grow with the square of the list's length.
std::uint32_t zvdiag::distinct_disabled_devices() {
  std::uint32_t n = 0;
  for (const DisableDiagDevice* d = g_SDMDisableDiagDeviceList; d != nullptr; d = d->next)
    if (first_listing(d)) ++n;
  return n;
}
