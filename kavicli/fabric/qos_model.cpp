/*
 * Keeps an in-memory model of QoS settings: one list per physical port, holding copies of the
 * adapter entries of its virtual ports. InitializeQoSList builds the model from the adapter list,
 * lookups and edits work on the copies, and CommitChangesToAdapterList writes them back to the
 * adapter entries. Enable and lock states also live as text properties in the alias file, reached
 * through a separate pair of read and write helpers. The lists share a cursor that many lookups
 * move, and formatted names share one static buffer, so results must be used before the next such
 * call.
 */
#include "fabric/qos_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/services.h"
#include "fcmodel/list/vport.h"

// Owns every port list and its entries until FreeQoSList runs. A slot below portCount can still be
// null when its list could not be allocated, so walkers test each slot before using it.
QoSMasterList masterList = {};
std::int32_t QoSListInitialized = 0;
std::int32_t g_bQoSConfigChanged = 0;
std::int32_t g_UpdateQoSList = 1;
std::int16_t MAX_BW_PERCENTAGE = 100;
// Shared result buffer of GetWwpn. A dashed name takes 24 bytes with its terminator: 16 hex
// digits, 7 dashes and the null.
char printWwpn[40] = "";

namespace {

constexpr std::uint16_t kQoSDevices[] = {0x2532, 0x8001, 0x2031, 0x8031, 0x8041, 0x8044, 0x2071,
                                         0x2171, 0x2271, 0x2371, 0x2061, 0x2261, 0x2722};
constexpr int kMaxVportsWithQoS = 15;
constexpr int kKeySize = 256;

// Returns the caller's buffer so the call can be nested in another argument list. Fewer than 24
// bytes would cut the name short.
const char* wwn_text(const std::uint8_t* w, char* out, std::size_t size) {
  std::snprintf(out, size, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return out;
}

bool same_name(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

bool master_empty() { return masterList.portCount == 0; }

// Copies the settings field by field because the two structures differ in layout. Clearing first
// leaves the list links null until AddNodeToPortList sets them.
void fill_from_entry(QoSvPortEntry* out, const AdapterEntry* e, std::uint16_t isVirtual) {
  std::memset(out, 0, sizeof *out);
  out->vPortId = e->vPortId;
  std::memcpy(out->WWPN, e->WWPN, 8);
  out->isVirtual = isVirtual;
  out->PortNumber = static_cast<std::int32_t>(e->PortNumber);
  out->QoSSettingEnable = e->QoSSettingEnable;
  out->QoSSettingLock = e->QoSSettingLock;
  out->QoSType = e->QoSType;
  out->QoSVal = e->QoSVal;
  out->PortSpeed = static_cast<std::int32_t>(e->PortSpeed);
  out->Number = static_cast<std::int32_t>(e->Number);
  // The bandwidth unit is not taken from the adapter entry. It starts at 0, which PrintBwType
  // shows as unspecified, and a later commit writes whatever the copy then holds.
  out->QoSBwType = 0;
}

// The enable and lock keys; kind 1 names the virtual port under its
// physical port's names. False when a virtual port's physical port is gone.
bool build_key(const AdapterEntry* entry, int kind, bool lock, char* key) {
  // Kind 1 needs the physical port's names, while the number in the key still comes from the
  // virtual entry itself.
  const AdapterEntry* names = entry;
  if (kind == 1) {
    names = FindPhysicalAdapterEntryByVirtualPortInAdapterList(entry);
    if (names == nullptr) return false;
  }
  char nn[32], pn[32];
  wwn_text(names->WWNN, nn, sizeof nn);
  wwn_text(names->WWPN, pn, sizeof pn);
  // For virtual port 2 the key ends in ".vp2.qos.enable" or ".vp2.lock.enable"; for a physical
  // port it ends in ".vpp.qos.enable" or ".vpp.qos.lock". The lock suffix differs between the two
  // kinds, so changing either spelling orphans settings already stored.
  if (kind == 1)
    std::snprintf(key, kKeySize, "adapter.wwnn.%s.wwpn.%s.vp%d.%s", nn, pn, entry->vPortId,
                  lock ? "lock.enable" : "qos.enable");
  else
    std::snprintf(key, kKeySize, "adapter.wwnn.%s.wwpn.%s.vpp.%s", nn, pn, lock ? "qos.lock" : "qos.enable");
  return true;
}

// Looks the key up first, then adds it, leaves it alone or replaces it. The value is stored as
// text, and get_state later reads only "true", in any letter case, as on.
int set_state(const char* fn, const AdapterEntry* entry, const char* value, int kind, bool lock) {
  const int virtualFail = lock ? QOS_STATUS_LOCK_WRITE : QOS_STATUS_ENABLE_WRITE;
  const int physicalFail = lock ? QOS_STATUS_PHYS_LOCK_WRITE : QOS_STATUS_PHYS_ENABLE_WRITE;
  if (entry == nullptr || value == nullptr) return virtualFail;
  char key[kKeySize];
  // Only kind 1 can fail here, and the physical code tells the caller that the parent port was the
  // one not found.
  if (!build_key(entry, kind, lock, key)) {
    TCLILogMessage(100, "%s: Failed to get the physical port!", fn);
    return physicalFail;
  }
  const char* path = TCLIGetAliasFileName();
  std::FILE* f = TCLIOpenPreferenceFile(path, 1);
  if (f == nullptr) {
    TCLILogMessage(100, "Unable to open preference file (%s).\n", path);
    return virtualFail;
  }
  char stored[256] = "";
  const bool present = TCLIPrefGetProperty(f, key, stored) == 0;
  // The handle is closed before any write, because TCLIPrefSetProperty works on the file by its
  // path.
  std::fclose(f);
  if (!present) {
    // A missing key is added; a failed append is a failed write, not success.
    if (TCLIPrefSetProperty(path, key, value, 0) != 0) return virtualFail;
    return QOS_STATUS_OK;
  }
  // An equal value in another letter case counts as unchanged, so storing "TRUE" over "true"
  // neither rewrites the file nor raises the changed flag.
  if (striscmp(stored, value) == 0) return QOS_STATUS_OK;
  if (TCLIPrefSetProperty(path, key, value, 1) != 0) return kind == 1 ? virtualFail : physicalFail;
  // Raised only when an existing value was replaced; adding a missing key returns earlier and
  // leaves the flag as it was.
  g_bQoSConfigChanged = 1;
  return QOS_STATUS_OK;
}

// The stored property wins over the adapter entry. When the parent port, the file or the key is
// missing, the entry's own setting is returned and value is left untouched, so callers should
// preset that buffer.
int get_state(const char* fn, const AdapterEntry* entry, char* value, int kind, bool lock) {
  if (entry == nullptr) return 0;
  const int own = lock ? entry->QoSSettingLock : entry->QoSSettingEnable;
  char key[kKeySize];
  if (!build_key(entry, kind, lock, key)) {
    TCLILogMessage(100, "%s: Failed to get the physical port!", fn);
    return own;
  }
  const char* path = TCLIGetAliasFileName();
  std::FILE* f = TCLIOpenPreferenceFile(path, 1);
  if (f == nullptr) {
    TCLILogMessage(100, "Unable to open preference file (%s).\n", path);
    return own;
  }
  char stored[256] = "";
  const bool present = TCLIPrefGetProperty(f, key, stored) == 0;
  std::fclose(f);
  if (!present) return own;
  // The caller's buffer must hold at least 256 bytes, since that is the bound used here whatever
  // its real size.
  if (value != nullptr) std::snprintf(value, 256, "%s", stored);
  return striscmp(stored, "true") == 0 ? 1 : 0;
}

// Calls visit(entry) for each virtual port named in the physical port's
// slots, in slot order, until it returns false; stop_at_null ends the walk at
// the first empty slot instead of skipping it.
template <typename Visit>
void walk_vports(const AdapterEntry* physical, bool stop_at_null, Visit visit) {
  for (int i = 0; i < kAdapterVPortSlots; ++i) {
    const std::uint8_t* name = physical->WindowsVPortArray[i];
    if (name == nullptr) {
      if (stop_at_null) return;
      continue;
    }
    // Placeholder names and names with no adapter entry are passed over in both modes; only a null
    // slot can end the walk early.
    if (!IsWwpnValid(name)) continue;
    const AdapterEntry* v = FindAdapterInAdapterListByWWN(name);
    if (v == nullptr) continue;
    if (!visit(v)) return;
  }
}

// Shared result buffer of GetVirtualPortStr; each call overwrites the text returned by the one
// before.
char g_portStr[256];

}  // namespace

extern "C" {

int IsQoSSupportedDevice(std::uint16_t deviceId) {
  for (std::uint16_t id : kQoSDevices)
    if (id == deviceId) return 1;
  return 0;
}

int GetDeviceMaxVportsSupportQOS(const SDMDevice*) { return kMaxVportsWithQoS; }

int GetMaxVportsSupportQOS(std::uint32_t instance) {
  (void)FindSDMDeviceInSDMDeviceList(instance);
  return kMaxVportsWithQoS;
}

// Rejects three filler patterns: eight bytes of 0x00, of 0xFF, or of the character '0' (0x30). One
// differing byte makes the name valid, so 00-00-00-00-00-00-00-01 passes. The pointer must not be
// null; callers here check that first.
int IsWwpnValid(const std::uint8_t* wwpn) {
  bool zero = true, ones = true, digits = true;
  for (int i = 0; i < 8; ++i) {
    zero = zero && wwpn[i] == 0;
    ones = ones && wwpn[i] == 0xFF;
    digits = digits && wwpn[i] == '0';
  }
  return zero || ones || digits ? 0 : 1;
}

int GetUpdateQoSListStatus(void) { return g_UpdateQoSList; }

int SetUpdateQoSListStatus(int value) {
  g_UpdateQoSList = value;
  return value;
}

int InitPort(QoSvPortEntry** entry) {
  *entry = static_cast<QoSvPortEntry*>(CoreZMalloc(sizeof(QoSvPortEntry)));
  return *entry != nullptr ? 1 : 0;
}

void CopyPort(QoSvPortEntry* entry, const QoSvPortEntry* source) { std::memcpy(entry, source, sizeof *entry); }

int InitPortList(QoSvPortList** list) {
  *list = static_cast<QoSvPortList*>(CoreZMalloc(sizeof(QoSvPortList)));
  return *list != nullptr ? 1 : 0;
}

// Takes ownership of the entry once it is linked. A full list is refused before any link changes,
// so the caller still owns the entry in that case.
int AddNodeToPortList(QoSvPortList* list, QoSvPortEntry* entry) {
  if (list == nullptr || entry == nullptr) return QOS_STATUS_NO_ENTRY_MEMORY;
  if (list->NumOfVirtualPorts > ZV_QOS_MAX_VPORTS - 1) {
    TCLILogMessage(100, "AddNodeToPortList: Can't handle more than %d virtual ports", ZV_QOS_MAX_VPORTS);
    return QOS_STATUS_LIST_FULL;
  }
  entry->next = nullptr;
  if (list->head == nullptr) {
    entry->prev = nullptr;
    list->head = list->tail = list->cursor = entry;
  } else {
    entry->prev = list->tail;
    list->tail->next = entry;
    list->tail = entry;
  }
  ++list->NumOfVirtualPorts;
  // Runs after the new entry is linked and counted, so the bandwidth values are worked out with
  // the new port included.
  if (list->QoSType == QOS_BY_BANDWIDTH) return InitializePortListValues(list);
  return QOS_STATUS_OK;
}

int AddVirtualPortToVirtualList(QoSvPortList** slot, const QoSvPortEntry* source) {
  if (source == nullptr || slot == nullptr || *slot == nullptr) return QOS_STATUS_NO_ENTRY_MEMORY;
  QoSvPortEntry* entry = nullptr;
  if (!InitPort(&entry)) return QOS_STATUS_NO_ENTRY_MEMORY;
  CopyPort(entry, source);
  // Past the full-list check the entry is already linked, so a failure reported by the bandwidth
  // step must not free it: the list would keep a dangling pointer.
  int rc = AddNodeToPortList(*slot, entry);
  // A refused entry was never linked: free it rather than lose it.
  if (rc == QOS_STATUS_LIST_FULL) CoreFree(entry);
  return rc;
}

int CreateVirtualPortList(QoSvPortList** slot, const QoSvPortEntry* seed, const AdapterEntry* physical) {
  if (seed == nullptr) {
    TCLILogMessage(100, "CreateVirtualPortList: Can't create Port");
    return QOS_STATUS_NO_SEED;
  }
  QoSvPortList* list = nullptr;
  if (!InitPortList(&list)) {
    TCLILogMessage(100, "CreateVirtualPortList: Can't create Port List");
    return QOS_STATUS_NO_LIST_MEMORY;
  }
  *slot = list;
  // The list's type has to be set before ports are added, because AddNodeToPortList reads it to
  // decide whether bandwidth values are needed.
  std::memcpy(list->WWPN, seed->WWPN, 8);
  list->PortNumber = seed->PortNumber;
  list->QoSType = seed->QoSType;
  list->QoSBwType = seed->QoSBwType;
  list->QoSVal = seed->QoSVal;
  int rc = QOS_STATUS_OK;
  // Without an adapter entry there are no slots to read, and the caller gets a valid list with no
  // virtual ports.
  if (physical == nullptr) return rc;
  for (int i = 0; i < kAdapterVPortSlots; ++i) {
    const std::uint8_t* name = physical->WindowsVPortArray[i];
    if (name == nullptr || !IsWwpnValid(name)) continue;
    // The name is recorded by slot position even if the port is then skipped as unknown or
    // unsupported. FindTargetVirtualList depends on this table.
    std::memcpy(list->virtualWwpn[i], name, 8);
    const AdapterEntry* v = FindAdapterInAdapterListByWWN(name);
    if (v == nullptr || !IsQoSSupportedDevice(v->DeviceID)) continue;
    QoSvPortEntry entry;
    fill_from_entry(&entry, v, 1);
    rc = AddVirtualPortToVirtualList(slot, &entry);
    if (rc != QOS_STATUS_OK) TCLILogMessage(100, "CreateVirtualPortList: Failed to add virtual port %s (error=%d)",
                                            GetWwpn(name), rc);
  }
  return rc;
}

// Lists are appended at portCount and nothing old is released, so FreeQoSList has to run before a
// rebuild or the same ports appear twice. An empty adapter list leaves QoSListInitialized unset.
int InitializeQoSList(void) {
  AdapterEntryList* all = GetAdapterList();
  if (all->firstDevice == nullptr) {
    TCLILogMessage(100, "InitializeQoSList: Exit. Adapter List is empty!");
    return 0;
  }
  for (AdapterEntry* e = all->firstDevice; e != nullptr; e = e->next) {
    if (!IsQoSSupportedDevice(e->DeviceID) || e->InterfaceType == 3 || e->InterfaceType == 4) continue;
    if (masterList.portCount >= ZV_QOS_MASTER_SLOTS) continue;
    QoSvPortEntry seed;
    fill_from_entry(&seed, e, 0);
    // The slot is counted before its list is created, so a failed allocation still uses up one
    // position.
    QoSvPortList** slot = &masterList.index[masterList.portCount++];
    int rc = CreateVirtualPortList(slot, &seed, e);
    if (rc != QOS_STATUS_OK)
      TCLILogMessage(100, "InitializeQoSList: Failed to add physical port %s to Master List (error=%d)",
                     GetWwpn(e->WWPN), rc);
  }
  QoSListInitialized = 1;
  return 0;
}

void FreeQoSList(void) {
  for (int i = 0; i < masterList.portCount; ++i) {
    QoSvPortList* list = masterList.index[i];
    if (list == nullptr) continue;
    for (QoSvPortEntry* e = list->head; e != nullptr;) {
      // The link is read before the entry is freed, since the entry's memory is gone afterwards.
      QoSvPortEntry* next = e->next;
      CoreFree(e);
      e = next;
    }
    CoreFree(list);
    masterList.index[i] = nullptr;
  }
  // Resetting the count lets the next build start at slot 0. Every list or entry pointer obtained
  // earlier is invalid from here on.
  masterList.portCount = 0;
  QoSListInitialized = 0;
  TCLILogMessage(100, "Freed entire QoS List!");
}

void PrintQoSList(void) {
  for (int i = 0; i < masterList.portCount; ++i) {
    QoSvPortList* list = masterList.index[i];
    if (list == nullptr) continue;
    // One name per log call, because two GetWwpn results in the same call would both show the last
    // name formatted.
    TCLILogMessage(100, "PrintQoSList: Physical port WWPN=%s", GetWwpn(list->WWPN));
    list->cursor = list->head;
    for (QoSvPortEntry* e = list->head; e != nullptr; e = e->next) {
      list->cursor = e;
      TCLILogMessage(100, "PrintQoSList:   Virtual port WWPN=%s", GetWwpn(e->WWPN));
    }
  }
}

// Physical ports get a type with a fixed value: 0 for bandwidth, 1 for priority. Any other list
// type leaves the physical entry alone. Virtual ports then get their full settings, and ports no
// longer in the adapter list are skipped.
int CommitChangesToAdapterList(void) {
  for (int i = 0; i < masterList.portCount; ++i) {
    QoSvPortList* list = masterList.index[i];
    if (list == nullptr) continue;
    if (AdapterEntry* phys = FindAdapterInAdapterListByWWN(list->WWPN)) {
      if (list->QoSType == QOS_BY_BANDWIDTH) {
        phys->QoSType = QOS_BY_BANDWIDTH;
        phys->QoSVal = 0;
      } else if (list->QoSType == QOS_BY_PRIORITY) {
        phys->QoSType = QOS_BY_PRIORITY;
        phys->QoSVal = 1;
      }
    }
    if (list->NumOfVirtualPorts == 0) continue;
    list->cursor = list->head;
    for (int n = 0; n < list->NumOfVirtualPorts && list->cursor != nullptr; ++n) {
      QoSvPortEntry* e = list->cursor;
      if (AdapterEntry* a = FindAdapterInAdapterListByWWN(e->WWPN)) {
        a->QoSSettingEnable = e->QoSSettingEnable;
        a->QoSSettingLock = e->QoSSettingLock;
        a->QoSType = e->QoSType;
        a->QoSBwType = e->QoSBwType;
        a->QoSVal = e->QoSVal;
        // Priority has only the levels 1, 3 and 5. A leftover percentage such as 40 becomes 1, the
        // low level, in the adapter entry, while the copy in the list keeps its 40.
        if (e->QoSType == QOS_BY_PRIORITY && e->QoSVal != 1 && e->QoSVal != 3 && e->QoSVal != 5) {
          a->QoSVal = 1;
          UpdateAdapterEntryInAdapterList(a);
        }
      }
      if (e->next == nullptr) break;
      list->cursor = e->next;
    }
  }
  return 0;
}

QoSvPortList* GetVirtualPortList(const std::uint8_t* wwpn) {
  int i = GetVirtualPortListIndex(wwpn);
  return i < 0 ? nullptr : masterList.index[i];
}

// Searches virtual ports, not physical ones, and leaves the matching list's cursor on the entry
// found. GetVirtualPort relies on that side effect, so the cursor updates cannot be dropped as
// redundant.
int GetVirtualPortListIndex(const std::uint8_t* wwpn) {
  if (wwpn == nullptr || master_empty()) {
    TCLILogMessage(100, "GetVirtualPortListIndex: QoS List is empty");
    return -1;
  }
  for (int i = 0; i < masterList.portCount; ++i) {
    QoSvPortList* list = masterList.index[i];
    if (list == nullptr) continue;
    list->cursor = list->head;
    for (QoSvPortEntry* e = list->head; e != nullptr; e = e->next) {
      list->cursor = e;
      if (same_name(e->WWPN, wwpn)) return i;
    }
  }
  return -1;
}

QoSvPortEntry* GetVirtualPort(const std::uint8_t* wwpn) {
  int i = GetVirtualPortListIndex(wwpn);
  // The cursor still points at the match because nothing runs between the search and this read.
  return i < 0 ? nullptr : masterList.index[i]->cursor;
}

// Gives the position within the owning list, counted from 0, and not the port's vPortId. The two
// differ whenever an earlier slot was skipped: with slot 0 unsupported, the port in slot 1 has
// index 0.
int GetVirtualPortIndex(const std::uint8_t* wwpn) {
  int i = GetVirtualPortListIndex(wwpn);
  if (i < 0) return -1;
  int n = 0;
  for (QoSvPortEntry* e = masterList.index[i]->head; e != nullptr; e = e->next, ++n)
    if (same_name(e->WWPN, wwpn)) return n;
  return -1;
}

// Matches the physical port's own name and, unlike the virtual port searches, leaves the cursors
// where they are.
QoSvPortList* GetPhysicalPortList(const std::uint8_t* wwpn) {
  if (wwpn == nullptr || master_empty()) {
    TCLILogMessage(100, "GetPhysicalPortList: QoS List is empty");
    return nullptr;
  }
  for (int i = 0; i < masterList.portCount; ++i)
    if (masterList.index[i] != nullptr && same_name(masterList.index[i]->WWPN, wwpn)) return masterList.index[i];
  return nullptr;
}

// Compares addresses without reading through the argument, so a pointer kept from before
// FreeQoSList can be tested. A new list allocated at the same address would still match.
int IsVirtualListValid(const QoSvPortList* list) {
  if (list == nullptr) return 0;
  for (int i = 0; i < masterList.portCount; ++i)
    if (masterList.index[i] == list) return 1;
  return 0;
}

// Also an address comparison, but it walks the entries and leaves the cursor of the matching list
// on the entry.
int IsVirtualPortValid(const QoSvPortEntry* entry) {
  if (entry == nullptr || master_empty()) return 0;
  for (int i = 0; i < masterList.portCount; ++i) {
    QoSvPortList* list = masterList.index[i];
    if (list == nullptr) continue;
    list->cursor = list->head;
    for (QoSvPortEntry* e = list->head; e != nullptr; e = e->next) {
      list->cursor = e;
      if (e == entry) return 1;
    }
  }
  return 0;
}

int FindTargetVirtualList(const QoSvPortEntry* entry) {
  // vPortId is used as a slot index into the recorded names, so the bound must be checked before
  // the lookup. A match needs the port's name to sit in the slot of that same number.
  if (entry == nullptr || entry->vPortId >= ZV_QOS_MAX_VPORTS) return -1;
  for (int i = 0; i < masterList.portCount; ++i)
    if (masterList.index[i] != nullptr && same_name(masterList.index[i]->virtualWwpn[entry->vPortId], entry->WWPN))
      return i;
  return -1;
}

int SetQoSEnableState(const AdapterEntry* entry, const char* value, int kind) {
  return set_state("SetQoSEnableState", entry, value, kind, false);
}

int SetQoSLockState(const AdapterEntry* entry, const char* value, int kind) {
  return set_state("SetQoSLockState", entry, value, kind, true);
}

int GetQoSEnableState(const AdapterEntry* entry, char* value, int kind) {
  return get_state("GetQoSEnableState", entry, value, kind, false);
}

int GetQoSLockState(const AdapterEntry* entry, char* value, int kind) {
  return get_state("GetQoSLockState", entry, value, kind, true);
}

// The answer is the type of the first virtual port found; later ports are compared but never
// change it. It is also 0 when there is no device, adapter entry or virtual port, so 0 alone does
// not prove that a port exists.
int GetCurrentAdapterQoSType(const SDMDevice* device) {
  if (device == nullptr) return 0;
  const AdapterEntry* phys = FindAdapterInAdapterListBySDMDevice(device);
  if (phys == nullptr) return 0;
  bool first = true;
  int type = 0;
  walk_vports(phys, true, [&](const AdapterEntry* v) {
    if (first) {
      type = v->QoSType;
      first = false;
      return true;
    }
    return v->QoSType == type;
  });
  return type;
}

// Compares each port with the first one. Types 0, 0, 1 give 1 at the third port, where the walk
// stops; a single port or none gives 0.
int DetectQoSTypeInconsistenciesPerHBA(const SDMDevice* device) {
  if (device == nullptr) return 0;
  const AdapterEntry* phys = FindAdapterInAdapterListBySDMDevice(device);
  if (phys == nullptr) return 0;
  bool first = true;
  int type = 0, mixed = 0;
  walk_vports(phys, true, [&](const AdapterEntry* v) {
    if (first) {
      type = v->QoSType;
      first = false;
      return true;
    }
    if (v->QoSType != type) mixed = 1;
    return mixed == 0;
  });
  return mixed;
}

int DetectAndAdjustQoSInconsistenciesPerHBA(const SDMDevice* device) {
  if (DetectQoSTypeInconsistenciesPerHBA(device) == 1) return UpdateQoSForVPortsPerHBA(device, QOS_BY_BANDWIDTH);
  return 0;
}

int DetectAndReAdjustQoSSettings(void) {
  int rc = 0;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (!IsQoSSupportedDevice(d->DeviceChipProperty.DeviceID) || d->DeviceNodeProperty.InterfaceType != 1) continue;
    TCLILogMessage(100, "DetectAndReAdjustQoSSettings: Found physical HBA that supports QoS, WWPN=%s",
                   GetWwpn(d->DevicePortProperty.WWN));
    rc = DetectAndAdjustQoSInconsistenciesPerHBA(d);
  }
  return rc;
}

// The walk stops at the first port whose type differs, and type then holds that port's type. With
// newType 1 and ports 1, 0, 1 the result is 1 and type is 0. With no ports, type is not written,
// so callers should preset it.
int IsQoSTypeChanged(const SDMDevice* device, std::int16_t* type, std::int16_t newType) {
  if (device == nullptr) return 0;
  const AdapterEntry* phys = FindAdapterInAdapterListBySDMDevice(device);
  if (phys == nullptr) return 0;
  int changed = 0;
  walk_vports(phys, true, [&](const AdapterEntry* v) {
    if (type != nullptr) *type = v->QoSType;
    if (v->QoSType != newType) changed = 1;
    return changed == 0;
  });
  return changed;
}

int CheckVirtualPortsQoSType(const SDMDevice* device) {
  // 8 reports a null device, apart from the port types returned below.
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  if (chip <= 11 || chip == 13) return 0;
  const AdapterEntry* phys = FindAdapterInAdapterListBySDMDevice(device);
  if (phys == nullptr) return 0;
  int result = 0;
  // Empty slots are skipped here, not treated as the end, so a bandwidth port after a gap is still
  // seen. Bandwidth on one port decides the result at once; otherwise the last port's type is
  // returned.
  walk_vports(phys, false, [&](const AdapterEntry* v) {
    if (v->QoSType == QOS_BY_BANDWIDTH) {
      result = 1;
      return false;
    }
    result = v->QoSType;
    return true;
  });
  return result;
}

// Edits the live entry in the adapter list and returns it. Both the node and the port name must
// match, because ports of one adapter can share a node name.
AdapterEntry* ModifyAdapterEntryQoSAdapterEntryQoS(const SDMDevice* device, std::int16_t type, std::int16_t value) {
  if (device == nullptr) return nullptr;
  for (AdapterEntry* e = GetAdapterList()->firstDevice; e != nullptr; e = e->next) {
    if (same_name(e->WWNN, device->DeviceNodeProperty.WWN) && same_name(e->WWPN, device->DevicePortProperty.WWN)) {
      e->QoSType = type;
      e->QoSVal = value;
      return e;
    }
  }
  return nullptr;
}

// QoS settings stay in the adapter-port list and the alias file: the
// adapter takes none on this platform, so the hand-off accepts and does
// nothing.
int UpdateAdapterQoS(const SDMDevice*, const QoSRequest*) { return 0; }

int UpdatevPortQoSTypeAndValue(const SDMDevice* device, std::int16_t type, std::int16_t value) {
  auto* request = static_cast<QoSRequest*>(CoreZMalloc(sizeof(QoSRequest)));
  if (request == nullptr) return QOS_STATUS_NO_MEMORY;
  if (device != nullptr) {
    request->Instance = device->DeviceNumber;
    if (const AdapterEntry* e = FindAdapterInAdapterListBySDMDevice(device)) request->vPortId = e->vPortId;
  }
  request->QoSType = type;
  request->QoSVal = value;
  int rc = UpdateAdapterQoS(device, request);
  // The request is freed right after the call, so UpdateAdapterQoS must not keep the pointer.
  CoreFree(request);
  return rc;
}

int UpdateQoSForVPortsPerHBA(const SDMDevice*, int) { return 0; }

// Returns the shared buffer, or an empty string for a null name. Copy the text if it has to
// outlast the next call.
char* GetWwpn(const std::uint8_t* wwpn) {
  std::memset(printWwpn, 0, sizeof printWwpn);
  if (wwpn != nullptr) wwn_text(wwpn, printWwpn, sizeof printWwpn);
  return printWwpn;
}

void PrintWwpn(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return;
  // Formats into a local buffer, so a GetWwpn result still in use elsewhere is not overwritten.
  char text[40];
  tcfxPrint(wwn_text(wwpn, text, sizeof text));
}

const char* PrintQoSType(const QoSvPortEntry* e) {
  if (e == nullptr) return "[Unspecified]";
  if (e->QoSType == 1 || e->QoSType == 2) return "[BW]";
  return e->QoSType == 0 ? "[Priority]" : "[Unspecified]";
}

const char* PrintBwType(const QoSvPortEntry* e) {
  if (e == nullptr) return "[Unspecified]";
  if (e->QoSBwType == 1) return "[Percent]";
  return e->QoSBwType == 2 ? "[Rate]" : "[Unspecified]";
}

// Makes sense only for ports set by priority; a bandwidth share of 5 would also read as high.
const char* PrintPriorityLevel(const QoSvPortEntry* e) {
  if (e == nullptr) return "[Unspecified]";
  switch (e->QoSVal) {
    case 5: return "[High]";
    case 3: return "[Medium]";
    case 1: return "[Low]";
    default: return "[Unspecified]";
  }
}

const char* PrintLock(const QoSvPortEntry* e) {
  if (e == nullptr) return "[Unknown]";
  return e->QoSSettingLock != 0 ? "[QoSSettingLock]" : "[Unlocked]";
}

const char* PrintEnable(const QoSvPortEntry* e) {
  if (e == nullptr) return "[Unknown]";
  return e->QoSSettingEnable != 0 ? "[QoSSettingEnable]" : "[Diabled]";
}

char* GetVirtualPortStr(const QoSvPortEntry* e) {
  // Clearing the whole buffer keeps it terminated: append copies at most up to the last byte but
  // one and adds no null itself.
  std::memset(g_portStr, 0, sizeof g_portStr);
  char piece[32];
  auto append = [&]() {
    const std::size_t used = std::strlen(g_portStr);
    const std::size_t n = std::min(std::strlen(piece), sizeof g_portStr - 1 - used);
    std::memcpy(g_portStr + used, piece, n);
  };
  // A null entry or an unknown type yields a single blank, so callers can print the result without
  // a check.
  if (e == nullptr || (e->QoSType != QOS_BY_PRIORITY && e->QoSType != QOS_BY_BANDWIDTH)) {
    std::snprintf(g_portStr, sizeof g_portStr, " ");
    return g_portStr;
  }
  if (e->QoSType == QOS_BY_PRIORITY) {
    std::snprintf(piece, sizeof piece, " %s %s %s", PrintQoSType(e), PrintPriorityLevel(e), PrintEnable(e));
    append();
    return g_portStr;
  }
  std::snprintf(piece, sizeof piece, " %s %s", PrintQoSType(e), PrintBwType(e));
  append();
  // The stored value is a percentage in both cases; for the rate unit it is converted for display
  // using the port's speed.
  if (e->QoSBwType == 1)
    std::snprintf(piece, sizeof piece, " [%d%%]", e->QoSVal);
  else if (e->QoSBwType == 2)
    std::snprintf(piece, sizeof piece, " [%1.02f Gbps]",
                  static_cast<double>(zvfcmodel::PercentageToSpeed(static_cast<std::uint16_t>(e->QoSVal),
                                                                   static_cast<std::uint32_t>(e->PortSpeed))));
  else
    std::snprintf(piece, sizeof piece, " [X]");
  append();
  std::snprintf(piece, sizeof piece, " %s %s\n    ", PrintEnable(e), PrintLock(e));
  append();
  // One block per started pair of percentage points, a bar of the share.
  const int blocks = e->QoSVal > 0 ? (e->QoSVal + 1) / 2 : 0;
  // The length is measured again on each pass because every block extends the string; the bound
  // keeps the last byte as the terminator.
  for (int i = 0; i < blocks && std::strlen(g_portStr) + 1 < sizeof g_portStr; ++i)
    g_portStr[std::strlen(g_portStr)] = static_cast<char>(254);
  return g_portStr;
}

}  // extern "C"
