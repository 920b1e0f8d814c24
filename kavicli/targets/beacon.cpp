/*
 * Makes chosen fabric targets show activity by sending them SCSI INQUIRY commands in timed passes,
 * and reports which are marked as beaconing. Requests collect in one global linked list;
 * UpdateTargetBeaconControlFlag matches them against a port's discovered targets, sets each
 * matched target's flag and copies the request into the option table. StartQueryTargetBeacon then
 * takes its pass count, interval and log name from that table, flashes the listed targets until
 * the count, Enter or a signal ends it, clears the flags and frees the list. The list must
 * therefore be filled and matched anew before each run. Console and XML output share the same
 * paths, switched by bXmlOutPut.
 */
#include "targets/beacon.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/osd.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "targets/report.h"
#include "fcmodel/list/adapterstatus.h"
#include "targets/targetinfo.h"
#include "xml/xml.h"
#include "zv/clock.h"
#include "zv/interrupt.h"
#include "zv/safefile.h"

extern "C" {

// Head of a singly linked list that owns its entries: they come from CoreZMalloc and leave through
// CoreFree. It is global and takes no lock here, and the end of a run empties it.
BeaconTargetEntry* g_BeaconTargetList = nullptr;
// The order is fixed: the run reads entries 0 and 2 by index, and the value check takes the index
// that the name check returns. A LogFile of "N/A" means that no log is wanted.
UserStatParamEntry UserTargetBeaconTable[3] = {
    {"FlashCount", "FC", "1"},
    {"SetRate", "SR", "1"},
    {"LogFile", "LF", "N/A"},
};
std::int32_t LEDCounter = 0;
char BeaconStatusIndicator[3] = {'\b', ' ', '\0'};
// Ends the open-ended loop of StartQueryTargetBeacon when it becomes nonzero. The loop clears it
// on entry and the run clears it again on exit.
std::int32_t g_bFlashBeaconDone = 0;

}  // extern "C"

namespace {

constexpr const char* kOn = "On - Active  ";
// Spreads a WWN into the eight arguments that eight %02X conversions need. The argument is
// evaluated eight times, so it must have no side effects.
#define ZV_WWN(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

bool same8(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

// Always an error in XML mode: the status passed is 1, whatever the text.
void say(const char* text) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

// The outcome of a command: a status document in XML mode, else the text
// (an empty line on success).
void report(int result, const char* text) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(result == 0 ? 0 : 1, result == 0 ? nullptr : text, 0, 1, 1);
  else
    tcfxPrint(text);
}

// Finds an option by alias or full name, ignoring case. The pointer leads into the global table,
// so a write through it changes the stored option.
UserStatParamEntry* option(const char* nameOrAlias) {
  if (nameOrAlias == nullptr) return nullptr;
  for (auto& o : UserTargetBeaconTable)
    if (striscmp(o.alias, nameOrAlias) == 0 || striscmp(o.name, nameOrAlias) == 0) return &o;
  return nullptr;
}

void set_option(const char* nameOrAlias, const char* value) {
  UserStatParamEntry* o = option(nameOrAlias);
  if (o != nullptr) std::snprintf(o->value, sizeof o->value, "%s", value);
}

// The log file of a run: created owner-only, never through a link and never
// anything but a regular file, as the name comes from the user.
// A run's log starts empty, and is emptied only once it is known to be ours
// to empty.
int open_log(const char* name) {
  int fd = zv::open_append(name, 0600);
  // The file is opened without truncation and emptied through the descriptor, so the file emptied
  // is the very one that was opened. A failed truncation closes it, so -1 leaves the caller
  // nothing to close.
  if (fd >= 0 && ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

namespace zvtargets {

// Where no extension dot is found ".csv" is added, so "run" becomes "run.csv"; where "csv" in any
// case follows the dot, the word stays as it is; otherwise "csv" goes on without a second dot. A
// result that does not fit returns false, with the cut text left in out.
bool beacon_log_name(const char* word, char* out, std::size_t size) {
  if (word == nullptr || out == nullptr || size == 0) return false;
  const char* dot = zvcore::extension_dot(word);
  const char* suffix = dot == nullptr ? ".csv" : (striscmp(dot + 1, "csv") == 0 ? "" : "csv");
  const int n = std::snprintf(out, size, "%s%s", word, suffix);
  return n >= 0 && static_cast<std::size_t>(n) < size;
}

// Turns the request text into a number of passes: 0 means to go on until stopped, "1" or "preset"
// gives 12, and anything else, a null or a speed such as "4" included, gives 6.
int beacon_passes(const char* request) {
  if (request == nullptr) return 6;
  if (striscmp(request, "0") == 0 || striscmp(request, "on") == 0) return 0;
  if (striscmp(request, "1") == 0 || striscmp(request, "preset") == 0) return 12;
  return 6;
}

}  // namespace zvtargets

extern "C" {

// ---- the list

int AddTargetToBeaconTargetList(SDMDevice* device, const std::uint8_t* key, const char* request,
                                std::uint16_t entryNumber, int keyIsPortId) {
  // Appends one request and returns 0, or 115 when memory runs out. Duplicates are not looked for,
  // and the searches below stop at the first match, so of two entries for one target the earlier
  // one counts.
  auto* e = static_cast<BeaconTargetEntry*>(CoreZMalloc(static_cast<int>(sizeof(BeaconTargetEntry))));
  if (e == nullptr) return 115;
  if (device != nullptr) {
    std::memcpy(e->HbaPortWWN, device->DevicePortProperty.WWN, 8);
    std::memcpy(e->HbaNodeWWN, device->DeviceNodeProperty.WWN, 8);
    std::memcpy(e->HbaPortID, device->DevicePortProperty.PortID, 3);
  }
  // The key's length depends on keyIsPortId: 3 bytes for a port ID, 8 for a port name. The caller
  // must pass a buffer of the matching kind, as nothing here can check it.
  if (key != nullptr) {
    if (keyIsPortId)
      std::memcpy(e->TargetPortID, key, 3);
    else
      std::memcpy(e->TargetPortWWN, key, 8);
  }
  // At most 7 characters are kept, enough for the longest keyword, "preset". LinkSpeed is worked
  // out from this shortened text, so the two agree.
  std::snprintf(e->Request, 8, "%s", request != nullptr ? request : "");
  e->LinkSpeed = hexToDec(e->Request);
  e->EntryNumber = entryNumber;
  e->KeyIsPortID = keyIsPortId;
  TCLILogMessage(100, "AddTargetToBeaconTargetList: Added entry %d: HBA WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X TargetWWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %s 0x%x",
                 e->EntryNumber, ZV_WWN(e->HbaPortWWN), ZV_WWN(e->TargetPortWWN), e->Request, e->LinkSpeed);
  // Walking the links rather than the entries lets an empty list take the same path: the first
  // link is then the head itself. Appending at the tail keeps the order in which requests were
  // added.
  BeaconTargetEntry** tail = &g_BeaconTargetList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = e;
  return 0;
}

// The device is ignored: the first entry with this port name is returned, even if it was added for
// another HBA. The pointer stays valid only until the entry is deleted or the list is freed.
BeaconTargetEntry* FindTargetInBeaconList(SDMDevice*, const std::uint8_t* targetWwpn) {
  TCLILogMessage(100, "FindTargetInBeaconList: enter...");
  if (targetWwpn == nullptr) return nullptr;
  for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) {
    if (same8(e->TargetPortWWN, targetWwpn)) {
      TCLILogMessage(100, "FindTargetInBeaconList: Matched %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x iiDMA=%d (0x%x)",
                     ZV_WWN(targetWwpn), e->LinkSpeed, e->LinkSpeed);
      return e;
    }
  }
  return nullptr;
}

BeaconTargetEntry* FindDeviceInFlashDeviceBeaconList(const std::uint8_t* targetWwpn) {
  if (targetWwpn == nullptr) return nullptr;
  TCLILogMessage(100, "FindDeviceInFlashDeviceBeaconList: Searching WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n",
                 ZV_WWN(targetWwpn));
  for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) {
    if (same8(e->TargetPortWWN, targetWwpn)) {
      TCLILogMessage(100, "FindDeviceInFlashDeviceBeaconList: Found WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X iiDMA=%d (0x%x) Gbps\n",
                     ZV_WWN(targetWwpn), e->LinkSpeed, e->LinkSpeed);
      return e;
    }
  }
  return nullptr;
}

// Changes the request of the first matching entry only, and does nothing if there is none.
// LinkSpeed is worked out again from the new text so that it does not keep the old speed.
void UpdateEntryInBeaconTargetList(SDMDevice* device, const std::uint8_t* targetWwpn, const char* request) {
  if (targetWwpn == nullptr) return;
  TCLILogMessage(100, "UpdateEntryInBeaconTargetList: Searching node=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                 ZV_WWN(targetWwpn));
  for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) {
    if (!same8(e->TargetPortWWN, targetWwpn)) continue;
    // With a device given, the HBA's node name, port name and port ID must all agree, so the same
    // target requested through another HBA is passed over. With a null device the target's name
    // alone decides.
    if (device != nullptr && (!same8(e->HbaNodeWWN, device->DeviceNodeProperty.WWN) ||
                              !same8(e->HbaPortWWN, device->DevicePortProperty.WWN) ||
                              std::memcmp(e->HbaPortID, device->DevicePortProperty.PortID, 3) != 0))
      continue;
    std::snprintf(e->Request, sizeof e->Request, "%s", request != nullptr ? request : "");
    e->LinkSpeed = hexToDec(e->Request);
    TCLILogMessage(100, "UpdateEntryInBeaconTargetList: Found %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %d (0x%x)",
                   ZV_WWN(targetWwpn), e->LinkSpeed, e->LinkSpeed);
    return;
  }
}

void DeleteBeaconEntryInBeaconTargetList(const std::uint8_t* targetWwpn) {
  if (targetWwpn == nullptr) return;
  TCLILogMessage(100, "DeleteBeaconEntryInBeaconTargetList: delete node=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                 ZV_WWN(targetWwpn));
  // Holding the link that points at the entry lets the head be removed like any other entry. The
  // return straight after the free matters: another step of the loop would read the next pointer
  // of a freed entry.
  for (BeaconTargetEntry** link = &g_BeaconTargetList; *link != nullptr; link = &(*link)->next) {
    BeaconTargetEntry* e = *link;
    if (!same8(e->TargetPortWWN, targetWwpn)) continue;
    TCLILogMessage(100, "DeleteBeaconEntryInBeaconTargetList: Found Target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X to be deleted.",
                   ZV_WWN(targetWwpn));
    *link = e->next;
    CoreFree(e);
    return;
  }
  TCLILogMessage(100, "DeleteBeaconEntryInBeaconTargetList: Target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X not found!",
                 ZV_WWN(targetWwpn));
}

// The head moves on before the entry is freed, so the list is valid after each step and null at
// the end. A second call then does nothing.
void FreeBeaconTargetList(void) {
  while (g_BeaconTargetList != nullptr) {
    BeaconTargetEntry* e = g_BeaconTargetList;
    g_BeaconTargetList = e->next;
    TCLILogMessage(100, "FreeBeaconTargetList: Freeing entry %d...", e->EntryNumber);
    CoreFree(e);
  }
}

int CountTargetInBeaconList(void) {
  int n = 0;
  for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) ++n;
  return n;
}

// ---- the options

void AddUserDataForTargetBeacon(const char* nameOrAlias, const char* value) {
  // Stores the text as given, cut to the field's size, with no range check;
  // ValidateTargetBeaconParamValue does that separately. An unknown name changes nothing.
  if (nameOrAlias == nullptr || value == nullptr) return;
  for (auto& o : UserTargetBeaconTable)
    if (striscmp(o.alias, nameOrAlias) == 0 || striscmp(o.name, nameOrAlias) == 0)
      std::snprintf(o.value, sizeof o.value, "%s", value);
}

// Returns the value as a number and, if buffer is not null, copies the whole field, so buffer must
// be at least as large as the field. An unknown option gives -1, while text that is no number,
// such as "on" or "N/A", gives 0.
int GetTargetBeaconUserConfig(const char* nameOrAlias, char* buffer) {
  const UserStatParamEntry* o = option(nameOrAlias);
  if (o == nullptr) return -1;
  if (buffer != nullptr) std::memcpy(buffer, o->value, sizeof o->value);
  return std::atoi(o->value);
}

// Gives the option's place in the table, the index ValidateTargetBeaconParamValue expects, or -1
// for an unknown name.
int ValidateTargetBeaconParamName(const char* text) {
  if (text == nullptr) return -1;
  for (int i = 0; i < 3; ++i)
    if (striscmp(UserTargetBeaconTable[i].name, text) == 0 || striscmp(UserTargetBeaconTable[i].alias, text) == 0)
      return i;
  return -1;
}

// Returns 0 for an accepted value, else 244. As value is unsigned, a negative number arrives as a
// huge one and fails both ranges: -1 becomes 4294967295. Index 2, the log file, takes any value,
// and an index outside the table is refused without a message.
int ValidateTargetBeaconParamValue(int index, std::uint32_t value, char* message, int size) {
  const char* why = nullptr;
  if (index == 0) {
    if (value > 256) why = "Error: Auto Poll must be 0 (auto) or from 1 to 256!";
  } else if (index == 1) {
    if (value < 5 || value > 30) why = "Error: Valid polling rate interval is from 5 to 30 (seconds)!";
  } else if (index != 2) {
    return 244;
  }
  if (why == nullptr) return 0;
  if (message != nullptr && size > 0) std::snprintf(message, static_cast<std::size_t>(size), "%s", why);
  return 244;
}

void PrintUserDataForTargetBeacon(void) {
  tcfxPrint("---------------------------------------");
  tcfxPrint("HBA Statistics Current Configuration");
  tcfxPrint("---------------------------------------");
  char line[400];
  for (const auto& o : UserTargetBeaconTable) {
    std::snprintf(line, sizeof line, "%s (%s): %s", o.name, o.alias, o.value);
    tcfxPrint(line);
  }
}

// ---- control

int UpdateTargetBeaconControlFlag(SDMDevice* device) {
  char message[256];
  if (device == nullptr) {
    report(8, "Unable to locate the specified HBA!");
    return 8;
  }
  // A target the load could not read is no target the port lacks.
  if (zvfcmodel::targets_unread(device)) {
    zvtargets::targets_unread_text(device, message);
    report(zvtargets::kTargetsUnread, message);
    return zvtargets::kTargetsUnread;
  }
  if (device->TargetList.count == 0) {
    std::snprintf(message, sizeof message, "No fabric attached devices on selected HBA (Instance %lu)!",
                  static_cast<unsigned long>(device->DeviceNumber));
    report(119, message);
    return 119;
  }
  bool matched = false;
  // Each discovered target is tried against the whole list, and its first matching entry in list
  // order decides. Entries that match no target are passed over without an error as long as one
  // target matched.
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) {
      TCLILogMessage(100, "UpdateTargetBeaconControlFlag: Entry %3d Target WWPN :%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X Request: %s",
                     e->EntryNumber, ZV_WWN(e->TargetPortWWN), e->Request);
      // An entry keyed by port ID has no port name to compare.
      if (e->KeyIsPortID || !same8(e->TargetPortWWN, t->DiscTargetProperty.PortWWN)) continue;
      TCLILogMessage(100, "UpdateTargetBeaconControlFlag:Matched entry %3d Target WWPN :%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X Request: %s",
                     e->EntryNumber, ZV_WWN(e->TargetPortWWN), e->Request);
      // Only these four words mark the target as beaconing. A request such as "4" still counts as
      // a match but sets the flag to 0.
      const bool on = striscmp(e->Request, "0") == 0 || striscmp(e->Request, "on") == 0 ||
                      striscmp(e->Request, "1") == 0 || striscmp(e->Request, "preset") == 0;
      t->BeaconControlFlags = on ? 1 : 0;
      std::memcpy(e->TargetNodeWWN, t->DiscTargetProperty.NodeWWN, 8);
      std::memcpy(e->TargetPortID, t->DiscTargetProperty.PortID, 3);
      // The option table holds one count for the whole run, so with several matched targets the
      // request of the last one matched sets the number of passes.
      set_option("FlashCount", e->Request);
      set_option("SetRate", "1");
      matched = true;
      break;
    }
  }
  if (!matched) {
    std::snprintf(message, sizeof message,
                  "Unable to complete command. No device have been selected (HBA Instance %lu)!",
                  static_cast<unsigned long>(device->DeviceNumber));
    report(240, message);
    return 240;
  }
  // In XML mode the run that follows writes the document and its status.
  if (!bXmlOutPut) tcfxPrint("");
  return 0;
}

// One pass: an INQUIRY to LUN 0 of each entry that has a port name, in list order. The reply is
// dropped and only the status counts. The first failure ends the pass, so later entries get no
// command in it; a list with nothing to send returns 0.
int FlashTargetLED(SDMDevice* device) {
  int status = 0;
  for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) {
    // An entry keyed by port ID has a zero port name: its INQUIRY would fail
    // and end the pass before the targets after it.
    if (e->KeyIsPortID) continue;
    DESTINATIONADDRESS address{};
    address.AddressType = 2;
    std::memcpy(address.AddressUsing.PortWWN, e->TargetPortWWN, 8);
    address.LunNumber = 0;
    std::uint8_t response[36] = {};
    std::uint8_t sense[80] = {};
    status = static_cast<int>(SDSendScsiInquiryCmdFC(device != nullptr ? static_cast<std::int32_t>(device->DeviceHandle) : -1,
                                                     &address, response, sizeof response, sense, sizeof sense));
    if (status != 0) {
      TCLILogMessage(100, "SetTargetBeaconOn: Error retrieving SCSI inquiry data\n");
      return status;
    }
  }
  return status;
}

// Works from the discovered targets whose flag is 1 rather than from the request list, and asks
// the LUN stored for each target. Status starts at 8, so a port with no flagged target reports 8
// instead of success.
int SetTargetBeaconOn(SDMDevice* device) {
  if (device == nullptr) {
    TCLILogMessage(2, "GetStatData: Unable to locate specified adapter!\n");
    return 8;
  }
  int status = 8;
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (t->BeaconControlFlags != 1) continue;
    DESTINATIONADDRESS address{};
    address.AddressType = 2;
    std::memcpy(address.AddressUsing.PortWWN, t->DiscTargetProperty.PortWWN, 8);
    address.LunNumber = t->lunNumberForInquiry;
    std::uint8_t response[36] = {};
    std::uint8_t sense[80] = {};
    status = static_cast<int>(SDSendScsiInquiryCmdFC(static_cast<std::int32_t>(device->DeviceHandle), &address,
                                                     response, sizeof response, sense, sizeof sense));
    if (status != 0) {
      TCLILogMessage(100, "SetTargetBeaconOn: Error retrieving SCSI inquiry data\n");
      return status;
    }
    PrintTargetBeaconActiveResult(status);
  }
  return status;
}

// Clears the flag of each target that is still in the request list. This changes memory only, with
// no command sent to the target, and it must come before FreeBeaconTargetList, since an empty list
// would match nothing.
int StartResetTargetBeacon(SDMDevice* device) {
  TCLILogMessage(100, "StartResetTargetBeacon: enter");
  if (device != nullptr) {
    for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
      TCLILogMessage(100, "StartResetTargetBeacon: Target WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                     ZV_WWN(t->DiscTargetProperty.PortWWN));
      for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) {
        if (!same8(e->TargetPortWWN, t->DiscTargetProperty.PortWWN)) continue;
        TCLILogMessage(100, "StartResetTargetBeacon: Turn off beacon on target WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                       ZV_WWN(e->TargetPortWWN));
        if (t->BeaconControlFlags == 1) {
          t->BeaconControlFlags = 0;
          break;
        }
      }
    }
  }
  TCLILogMessage(100, "StartResetTargetBeacon: exit");
  return 0;
}

// ---- display pieces

void UpdateBeaconLED(std::int32_t indicator) {
  // The counter wraps but the character follows the indicator passed in. The run passes the
  // counter itself: 11 gives a star, 12 a blank and resets the counter to 0, and the next pass
  // passes 1, a star again. Wrapping after an even number keeps the two alternating.
  if (LEDCounter > 11) LEDCounter = 0;
  BeaconStatusIndicator[0] = '\b';
  BeaconStatusIndicator[1] = (indicator % 2 == 0) ? ' ' : '*';
  BeaconStatusIndicator[2] = '\0';
}

void PrintTargetBeaconActiveResult(int status) {
  // The spinner's backspaces belong to a console: in a document they are
  // characters no XML may hold.
  if (status == 0 && bXmlOutPut == 0) tcfxDiagnosticsPrint(BeaconStatusIndicator);
}

void PrintTargetBeaconHeader(void) {
  tcfxPrint("Target Beacon ");
  tcfxPrint("--------------------------------------------------");
  tcfxPrint("Press <Enter> to abort");
  tcfxPrint("--------------------------------------------------");
  tcfxPrint("Device Port Name           Beacon Status");
  tcfxPrint("------------------------   -------------");
}

// The status column is fixed text. The run prints it before its first pass, so it shows what was
// requested and not what a target answered.
void PrintTargetBeaconResult(SDMDevice*) {
  char line[128];
  for (BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next) {
    std::snprintf(line, sizeof line, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X    %s", ZV_WWN(e->TargetPortWWN), kOn);
    tcfxPrint(line);
  }
}

void PrintTargetInBeaconList(SDMDevice* device) {
  if (device == nullptr) return;
  const int entries = CountTargetInBeaconList();
  int n = 0;
  char line[128];
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (t->BeaconControlFlags != 1) continue;
    ++n;
    // The newline separates lines rather than ending them: with three entries all matched, the
    // first two lines end in one and the third leaves the cursor behind it, where the spinner's
    // backspace works.
    std::snprintf(line, sizeof line, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X  %s%s",
                  ZV_WWN(t->DiscTargetProperty.PortWWN), kOn, n < entries ? "\n" : "");
    tcfxDiagnosticsPrint(line);
  }
}

// Returns 1 for on, 0 for off or a null target, and 2 for unknown. Both flag bits must be set
// before the beacon flag is believed; otherwise the target is reported as unknown.
int QueryTargetBeaconStatus(SDMDevice*, SDMTarget* target) {
  if (target == nullptr) return 0;
  char line[256];
  const std::uint8_t* node = target->DiscTargetProperty.NodeWWN;
  if ((target->TargetAgentFlags & 0x0002) != 0 && (target->TargetFlags & 0x1) != 0) {
    char type[64];
    GetDeviceTypeStr(target, type, sizeof type);
    std::snprintf(line, sizeof line, "Product Type                   : %s", type);
    tcfxPrint(line);
    const int on = target->BeaconControlFlags != 0;
    std::snprintf(line, sizeof line, "Target (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X): Beacon %s", ZV_WWN(node),
                  on ? kOn : "Off  ");
    tcfxPrint(line);
    return on;
  }
  std::snprintf(line, sizeof line, "Error: Device (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X) status is unknown!",
                ZV_WWN(node));
  tcfxPrint(line);
  return 2;
}

int DisplayTargetBeaconingSpecificHBA(SDMDevice* device) {
  char message[256] = "";
  int result = 8;
  if (device == nullptr) {
    std::snprintf(message, sizeof message, "%s", "Unable to locate the specified HBA!");
  } else if (zvfcmodel::targets_unread(device)) {
    zvtargets::targets_unread_text(device, message);
    result = zvtargets::kTargetsUnread;
  } else if (device->TargetList.count == 0) {
    char line[128];
    std::snprintf(line, sizeof line, "No fabric attached devices on selected HBA (Instance %lu)!",
                  static_cast<unsigned long>(device->DeviceNumber));
    tcfxPrint(line);
    return 8;
  } else {
    // A beacon on or off is a state shown; a target whose state is unknown
    // fails the display, whatever the targets after it show.
    result = 0;
    std::uint32_t i = 0;
    // The walk stops at the end of the list or at the stated count, whichever comes first, so the
    // index given to refresh_target stays below the count.
    for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr && i < device->TargetList.count;
         t = t->next, ++i) {
      zvtargets::refresh_target(device, t, i);
      // The query must stay on the left of the test, because it prints the target's line: with the
      // operands swapped, targets after the first unknown one would not be shown. Only that first
      // one sets the result and the message.
      if (QueryTargetBeaconStatus(device, t) != 2 || result != 0) continue;
      result = 2;
      std::snprintf(message, sizeof message,
                    "Error: Device (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X) status is unknown!",
                    ZV_WWN(t->DiscTargetProperty.NodeWWN));
    }
  }
  // On the console an unknown target has already been reported by the query, so only an empty line
  // follows; its message is needed for the XML status alone.
  if (bXmlOutPut)
    XML_EmitStatusMessage(result == 0 ? 0 : 1, result == 0 ? nullptr : message, 0, 1, 1);
  else if (device == nullptr || result == zvtargets::kTargetsUnread)
    tcfxPrint(message);
  else
    tcfxPrint("");
  return result;
}

int ResetTargetBeaconInfo(void) { return 0; }

// ---- the run

int StartQueryTargetBeacon(SDMDevice* device) {
  // The terminal state taken here is put back at the end, so every path, a null device included,
  // must run on to the clean-up. An early return would leave the terminal changed and the request
  // list unfreed.
  if (get_terminfo() != 0) TCLILogMessage(2, "Unable to get terminal attribute!");
  int result = 0;
  int logFd = -1;
  // The run's failure, told in the document's status or on the console.
  char failure[400] = "";
  if (device == nullptr) {
    say("Unable to locate the specified HBA!");
    result = 8;
  } else {
    const std::uint64_t start = zv::monotonic_ms();
    if (bXmlOutPut) {
      XML_EmitMainHeader();
      XML_EmitHBAHeaderFooter(device, 1, 0);
    } else {
      PrintHBAHeader(device);
      PrintTargetBeaconHeader();
      PrintTargetBeaconResult(device);
    }
    // Goes by the request's text, since as a number "on" and "preset" would both read as 0 and
    // could not be told apart.
    const int passes = zvtargets::beacon_passes(UserTargetBeaconTable[0].value);
    // Below zero means that the option is missing or holds a negative number, and both fall back
    // to 1. Text that is no number gives 0, which is kept.
    int interval = GetTargetBeaconUserConfig("SetRate", nullptr);
    if (interval < 0) interval = 1;

    // The value whole but for the blanks around it: cut at a blank inside,
    // it would name another file, which the run would empty.
    const char* value = UserTargetBeaconTable[2].value;
    value += std::strspn(value, " \t");
    std::size_t length = strnlen(value, sizeof UserTargetBeaconTable[2].value - 1);
    while (length > 0 && std::strchr(" \t\r\n", value[length - 1]) != nullptr) --length;
    char word[sizeof UserTargetBeaconTable[2].value] = "";
    std::memcpy(word, value, length);
    if (word[0] != '\0' && striscmp(word, "N/A") != 0) {
      // Four more characters than the word's buffer leave room for ".csv" on the longest word.
      char name[sizeof word + 4];
      // A log that cannot be opened sets the result to 1 but does not stop the run; the targets
      // are still flashed.
      if (!zvtargets::beacon_log_name(word, name, sizeof name) || (logFd = open_log(name)) < 0) {
        std::snprintf(failure, sizeof failure, "Unable to open log file (%s)!", name);
        if (!bXmlOutPut) tcfxPrint(failure);
        result = 1;
      }
    }

    // Every pass counts: one that could not reach a target fails the run,
    // whatever the passes after it answer.
    bool unreached = false;
    const auto flash = [&] {
      const int status = FlashTargetLED(device);
      if (status != 0) unreached = true;
      PrintTargetBeaconActiveResult(status);
    };
    int done = 0;
    if (passes > 0) {
      for (int pass = 1; pass <= passes; ++pass) {
        flash();
        const int key = zvdiag::next_key();
        // A waiting key skips the pause. Enter moves the counter to its end, so this pass is still
        // counted and the loop then stops. The first pass has no pause after it, so 12 passes wait
        // 11 times at most.
        if (key >= 0) {
          if (key == '\n') pass = passes;
        } else if (done > 0) {
          zvdiag::pause_between_passes(interval);
        }
        ++done;
        ++LEDCounter;
        UpdateBeaconLED(LEDCounter);
        // A termination signal ends the run as Enter does; the targets'
        // beacon is reset below either way.
        if (zv::interrupt_pending() != 0) break;
      }
    } else {
      g_bFlashBeaconDone = 0;
      while (!g_bFlashBeaconDone) {
        flash();
        const int key = zvdiag::next_key();
        // Enter leaves before the counters move, so in this loop the pass just made is not
        // included in the logged number of iterations.
        if (key == '\n') {
          g_bFlashBeaconDone = 1;
          break;
        }
        if (key < 0) zvdiag::pause_between_passes(interval);
        ++done;
        ++LEDCounter;
        UpdateBeaconLED(LEDCounter);
        if (zv::interrupt_pending() != 0) g_bFlashBeaconDone = 1;
      }
    }
    // An earlier failure, such as the log file's, keeps its result and message; this one is set
    // only when nothing else has failed.
    if (unreached && result == 0) {
      result = zvtargets::kTargetBeaconFailed;
      std::snprintf(failure, sizeof failure, "%s", "Unable to beacon the selected target(s) (no answer to inquiry)!");
      if (!bXmlOutPut) tcfxPrint(failure);
    }
    if (bXmlOutPut) {
      // The HBA element opened at the start is closed before the status is written, so the status
      // stands outside it and comes after the last pass.
      XML_EmitHBAHeaderFooter(nullptr, 0, 1);
      XML_EmitStatusMessage(result == 0 ? 0 : 1, result == 0 ? nullptr : failure, 0, 0, 1);
    }
    TCLILogMessage(100, "Finished %d iterations in %.0f second(s)...", done,
                   static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  }
  tcfxDiagnosticsPrint("\n");
  // The order matters: the reset finds its targets through the request list, which the next call
  // frees.
  StartResetTargetBeacon(device);
  FreeBeaconTargetList();
  if (logFd >= 0 && close(logFd) != 0) result = 4;
  OSSSleep(3);
  if (restore_terminfo() != 0) TCLILogMessage(2, "Unable to restore terminal attribute!");
  zvdiag::restore_line_mode();
  g_bFlashBeaconDone = 0;
  return result;
}

// The run's result is dropped here; run_target_beacon returns it to callers that need it.
void CreateThreadForTargetBeacon(SDMDevice* device) { zvtargets::run_target_beacon(device); }

}  // extern "C"

namespace zvtargets {

// The worker writes to a local variable of this function, so the starter must not return while the
// run can still store its result.
int run_target_beacon(SDMDevice* device) {
  // The shared starter wakes this thread when the run's clean-up is over.
  int result = 115;
  const int rc = zvdiag::run_on_worker("CreateThreadForTargetBeacon", StartQueryTargetBeacon, device, false, &result);
  TCLILogMessage(100, "CreateThreadForTargetBeacon: worker returned %d, the run %d", rc, result);
  // A worker never started leaves the run's 115, the starter's own answer.
  return result;
}

}  // namespace zvtargets
