// Target persistent binding on the driver's persistent store.
#include "targets/binding.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cli/request.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/stores/fosave.h"
#include "fcmodel/stores/persist.h"
#include "targets/bindlists.h"
#include "targets/report.h"
#include "targets/targetids.h"
#include "targets/targetinfo.h"

namespace {

// Shows, saves and removes the bindings that tie a port's targets to fixed target ids. Stored
// entries are read into a process-wide item table, edited there, then copied onto the port's
// discovered targets and written out by SaveLinuxDeviceConfiguration. A target missing from the
// table at save time is marked unbound, so the table has to be loaded before one binding is added
// or removed. Removing all bindings of a port skips the table and deletes the port's entry in the
// store. A second, earlier set of functions works from the persistent device list instead.
constexpr int kDebug = 100;
constexpr int kError = 3;
constexpr std::uint8_t kUnconfigured = 0x40;
constexpr std::uint16_t kLunsValid = 0x40;
constexpr std::uint8_t kSettingKept = 0x40;
constexpr std::uint8_t kLunEnabled = 0x80;
// Bound on the LUN numbers that may index an entry's Data bytes; merge_lun_data skips a LUN
// numbered 4096 or higher.
constexpr int kLunBytes = 4096;

// Goes with WWN_OF: one supplies eight conversions, the other eight arguments. WWN_OF repeats its
// argument eight times without parentheses, so give it a plain array or pointer expression with no
// side effects.
#define WWN_TEXT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define WWN_OF(n) n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]

// Gives null instead of throwing when memory runs out, so callers have to test the pointer before
// use. The braces value-initialize the buffer, which clears a plain struct before a store call
// fills it.
template <typename T>
std::unique_ptr<T> zeroed() {
  return std::unique_ptr<T>(new (std::nothrow) T{});
}

unsigned long instance(const SDMDevice* d) { return static_cast<unsigned long>(d->DeviceNumber); }

void no_port() { zvtargets::binding_status(1, "Unable to locate the specified HBA!"); }

// The attribute lets the compiler check the arguments against the format, which matters here
// because WWN_TEXT needs eight of them. The result is cut at 511 characters.
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
  char line[512];
  va_list a;
  va_start(a, format);
  std::vsnprintf(line, sizeof line, format, a);
  va_end(a);
  return line;
}

std::string saved_text(const SDMDevice* d) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  return text("Configuration saved on HBA instance %lu (WWPN " WWN_TEXT
              "). Changes have been saved to persistent storage.\nPlease reload the ZVA driver module/rebuild the "
              "RAM disk for the saved configuration to take effect.",
              instance(d), WWN_OF(w));
}

// Told after a removal, while saved_text is told after bindings were saved. Both say that the
// stored change takes effect only after a driver reload or RAM disk rebuild.
std::string changed_text(const SDMDevice* d) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  return text("Configuration changed on HBA instance %lu (WWPN " WWN_TEXT
              "). Changes have been saved to persistent storage.\nYou must reload the ZVA driver module/rebuild the "
              "RAM disk in order for the saved configuration to become effective.",
              instance(d), WWN_OF(w));
}

// A save refused because the port's targets could not all be read.
void unread_said(const SDMDevice* d) {
  char message[128];
  zvtargets::targets_unread_text(d, message);
  zvtargets::binding_status(1, message);
}

std::string save_failed_text(const SDMDevice* d) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  return text("Unable to save persistent binding configuration on HBA instance %lu (WWPN " WWN_TEXT ")!", instance(d),
              WWN_OF(w));
}

std::string delete_failed_text(const SDMDevice* d) {
  return text("Unable to delete existing target persistent data on this HBA (Instance %lu)!", instance(d));
}

std::string no_binding_data_text(const SDMDevice* d) {
  return text("Configuration aborted with this HBA (Instance %lu). No persistent binding data found!", instance(d));
}

SDMTarget* discovered(SDMDevice* d, const std::uint8_t* node, const std::uint8_t* port) {
  return FindTargetByWWNNAndWWPNInTargetList(d, node, port);
}

// Inquiry texts of the report: vendor, a blank and product, trimmed.
void target_info(const SDMTarget* t, char* out, std::size_t size) {
  // Eight vendor bytes, one blank, sixteen product bytes and the terminator: 26 in all. The
  // inquiry fields are copied by length because they need not end in a zero byte.
  char raw[8 + 1 + 16 + 1];
  std::memcpy(raw, t->TargetVendorID, 8);
  raw[8] = ' ';
  std::memcpy(raw + 9, t->TargetProductID, 16);
  raw[25] = '\0';
  // Zero bytes inside the fields become blanks, so a short vendor field does not hide the product
  // behind it. The loop also overwrites the terminator at index 25, which is why it is set again
  // right after.
  for (char& c : raw)
    if (c == '\0') c = ' ';
  raw[25] = '\0';
  const char* b = raw;
  while (*b == ' ') ++b;
  // Only the ends are trimmed: vendor "ABC" padded to 8 and product "DISK" give "ABC", six blanks
  // and "DISK", 13 characters. At most 25 characters can remain, so the 32-byte buffers of the
  // report rows hold them whole. size must be at least 1.
  std::size_t n = std::strlen(b);
  while (n > 0 && b[n - 1] == ' ') --n;
  if (n >= size) n = size - 1;
  std::memcpy(out, b, n);
  out[n] = '\0';
}

// Prints one row for each discovered target, with the item table deciding between Yes and No. The
// table must therefore be loaded with the same byNames value. A stored binding whose target is not
// in the port's list gets no row.
void binding_rows(SDMDevice* d, int byNames) {
  tcfxPrint("Bind Type    Target Info             Port Name               Port ID  Target ID");
  tcfxPrint("---- ------- ----------------------- ----------------------- -------- ---------");
  std::uint32_t index = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && index < d->TargetList.count; t = t->next, ++index) {
    char info[32];
    char type[65] = "";
    target_info(t, info, sizeof info);
    GetDeviceTypeStr(t, type, sizeof type);
    const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
    const TargetItem* item = SearchTargetInTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, p.TargetID, byNames);
    char line[256];
    // A bound row shows the name, port ID and target id held in the table; an unbound row shows
    // the discovered values and leaves the target id column empty.
    if (item != nullptr)
      std::snprintf(line, sizeof line, "%4s%8s%24s " WWN_TEXT " %02X-%02X-%02X %d", "Yes", type, info,
                    WWN_OF(item->PortName), item->PortId[0], item->PortId[1], item->PortId[2], item->TargetId);
    else
      std::snprintf(line, sizeof line, "%4s%8s%24s " WWN_TEXT " %02X-%02X-%02X", "No", type, info,
                    WWN_OF(p.PortWWN), p.PortID[0], p.PortID[1], p.PortID[2]);
    tcfxPrint(line);
  }
}

// The targets of the table marked bound with its ids, the others unbound.
void mark_from_table(SDMDevice* d, int byNames) {
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    DISCTARGETPROPERTY& p = t->DiscTargetProperty;
    // The search gets the target's present id, so it has to come before the assignment below that
    // replaces it.
    const TargetItem* item = SearchTargetInTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, p.TargetID, byNames);
    if (item != nullptr) {
      p.TargetID = item->TargetId;
      t->TargetNewMultipathControl = 0;
      t->TargetBindFlags = 0;
    } else {
      // Having no item is what unbinds a target: UnbindSingleTarget just deletes the item and lets
      // the save reach this branch.
      t->TargetNewMultipathControl = kUnconfigured;
      t->TargetBindFlags = 1;
    }
  }
}

// Removes the port's stored bindings in one call, without the item table. header and footer go
// unchanged to each status message, so a run over several ports can pass 0 and frame the output
// itself.
int unbind_all(SDMDevice* d, int header, int footer) {
  if (d == nullptr) {
    zvtargets::binding_status(1, "Unable to locate the specified HBA!", header, footer);
    return zvtargets::kNoPort;
  }
  auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!summary || zvtargets::read_port_summary(d, summary.get()) != 0) {
    return zvtargets::store_unreadable(header, footer);
  }
  // An empty summary is told apart from an unreadable one: the first answers kNothingFound, the
  // second goes through store_unreadable. Neither reaches the delete.
  if (summary->EntryCount == 0) {
    zvtargets::binding_status(1, no_binding_data_text(d).c_str(), header, footer);
    return zvtargets::kNothingFound;
  }
  if (ISDFoDeletePersistentDeviceEntry(d->DevicePortProperty.WWN) != 0) {
    zvtargets::binding_status(1, delete_failed_text(d).c_str(), header, footer);
    return zvtargets::kNotBound;
  }
  // Without bSetFeatures the removal ends here. The rest runs only for the driver-setting command,
  // and by then the bindings are already deleted, so a failure below concerns the LUN data alone.
  if (!bSetFeatures) {
    zvtargets::binding_status(0, changed_text(d).c_str(), header, footer);
    return 0;
  }

  // The driver-setting command keeps the port's LUN data across the removal;
  // the change is told as done only once that is kept too.
  const auto lun_data_lost = [&](int result) {
    zvtargets::binding_status(
        1, text("Unable to keep the LUN data of this HBA (Instance %lu) across the removal!", instance(d)).c_str(),
        header, footer);
    return result;
  };
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) l->LunNewData |= kLunEnabled;
  auto current = zeroed<FOLUNDATALIST>();
  auto stored = zeroed<FOLUNDATALIST>();
  if (!current || !stored) return lun_data_lost(zvtargets::kNoMemory);
  // Two reads that differ in the last argument: 0 fills current, 1 fills stored. The second is
  // made only if the first succeeded, so status holds the first failure.
  std::uint32_t status = zvtargets::read_lun_data(d, current.get(), 0);
  if (status == 0) status = zvtargets::read_lun_data(d, stored.get(), 1);
  if (status != 0) return lun_data_lost(static_cast<int>(status));
  const int count = zvtargets::entry_count(current->EntryCount);
  for (int i = 0; i < count; ++i) {
    FOEXTERNALLUNDATAENTRY& e = current->DataEntry[i];
    // Entries whose target is not discovered keep the target id they were read with; the others
    // take the id from the port's target list.
    const SDMTarget* t = discovered(d, e.NodeName, e.PortName);
    if (t == nullptr) continue;
    e.TargetId = static_cast<std::uint8_t>(t->DiscTargetProperty.TargetID);
    // The inner loop only logs which stored entries share a port name with a current one. It
    // changes neither list; what gets written below is the current list as a whole.
    const int kept = zvtargets::entry_count(stored->EntryCount);
    for (int k = 0; k < kept; ++k)
      if (std::memcmp(stored->DataEntry[k].PortName, e.PortName, 8) == 0)
        TCLILogMessage(kDebug, "UnbindAllTargetsSpecificHBA: stored LUN data of " WWN_TEXT " replaced",
                       WWN_OF(e.PortName));
  }
  FOHBADATA hba = zvfcmodel::fo_hba_data(*d);
  status = ISDFoSetLunData(d->DeviceHandle, zvfcmodel::fo_instance_of(*d), &hba, current.get(), 1);
  if (status != 0) {
    TCLILogMessage(kError, "UpdateDeviceConfiguration: Unable to update lun data - (0x%x) (%s)", status,
                   SDGetErrorString(status));
    return lun_data_lost(-1);
  }
  zvtargets::binding_status(0, changed_text(d).c_str(), header, footer);
  return 0;
}

// The report of the earlier path: rows from the persistent device list.
void old_binding_rows(SDMDevice* d, int byNames) {
  tcfxPrint("Bind Type    Target Info             Port Name               Port ID  Target ID");
  tcfxPrint("---- ------- ----------------------- ----------------------- -------- ---------");
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    DISCTARGETPROPERTY& p = t->DiscTargetProperty;
    // By names, the entry is looked up by port and node name; otherwise by port ID alone, which
    // can turn up an entry carrying other names.
    const PersistentDeviceEntry* e = byNames ? SearchPersistentDeviceInPersistentDeviceListByWWPN(p.PortWWN, p.NodeWWN)
                                             : SearchPersistentDeviceInPersistentDeviceListByPortId(p.PortID);
    char info[32];
    char type[65] = "";
    target_info(t, info, sizeof info);
    GetDeviceTypeStr(t, type, sizeof type);
    char line[256];
    if (e != nullptr) {
      // Printing also updates the model: the target takes the stored id, but only when both names
      // agree. Without that test, a match by port ID could give a target the id bound to a
      // different one.
      if (std::memcmp(e->NodeName, p.NodeWWN, 8) == 0 && std::memcmp(e->PortName, p.PortWWN, 8) == 0)
        p.TargetID = e->TargetId;
      std::snprintf(line, sizeof line, "%4s%8s%24s " WWN_TEXT " %02X-%02X-%02X %d", "Yes", type, info,
                    WWN_OF(e->PortName), e->PortId[0], e->PortId[1], e->PortId[2], e->TargetId);
    } else {
      std::snprintf(line, sizeof line, "%4s%8s%24s " WWN_TEXT " %02X-%02X-%02X", "No", type, info,
                    WWN_OF(p.PortWWN), p.PortID[0], p.PortID[1], p.PortID[2]);
    }
    tcfxPrint(line);
  }
}

}  // namespace

namespace zvtargets {

// Turns the stored summary into table items and returns how many were added. It does not clear the
// table, so items already there remain. An entry the table refuses is left out of the count and
// the loop goes on.
int load_bindings(SDMDevice* d, const FOPORTSUMMARYLISTBUFFER& summary, int byNames) {
  int added = 0;
  const int count = entry_count(summary.EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOPORTSUMMARYENTRY& e = summary.Entry[i];
    // An entry without both names is passed over. With three entries, one of them lacking a port
    // name, at most two can be added.
    if (zvfcmodel::all_zero(e.NodeName, 8) || zvfcmodel::all_zero(e.PortName, 8)) continue;
    const std::uint8_t* portId = e.PortId;
    // By names, a discovered target's present port ID replaces the stored one, and an undiscovered
    // target keeps the stored one. By port ID, an entry is of use only if a discovered target has
    // that ID, so the others are dropped.
    if (byNames != 0) {
      const SDMTarget* t = discovered(d, e.NodeName, e.PortName);
      if (t != nullptr) portId = t->DiscTargetProperty.PortID;
    } else if (FindTargetInTargetListByPortID(d, e.PortId) == nullptr) {
      continue;
    }
    if (AddConfiguredTargetItemToList(e.NodeName, e.PortName, portId, e.TargetId) == 0) ++added;
  }
  return added;
}

// Moves setting bytes from the list onto the discovered LUNs, ahead of the save. Entries for
// undiscovered targets are ignored, and LUNs of targets without an entry keep what they had.
void merge_lun_data(SDMDevice* d, const FOLUNDATALIST& list) {
  const int count = entry_count(list.EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOEXTERNALLUNDATAENTRY& e = list.DataEntry[i];
    SDMTarget* t = discovered(d, e.NodeName, e.PortName);
    if (t == nullptr) continue;
    t->TargetAgentFlags |= kLunsValid;
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
      if (l->LunID >= kLunBytes) {
        TCLILogMessage(kDebug, "LUN %u of " WWN_TEXT " has no setting byte; skipped", l->LunID, WWN_OF(e.PortName));
        continue;
      }
      // The LUN number is the index into the entry's bytes, and the old LunNewData is replaced,
      // not combined. For LUN 5, a byte of 0x80 in Data[5] becomes 0xC0.
      l->LunNewData = static_cast<std::uint8_t>(e.Data[l->LunID] | kSettingKept);
    }
  }
}

}  // namespace zvtargets

extern "C" {

// Adds to the table without clearing it, so a caller that wants just this port's bindings calls
// FreeTargetItemList first. An answer of 0 means the summary was read and had entries;
// load_bindings may still have skipped them all.
int GetTargetItemBindingListfromHBA(SDMDevice* device, int byNames) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!summary) return zvtargets::kNoMemory;
  if (zvtargets::read_port_summary(device, summary.get()) != 0) return zvtargets::kStoreUnreadable;
  if (summary->EntryCount == 0) return zvtargets::kNothingFound;
  zvtargets::load_bindings(device, *summary, byNames);
  return 0;
}

int retrieveTargetPersistentDataSpecificHBA(SDMDevice* device) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  // The table is shared by all ports, so items left from another port would otherwise show up in
  // this report.
  FreeTargetItemList();
  const int byNames = zvtargets::binds_by_names(device) ? 1 : 0;
  // A store that cannot be read is not a port without bindings.
  if (GetTargetItemBindingListfromHBA(device, byNames) == zvtargets::kStoreUnreadable)
    return zvtargets::store_unreadable();
  // Also reached when the summary had entries but none was loaded, for instance when binding by
  // port ID with none of those IDs present. A port without bindings is a normal answer, hence 0.
  if (g_headtargetitemlist == nullptr) {
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    tcfxPrint(text("No target persistent binding configuration on HBA instance %lu (WWPN " WWN_TEXT ").",
                   instance(device), WWN_OF(w))
                  .c_str());
    return 0;
  }
  PrintHBAHeader(device);
  binding_rows(device, byNames);
  FreeTargetItemList();
  return 0;
}

int DisplayTargetPersistBinding(SDMDevice* device) {
  if (bXmlOutPut) {
    if (device != nullptr) {
      // The store is probed before the emitter starts, so an unreadable one is answered as a
      // failure and not as an XML report.
      auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
      if (summary && zvtargets::read_port_summary(device, summary.get()) != 0) return zvtargets::store_unreadable();
    }
    const int r = zvcli::xml_emitters().target_persist_binding(device, 1, 1);
    return device != nullptr ? r : 0;
  }
  if (device != nullptr) return retrieveTargetPersistentDataSpecificHBA(device);
  // With no port given, each port except the FCoE ones is reported in turn. A failure does not
  // stop the walk, and the last non-zero result is the one returned.
  int result = 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (isFCOeHBA(d) != 0) continue;
    const int r = retrieveTargetPersistentDataSpecificHBA(d);
    if (r != 0) result = r;
  }
  return result;
}

// Compares each item with the ones after it. Ids 255, 3, 7 pass; 3, 255 answers kInvalidId; 5, 9,
// 5 answers kDuplicateId. With both faults the first one met wins: 5, 5, 255 is a duplicate. An
// empty table passes.
int checkForInvalidAndDuplicateID(SDMDevice* device) {
  if (device == nullptr) return zvtargets::kNoPort;
  // The head may hold 255; every later item is checked against 254 as it is
  // met as a follower.
  if (g_headtargetitemlist != nullptr && g_headtargetitemlist->TargetId > 255) {
    TCLILogMessage(kDebug, "Configuration aborted. Invalid target id!");
    return zvtargets::kInvalidId;
  }
  for (const TargetItem* a = g_headtargetitemlist; a != nullptr; a = a->next)
    for (const TargetItem* b = a->next; b != nullptr; b = b->next) {
      if (b->TargetId > zvtargets::kHighestAutoId) {
        TCLILogMessage(kDebug, "Configuration aborted. Invalid target id!");
        return zvtargets::kInvalidId;
      }
      if (a->TargetId == b->TargetId) {
        TCLILogMessage(kDebug, "Configuration aborted. Duplicate target id!");
        return zvtargets::kDuplicateId;
      }
    }
  return 0;
}

int saveTargetPersistentData(SDMDevice* device) {
  if (device == nullptr) return zvtargets::kNoPort;
  // The save writes the port's whole target data from its list: the stored
  // bindings of targets the load could not read would be dropped.
  if (zvfcmodel::targets_unread(device)) return zvtargets::kTargetsUnread;
  // Copies the table onto the target list, since the save works from that list and not from the
  // table. The marks stay on the targets even when a later step returns early.
  mark_from_table(device, zvtargets::binds_by_names(device) ? 1 : 0);
  int r = checkForInvalidAndDuplicateID(device);
  if (r != 0) return r;
  auto luns = zeroed<FOLUNDATALIST>();
  if (!luns) return zvtargets::kNoMemory;
  // Both reads use the same buffer, first with 1 and then with 0, and both must succeed. The merge
  // has to follow them and precede the save, which would otherwise go ahead without the LUN
  // settings just read.
  std::uint32_t status = zvtargets::read_lun_data(device, luns.get(), 1);
  if (status == 0) status = zvtargets::read_lun_data(device, luns.get(), 0);
  if (status != 0) {
    TCLILogMessage(kError, "Error: Unable to get lun data (0x%x) (%s)", status, SDGetErrorString(status));
    return zvtargets::kStoreUnreadable;
  }
  zvtargets::merge_lun_data(device, *luns);
  return SaveLinuxDeviceConfiguration(device);
}

// saveTargetPersistentData with the user messages around it. Its result is returned unchanged, and
// unread targets get a text of their own because that save was refused before anything was
// changed.
int saveTargetData(SDMDevice* device, int) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  PrintTargetItemList();
  const int r = saveTargetPersistentData(device);
  if (r == 0)
    zvtargets::binding_status(0, saved_text(device).c_str());
  else if (r == zvtargets::kTargetsUnread)
    unread_said(device);
  else
    zvtargets::binding_status(1, save_failed_text(device).c_str());
  return r;
}

// Adds the command line's items to the bindings already stored for the port. Only the table
// changes; nothing is written to the store here. The command list is freed on each path, including
// the one without a port.
int updateBindingEntriesFromCmdLine(SDMDevice* device, int byNames) {
  int r = zvtargets::kNoPort;
  if (device != nullptr) {
    GetTargetItemBindingListfromHBA(device, byNames);
    // One discovered target among the items is enough for all of them to be added. With two items
    // of which only the second is discovered, both go in; with none discovered, nothing is added
    // and the answer is kNothingFound.
    bool any = false;
    for (const TargetItem* c = g_cmdtargetitemlist; c != nullptr && !any; c = c->next)
      any = FindTargetInTargetListByWWPN(device, c->PortName) != nullptr;
    r = any ? 0 : zvtargets::kNothingFound;
    for (const TargetItem* c = g_cmdtargetitemlist; c != nullptr && any; c = c->next) {
      r = AddNewEntryToTargetItemList(c->NodeName, c->PortName, c->PortId, c->TargetId, byNames);
      // Stops at the first refused item and returns its code; items added before it stay in the
      // table.
      if (r != 0) break;
    }
  }
  FreeCmdTargetItemList();
  return r;
}

// Expects the target's item to be gone from the table already; the target argument is not used.
// Saving what is left marks the target unbound and keeps the other bindings. Failures other than
// unread targets are answered as kNotBound.
int UnbindTargetByNodeName(SDMDevice* device, SDMTarget*) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  if (const int r = saveTargetPersistentData(device); r != 0) {
    if (r == zvtargets::kTargetsUnread) {
      unread_said(device);
      return r;
    }
    zvtargets::binding_status(1, delete_failed_text(device).c_str());
    return zvtargets::kNotBound;
  }
  zvtargets::binding_status(0, changed_text(device).c_str());
  return 0;
}

int UnbindSingleTarget(SDMDevice* device, const std::uint8_t* node) {
  if (device == nullptr || node == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  // The port's full set of bindings is loaded first because the save writes the whole table: a
  // binding missing from it would be removed along with the requested one.
  FreeTargetItemList();
  GetTargetItemBindingListfromHBA(device, zvtargets::binds_by_names(device) ? 1 : 0);
  int r = 0;
  SDMTarget* t = FindTargetInTargetListByWWNN(device, node);
  if (t == nullptr) {
    zvtargets::binding_status(1, text("Configuration aborted. Target " WWN_TEXT " is not found!", WWN_OF(node)).c_str());
    r = zvtargets::kNothingFound;
  } else {
    const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
    // A non-zero answer means the table had no such item, so the target is discovered but not
    // bound and no save is made.
    if (DeleteEntryInTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, p.TargetID) != 0) {
      zvtargets::binding_status(
          1, text("Configuration aborted. Target " WWN_TEXT " is not persistently bound!", WWN_OF(p.PortWWN)).c_str());
      r = zvtargets::kNotBound;
    } else {
      r = UnbindTargetByNodeName(device, t);
    }
  }
  FreeTargetItemList();
  return r;
}

int UnbindAllTargetsSpecificHBA(SDMDevice* device, int) {
  // A run over all ports turns header and footer off, as they would otherwise be repeated for each
  // port.
  const int flag = bAllHBA ? 0 : 1;
  return unbind_all(device, flag, flag);
}

int UnbindAllTargetsAllHBAs(int) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) return zvtargets::kNoPort;
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  // The XML frame is opened once here and closed after the loop, and each port is handled with
  // both flags 0. The return for an empty device list comes earlier, so no frame is left open.
  if (bXmlOutPut) xml.main_header();
  // A port that failed stays the command's failure, whatever the ports after
  // it answer.
  int r = 0;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (isFCOeHBA(d) != 0) continue;
    if (const int one = unbind_all(d, 0, 0); one != 0) r = one;
  }
  if (bXmlOutPut) xml.main_footer();
  return r;
}

int UpdateBindingEntryWithBootSettings(SDMDevice* device, HBAParameters* boot) {
  if (device == nullptr) return zvtargets::kNoPort;
  FreeTargetItemList();
  const int byNames = zvtargets::binds_by_names(device) ? 1 : 0;
  int r = GetTargetItemBindingListfromHBA(device, byNames);
  // The boot target is added only to a port that already has bindings loaded; an empty table ends
  // the call before the boot settings are looked at.
  if (g_headtargetitemlist == nullptr) return zvtargets::kNothingFound;
  if (boot != nullptr && boot->EnableSelectableBoot != 0) {
    std::uint8_t wwpn[8];
    for (int i = 0; i < 8; ++i) wwpn[i] = static_cast<std::uint8_t>(boot->BootPortName[i]);
    const auto id = static_cast<std::uint16_t>(boot->BootTargetID);
    // A zero boot port name is not looked up. If no discovered target matches, the table is not
    // saved and the result of the load is returned.
    SDMTarget* t = zvfcmodel::all_zero(wwpn, 8) ? nullptr : FindTargetInTargetListByWWPN(device, wwpn);
    if (t != nullptr) {
      const DISCTARGETPROPERTY& p = t->DiscTargetProperty;
      r = AddNewEntryToTargetItemList(p.NodeWWN, p.PortWWN, p.PortID, id, byNames);
      if (r == 0) {
        // The id is recorded as used only once the table has accepted the item, and before the
        // save. saveTargetData also prints the outcome.
        AddIDToUsedIDList(id);
        r = saveTargetData(device, 0);
      }
    }
  }
  FreeTargetItemList();
  return r;
}

int runDynamicUpdate(void) { return 0; }

// ---- the earlier save path

int updateTargetPersistentBindingList(SDMDevice* device) {
  const int byNames = zvtargets::binds_by_names(device) ? 1 : 0;
  int r = 0;
  // Walks the persisted list as it stands; it has to be filled beforehand. The walk ends at a
  // duplicate id, which saveTargetDataOld turns into an aborted save.
  for (const PersistentDeviceEntry* e = g_GetDevicePersisListWWNList; e != nullptr; e = e->next) {
    const int reported = SearchTargetItemList(e->NodeName, e->PortName, e->PortId, e->TargetId, byNames);
    if (byNames != 0 && reported != 0) continue;
    // By names, an entry for which the search answers non-zero was skipped above, so keep is 1
    // here. By port ID, each entry is passed on and the search only picks keep: 0 for an answer of
    // zero, 1 otherwise.
    const int keep = byNames != 0 || reported != 0 ? 1 : 0;
    r = AddTargetItemToList(e->NodeName, e->PortName, e->PortId, e->TargetId, keep);
    if (r == zvtargets::kDuplicateId) break;
  }
  return r;
}

// Does the same merge from the store's port summary. Entries for which the search answers non-zero
// are skipped in both binding modes, and keep is 1 for the rest. A duplicate id or lack of memory
// ends the loop and is returned.
int updateTargetPersistentList(SDMDevice* device) {
  if (device == nullptr) return zvtargets::kNoPort;
  auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!summary) return zvtargets::kNoMemory;
  if (zvtargets::read_port_summary(device, summary.get()) != 0) return 0;
  const int byNames = zvtargets::binds_by_names(device) ? 1 : 0;
  int r = 0;
  const int count = zvtargets::entry_count(summary->EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOPORTSUMMARYENTRY& e = summary->Entry[i];
    if (SearchTargetItemList(e.NodeName, e.PortName, e.PortId, e.TargetId, byNames) != 0) continue;
    r = AddTargetItemToList(e.NodeName, e.PortName, e.PortId, e.TargetId, 1);
    if (r == zvtargets::kDuplicateId || r == zvtargets::kNoMemory) break;
  }
  return r;
}

int saveTargetDataOld(SDMDevice* device) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  // The persisted entries go into the table first, because the save unbinds each target the table
  // does not hold.
  int r = updateTargetPersistentBindingList(device);
  if (r == zvtargets::kNoMemory) {
    zvtargets::binding_status(1, "Unable to allocate memory!");
    return r;
  }
  if (r == zvtargets::kDuplicateId) {
    zvtargets::binding_status(1, "Configuration aborted. Duplicate target id!");
    return r;
  }
  FreePersistentDeviceList();
  r = saveTargetPersistentData(device);
  if (r == 0)
    zvtargets::binding_status(0, saved_text(device).c_str());
  else
    zvtargets::binding_status(1, save_failed_text(device).c_str());
  return r;
}

int retrieveTargetPersistentDataSpecificHBAOld(SDMDevice* device) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  const int byNames = zvtargets::binds_by_names(device) ? 1 : 0;
  // Freed before loading, so that entries of another port cannot enter the rows, and again after
  // printing. The item table plays no part in this report.
  FreePersistentDeviceList();
  GetPersistentDeviceListSpecificHBA(device, byNames);
  PrintHBAHeader(device);
  old_binding_rows(device, byNames);
  FreePersistentDeviceList();
  return 0;
}

int GetTargetPersistentData(SDMDevice* device) {
  if (bXmlOutPut) {
    zvcli::xml_emitters().target_persist_binding(device, 1, 1);
    return 0;
  }
  return retrieveTargetPersistentDataSpecificHBAOld(device);
}

// Prints no message about the delete itself; DeleteAllTargetPersistentBindingAllHBAs does that
// from the result. Unlike unbind_all, it goes on to delete even when the summary is empty.
int removeAllTargetPersistentDataSpecificHBA(SDMDevice* device) {
  if (device == nullptr) return zvtargets::kNoPort;
  auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!summary) return zvtargets::kNoMemory;
  FOHBADATA hba = zvfcmodel::fo_hba_data(*device);
  // The answer of this call is not used. read_port_summary then gets the same buffer, and its
  // answer decides whether the delete is made.
  ISDFoGetTargetData(device->DeviceHandle, zvfcmodel::fo_instance_of(*device), &hba, summary.get(), 0);
  if (zvtargets::read_port_summary(device, summary.get()) != 0) {
    tcfxPrint("Unable to read persistent data from persistent storage!");
    return zvtargets::kStoreUnreadable;
  }
  return static_cast<int>(ISDFoDeletePersistentDeviceEntry(device->DevicePortProperty.WWN));
}

int DeleteAllTargetPersistentBindingAllHBAs(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) return zvtargets::kNoPort;
  // Each port is tried even after a failure, and FCoE ports are not left out. The message names
  // the last port that failed.
  SDMDevice* failed = nullptr;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next)
    if (removeAllTargetPersistentDataSpecificHBA(d) != 0) failed = d;
  if (failed != nullptr) {
    zvtargets::binding_status(1, delete_failed_text(failed).c_str());
    return zvtargets::kNotBound;
  }
  // With bSetFeatures set, success is returned without any text.
  if (bSetFeatures) return 0;
  const char* done =
      "Configuration changed. Changes have been saved to persistent storage.\nYou must reload the ZVA driver "
      "module/rebuild the RAM\ndisk in order for the saved configuration to become effective.";
  if (bXmlOutPut)
    zvcli::xml_emitters().status_message(0, nullptr, 0, 1, 1);
  else
    tcfxPrint(done);
  return 0;
}

// Checks for bindings in the store's list of ports, not in the port's summary, and deletes the
// entry only when the port's own WWN is found there. LUN data is not touched.
int UnbindAllTargetsSingleHBA(SDMDevice* device) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  auto ports = zeroed<FOPERSISTENTDEVICEENTRYLIST>();
  if (!ports) {
    zvtargets::binding_status(1, "Unable to allocate memory!");
    return zvtargets::kNoMemory;
  }
  bool listed = false;
  if (ISDFoGetPersistentDeviceEntryList(ports.get()) == 0)
    for (const FOPERSISTENTDEVICEENTRY& e : ports->DeviceList)
      if (std::memcmp(e.PortName, device->DevicePortProperty.WWN, 8) == 0) {
        listed = true;
        break;
      }
  if (!listed) {
    zvtargets::binding_status(1, no_binding_data_text(device).c_str());
    return zvtargets::kNothingFound;
  }
  if (ISDFoDeletePersistentDeviceEntry(device->DevicePortProperty.WWN) != 0) {
    zvtargets::binding_status(1, delete_failed_text(device).c_str());
    return zvtargets::kNotBound;
  }
  zvtargets::binding_status(0, changed_text(device).c_str());
  return 0;
}

// Deletes by node name alone; device serves only for the messages. A node missing from the list is
// not answered as an error, so the caller checks that first, as
// removeTargetPersistentDataSpecificTarget3 does.
int unbindSpecificTargetPerHBA(SDMDevice* device, const std::uint8_t* node) {
  if (device == nullptr || node == nullptr) return zvtargets::kNoPort;
  auto targets = zeroed<FOPERSISTENTTARGETENTRYLIST>();
  bool ok = targets && ISDFoGetPersistentTargetEntryList(targets.get()) == 0;
  if (ok)
    for (const FOPERSISTENTTARGETENTRY& e : targets->TargetList) {
      // Zero names are passed over, so an empty slot cannot match. The first match ends the walk
      // because the delete call takes the node name and not a single entry.
      if (zvfcmodel::all_zero(e.NodeName, 8) || std::memcmp(e.NodeName, node, 8) != 0) continue;
      ok = ISDFoDeletePersistentTargetEntry(node) == 0;
      break;
    }
  if (!ok) {
    zvtargets::binding_status(1, delete_failed_text(device).c_str());
    return zvtargets::kNotBound;
  }
  zvtargets::binding_status(0, changed_text(device).c_str());
  return 0;
}

int removeTargetPersistentDataSpecificTarget3(SDMDevice* device, const std::uint8_t* node) {
  if (device == nullptr || node == nullptr) return zvtargets::kNoPort;
  FreePersistentDeviceList();
  // Loads the list that the search below reads, which is how an unbound target is refused before
  // anything is deleted. Both outcomes reach the final free.
  GetPersistentDeviceListSpecificHBA(device, zvtargets::binds_by_names(device) ? 1 : 0);
  int r = 0;
  if (SearchPersistentDeviceInPersistentDeviceList(node) == nullptr) {
    zvtargets::binding_status(
        1, text("Configuration aborted. Target " WWN_TEXT " is not persistently bound!", WWN_OF(node)).c_str());
    r = zvtargets::kNotBound;
  } else {
    r = unbindSpecificTargetPerHBA(device, node);
  }
  FreePersistentDeviceList();
  return r;
}

}  // extern "C"
