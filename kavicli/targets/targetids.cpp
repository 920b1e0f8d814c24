// Target id allocation and automatic binding.
#include "targets/targetids.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "targets/report.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "targets/binding.h"
#include "targets/bindlists.h"
#include "targets/targetinfo.h"

extern "C" {
// Ids already taken on the port being worked on, in the order they were recorded. It has to be
// emptied between ports, or one port's ids would be withheld from the next.
UsedTargetID* g_UsedTargetIDList = nullptr;
}

namespace {

constexpr int kDebug = 100;

#define WWN_TEXT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
// Expands its argument eight times, matching the eight conversions of WWN_TEXT, so pass a plain
// pointer or array without side effects.
#define WWN_OF(n) n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]

void append_id(int id) {
  // The node's next is not set here; the list ends properly because the allocation comes zeroed.
  // Duplicates are not looked for, which is left to the callers.
  auto* n = static_cast<UsedTargetID*>(CoreZMalloc(sizeof(UsedTargetID)));
  if (n == nullptr) return;  // the id stays unrecorded
  n->id = id;
  UsedTargetID** at = &g_UsedTargetIDList;
  while (*at != nullptr) at = &(*at)->next;
  *at = n;
}

// 126 or 114 with their messages when a failover driver runs or the ports
// cannot be examined; 0 otherwise.
int refuse_failover() {
  const int r = DetectFailOverConfigBySBMAllHBAs();
  if (r == 0) return 0;
  if (r == 1) {
    zvtargets::binding_status(1, "Option is unsupported with failover driver!");
    return zvtargets::kFailoverDriver;
  }
  return zvtargets::store_unreadable();
}

// One port's run up to the save: the table loaded and completed.
int complete_table(SDMDevice* d) {
  // Rows left from the previous port must go first, or they would be saved as bindings of this
  // one. The stored bindings are then loaded, and discovered targets without a row are added
  // behind them.
  if (g_headtargetitemlist != nullptr) FreeTargetItemList();
  const int byNames = zvtargets::binds_by_names(d) ? 1 : 0;
  GetTargetItemBindingListfromHBA(d, byNames);
  return AddDevicesToHBABindingList(d, byNames);
}

// Why a port's table could not be completed, as the one-port run tells it.
void refusal_text(const SDMDevice* device, int r, char* message, std::size_t size) {
  // The port name is used by two of the messages. Codes without a case of their own, such as the
  // one for an incompletely read target list, get the general text about saving.
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  switch (r) {
    case zvtargets::kNoTarget:
      std::snprintf(message, size,
                    "No devices found on HBA instance %d (WWPN " WWN_TEXT
                    "). Skipping target persistent\nbinding configuration.",
                    static_cast<int>(device->DeviceNumber), WWN_OF(w));
      break;
    case zvtargets::kDuplicateId:
      std::snprintf(message, size, "Configuration aborted. Duplicate target id!");
      break;
    case zvtargets::kInvalidId:
      std::snprintf(message, size, "Configuration aborted. No available ID to set target persistent binding!");
      break;
    case zvtargets::kNoMemory:
      std::snprintf(message, size, "Unable to allocate memory!");
      break;
    default:
      std::snprintf(message, size,
                    "Unable to save persistent binding configuration on HBA instance %lu (WWPN " WWN_TEXT ")!",
                    static_cast<unsigned long>(device->DeviceNumber), WWN_OF(w));
      break;
  }
}

}  // namespace

extern "C" {

// Answers 1 while the id is free and 0 once it is recorded.
int isUniqueTargetID(int id) {
  for (const UsedTargetID* n = g_UsedTargetIDList; n != nullptr; n = n->next)
    if (n->id == id) return 0;
  return 1;
}

int AddIDToUsedIDList(int id) {
  if (isUniqueTargetID(id) == 0) return zvtargets::kDuplicateId;
  append_id(id);
  return 0;
}

// Returns the id of the last row, not the highest: rows with ids 5 and 2 give 2, and an empty
// table gives 0. An id found in two rows is recorded once, as the refusal of the second is
// ignored.
int AddIDFromTargetItemList(void) {
  int last = 0;
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next) {
    AddIDToUsedIDList(t->TargetId);
    last = t->TargetId;
  }
  return last;
}

void FreeUsedTargetIDList(void) {
  while (g_UsedTargetIDList != nullptr) {
    UsedTargetID* next = g_UsedTargetIDList->next;
    CoreFree(g_UsedTargetIDList);
    g_UsedTargetIDList = next;
  }
}

void PrintUsedTargetIDList(void) {
  int at = 0;
  for (const UsedTargetID* n = g_UsedTargetIDList; n != nullptr; n = n->next)
    TCLILogMessage(kDebug, "%3d: Not available ID: %d", at++, n->id);
}

// Despite the name, hands out the lowest free id below the limit and records it: with 0, 1 and 3
// taken and a limit of 10 it gives 2. When all are taken it answers limit - 1, an id in use, so a
// caller has to check the result.
int GenRandomTargetID(int limit) {
  // Reseeded as ever, though the search below draws nothing from it.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  if (limit <= 0) return 0;
  if (g_UsedTargetIDList == nullptr) {
    append_id(0);
    return 0;
  }
  for (int id = 0; id < limit; ++id) {
    if (isUniqueTargetID(id) == 0) continue;
    append_id(id);
    return id;
  }
  return limit - 1;
}

int GetAvailableIDFromTargetItemList(int, int limit) {
  // Here the limit itself is a valid id, unlike in GenRandomTargetID. The id found is not
  // recorded, so the caller must do that before asking again, or it gets the same one.
  for (int id = 0; id <= limit; ++id)
    if (isUniqueTargetID(id) != 0) return id;
  // Every id up to the limit is taken, and the fallback covers fewer: its
  // answer is one in use, which must never be handed out again.
  const int id = GenRandomTargetID(limit);
  return isUniqueTargetID(id) != 0 ? id : -1;
}

int AddIDFromFOPortSumary(void) {
  int last = 0;
  for (const PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next) {
    AddIDToUsedIDList(e->TargetId);
    last = e->TargetId;
  }
  return last;
}

// One past the id of the last entry in list order: ids 4 and 7 give 8. This is certain to be free
// only when the last entry holds the highest id.
int FindNextAvailableIDFromFOPortSumary(void) {
  const PersistentDeviceEntry* last = g_GetDevicePersisListWWNList;
  if (last == nullptr) return 0;
  while (last->next != nullptr) last = last->next;
  return last->TargetId + 1;
}

int isUniqueID(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t*, int id) {
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next) {
    if (t->TargetId != id) continue;
    // The first row with this id decides. One equal name, node or port, is enough to treat the row
    // as the same device, which may keep its id.
    return std::memcmp(t->NodeName, node, 8) == 0 || std::memcmp(t->PortName, port, 8) == 0 ? 1 : 0;
  }
  return 1;
}

// The names are 16 bytes in a row, node name first, then port name. Unlike isUniqueID, both must
// match for an entry to count as the id's owner; an id without an entry answers 1.
int SearchTargetIDInPersistentDeviceList(const std::uint8_t* names, int id) {
  for (const PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next) {
    if (e->TargetId != id) continue;
    return std::memcmp(e->NodeName, names, 8) == 0 && std::memcmp(e->PortName, names + 8, 8) == 0 ? 1 : 0;
  }
  return 1;
}

int GetTargetIdFromFOPortSummaryPerAdapter(SDMDevice* device, SDMTarget* target, std::uint16_t* targetId) {
  if (device == nullptr) return zvtargets::kNoPort;
  if (target == nullptr) return zvtargets::kNoTarget;
  // The discovered id is set before the stored data is read, so it remains the answer when the
  // read fails or no entry matches.
  if (targetId != nullptr) *targetId = target->DiscTargetProperty.TargetID;
  auto summary = std::unique_ptr<FOPORTSUMMARYLISTBUFFER>(new (std::nothrow) FOPORTSUMMARYLISTBUFFER{});
  if (!summary) return zvtargets::kNoMemory;
  const std::uint32_t status = zvtargets::read_port_summary(device, summary.get());
  if (status != 0) {
    TCLILogMessage(3, "GetTargetIdFromFOPortSummaryPerAdapter: ISDFoGetTargetData() failed 0x%x (%s)", status,
                   SDGetErrorString(status));
    return zvtargets::kStoreUnreadable;
  }
  const int count = zvtargets::entry_count(summary->EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOPORTSUMMARYENTRY& e = summary->Entry[i];
    // An entry with an all-zero name identifies no device and is passed over before the
    // comparison.
    if (zvfcmodel::all_zero(e.NodeName, 8) || zvfcmodel::all_zero(e.PortName, 8)) continue;
    if (std::memcmp(e.NodeName, target->DiscTargetProperty.NodeWWN, 8) != 0 ||
        std::memcmp(e.PortName, target->DiscTargetProperty.PortWWN, 8) != 0)
      continue;
    // The stored id replaces the discovered one, and the first matching entry wins.
    if (targetId != nullptr) *targetId = e.TargetId;
    break;
  }
  return 0;
}

int AddDevicesToHBABindingList(SDMDevice* device, int byNames) {
  if (device == nullptr) {
    TCLILogMessage(kDebug, "Unable to locate the specified HBA!");
    return zvtargets::kNoPort;
  }
  // Binding every target of a list the load could not read whole would
  // leave targets the port has unbound.
  if (zvfcmodel::targets_unread(device)) return zvtargets::kTargetsUnread;
  if (device->TargetList.count == 0) return zvtargets::kNoTarget;
  // Must come before the loop: the ids of the loaded bindings have to count as taken before new
  // ones are chosen.
  AddIDFromTargetItemList();
  int result = 0;
  std::uint32_t index = 0;
  // Bounded by both the chain and the count, so the walk ends at whichever runs out first.
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr && index < device->TargetList.count;
       t = t->next, ++index) {
    // Refreshed before its names and ids are read, since the lookup and the new row below depend
    // on them.
    zvtargets::refresh_target(device, t, index);
    const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
    // A target that already has a row keeps its binding and id.
    if (SearchTargetInTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, p.TargetID, byNames) != nullptr) continue;
    const int id = GetAvailableIDFromTargetItemList(0, zvtargets::kHighestAutoId);
    if (id < 0) return zvtargets::kInvalidId;
    // A failure here or above leaves the rows added so far in the table. Both callers save only
    // after a 0, so a half-completed table is not written.
    const int r = AddNewEntryToTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, static_cast<std::uint16_t>(id), byNames);
    if (r != 0) return r;
    // Recording the id moves the search on for the next target: with 0 and 2 in the table, two new
    // targets get 1 and 3.
    result = AddIDToUsedIDList(id);
  }
  return result;
}

int AutoConfigureTargetPersistentBinding(SDMDevice* device) {
  if (device == nullptr) return zvtargets::kNoPort;
  int r = refuse_failover();
  if (r != 0) return r;
  r = complete_table(device);
  if (r == 0) {
    r = saveTargetData(device, 0);
  } else {
    char message[512];
    refusal_text(device, r, message, sizeof message);
    zvtargets::binding_status(1, message);
  }
  // Reached after success and failure alike, so the next run starts without rows or taken ids from
  // this one.
  FreeTargetItemList();
  FreeUsedTargetIDList();
  return r;
}

int AutoConfigureTargetPersistentBindingAllHBAs(void) {
  int r = refuse_failover();
  if (r != 0) return r;
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    if (bXmlOutPut)
      xml.status_message(1, "No compatible HBA(s) found in current system !", 0, 0, 1);
    else
      tcfxPrint("No compatible HBA(s) found in current system !");
    return zvtargets::kNoPort;
  }
  if (bXmlOutPut) xml.main_header();
  int saved = 0;
  int failed = 0;
  // A port that failed stays the run's failure, whatever the ports after it
  // answer; in text its reason is told as the one-port run tells it.
  int result = 0;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // Skipped ports count neither as saved nor as failed.
    if (isFCOeHBA(d) != 0) continue;
    r = complete_table(d);
    if (r == 0) {
      // One XML document wraps every port: the per-port save stays quiet.
      r = bXmlOutPut ? saveTargetPersistentData(d) : saveTargetData(d, 0);
    } else if (!bXmlOutPut) {
      char message[512];
      refusal_text(d, r, message, sizeof message);
      tcfxPrint(message);
    }
    if (r == 0) {
      ++saved;
    } else {
      ++failed;
      // With several failures the last one's code is returned: results of 0, kNoTarget and 0 give
      // kNoTarget.
      result = r;
    }
    FreePersistentDeviceList();
    // Ids are allotted per port. If one port used 0 to 3 and the list were kept, the next port's
    // new targets would start at 4. The binding table itself is dropped by complete_table for the
    // next port, and after the loop for the last.
    FreeUsedTargetIDList();
  }
  FreeTargetItemList();
  if (bXmlOutPut) {
    // One status closes the document: success when no port failed, an error status without text
    // when just some were saved, and an error with text when none was.
    if (saved > 0 && failed == 0)
      xml.status_message(0, nullptr, 1, 0, 1);
    else if (saved > 0)
      xml.status_message(1, nullptr, 1, 0, 1);
    else
      xml.status_message(1, "Unable to save persistent binding configuration!", 0, 0, 1);
  }
  return result;
}

}  // extern "C"
