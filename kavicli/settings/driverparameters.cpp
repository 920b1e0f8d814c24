/*
 * Turns the target-handling options a user gave, or a driver's own values, into a change list for
 * the driver, and reports what the driver holds. A change starts in the static user table, where
 * setting one option adjusts those that exclude it. The port's list is then read, gaps in the
 * table are filled from it, and the result goes out in one driver call. The table, read list,
 * change list and write status are globals shared by these functions, so a later call can replace
 * or free what an earlier one returned.
 */
#include "settings/driverparameters.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cli/interruption.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/stores/features.h"
#include "sdmapi.h"
#include "xml/xml.h"

extern "C" {

UserFeatureEntry User_Feature_Entry[5] = {
    {"PO", "PersistentOnly", 1, -1},
    {"PN", "PersistentPlusNew", 2, -1},
    {"BW", "BindWWPN", 4, -1},
    {"BP", "BindPortID", 8, -1},
    {"NO", "NewOnly", 16, -1},
};
// When nonzero, a given value for feature 16 is refused with 103 on a driver that is not failover;
// see UpdateFeatureFromUser.
int g_SetFromCmdLine = 0;
// These heads own their nodes. The read list's head is reused until freed, the change list is
// rebuilt for each request, and the status record is allocated once and overwritten.
GetFeatureResult* g_ptrGetFeatureList = nullptr;
SetFeatureResult* g_ptrSetFeatureList = nullptr;
STATUS* g_ptrSetFeatureStatus = nullptr;

}  // extern "C"

namespace {

// Row positions in User_Feature_Entry, not driver feature numbers: kNO is row 4, but its feature
// number is 16. Reordering the table would break them.
constexpr int kPO = 0, kPN = 1, kBW = 2, kBP = 3, kNO = 4;
// The result of driver feature settings the driver would not give.
constexpr int kFeaturesUnreadable = 101;
// The most entries a driver list may claim: far above the five features
// any driver has, low enough that the buffer size cannot overflow.
constexpr std::uint32_t kMaxDriverEntries = 256;
const char* const kNoHba = "No compatible HBA(s) found in current system !";

void say(const char* message) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

bool is_failover(SDMDevice* d) { return isCurrDriverType(d, "-fo") != 0; }

// Copies only the driver's fields. The status, its text and the link stay as they were, so filling
// the head neither loses the read's status nor detaches the nodes behind it.
void copy_entry(GetFeatureResult* node, const FEATURE_GET_ENTRY& e) {
  node->Version = e.Version;
  node->Size = e.Size;
  node->Feature = e.Feature;
  node->Group = e.Group;
  node->Minimum = e.Minimum;
  node->Maximum = e.Maximum;
  node->Default = e.Default;
  node->Current = e.Current;
  node->Attribute = e.Attribute;
  node->Operation = e.Operation;
  std::memcpy(node->BriefDesc, e.BriefDesc, sizeof node->BriefDesc);
}

void set_status(GetFeatureResult* head, int status, const char* text) {
  head->iStatus = status;
  std::snprintf(head->acStatus, sizeof head->acStatus, "%s", text);
}

bool read_ok(const GetFeatureResult* list) { return list != nullptr && list->iStatus == 0; }

// The entries the driver filled into a buffer sized for `room`.
void take_entries(GetFeatureResult* head, FEATURE_GET_LIST* list, std::uint32_t room) {
  // The driver's count is capped at the entries allocated: with room for 5 and a claim of 7, 5 are
  // taken.
  const std::uint32_t filled = list->NoOfEntries < room ? list->NoOfEntries : room;
  const auto* entry = reinterpret_cast<const FEATURE_GET_ENTRY*>(reinterpret_cast<const unsigned char*>(list) +
                                                                 offsetof(FEATURE_GET_LIST, Entry));
  GetFeatureResult* tail = head;
  for (std::uint32_t i = 0; i < filled; ++i) {
    // The first entry goes into the head itself and later ones into new nodes, so three entries
    // give the head plus two nodes.
    GetFeatureResult* node = tail;
    if (i > 0) {
      node = static_cast<GetFeatureResult*>(CoreZMalloc(static_cast<int>(sizeof(GetFeatureResult))));
      if (node == nullptr) {
        // Replaces the success status set before the call, so a partly built list reads as failed.
        // Nodes already linked are released by the next read or by FreeGetFeatureResultList.
        set_status(head, 115, "Error: Unable to allocate memory for SDGetHbaSupportedFeatureList call.");
        return;
      }
      tail->next = node;
      tail = node;
    }
    copy_entry(node, entry[i]);
  }
}

}  // namespace

extern "C" {

// ---- the user table

void InitializeFeatureTable(void) {
  for (auto& e : User_Feature_Entry) e.Value = -1;
}

// Accepts the two-letter alias or the long name and gives the row index that ValidateFeatureValue
// expects, or -1 for null or unknown text.
int ValidateFeatureName(const char* text) {
  if (text == nullptr) return -1;
  for (int i = 0; i < 5; ++i)
    if (striscmp(text, User_Feature_Entry[i].Name) == 0 || striscmp(text, User_Feature_Entry[i].Alias) == 0) return i;
  return -1;
}

int ValidateFeatureValue(int index, int value) {
  switch (index) {
    case kPO:
    case kPN:
      return value == 0 || value == 1 ? 0 : -1;
    case kBW:
    case kBP:
      if (value != 0 && value != 1) return -1;
      // Accepting a binding value also sets this global flag, for 0 as well as 1, so the check has
      // a side effect.
      bNewDrvBindOpt = 1;
      return 0;
    case kNO:
      return value == 0 || value == 2 ? 0 : -1;
    default:
      return -1;
  }
}

// Stores the value without a range check, then adjusts the options that exclude it, so the order
// of calls matters: BW=1 followed by BP=1 ends with BW=0 and BP=1. An unknown name changes
// nothing.
void AddUserFeatureConfig(const char* name, int value) {
  if (name == nullptr) return;
  for (int i = 0; i < 5; ++i) {
    if (striscmp(name, User_Feature_Entry[i].Name) != 0 && striscmp(name, User_Feature_Entry[i].Alias) != 0) continue;
    User_Feature_Entry[i].Value = value;
    switch (i) {
      case kPO:
        // Turning this option on turns the other two presentation options off. Setting it to 0
        // leaves them alone, so all three can end at 0, which CheckUserFeatureConfigData refuses.
        if (value == 1) User_Feature_Entry[kPN].Value = User_Feature_Entry[kNO].Value = 0;
        break;
      case kPN:
        if (value == 1) User_Feature_Entry[kPO].Value = User_Feature_Entry[kNO].Value = 0;
        break;
      case kNO:
        if (value == 1) User_Feature_Entry[kPN].Value = User_Feature_Entry[kPO].Value = 0;
        break;
      case kBW:
        User_Feature_Entry[kBP].Value = value == 1 ? 0 : 1;
        break;
      case kBP:
        User_Feature_Entry[kBW].Value = value == 1 ? 0 : 1;
        break;
    }
  }
}

int CheckUserFeatureConfigData(void) {
  const int po = User_Feature_Entry[kPO].Value, pn = User_Feature_Entry[kPN].Value, no = User_Feature_Entry[kNO].Value;
  for (int i = 0; i < 5; ++i) {
    // Rows not given are passed over, so an untouched table is accepted.
    if (User_Feature_Entry[i].Value < 0) continue;
    if (i == kBW || i == kBP) {
      // Equal binding values are refused, whether both are 1 or both are 0.
      if (User_Feature_Entry[kBW].Value == User_Feature_Entry[kBP].Value) return 100;
    } else {
      // The driver presents targets one way: at most one of the three on,
      // and not all three turned off at once.
      const int on = (po > 0) + (pn > 0) + (no > 0);
      // With PO=1 and PN=1 the count is 2 and the table is refused. PO=0 with the other two still
      // at -1 passes, because a row not given differs from one turned off.
      if (on > 1 || (po == 0 && pn == 0 && no == 0)) return 100;
    }
  }
  return 0;
}

// Matches the alias only, not the long name. The answer -1 stands both for an unknown alias and
// for a row not given.
int RetrieveSpecificUserFeatureConfigData(const char* alias) {
  if (alias == nullptr) return -1;
  for (const auto& e : User_Feature_Entry)
    if (striscmp(alias, e.Alias) == 0) return e.Value;
  return -1;
}

int GetDriverSettingState(void) { return g_SetFromCmdLine; }

int SetDriverSettingState(int state) { return g_SetFromCmdLine = state; }

void PrintUserFeatureConfigData(void) {
  for (const auto& e : User_Feature_Entry)
    TCLILogMessage(100, "PrintUserFeatureConfigData: %s %s %d", e.Alias, e.Name, e.Value);
}

// ---- the driver's lists

GetFeatureResult* GetFeatures(const std::uint32_t* instance) {
  // The head outlives a read and is filled again by the next one, so the returned pointer is
  // borrowed: a later GetFeatures call overwrites it.
  if (g_ptrGetFeatureList == nullptr)
    g_ptrGetFeatureList = static_cast<GetFeatureResult*>(CoreZMalloc(static_cast<int>(sizeof(GetFeatureResult))));
  GetFeatureResult* head = g_ptrGetFeatureList;
  if (head == nullptr) return nullptr;
  // A new read replaces the nodes of the last one.
  while (head->next != nullptr) {
    GetFeatureResult* stale = head->next;
    head->next = stale->next;
    CoreFree(stale);
  }
  SDMDevice* d = instance != nullptr ? FindDeviceInDeviceListByDeviceNumber(static_cast<int>(*instance)) : nullptr;
  // A null instance and an unknown number both end here, with status 8 on the head instead of a
  // null result.
  if (d == nullptr) {
    set_status(head, 8, "GetFeatures: Adapter not found.");
    return head;
  }
  // The first query offers room for one entry. A driver with one feature can answer straight away;
  // otherwise it reports a short buffer and its count in NoOfEntries sizes the second query.
  FEATURE_GET_LIST one{};
  one.NoOfEntries = 1;
  std::uint32_t status = zvfcmodel::query_feature_list(d->DeviceHandle, &one);
  if (status == SDMGT_NONE) {
    copy_entry(head, one.Entry[0]);
    head->next = nullptr;
    set_status(head, 0, "GetFeatures: OK");
    return head;
  }
  if (status != SDMGT_BUFFER_TOO_SMALL) {
    char text[256];
    std::snprintf(text, sizeof text, "GetFeatures: SDGetHbaSupportedFeatureList failed with error:  %d",
                  static_cast<int>(status));
    set_status(head, 101, text);
    return head;
  }
  // The count comes from the driver: a claim beyond any real list is a
  // shortage, never a buffer size that wraps.
  const std::uint32_t count = one.NoOfEntries;
  constexpr std::size_t kHead = offsetof(FEATURE_GET_LIST, Entry);
  FEATURE_GET_LIST* list = nullptr;
  // A count of 0 or above 256 leaves the pointer null and so shares the path of a failed
  // allocation, status 115.
  if (count > 0 && count <= kMaxDriverEntries)
    list = static_cast<FEATURE_GET_LIST*>(CoreZMalloc(static_cast<int>(count * sizeof(FEATURE_GET_ENTRY) + kHead)));
  if (list == nullptr) {
    set_status(head, 115, "Error: Unable to allocate memory for SDGetHbaSupportedFeatureList call.");
    return head;
  }
  list->NoOfEntries = count;
  status = zvfcmodel::query_feature_list(d->DeviceHandle, list);
  if (status == SDMGT_NONE) {
    // Set before the entries are taken, because take_entries overwrites it with 115 if a node
    // cannot be allocated. The other order would report a cut list as complete.
    set_status(head, 0, "GetFeatures: OK");
    head->next = nullptr;
    take_entries(head, list, count);
  } else {
    char text[256];
    std::snprintf(text, sizeof text, "Error: SDGetHbaSupportedFeatureList failed with error %d.\n",
                  static_cast<int>(status));
    set_status(head, 101, text);
  }
  CoreFree(list);
  return head;
}

GetFeatureResult* FindFeatureInFeatureGetList(GetFeatureResult* list, std::uint32_t feature) {
  for (GetFeatureResult* n = list; n != nullptr; n = n->next)
    if (n->Feature == feature) return n;
  return nullptr;
}

int GetFeatureConfig(SDMDevice* d, std::uint32_t feature) {
  int value = 0;
  zvsettings::driver_feature_value(d, feature, &value);
  return value;
}

void FreeGetFeatureResultList(void) {
  // Moves the global on before each free, so it ends null and a second call does nothing. The next
  // GetFeatures then allocates a new head.
  while (g_ptrGetFeatureList != nullptr) {
    GetFeatureResult* n = g_ptrGetFeatureList;
    g_ptrGetFeatureList = n->next;
    CoreFree(n);
  }
}

void FreeSetFeatureResultList(void) {
  while (g_ptrSetFeatureList != nullptr) {
    SetFeatureResult* n = g_ptrSetFeatureList;
    g_ptrSetFeatureList = n->next;
    CoreFree(n);
  }
}

// Builds one node per table row, in table order: the user's value where one was given, otherwise
// the driver's current value. The nodes stay owned by g_ptrSetFeatureList and the request only
// borrows them, so they have to be kept until the request has been sent.
int UpdateFeatureFromUser(SDMDevice* d, SetFeatureRequest* request) {
  if (d == nullptr) return 8;
  // A change list left from an earlier request would be sent again.
  FreeSetFeatureResultList();
  g_ptrSetFeatureList = static_cast<SetFeatureResult*>(CoreZMalloc(static_cast<int>(sizeof(SetFeatureResult))));
  if (g_ptrSetFeatureList == nullptr) {
    TCLILogMessage(100, "Unable to allocate memory!");
    return 115;
  }
  const bool failover = is_failover(d);
  const std::uint32_t instance = d->DeviceNumber;
  GetFeatureResult* list = GetFeatures(&instance);
  if (!read_ok(list)) return 101;
  int result = 0;
  SetFeatureResult* node = g_ptrSetFeatureList;
  for (int i = 0; i < 5; ++i) {
    const UserFeatureEntry& e = User_Feature_Entry[i];
    std::snprintf(node->acFeature, sizeof node->acFeature, "%s", e.Name);
    // With PO=1 given, the node carries feature 1, value 1 and operation 0. A row still at -1
    // repeats the Current and Operation the driver listed.
    if (e.Value != -1) {
      node->iFeature = e.Feature;
      node->iOperation = 0;
      node->iCurrent = e.Value;
      // NO is the last row, so this code is the one returned even if an earlier row set 101.
      if (!failover && e.Feature == 16 && GetDriverSettingState() != 0) result = 103;
    } else if (const GetFeatureResult* f = FindFeatureInFeatureGetList(list, static_cast<std::uint32_t>(e.Feature))) {
      node->iFeature = static_cast<std::int32_t>(f->Feature);
      node->iOperation = static_cast<std::int32_t>(f->Operation);
      node->iCurrent = static_cast<std::int32_t>(f->Current);
    } else {
      // The row was neither given nor listed by the driver. A failed read returns the same code,
      // and SetHBAFeatureList tells the two apart by the read list's status.
      result = 101;
    }
    if (i < 4) {
      node->next = static_cast<SetFeatureResult*>(CoreZMalloc(static_cast<int>(sizeof(SetFeatureResult))));
      if (node->next == nullptr) {
        TCLILogMessage(100, "Unable to allocate memory!");
        return 115;
      }
      node = node->next;
    }
  }
  if (request != nullptr) {
    request->List = g_ptrSetFeatureList;
    request->Instance = instance;
  }
  return result;
}

// The returned record is shared and overwritten by the next call, so callers do not free it. It is
// null only when it could not be allocated.
STATUS* SetFeatures(SetFeatureRequest* request) {
  if (g_ptrSetFeatureStatus == nullptr)
    g_ptrSetFeatureStatus = static_cast<STATUS*>(CoreZMalloc(static_cast<int>(sizeof(STATUS))));
  STATUS* status = g_ptrSetFeatureStatus;
  if (status == nullptr) {
    TCLILogMessage(100, "SetFeatures: Unable to allocate memory!");
    return nullptr;
  }
  // Clears text left by an earlier call, since the failure paths set only the number.
  status->acStatus[0] = '\0';
  SDMDevice* d = request != nullptr ? FindDeviceInDeviceListByDeviceNumber(static_cast<int>(request->Instance)) : nullptr;
  if (d == nullptr) {
    status->iStatus = 8;
    return status;
  }
  int count = 0;
  for (const SetFeatureResult* n = request->List; n != nullptr; n = n->next) ++count;
  if (count == 0) {
    TCLILogMessage(100, "SetFeautures: No entries to update\n");
    status->iStatus = 102;
    return status;
  }
  // The header up to Entry plus one entry per node. The fill loop walks the same list that was
  // counted, so its index stays within this size.
  const std::size_t size = offsetof(FEATURE_SET_LIST, Entry) + static_cast<std::size_t>(count) * sizeof(FEATURE_SET_ENTRY);
  auto* list = static_cast<FEATURE_SET_LIST*>(CoreZMalloc(static_cast<int>(size)));
  if (list == nullptr) {
    status->iStatus = 115;
    return status;
  }
  auto* entry = reinterpret_cast<FEATURE_SET_ENTRY*>(reinterpret_cast<unsigned char*>(list) + offsetof(FEATURE_SET_LIST, Entry));
  int i = 0;
  for (const SetFeatureResult* n = request->List; n != nullptr; n = n->next, ++i) {
    entry[i].Feature = static_cast<std::uint32_t>(n->iFeature);
    entry[i].Current = static_cast<std::uint32_t>(n->iCurrent);
    entry[i].Operation = static_cast<std::uint32_t>(n->iOperation);
  }
  list->NoOfEntries = static_cast<std::uint32_t>(count);
  // Comes after the early returns, so a request with no port, no entries or no memory does not
  // reach it.
  zvcli::begin_change();
  const std::uint32_t rc = SDSetHbaFeatureList(d->DeviceHandle, list);
  if (rc == 0) {
    status->iStatus = 0;
    std::snprintf(status->acStatus, sizeof status->acStatus, "%s",
                  "The feature update operation completed, reboot needed.\n");
  } else {
    status->iStatus = 101;
    TCLILogMessage(100, "SetFeatures: SDSetHbaFeatureList failed: %s", SDGetErrorString(rc));
  }
  CoreFree(list);
  return status;
}

// Replaces the table with the driver's own values, current or default. They pass through
// AddUserFeatureConfig, so the exclusion rules apply in the order the driver lists its features.
int PopulateUserFeaturesTable(SDMDevice* d, int useCurrent) {
  char message[256];
  if (d == nullptr) {
    say(kNoHba);
    return 8;
  }
  const std::uint32_t instance = d->DeviceNumber;
  GetFeatureResult* list = GetFeatures(&instance);
  if (!read_ok(list)) {
    std::snprintf(message, sizeof message,
                  "Unable to retrieve current driver feature settings of this HBA (Instance %lu)!",
                  static_cast<unsigned long>(instance));
    say(message);
    return 101;
  }
  // Reset only once the read has succeeded, so a failed read leaves the earlier table intact.
  InitializeFeatureTable();
  const bool failover = is_failover(d);
  int result = 0;
  for (const GetFeatureResult* n = list; n != nullptr; n = n->next) {
    const int v = static_cast<int>(useCurrent ? n->Current : n->Default);
    switch (n->Feature) {
      case 1: AddUserFeatureConfig("PO", v); break;
      case 2: AddUserFeatureConfig("PN", v); break;
      case 4: AddUserFeatureConfig("BW", v); break;
      case 8: AddUserFeatureConfig("BP", v); break;
      case 16:
        // A driver that lists this feature without being failover gives 100, but the walk goes on
        // and the other rows are still loaded.
        if (failover)
          AddUserFeatureConfig("NO", v);
        else
          result = 100;
        break;
      default: break;
    }
  }
  return result;
}

int SetHBAFeatureList(SDMDevice* d) {
  char message[256];
  if (d == nullptr) {
    say(kNoHba);
    return 8;
  }
  if (isVirtualPortHBA(d)) {
    const std::uint8_t* w = d->DevicePortProperty.WWN;
    std::snprintf(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1],
                  w[2], w[3], w[4], w[5], w[6], w[7]);
    say(message);
    return 286;
  }
  const unsigned long instance = d->DeviceNumber;
  SetFeatureRequest request{};
  // Nothing is sent unless the build returns 0: one refused or unknown row drops the whole list.
  int result = UpdateFeatureFromUser(d, &request);
  if (result != 0) {
    // Settings the driver would not give are said as such, not blamed on
    // the driver's kind.
    if (result == kFeaturesUnreadable && !read_ok(g_ptrGetFeatureList))
      std::snprintf(message, sizeof message,
                    "Unable to retrieve current driver feature settings of this HBA (Instance %lu)!", instance);
    else
      std::snprintf(message, sizeof message,
                    "Unsupported driver feature settings on this HBA (Instance %lu). Not a failover driver!", instance);
    say(message);
  } else {
    // The codes of SetFeatures are folded into 115 for a missing record and 101 for any other
    // failure.
    const STATUS* status = SetFeatures(&request);
    if (status == nullptr) {
      result = 115;
    } else if (status->iStatus != 0) {
      result = 101;
    }
    if (result != 0) {
      std::snprintf(message, sizeof message, "Unable to modify driver feature settings of this HBA (Instance %lu)!",
                    instance);
      say(message);
    } else if (bXmlOutPut) {
      XML_EmitStatusMessage(0, nullptr, 1, 1, 1);
    } else {
      tcfxPrint("Driver Settings - The commit operation completed. Please reboot the system for the changes to take effect.");
    }
  }
  // Runs after failure too, because UpdateFeatureFromUser can leave nodes behind when it fails.
  // The List pointer in the local request is stale from here on.
  FreeSetFeatureResultList();
  return result;
}

int GetHBAFeatureList(SDMDevice* d) {
  if (d == nullptr) {
    say(kNoHba);
    return 0;
  }
  const std::uint32_t instance = d->DeviceNumber;
  GetFeatureResult* list = GetFeatures(&instance);
  // Settings it could not read are a failure, not a view.
  int result = 0;
  if (!read_ok(list)) {
    char message[256];
    std::snprintf(message, sizeof message,
                  "Unable to retrieve current driver feature settings of this HBA (Instance %lu)!",
                  static_cast<unsigned long>(instance));
    say(message);
    result = kFeaturesUnreadable;
  } else if (bXmlOutPut) {
    XML_EmitHBAFeatureList(d, list, 1, 1);
  } else {
    PrintHBAFeatureList(d, list);
  }
  // Needed after a failed read as well, since the head that carries the status is itself
  // allocated.
  FreeGetFeatureResultList();
  return result;
}

void PrintHBAFeatureList(SDMDevice* d, GetFeatureResult* list) {
  PrintHBAHeader(d);
  // A feature the driver does not list prints an empty line in its place. The label serves as the
  // format string, so each one needs exactly one %s.
  auto line = [&](std::uint32_t feature, const char* label) {
    const GetFeatureResult* n = FindFeatureInFeatureGetList(list, feature);
    if (n == nullptr) {
      tcfxPrint("");
      return;
    }
    char text[256];
    std::snprintf(text, sizeof text, label, n->Current == 1 ? "Enable" : "Disable");
    tcfxPrint(text);
  };
  tcfxPrint("-----------------------------------");
  tcfxPrint("Driver Settings - Group: Persistent");
  tcfxPrint("-----------------------------------");
  line(2, "Present targets that are persistently bound plus any new target(s)   : %s");
  line(1, "Present targets that are persistently bound Only                     : %s");
  if (is_failover(d)) line(16, "Present target with driver default                                   : %s");
  tcfxPrint("--------------------------------");
  tcfxPrint("Driver Settings - Group: Binding");
  tcfxPrint("--------------------------------");
  line(4, "Bind by World Wide Port Name      : %s");
  line(8, "Bind by Port ID                   : %s");
}

void PrintFeatureConfigTable(SDMDevice* d, SetFeatureRequest* request) {
  PrintHBAHeader(d);
  tcfxPrint("---------------------");
  tcfxPrint("Feature Configuration");
  tcfxPrint("---------------------");
  const bool failover = is_failover(d);
  char text[128];
  if (request != nullptr) {
    for (; request->List != nullptr; request->List = request->List->next) {
      const SetFeatureResult* n = request->List;
      if (n->iFeature == 16 && !failover) continue;
      std::snprintf(text, sizeof text, "Feature:%d (0x%x)  Value: %d", n->iFeature, static_cast<unsigned>(n->iFeature),
                    n->iCurrent);
      tcfxPrint(text);
    }
  }
  tcfxPrint("--------------------------------------------------------------");
}

void PrintHBAFeatureSetList(SDMDevice*, SetFeatureResult* list) {
  char text[128];
  for (const SetFeatureResult* n = list; n != nullptr; n = n->next) {
    std::snprintf(text, sizeof text, "Feature: %d (%s) Current: %d", n->iFeature, n->acFeature, n->iCurrent);
    tcfxPrint(text);
  }
}

void PrintHBAFeatureSetRequestList(SDMDevice* d, SetFeatureRequest request) { PrintHBAFeatureSetList(d, request.List); }

}  // extern "C"

namespace zvsettings {

// Copies the value out before freeing the shared list. Once a port is given, a list obtained
// earlier from GetFeatures is freed too and must not be used afterwards.
int driver_feature_value(SDMDevice* d, std::uint32_t feature, int* value) {
  if (value != nullptr) *value = 0;
  if (d == nullptr) return 8;
  const std::uint32_t instance = d->DeviceNumber;
  GetFeatureResult* list = GetFeatures(&instance);
  const bool read = read_ok(list);
  if (read && value != nullptr) {
    const GetFeatureResult* n = FindFeatureInFeatureGetList(list, feature);
    if (n != nullptr) *value = static_cast<int>(n->Current);
  }
  FreeGetFeatureResultList();
  return read ? 0 : kFeaturesUnreadable;
}

}  // namespace zvsettings
