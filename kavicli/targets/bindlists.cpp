// The binding table, the command-line target list and the persistent device
// list: singly linked lists appended at the tail, each node its own
// allocation owned by the list that holds it.
#include "targets/bindlists.h"

#include <cstring>
#include <memory>
#include <new>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/stores/persist.h"
#include "targets/targetinfo.h"

extern "C" {
// Head of the persistent device list. add_persistent_names fills it with node names only,
// add_persistent_entries with whole store entries, and both append to what is already there. The
// searches hand out pointers to the live nodes, which die when FreePersistentDeviceList runs.
PersistentDeviceEntry* g_GetDevicePersisListWWNList = nullptr;
}

namespace {

constexpr int kDebug = 100;

bool same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// By names, both the node name and the port name must match and the port id is ignored; otherwise
// the 3-byte port id alone decides. The unused key is never read.
template <typename Node>
bool same_key(const Node& n, const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
              int byNames) {
  if (byNames != 0) return same(n.NodeName, node, 8) && same(n.PortName, port, 8);
  return same(n.PortId, portId, 3);
}

template <typename Node>
bool same_all(const Node& n, const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId) {
  return same(n.NodeName, node, 8) && same(n.PortName, port, 8) && same(n.PortId, portId, 3);
}

// A null key part is skipped, which leaves that field as the allocation delivered it. next is
// never set here either, so the lists depend on CoreZMalloc returning zero-filled memory.
template <typename Node>
Node* new_node(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
               std::uint16_t targetId) {
  auto* n = static_cast<Node*>(CoreZMalloc(sizeof(Node)));
  if (n == nullptr) return nullptr;
  if (node != nullptr) std::memcpy(n->NodeName, node, 8);
  if (port != nullptr) std::memcpy(n->PortName, port, 8);
  if (portId != nullptr) std::memcpy(n->PortId, portId, 3);
  n->TargetId = targetId;
  return n;
}

// Walks the links rather than the nodes, so an empty list and a tail insert are the same case.
// n->next must already be null, or the list would run on into whatever it points at.
template <typename Node>
void append(Node*& head, Node* n) {
  Node** at = &head;
  while (*at != nullptr) at = &(*at)->next;
  *at = n;
}

template <typename Node>
void free_all(Node*& head) {
  while (head != nullptr) {
    // The link is read before the node is released. The loop ends with head null, so the list can
    // be freed again or refilled at once.
    Node* next = head->next;
    CoreFree(head);
    head = next;
  }
}

#define WWN_TEXT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
// Expands to eight arguments to pair with the eight conversions of WWN_TEXT. The name is repeated
// without parentheses, so pass a plain array expression without side effects.
#define WWN_OF(n) n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]

}  // namespace

namespace zvtargets {

// A port with nothing stored counts as success with a zeroed summary, so callers see an EntryCount
// of 0 instead of an error. Any other status is passed on, and nonzero means the summary must not
// be used.
std::uint32_t read_port_summary(SDMDevice* device, FOPORTSUMMARYLISTBUFFER* list) {
  std::memset(list, 0, sizeof *list);
  FOHBADATA hba = zvfcmodel::fo_hba_data(*device);
  const std::uint32_t status =
      ISDFoGetTargetData(device->DeviceHandle, zvfcmodel::fo_instance_of(*device), &hba, list, 1);
  if (zvfcmodel::fo_no_stored_data(status)) {
    // Cleared a second time so that nothing the call may have written is left behind a success
    // result.
    std::memset(list, 0, sizeof *list);
    return 0;
  }
  return status;
}

// Follows the same rule as read_port_summary: no stored data gives 0 and a zeroed list. The source
// value is passed through to the driver call unchanged.
std::uint32_t read_lun_data(SDMDevice* device, FOLUNDATALIST* list, std::uint16_t source) {
  std::memset(list, 0, sizeof *list);
  FOHBADATA hba = zvfcmodel::fo_hba_data(*device);
  const std::uint32_t status =
      ISDFoGetLunData(device->DeviceHandle, zvfcmodel::fo_instance_of(*device), &hba, list, source);
  if (zvfcmodel::fo_no_stored_data(status)) {
    std::memset(list, 0, sizeof *list);
    return 0;
  }
  return status;
}

// Either signal is enough: a nonzero return or a nonzero value written through the pointer.
bool binds_by_names(SDMDevice* device) {
  int byPortName = 0;
  return isBindByPortName(device, &byPortName) != 0 || byPortName != 0;
}

// TargetId here is a running number over the entries kept, not a stored binding id. With names A,
// all zero, B, the list receives A as 0 and B as 1. A failed allocation ends the walk silently,
// leaving the entries added so far.
void add_persistent_names(const FOPERSISTENTTARGETENTRYLIST& list) {
  std::uint16_t ordinal = 0;
  for (const FOPERSISTENTTARGETENTRY& e : list.TargetList) {
    if (zvfcmodel::all_zero(e.NodeName, 8)) continue;
    auto* n = new_node<PersistentDeviceEntry>(e.NodeName, nullptr, nullptr, ordinal++);
    if (n == nullptr) return;
    append(g_GetDevicePersisListWWNList, n);
  }
}

void add_persistent_entries(SDMDevice* device, const FOPORTSUMMARYLISTBUFFER& summary, int byNames) {
  const int count = entry_count(summary.EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOPORTSUMMARYENTRY& e = summary.Entry[i];
    if (zvfcmodel::all_zero(e.NodeName, 8) || zvfcmodel::all_zero(e.PortName, 8)) continue;
    if (byNames == 0) {
      // By port id, a stored entry is listed only if the port currently has a discovered target
      // with that id. The returned target's own id is compared again before it is accepted.
      const SDMTarget* t = FindTargetInTargetListByPortID(device, e.PortId);
      if (t == nullptr || !same(t->DiscTargetProperty.PortID, e.PortId, 3)) continue;
    }
    // Duplicates are judged by both names even when binding by port id, and the first entry keeps
    // its target id. The check covers the whole list, including entries left by an earlier call
    // for another port.
    if (SearchPersistentDeviceInPersistentDeviceListByWWPN(e.PortName, e.NodeName) != nullptr) continue;
    auto* n = new_node<PersistentDeviceEntry>(e.NodeName, e.PortName, e.PortId, e.TargetId);
    if (n == nullptr) return;
    append(g_GetDevicePersisListWWNList, n);
  }
}

// In XML mode a zero status drops the message and sends only the success flag, while a nonzero
// status sends the text as an error. In plain mode the message is printed whatever the status, and
// header and footer have no effect.
void binding_status(int status, const char* message, int header, int footer) {
  if (bXmlOutPut) {
    zvcli::xml_emitters().status_message(status != 0 ? 1 : 0, status != 0 ? message : nullptr, status != 0 ? 0 : 1,
                                         header, footer);
    return;
  }
  tcfxPrint(message);
}

// Reports and returns the code in one step, so a caller can return the result directly.
int store_unreadable(int header, int footer) {
  binding_status(1, "Unable to read persistent data from persistent storage!", header, footer);
  return kStoreUnreadable;
}

}  // namespace zvtargets

extern "C" {

// ---- target item lists

int AddTargetItemToList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                        std::uint16_t targetId, int keep) {
  // The first node that matches either test settles the result. With A on id 3, adding B on 3
  // gives kDuplicateId; adding A again on 7 returns 0 and moves it to 7 if keep is 0, or leaves it
  // on 3 otherwise.
  for (TargetItem* t = g_cmdtargetitemlist; t != nullptr; t = t->next) {
    if (same_all(*t, node, port, portId)) {
      if (keep == 0) t->TargetId = targetId;
      return 0;
    }
    if (t->TargetId == targetId) return zvtargets::kDuplicateId;
  }
  TargetItem* n = new_node<TargetItem>(node, port, portId, targetId);
  if (n == nullptr) return zvtargets::kNoMemory;
  append(g_cmdtargetitemlist, n);
  return 0;
}

void FreeTargetItemList(void) { free_all(g_headtargetitemlist); }

void FreeCmdTargetItemList(void) { free_all(g_cmdtargetitemlist); }

std::uint16_t GetTotalTargetInTargetItemList(void) {
  std::uint16_t n = 0;
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next) ++n;
  return n;
}

void PrintTargetItemList(void) {
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next)
    TCLILogMessage(kDebug, "TargetItem: WWPN=" WWN_TEXT " PortId=%02X-%02X-%02X TargetId=%d", WWN_OF(t->PortName),
                   t->PortId[0], t->PortId[1], t->PortId[2], t->TargetId);
}

// The target id is not part of the search. The result is the live node, still owned by the table,
// so a change to it changes the binding.
TargetItem* SearchTargetInTargetItemList(const std::uint8_t* node, const std::uint8_t* port,
                                         const std::uint8_t* portId, std::uint16_t, int byNames) {
  for (TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next)
    if (same_key(*t, node, port, portId, byNames)) return t;
  return nullptr;
}

// Gives the zero-based position, or -1 when absent. The target id serves only the log line.
int FindLocationInTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                 std::uint16_t targetId, int byNames) {
  int at = 0;
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next, ++at)
    if (same_key(*t, node, port, portId, byNames)) return at;
  TCLILogMessage(kDebug, "FindLocationInTargetItemList: target id %d not in the table", targetId);
  return -1;
}

// Keeps ids apart while adding or moving a binding. With A on 2 and B on 5, asking for A on 5
// leaves A on 5 and B on 2, while an unknown device asking for 5 is refused if it differs from B
// in node name, port name and port id.
int AddNewEntryToTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                std::uint16_t targetId, int byNames) {
  TargetItem* holder = nullptr;
  for (TargetItem* t = g_headtargetitemlist; t != nullptr && holder == nullptr; t = t->next)
    if (t->TargetId == targetId) holder = t;
  if (FindLocationInTargetItemList(node, port, portId, targetId, byNames) < 0) {
    // The same device seen by another of its names may share the id.
    if (holder != nullptr && !same(holder->NodeName, node, 8) && !same(holder->PortName, port, 8) &&
        !same(holder->PortId, portId, 3))
      return zvtargets::kDuplicateId;
    TargetItem* n = new_node<TargetItem>(node, port, portId, targetId);
    if (n == nullptr) return zvtargets::kNoMemory;
    append(g_headtargetitemlist, n);
    return 0;
  }
  // A bound target moving to a taken id swaps ids with the holder.
  TargetItem* item = SearchTargetInTargetItemList(node, port, portId, targetId, byNames);
  // No null check is needed on item, because the position search above used the same key and
  // succeeded. The old id must be saved before it is overwritten, since the holder receives it.
  const std::uint16_t previous = item->TargetId;
  item->TargetId = targetId;
  // When the target already holds the requested id, holder and item are the same node and there is
  // nothing to swap.
  if (holder != nullptr && holder != item) holder->TargetId = previous;
  return 0;
}

// All three identities must match, whichever way the port binds; the target id is only logged.
// Holding the address of the link lets the head be removed like any other node.
int DeleteEntryInTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                std::uint16_t targetId) {
  for (TargetItem** at = &g_headtargetitemlist; *at != nullptr; at = &(*at)->next) {
    if (!same_all(**at, node, port, portId)) continue;
    TargetItem* gone = *at;
    *at = gone->next;
    CoreFree(gone);
    return 0;
  }
  TCLILogMessage(kDebug, "DeleteEntryInTargetItemList: target id %d not in the table", targetId);
  return zvtargets::kNotBound;
}

// Appends without looking for an equal target or a taken id, unlike AddNewEntryToTargetItemList,
// so the caller answers for uniqueness.
int AddConfiguredTargetItemToList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                  std::uint16_t targetId) {
  TargetItem* n = new_node<TargetItem>(node, port, portId, targetId);
  if (n == nullptr) return zvtargets::kNoMemory;
  append(g_headtargetitemlist, n);
  return 0;
}

// names is 16 bytes: the node name in bytes 0 to 7, then the port name in bytes 8 to 15.
TargetItem* SearchPersistentDeviceInTargetItemList(const std::uint8_t* names) {
  for (TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next)
    if (same(t->NodeName, names, 8) && same(t->PortName, names + 8, 8)) return t;
  return nullptr;
}

// With byId set, the first item on currentId gets newId; with byId zero, the item is located by
// port id and its id stays as it is. Both return the zero-based position, or -1 if nothing
// matched. The two name arguments are unused.
int UpdateTargetEntryInTargetItemList(const std::uint8_t*, const std::uint8_t*, const std::uint8_t* portId,
                                      std::uint16_t currentId, std::uint16_t newId, int byId) {
  int at = 0;
  for (TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next, ++at) {
    if (byId != 0 && t->TargetId == currentId) {
      t->TargetId = newId;
      return at;
    }
    if (byId == 0 && same(t->PortId, portId, 3)) return at;
  }
  return -1;
}

// ---- the persistent device list

void GetPersistentDeviceList(void) {
  // Emptied before the read, so a failed allocation or store call leaves an empty list rather than
  // the previous entries. The caller gets no status.
  FreePersistentDeviceList();
  auto list = std::unique_ptr<FOPERSISTENTTARGETENTRYLIST>(new (std::nothrow) FOPERSISTENTTARGETENTRYLIST{});
  if (!list || ISDFoGetPersistentTargetEntryList(list.get()) != 0) return;
  zvtargets::add_persistent_names(*list);
}

// Appends without emptying the list first, so a caller wanting one port alone must call
// FreePersistentDeviceList beforehand. A store failure is returned without a message, unlike a
// null device.
int GetPersistentDeviceListSpecificHBA(SDMDevice* device, int byNames) {
  if (device == nullptr) {
    zvtargets::binding_status(1, "Unable to locate the specified HBA!");
    return zvtargets::kNoPort;
  }
  auto summary = std::unique_ptr<FOPORTSUMMARYLISTBUFFER>(new (std::nothrow) FOPORTSUMMARYLISTBUFFER{});
  if (!summary) return zvtargets::kNoMemory;
  if (zvtargets::read_port_summary(device, summary.get()) != 0) return zvtargets::kStoreUnreadable;
  // A port with no stored data also ends here, because its summary comes back zeroed. If entries
  // exist but all are skipped, the result is still 0 with nothing added.
  if (summary->EntryCount == 0) return zvtargets::kNothingFound;
  zvtargets::add_persistent_entries(device, *summary, byNames);
  return 0;
}

void FreePersistentDeviceList(void) { free_all(g_GetDevicePersisListWWNList); }

void PrintPersistentDeviceList(void) {
  if (g_GetDevicePersisListWWNList == nullptr) {
    TCLILogMessage(kDebug, "PrintPersistentDeviceList: No entry!");
    return;
  }
  for (const PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next)
    TCLILogMessage(kDebug, "PersistentDevice: WWNN=" WWN_TEXT " PortId=%02X-%02X-%02X TargetId=%d",
                   WWN_OF(e->NodeName), e->PortId[0], e->PortId[1], e->PortId[2], e->TargetId);
}

int PersistentDeviceListCount(void) {
  int n = 0;
  for (const PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next) ++n;
  return n;
}

// Matches the node name alone, so of several ports sharing a node the first listed is returned.
PersistentDeviceEntry* SearchPersistentDeviceInPersistentDeviceList(const std::uint8_t* node) {
  for (PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next)
    if (same(e->NodeName, node, 8)) return e;
  return nullptr;
}

// The port name comes first and the node name second, the reverse of the other searches. Both must
// match.
PersistentDeviceEntry* SearchPersistentDeviceInPersistentDeviceListByWWPN(const std::uint8_t* port,
                                                                          const std::uint8_t* node) {
  for (PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next)
    if (same(e->PortName, port, 8) && same(e->NodeName, node, 8)) return e;
  return nullptr;
}

PersistentDeviceEntry* SearchPersistentDeviceInPersistentDeviceListByPortId(const std::uint8_t* portId) {
  for (PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next)
    if (same(e->PortId, portId, 3)) return e;
  return nullptr;
}

// key is 19 bytes: node name at 0, port name at 8, port id at 16.
PersistentDeviceEntry* SearchDeviceInPersistentDeviceList(const std::uint8_t* key) {
  for (PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next)
    if (same_all(*e, key, key + 8, key + 16)) return e;
  return nullptr;
}

// ---- failover drivers

int DetectFailOverConfigBySBMAllHBAs(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    tcfxPrint("No compatible HBA(s) found in current system !");
    return zvtargets::kStoreUnreadable;
  }
  // Decided by driver type alone, without reading the store; one matching port is enough. An empty
  // device list returns kStoreUnreadable above, so the result is not limited to 0 and 1.
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next)
    if (isCurrDriverType(d, "-fo") != 0) return 1;
  return 0;
}

int DetectFailOverConfigBySBMSpecificHBA(SDMDevice* device) {
  if (device == nullptr) {
    zvtargets::binding_status(1, "Unable to locate the specified HBA!");
    return zvtargets::kNoPort;
  }
  auto summary = std::unique_ptr<FOPORTSUMMARYLISTBUFFER>(new (std::nothrow) FOPORTSUMMARYLISTBUFFER{});
  if (!summary || zvtargets::read_port_summary(device, summary.get()) != 0) {
    // Plain text even in XML mode.
    tcfxPrint("Unable to read persistent data from persistent storage!");
    return zvtargets::kStoreUnreadable;
  }
  const int count = zvtargets::entry_count(summary->EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOPORTSUMMARYENTRY& e = summary->Entry[i];
    if (zvfcmodel::all_zero(e.NodeName, 8)) continue;
    // Only bit 0x80 matters: a control byte of 0x85 reports failover, 0x05 does not. The first
    // named entry with the bit ends the search, and a port with no stored data yields 0.
    if (e.MultipathControl & 0x80) return 1;
  }
  return 0;
}

// ---- reconciliation of the earlier save path

int SearchTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                         std::uint16_t targetId, int byNames) {
  // By names this only checks: 1 if the device is bound to exactly this id, otherwise 0 after
  // logging each mismatch. By port id it can also change the persistent device list, through the
  // call below.
  int result = 0;
  for (TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next) {
    if (byNames != 0) {
      if (!same(t->NodeName, node, 8) || !same(t->PortName, port, 8)) continue;
      if (t->TargetId == targetId) return 1;
      TCLILogMessage(kDebug, "SearchTargetItemList: " WWN_TEXT " bound to %d, not %d", WWN_OF(t->PortName),
                     t->TargetId, targetId);
      continue;
    }
    if (!same(t->PortId, portId, 3)) continue;
    if (t->TargetId == targetId) return result;
    // The table's id wins: it is pushed into the persistent device list, and the result tells
    // whether an entry was found there to take it. A later item with the same port id overwrites
    // this result.
    result = FindTargetInTargetItemList(t->NodeName, t->PortName, t->PortId, t->TargetId, byNames);
  }
  return result;
}

// Works on the persistent device list, not the binding table. With X on 1 and Y on 4, a call for X
// with 4 puts X on 4 and Y on 1, then records Y in the command-line list. Returns 0 if the target
// is not listed.
int FindTargetInTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                               std::uint16_t targetId, int byNames) {
  PersistentDeviceEntry* holder = nullptr;
  PersistentDeviceEntry* target = nullptr;
  for (PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next) {
    if (holder == nullptr && e->TargetId == targetId) holder = e;
    if (target == nullptr && same_key(*e, node, port, portId, byNames)) target = e;
  }
  if (target == nullptr) return 0;
  // An unchanged id counts as no work only when matching by names. By port id the same case runs
  // on and returns 1.
  if (byNames != 0 && target->TargetId == targetId) return 0;
  const std::uint16_t previous = target->TargetId;
  target->TargetId = targetId;
  if (holder != nullptr && holder != target) {
    holder->TargetId = previous;
    // The displaced holder has a new id too, so it is recorded as well; keep is 0 so that an item
    // already in that list takes the new id. The result is not checked.
    AddTargetItemToList(holder->NodeName, holder->PortName, holder->PortId, holder->TargetId, 0);
  }
  return 1;
}

// Changes nothing. The first item holding the id decides: 1 means it belongs to a device differing
// in node name, port name and port id; 0 means the id is free or at least one of the three
// matches.
int FindAndUpdateTargetInTargetItemList(const std::uint8_t* node, const std::uint8_t* port,
                                        const std::uint8_t* portId, std::uint16_t targetId) {
  for (const TargetItem* t = g_headtargetitemlist; t != nullptr; t = t->next) {
    if (t->TargetId != targetId) continue;
    if (same(t->NodeName, node, 8)) return 0;
    return !same(t->PortName, port, 8) && !same(t->PortId, portId, 3) ? 1 : 0;
  }
  return 0;
}

}  // extern "C"
