// Persistent binding entries: one port's targets or LUNs in the per-module
// store, the check of path numbers across ports, and the lists and deletes
// of persistent ports and targets over every supported module.
#include "fcmodel/stores/persist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fcmodel/stores/lbtype.h"
#include "fcmodel/stores/optline.h"
#include "fcmodel/stores/opttable.h"

namespace {

// Merges, lists and deletes persistent bindings that are kept as text, one text per driver module.
// An operation parses a module's text into port slots, changes the slots and builds a new text
// from them, which is then saved. An all-zero port name marks a free slot or entry throughout, so
// the arrays may have gaps. A text that cannot be parsed whole is not rewritten, since the rewrite
// would lose what the parse left out. Load-balancing items are not part of the slots, so they are
// read before a rewrite and put back after it.
constexpr std::uint32_t kNoConfig = SDMGT_PERSISTENT_STORAGE_ERROR;
// With this bit set in an entry's MultipathControl, add_to_path_list also groups the entry by port
// name and not by node name alone.
constexpr std::uint8_t kControlMatchPortName = 0x10;

bool all_zero(const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// The choice depends on the first record of the instance table, whichever module or port is being
// handled.
std::uint8_t default_byte() {
  return (zvfcmodel::stores::instance_table()[0].features & 0x100) ? 0x80 : 0xC0;
}

// Owns the buffers behind a list of port slots for the length of one operation. Callers must test
// ok before they touch the list. Copying is disabled because two owners would free the same
// buffers.
struct Slots {
  FOPERSISTHBALIST list{};
  bool ok = false;
  explicit Slots(int count = ZV_PERSIST_HBA_COUNT) : count_(count) {
    ok = zvapi_alloc_hbalist_databufs(&list, count) == 0;
  }
  ~Slots() { zvapi_free_hbalist_databufs(&list, count_); }
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  // Empty slots whose LUNs start as a parse starts them, so a target saved
  // into them keeps its LUNs enabled.
  void clear() {
    for (int i = 0; i < count_; ++i) {
      FOPERSISTHBA& h = list.Hba[i];
      std::memset(h.PortName, 0, sizeof h.PortName);
      // This also sets the list's EntryCount back to zero.
      std::memset(h.TargetList, 0, sizeof *h.TargetList);
      std::memset(h.LunList, 0, sizeof *h.LunList);
      // Has to follow the clearing of LunList, which would wipe the defaults again.
      zvfcmodel::stores::default_lun_bytes(h, default_byte());
    }
  }

 private:
  int count_;
};

using Text = std::unique_ptr<char[]>;
// The extra byte is for the terminating NUL. A failed allocation gives a null pointer instead of
// an exception, which the callers test together with Slots::ok.
Text new_text() {
  Text t(new (std::nothrow) char[ZV_CONF_TEXT_SIZE + 1]);
  if (t) t[0] = '\0';
  return t;
}

// A null result is left to the caller: a save gives up with an out-of-memory status, while a
// delete prints a message and goes on without the load-balancing items.
std::unique_ptr<FOTGTLBDATALISTALL> new_lb_list() {
  return std::unique_ptr<FOTGTLBDATALISTALL>(new (std::nothrow) FOTGTLBDATALISTALL{});
}

// Copies the named fields only, so any other field of the stored entry keeps its value.
void copy_target(FOPORTSUMMARYENTRY& to, const FOPORTSUMMARYENTRY& from) {
  to.PathId = from.PathId;
  to.TargetId = from.TargetId;
  to.MultipathControl = from.MultipathControl;
  std::memcpy(to.NodeName, from.NodeName, 8);
  std::memcpy(to.PortName, from.PortName, 8);
  std::memcpy(to.PortId, from.PortId, 3);
}

// Dev_No is deliberately absent from the copied fields: the stored entry keeps its own, and
// align_entries passes that on as the target's PathId.
void copy_luns(FOEXTERNALLUNDATAENTRY& to, const FOEXTERNALLUNDATAENTRY& from) {
  to.TargetId = from.TargetId;
  std::memcpy(to.NodeName, from.NodeName, 8);
  std::memcpy(to.PortName, from.PortName, 8);
  std::memcpy(to.Data, from.Data, sizeof to.Data);
}

// The two passes of a merge over entries matched by port name: stored
// entries the caller lacks are dropped, the caller's new ones take free
// places. A new entry that finds no free place is the only one left out;
// the rest of the merge stands.
template <typename Entry, typename Copy>
std::uint32_t merge(Entry* stored, const Entry* user, std::uint16_t& count, Copy copy) {
  // All 256 places of both arrays are examined and the caller's EntryCount is not consulted, so
  // unused entries in the caller's list must have a zero port name.
  constexpr int n = 256;
  auto find = [](const Entry* list, const std::uint8_t* port) {
    for (int i = 0; i < n; ++i)
      if (!all_zero(list[i].PortName, 8) && std::memcmp(list[i].PortName, port, 8) == 0) return i;
    return -1;
  };
  // Dropping comes first, so that the places it frees are available to the new entries in the
  // second pass.
  for (int i = 0; i < n; ++i) {
    if (all_zero(stored[i].PortName, 8)) continue;
    const int u = find(user, stored[i].PortName);
    if (u >= 0)
      copy(stored[i], user[u]);
    else
      std::memset(stored[i].PortName, 0, sizeof stored[i].PortName);
  }
  for (int i = 0; i < n; ++i) {
    // An entry already updated in the first pass is skipped here, and so is a port name the caller
    // lists twice: its second occurrence finds the first one stored.
    if (all_zero(user[i].PortName, 8) || find(stored, user[i].PortName) >= 0) continue;
    for (int j = 0; j < n; ++j) {
      if (!all_zero(stored[j].PortName, 8)) continue;
      copy(stored[j], user[i]);
      break;
    }
  }
  // The count is the last used place plus one, not the number of entries. With places 0 and 2 in
  // use it is 3, so a loop up to the count still reaches the entry behind the gap.
  int last = 0;
  for (int i = 0; i < n; ++i)
    if (!all_zero(stored[i].PortName, 8)) last = i + 1;
  count = static_cast<std::uint16_t>(last);
  return 0;
}

// The items of a stored text into the slots: 0, or why the text cannot be
// read whole. A text without any item is an empty store.
std::uint32_t parse_store(const char* text, FOPERSISTHBALIST& list) {
  const std::uint32_t status = zvapi_get_data_from_line(text, &list);
  // When the text does contain "scsi-zva", the status is kept as an error. Callers that rewrite
  // the store depend on that difference between an empty store and one that was not understood.
  if (status == kNoConfig && std::strstr(text, "scsi-zva") == nullptr) return 0;
  return status;
}

// The stored text of a module into the slots; false when none can be read.
// *parsed is the parse's answer: slots of a text that failed hold only what
// was read before the failure.
bool read_and_parse(const char* module, char* text, FOPERSISTHBALIST& list, std::uint32_t* parsed = nullptr) {
  if (!zvfcmodel::stores::read_module_text(module, text)) return false;
  const std::uint32_t status = parse_store(text, list);
  // A failed parse still returns true. The listing passes no pointer and shows what was read,
  // whereas a delete asks for the status and leaves such a store alone.
  if (parsed != nullptr) *parsed = status;
  return true;
}

using OldEntryList = std::uint32_t (*)(const char* module, FOPERSISTHBALIST* list);

// Hands visit every used port slot of each supported module, read from its
// new store or else from its old one (old_list). False when an old store's
// registry setting is invalid: the listing then ends without a result.
template <typename Visit>
bool each_stored_port(char* text, Slots& slots, OldEntryList old_list, Visit visit) {
  // The walk ends at a null name or after three modules.
  for (int m = 0; supported_modules[m] != nullptr && m < 3; ++m) {
    const char* module = supported_modules[m];
    std::uint8_t present = 0;
    // The same slots serve every module; without this the ports of the previous one would be
    // visited again.
    slots.clear();
    // A result of 1 selects the per-module store. Otherwise present tells whether there is an
    // older store to ask through old_list.
    if (zvapi_drvr_support_new_cfg_store(module, &present) == 1) {
      if (!read_and_parse(module, text, slots.list)) continue;
    } else if (!present) {
      continue;
    } else {
      const std::uint32_t status = old_list(module, &slots.list);
      if (status == SDMGT_INVALID_REGISTRY_SETTING) return false;
      // Other failures, such as a module without a binding line, only skip that module.
      if (status != 0) continue;
    }
    for (const FOPERSISTHBA& h : slots.list.Hba)
      if (!all_zero(h.PortName, 8)) visit(h);
  }
  return true;
}

}  // namespace

namespace zvfcmodel::stores {

// Makes entry k of both lists describe the same target. For kind 1 the target list leads and the
// LUN list is rebuilt from it; for any other kind the roles are reversed. Entries are matched by
// port name, and a free place in the leading list becomes a free place in the other. False means a
// missing list or no memory, in which case neither list has been changed.
bool align_entries(FOPERSISTHBA& h, int kind) {
  if (h.TargetList == nullptr || h.LunList == nullptr) return false;
  FOPORTSUMMARYENTRY* targets = h.TargetList->Entry;
  FOEXTERNALLUNDATAENTRY* luns = h.LunList->DataEntry;
  if (kind == 1) {
    auto old = std::unique_ptr<FOLUNDATALIST>(new (std::nothrow) FOLUNDATALIST);
    if (!old) return false;
    // The list is rebuilt in place and entries may move to another index, so the old content is
    // needed as a separate source for the matching.
    std::memcpy(old.get(), h.LunList, sizeof *old);
    for (int k = 0; k < 256; ++k) {
      FOEXTERNALLUNDATAENTRY& l = luns[k];
      const FOPORTSUMMARYENTRY& t = targets[k];
      std::memset(&l, 0, sizeof l);
      if (all_zero(t.PortName, 8)) continue;
      const FOEXTERNALLUNDATAENTRY* match = nullptr;
      for (const FOEXTERNALLUNDATAENTRY& o : old->DataEntry)
        if (std::memcmp(o.PortName, t.PortName, 8) == 0) {
          match = &o;
          break;
        }
      if (match != nullptr) {
        l = *match;
      } else {
        // A target without LUN data gets a fresh entry with the default byte throughout its data.
        std::memcpy(l.NodeName, t.NodeName, 8);
        std::memcpy(l.PortName, t.PortName, 8);
        std::memset(l.Data, default_byte(), sizeof l.Data);
      }
      // The target's numbers win even over a matched entry, because they may have changed since
      // the LUN data was stored. PathId is carried in Dev_No on the LUN side.
      l.TargetId = t.TargetId;
      l.Dev_No = t.PathId;
    }
    h.LunList->EntryCount = h.TargetList->EntryCount;
  } else {
    auto old = std::unique_ptr<FOPORTSUMMARYLISTBUFFER>(new (std::nothrow) FOPORTSUMMARYLISTBUFFER);
    if (!old) return false;
    std::memcpy(old.get(), h.TargetList, sizeof *old);
    for (int k = 0; k < 256; ++k) {
      FOPORTSUMMARYENTRY& t = targets[k];
      const FOEXTERNALLUNDATAENTRY& l = luns[k];
      std::memset(&t, 0, sizeof t);
      if (all_zero(l.PortName, 8)) continue;
      // Without a match the target stays zeroed apart from the four fields set below, so its
      // MultipathControl is 0.
      for (const FOPORTSUMMARYENTRY& o : old->Entry)
        if (std::memcmp(o.PortName, l.PortName, 8) == 0) {
          t = o;
          break;
        }
      std::memcpy(t.NodeName, l.NodeName, 8);
      std::memcpy(t.PortName, l.PortName, 8);
      t.TargetId = l.TargetId;
      t.PathId = l.Dev_No;
    }
    h.TargetList->EntryCount = h.LunList->EntryCount;
  }
  return true;
}

}  // namespace zvfcmodel::stores

extern "C" {

// Merges the caller's targets into the stored ones and corrects the stored count. The LUN list is
// not touched, so align_entries has to follow to bring both lists into step.
std::uint32_t update_new_targets_from_user(FOPORTSUMMARYLISTBUFFER* stored, const FOPORTSUMMARYLISTBUFFER* user) {
  if (stored == nullptr || user == nullptr) return SDMGT_INVALID_PARAMETER;
  std::uint16_t count = stored->EntryCount;
  const std::uint32_t status = merge(stored->Entry, user->Entry, count, copy_target);
  stored->EntryCount = count;
  return status;
}

// The counterpart for LUN data; here the target list is the one that align_entries must rebuild
// afterwards.
std::uint32_t update_new_luns_from_user(FOLUNDATALIST* stored, const FOLUNDATALIST* user) {
  if (stored == nullptr || user == nullptr) return SDMGT_INVALID_PARAMETER;
  std::uint16_t count = stored->EntryCount;
  const std::uint32_t status = merge(stored->DataEntry, user->DataEntry, count, copy_luns);
  stored->EntryCount = count;
  return status;
}

// Returns the lowest slot with a zero port name. When all slots are used the result is 1 and *slot
// is unchanged.
int zvapi_get_free_conf_inst(const FOPERSISTHBALIST* list, int* slot) {
  if (list == nullptr || slot == nullptr) return 1;
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT; ++i)
    if (all_zero(list->Hba[i].PortName, 8)) {
      *slot = i;
      return 0;
    }
  return 1;
}

// Keeps the caller's running count in step with the list. The search comes before the capacity
// test, so a node name that is already listed succeeds even when all 256 places are taken. A zero
// name is not filtered out here; the caller does that.
std::uint32_t AddUniqueTargetToPersistentList(const std::uint8_t* nodeName, FOPERSISTENTTARGETENTRYLIST* list,
                                              int* count) {
  if (nodeName == nullptr || list == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
  for (int i = 0; i < *count && i < 256; ++i)
    if (std::memcmp(list->TargetList[i].NodeName, nodeName, 8) == 0) return 0;
  if (*count >= 256) return SDMGT_BUFFER_TOO_SMALL;
  std::memcpy(list->TargetList[*count].NodeName, nodeName, 8);
  ++*count;
  return 0;
}

int add_to_path_list(FOPATHRECORD** groups, FOPATHRECORD* record) {
  if (groups == nullptr || record == nullptr) return -1;
  // Records are linked and not copied, so they must stay at their address for as long as the
  // groups are used.
  record->Next = nullptr;
  for (int g = 0; g < ZV_PATH_GROUPS; ++g) {
    FOPATHRECORD* first = groups[g];
    if (first == nullptr) {
      groups[g] = record;
      return 0;
    }
    const bool sameNode = std::memcmp(first->Entry.NodeName, record->Entry.NodeName, 8) == 0;
    // Only the first record of a group is compared, and the bit is taken from the record being
    // added, not from that first one.
    const bool samePort = (record->Entry.MultipathControl & kControlMatchPortName) &&
                          std::memcmp(first->Entry.PortName, record->Entry.PortName, 8) == 0;
    if (!sameNode && !samePort) continue;
    // Appending at the end keeps the order of arrival, which is the order in which paths are
    // renumbered later.
    FOPATHRECORD* last = first;
    while (last->Next != nullptr) last = last->Next;
    last->Next = record;
    return 0;
  }
  // All groups are in use and none matches; the record stays unlinked.
  return -1;
}

// Examines one group of records at a time and corrects PathId where needed. The result is 1 only
// if some number really changed, which lets the caller skip writing back. Groups are filled from
// the front, so the first null one ends the loop.
int check_and_fix_path_lists(FOPATHRECORD** groups) {
  if (groups == nullptr) return 0;
  int changed = 0;
  for (int g = 0; g < ZV_PATH_GROUPS && groups[g] != nullptr; ++g) {
    int records = 0;
    int controlZero = 0;
    bool hasZero = false;
    for (FOPATHRECORD* r = groups[g]; r != nullptr; r = r->Next) {
      ++records;
      if (r->Entry.MultipathControl == 0) ++controlZero;
      if (r->Entry.PathId == 0) hasZero = true;
    }
    // Two or more records without any multipath control put the whole group on path 0, including
    // records whose control is set.
    if (controlZero >= 2) {
      for (FOPATHRECORD* r = groups[g]; r != nullptr; r = r->Next) {
        if (r->Entry.PathId != 0) changed = 1;
        r->Entry.PathId = 0;
      }
      continue;
    }
    bool distinct = true;
    bool below = true;
    for (FOPATHRECORD* r = groups[g]; r != nullptr; r = r->Next) {
      if (r->Entry.PathId >= records) below = false;
      for (FOPATHRECORD* s = r->Next; s != nullptr; s = s->Next)
        if (s->Entry.PathId == r->Entry.PathId) distinct = false;
    }
    // A group of n records is left alone when its numbers are exactly 0 to n - 1 in any order, so
    // 1, 0, 2 stays as it is.
    if (hasZero && distinct && below) continue;
    // Otherwise the records are numbered by their position in the group: 0, 2, 2 becomes 0, 1, 2,
    // and a single record with path 3 gets path 0.
    int path = 0;
    for (FOPATHRECORD* r = groups[g]; r != nullptr; r = r->Next, ++path) {
      if (r->Entry.PathId != path) changed = 1;
      r->Entry.PathId = static_cast<std::uint8_t>(path);
    }
  }
  return changed;
}

// Makes path numbers consistent across all ports in the list, since the paths to one target may be
// spread over several slots. The work is done on copies of the entries, and the list is written
// only if a number changed.
void zvapi_validate_portsummary_data(FOPERSISTHBALIST* list) {
  if (list == nullptr) return;
  std::vector<FOPATHRECORD> records;
  records.reserve(ZV_PERSIST_HBA_COUNT * 256);
  for (int s = 0; s < ZV_PERSIST_HBA_COUNT; ++s) {
    const FOPERSISTHBA& h = list->Hba[s];
    if (h.TargetList == nullptr || all_zero(h.PortName, 8)) continue;
    for (const FOPORTSUMMARYENTRY& e : h.TargetList->Entry) {
      if (all_zero(e.PortName, 8)) continue;
      // The slot index is kept with the copy so that a corrected entry finds its way back to the
      // right port.
      records.push_back(FOPATHRECORD{e, static_cast<std::uint16_t>(s), nullptr});
    }
  }
  std::vector<FOPATHRECORD*> groups(ZV_PATH_GROUPS, nullptr);
  // Linking waits until all records are in the vector, because the groups hold pointers into it
  // and growth could move the elements.
  for (FOPATHRECORD& r : records) add_to_path_list(groups.data(), &r);
  if (!check_and_fix_path_lists(groups.data())) return;
  for (const FOPATHRECORD& r : records) {
    for (FOPORTSUMMARYENTRY& e : list->Hba[r.Slot].TargetList->Entry) {
      if (all_zero(e.PortName, 8) || std::memcmp(e.PortName, r.Entry.PortName, 8) != 0) continue;
      // The copy differs from the entry at most in its PathId.
      e = r.Entry;
      break;
    }
  }
}

// Looks up the bindings of one port in its module's text. The result is 0 even when the text has
// no entry for the port, and the output buffers are then left as they were, so the caller should
// clear them beforehand. Either buffer may be null if it is not wanted.
std::uint32_t FoGetDataFromPersistentStorage(std::uint16_t instance, FOLUNDATALIST* luns,
                                             FOPORTSUMMARYLISTBUFFER* targets, FOHBADATA* hba) {
  if (hba == nullptr || instance >= ZV_API_PRIV_DATA_COUNT) return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!zvfcmodel::stores::instance_module(instance, module)) return kNoConfig;
  Text text = new_text();
  // A single slot is enough, as the parse is asked for one port name only.
  Slots slot0(1);
  if (!text || !slot0.ok) return SDMGT_OUT_OF_MEMORY;
  if (!zvfcmodel::stores::read_module_text(module, text.get())) return kNoConfig;
  zvapi_get_data_from_line_for_wwpn(text.get(), &slot0.list, hba->PortName);
  const FOPERSISTHBA& h = slot0.list.Hba[0];
  if (!all_zero(h.PortName, 8) && std::memcmp(h.PortName, hba->PortName, 8) == 0) {
    if (targets != nullptr) std::memcpy(targets, h.TargetList, sizeof *targets);
    if (luns != nullptr) std::memcpy(luns, h.LunList, sizeof *luns);
  }
  return 0;
}

// Replaces one port's targets or LUNs and rewrites the module's whole store with the other ports
// kept. If both lists are passed, the targets are used and the LUN list is ignored. A missing
// store is not an error: the save then starts from empty slots.
std::uint32_t FoSetDataToPersistentStorage(std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* luns,
                                           FOPORTSUMMARYLISTBUFFER* targets) {
  if (hba == nullptr || (luns == nullptr && targets == nullptr) || instance >= ZV_API_PRIV_DATA_COUNT)
    return SDMGT_INVALID_PARAMETER;
  char module[16];
  if (!zvfcmodel::stores::instance_module(instance, module)) return kNoConfig;
  Text text = new_text();
  Slots slots;
  if (!text || !slots.ok) return SDMGT_OUT_OF_MEMORY;

  std::unique_ptr<FOTGTLBDATALISTALL> lb;
  // The table in the driver module file is asked first; the per-module file is the fallback.
  bool read = zvapi_get_opt_vals(module, text.get()) == 0;
  if (!read) {
    // The file counts only while the options line holds no binding of its own.
    std::uint8_t found = 0;
    read = zvapi_read_old_conf_file(module, &found) == 0 && found == 0 &&
           zvapi_get_opt_from_file(module, text.get()) == 0;
  }
  if (read) {
    // A rewrite from what a failed parse left would drop every item it could
    // not take: such a store stays as it is and the save answers why.
    if (const std::uint32_t parsed = parse_store(text.get(), slots.list); parsed != 0) return parsed;
    lb = new_lb_list();
    if (!lb) {
      std::fputs("FoSetDataToPersistentStorage: Out of Memory: LBType will fail\n", stdout);
      return SDMGT_OUT_OF_MEMORY;
    }
    // Must happen before the text buffer is emptied below, because these items exist only in the
    // old text.
    zvfoapi_get_all_lbtype(lb.get(), text.get());
    lb->Reserved0 = instance;
  } else {
    slots.clear();
  }

  // The slot is searched by the port name in the instance table but stored under the one in hba. A
  // zero name matches no slot, as it would otherwise hit a free one.
  const std::uint8_t* wwpn = zvfcmodel::stores::instance_table()[instance].wwpn;
  int slot = -1;
  for (int i = 0; i < ZV_PERSIST_HBA_COUNT && slot < 0; ++i)
    if (std::memcmp(slots.list.Hba[i].PortName, wwpn, 8) == 0 && !all_zero(wwpn, 8)) slot = i;
  // A port that is not stored yet takes the first free slot; with all slots used the save is
  // refused before anything is written.
  if (slot < 0 && zvapi_get_free_conf_inst(&slots.list, &slot) != 0) return SDMGT_OUT_OF_MEMORY;

  FOPERSISTHBA& h = slots.list.Hba[slot];
  std::memcpy(h.PortName, hba->PortName, 8);
  const int kind = targets != nullptr ? 1 : 2;
  std::uint32_t result = kind == 1 ? update_new_targets_from_user(h.TargetList, targets)
                                   : update_new_luns_from_user(h.LunList, luns);
  if (result != 0) return result;
  // The text is built from both lists, so they have to agree before it is built.
  if (!zvfcmodel::stores::align_entries(h, kind)) return SDMGT_OUT_OF_MEMORY;
  // A changed target can alter the path numbering of other ports, so the check covers all slots
  // and not just this one.
  if (kind == 1) zvapi_validate_portsummary_data(&slots.list);

  text[0] = '\0';
  result = zvapi_set_data_to_line(&slots.list, text.get(), kind);
  if (result == 0) result = zvfcmodel::stores::save_module_text(module, text.get(), true);
  // The saved text was built from the slots alone, so the load-balancing items are added again
  // here. There is no list when no store was read.
  if (result == 0 && lb && zvfoapi_get_data(instance, text.get()) == 0)
    result = zvfoapi_set_all_lbtype(lb.get(), text.get());
  // run_depmod stands first in the condition so that it runs even after a failed save. An earlier
  // error is kept in preference to its own.
  if (!zvfcmodel::stores::run_depmod() && result == 0) result = kNoConfig;
  return result;
}

std::uint32_t ISDFoGetPersistentDeviceEntryList(FOPERSISTENTDEVICEENTRYLIST* list) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  Text text = new_text();
  Slots slots;
  if (!text || !slots.ok) return SDMGT_OUT_OF_MEMORY;
  // No count is returned to the caller; unused entries are recognised by their zero port name.
  std::memset(list, 0, sizeof *list);
  // Every module's ports are listed, each port once: slots of one module
  // never stand for another's.
  int n = 0;
  std::uint32_t result = 0;
  const auto take = [&](const FOPERSISTHBA& h) {
    // Duplicates are looked for before the capacity test, so a repeated port does not cause an
    // error when the list is full. A 33rd different port does, and the first 32 remain in the
    // list.
    for (int i = 0; i < n; ++i)
      if (std::memcmp(list->DeviceList[i].PortName, h.PortName, 8) == 0) return;
    if (n == 32) {
      result = SDMGT_BUFFER_TOO_SMALL;
      return;
    }
    std::memcpy(list->DeviceList[n++].PortName, h.PortName, 8);
  };
  if (!each_stored_port(text.get(), slots, zvapi_get_old_persist_dev_entry_list, take)) return kNoConfig;
  return result;
}

std::uint32_t ISDFoGetPersistentTargetEntryList(FOPERSISTENTTARGETENTRYLIST* list) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  Text text = new_text();
  Slots slots;
  if (!text || !slots.ok) return SDMGT_OUT_OF_MEMORY;
  std::memset(list, 0, sizeof *list);
  int count = 0;
  std::uint32_t result = 0;
  const auto take = [&](const FOPERSISTHBA& h) {
    // Both lists are scanned because a node name may occur in just one of them. Gaps below
    // EntryCount are skipped by the test for a zero name.
    for (int k = 0; k < h.TargetList->EntryCount && k < 256; ++k)
      if (!all_zero(h.TargetList->Entry[k].NodeName, 8) &&
          AddUniqueTargetToPersistentList(h.TargetList->Entry[k].NodeName, list, &count) != 0)
        result = SDMGT_BUFFER_TOO_SMALL;
    for (int k = 0; k < h.LunList->EntryCount && k < 256; ++k)
      if (!all_zero(h.LunList->DataEntry[k].NodeName, 8) &&
          AddUniqueTargetToPersistentList(h.LunList->DataEntry[k].NodeName, list, &count) != 0)
        result = SDMGT_BUFFER_TOO_SMALL;
  };
  // An invalid old store ends the walk early and turns into an error, even if names were already
  // collected.
  if (!each_stored_port(text.get(), slots, zvapi_get_old_persist_tgt_entry_list, take)) return kNoConfig;
  return result;
}

}  // extern "C"

namespace {

// The delete walk shared by ports and targets: in the per-module store of a
// module the deletion is made in the parsed slots, and only a module that
// changed is rewritten, its load-balancing items put back; on an options
// line the line store deletes.
template <typename DeleteSlots, typename DeleteLine>
std::uint32_t delete_everywhere(const char* noMemory, DeleteSlots deleteSlots, DeleteLine deleteLine) {
  Text text = new_text();
  Slots slots;
  if (!text || !slots.ok) return SDMGT_OUT_OF_MEMORY;
  bool deleted = false;
  // Remembers the status of a store that was skipped, so that the result can report it after the
  // other modules are done.
  std::uint32_t unreadable = 0;
  for (int m = 0; supported_modules[m] != nullptr && m < 3; ++m) {
    const char* module = supported_modules[m];
    std::uint8_t present = 0;
    // Each module's store is read into empty slots: another module's
    // bindings never reach its rewrite.
    slots.clear();
    if (zvapi_drvr_support_new_cfg_store(module, &present) == 1) {
      std::uint32_t parsed = 0;
      if (!read_and_parse(module, text.get(), slots.list, &parsed)) continue;
      // A store that cannot be read whole is never rewritten.
      if (parsed != 0) {
        unreadable = parsed;
        continue;
      }
      // Nothing matched in this module, so its store is not rewritten.
      if (!deleteSlots(slots.list)) continue;
      deleted = true;
      std::unique_ptr<FOTGTLBDATALISTALL> lb = new_lb_list();
      if (lb)
        zvfoapi_get_all_lbtype(lb.get(), text.get());
      else
        std::fputs(noMemory, stdout);
      text[0] = '\0';
      std::uint32_t status = zvapi_set_data_to_line(&slots.list, text.get(), 1);
      if (status == 0) status = zvfcmodel::stores::save_module_text(module, text.get(), false);
      if (status != 0) return kNoConfig;
      if (lb && lb->EntryCount > 0) {
        status = zvfcmodel::stores::restore_lbtypes(module, *lb);
        if (status != 0) return status;
      }
    } else if (present) {
      std::uint8_t found = 0;
      // The callback gets the cleared slots as working space and reports through found whether it
      // deleted something.
      const std::uint32_t status = deleteLine(module, slots.list, found);
      if (status == SDMGT_INVALID_REGISTRY_SETTING) return kNoConfig;
      if (found) deleted = true;
    }
  }
  // The parameter is called invalid only if every store could be read and none had the name. With
  // an unreadable store that cannot be known, so its status is returned instead.
  if (!deleted && unreadable == 0) return SDMGT_INVALID_PARAMETER;
  if (deleted && !zvfcmodel::stores::run_depmod()) return kNoConfig;
  // Zero if all stores were readable. Otherwise the caller learns of the skipped store even though
  // deletions elsewhere took effect.
  return unreadable;
}

}  // namespace

extern "C" {

// Supplies the port name match for the shared walk. The port is looked for in every supported
// module and not just in the first one that has it.
std::uint32_t ISDFoDeletePersistentDeviceEntry(const std::uint8_t* portName) {
  if (portName == nullptr) return SDMGT_INVALID_PARAMETER;
  return delete_everywhere(
      " FoDeletePersistentDeviceEntry:Out of Memory: LBtype will fail\n",
      [&](FOPERSISTHBALIST& l) { return zvfcmodel::stores::delete_port(l, portName); },
      [&](const char* module, FOPERSISTHBALIST& l, std::uint8_t& found) {
        return zvapi_del_old_persist_dev_entry(module, &l, &found, portName);
      });
}

// Works like the port deletion but matches a target's node name, so the bindings of several ports
// can change in one call.
std::uint32_t ISDFoDeletePersistentTargetEntry(const std::uint8_t* nodeName) {
  if (nodeName == nullptr) return SDMGT_INVALID_PARAMETER;
  return delete_everywhere(
      "FoSetDataToPersistentStorage: Out of Memory: LBType will fail\n",
      [&](FOPERSISTHBALIST& l) { return zvfcmodel::stores::delete_target(l, nodeName); },
      [&](const char* module, FOPERSISTHBALIST& l, std::uint8_t& found) {
        return zvapi_del_old_persist_tgt_entry(module, &l, &found, nodeName);
      });
}

}  // extern "C"
