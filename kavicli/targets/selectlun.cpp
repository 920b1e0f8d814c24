// Selective LUN configuration on the driver's persistent store.
#include "targets/selectlun.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/stores/fosave.h"
#include "targets/bindlists.h"
#include "targets/report.h"
#include "targets/targetinfo.h"
#include "xml/xml.h"

namespace {

constexpr int kDebug = 100;
// Written to TargetNewMultipathControl for a target that the stored port summary does not list.
constexpr std::uint8_t kUnconfigured = 0x40;
// Same value as kUnconfigured but for another field: it is set in TargetAgentFlags of targets that
// have an entry in the store.
constexpr std::uint16_t kLunsValid = 0x40;
// The top bit of a LUN's setting byte. Enabling sets this bit alone, while disabling clears the
// whole byte.
constexpr std::uint8_t kEnabled = 0x80;
// Setting bytes are indexed by LUN ID, so 4095 is the highest ID that can be set or read.
constexpr int kLunBytes = 4096;
// The tables list LUN IDs 0 to 255 only, although settings reach up to 4095.
constexpr int kShownLuns = 256;
// Answers of the menu query for a LUN that is enabled or disabled; they are results, not failures.
constexpr int kEnabledCode = 9;
constexpr int kDisabledCode = 10;
constexpr int kAllFailed = 200;

#define WWN_TEXT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
// Expands to the eight arguments that WWN_TEXT needs. The argument is repeated eight times without
// parentheses, so pass a plain array or pointer expression without side effects.
#define WWN_OF(n) n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]

// Value-initialised, so counts and flags start at zero. Allocation failure gives a null pointer
// instead of an exception, and each caller must test for it.
template <typename T>
std::unique_ptr<T> zeroed() {
  return std::unique_ptr<T>(new (std::nothrow) T{});
}

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cuts the message at 511 characters and returns a copy, so nothing refers to the local buffer
// afterwards.
std::string text(const char* format, ...) {
  char line[512];
  va_list a;
  va_start(a, format);
  std::vsnprintf(line, sizeof line, format, a);
  va_end(a);
  return line;
}

unsigned long instance(const SDMDevice* d) { return static_cast<unsigned long>(d->DeviceNumber); }

void fail(const std::string& message) { zvtargets::binding_status(1, message.c_str()); }

void no_port() { fail("Unable to locate the specified HBA!"); }

std::string no_fabric_devices(const SDMDevice* d) {
  return text("No fabric attached devices on selected HBA (Instance %lu)!", instance(d));
}

std::string not_available(const std::uint8_t* port) {
  return text("Selective LUN configuration not available on selected target (WWPN " WWN_TEXT ")!", WWN_OF(port));
}

// For use only after SaveLinuxDeviceConfiguration has answered 0, since it tells the user that the
// data is stored.
void saved(const SDMDevice* d) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  zvtargets::binding_status(
      0, text("Configuration saved on HBA instance %lu (WWPN " WWN_TEXT
              "). LUN persistent data saved successfully.\nPlease reload the ZVA driver module for the saved "
              "configuration to take effect.",
              instance(d), WWN_OF(w))
             .c_str());
}

// Both names must match: one Fibre Channel node can have several ports, so the node name alone
// does not identify a target.
bool same_names(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* n2, const std::uint8_t* p2) {
  return std::memcmp(node, n2, 8) == 0 && std::memcmp(port, p2, 8) == 0;
}

SDMTarget* discovered(SDMDevice* d, const std::uint8_t* node, const std::uint8_t* port) {
  return FindTargetByWWNNAndWWPNInTargetList(d, node, port);
}

// Null means the target's list has no such LUN. Callers test this before they use a LUN ID taken
// from the user.
SDMLun* lun_of(SDMTarget* t, std::uint16_t id) {
  for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
    if (l->LunID == id) return l;
  return nullptr;
}

// Finds the first entry with these names, or the last one if last is set, which matters only when
// the summary holds duplicates. The result points into the buffer and is valid only as long as the
// buffer is.
const FOPORTSUMMARYENTRY* summary_entry(const FOPORTSUMMARYLISTBUFFER& s, const std::uint8_t* node,
                                        const std::uint8_t* port, bool last) {
  const FOPORTSUMMARYENTRY* found = nullptr;
  const int count = zvtargets::entry_count(s.EntryCount);
  for (int i = 0; i < count; ++i) {
    if (!same_names(s.Entry[i].NodeName, s.Entry[i].PortName, node, port)) continue;
    found = &s.Entry[i];
    if (!last) break;
  }
  return found;
}

// 1 sets the enable bit and keeps the rest of the byte, so 0x03 becomes 0x83. 0 clears the byte,
// and any other value changes nothing.
void set_all_luns(SDMTarget* t, int enable) {
  for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
    if (enable == 1) l->LunNewData |= kEnabled;
    if (enable == 0) l->LunNewData = 0;
  }
}

void bind_mark(SDMTarget* t) {
  t->TargetAgentFlags |= kLunsValid;
  t->TargetBindFlags = 0;
}

// Joins vendor and product into at most 25 characters, so out needs 26 bytes. The fields may lack
// a terminator, hence the copies by length.
void target_info(const SDMTarget* t, char* out) {
  char raw[26];
  std::memcpy(raw, t->TargetVendorID, 8);
  raw[8] = ' ';
  std::memcpy(raw + 9, t->TargetProductID, 16);
  // Zero bytes become blanks, otherwise a short vendor would end the text before the product.
  // Vendor ABC and product DISK give ABC, six blanks, then DISK.
  for (int i = 0; i < 25; ++i)
    if (raw[i] == '\0') raw[i] = ' ';
  int n = 25;
  while (n > 0 && raw[n - 1] == ' ') --n;
  raw[n] = '\0';
  // The extra byte copies the terminator; fields that are all blank give an empty string.
  std::memcpy(out, raw, static_cast<std::size_t>(n) + 1);
}

void table_head() {
  tcfxPrint("Enable Type     Target/LUN Info         Port Name               LUN ID");
  tcfxPrint("------ -------- ----------------------- ----------------------- ------");
}

// The column widths follow table_head, so the two must be changed together. lun indexes the
// setting bytes directly, and callers must have kept it below kLunBytes.
void lun_row(SDMTarget* t, const FOEXTERNALLUNDATAENTRY& e, int lun) {
  char type[65] = "";
  char info[26];
  GetDeviceTypeStr(t, type, sizeof type);
  target_info(t, info);
  char line[256];
  std::snprintf(line, sizeof line, "%5s%9s%24s  " WWN_TEXT " %d", (e.Data[lun] & kEnabled) ? "Yes" : "No", type, info,
                WWN_OF(e.PortName), lun);
  tcfxPrint(line);
}

// The LUN data list of a port from the store: 0, 115 or 114.
int read_store_luns(SDMDevice* d, std::unique_ptr<FOLUNDATALIST>& list) {
  list = zeroed<FOLUNDATALIST>();
  if (!list) return zvtargets::kNoMemory;
  // Any failure of the read becomes one code, so callers need to tell apart only lack of memory
  // and an unreadable store.
  return zvtargets::read_lun_data(d, list.get(), 1) == 0 ? 0 : zvtargets::kStoreUnreadable;
}

// The same for the views, which tell the user what failed.
int read_store_luns_told(SDMDevice* d, std::unique_ptr<FOLUNDATALIST>& list) {
  const int r = read_store_luns(d, list);
  if (r == zvtargets::kNoMemory) fail("Unable to allocate memory!");
  if (r == zvtargets::kStoreUnreadable) zvtargets::store_unreadable();
  return r;
}

}  // namespace

namespace zvtargets {

// Prints the rows of one target, or of every stored target when node is null; with a node, port
// must be given too. Returns the number of rows.
int print_lun_rows(SDMDevice* d, const FOLUNDATALIST& list, const std::uint8_t* node, const std::uint8_t* port,
                   LunView view) {
  int rows = 0;
  const int count = entry_count(list.EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOEXTERNALLUNDATAENTRY& e = list.DataEntry[i];
    if (node != nullptr && !same_names(e.NodeName, e.PortName, node, port)) continue;
    SDMTarget* t = discovered(d, e.NodeName, e.PortName);
    // A stored entry whose target is not in the port's current list is passed over without a
    // message.
    if (t == nullptr) continue;
    // Counting through the IDs gives rows in ascending order, whatever the order of the target's
    // LUN list.
    for (int lun = 0; lun < kShownLuns; ++lun) {
      if (lun_of(t, static_cast<std::uint16_t>(lun)) == nullptr) continue;
      lun_row(t, e, lun);
      ++rows;
      const bool on = (e.Data[lun] & kEnabled) != 0;
      // The view decides where dash lines go: after enabled rows for OneTarget, after disabled
      // rows for Report, and nowhere for AllTargets.
      if ((view == LunView::OneTarget && on) || (view == LunView::Report && !on)) dash_line(80);
    }
  }
  return rows;
}

// Brings every target of the port in line with the stored summary before a save. lastMatch chooses
// which of several entries with the same names counts.
void mark_against_summary(SDMDevice* d, const FOPORTSUMMARYLISTBUFFER& summary, bool lastMatch) {
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    DISCTARGETPROPERTY& p = t->DiscTargetProperty;
    const FOPORTSUMMARYENTRY* e = summary_entry(summary, p.NodeWWN, p.PortWWN, lastMatch);
    if (e == nullptr) {
      t->TargetNewMultipathControl = kUnconfigured;
      continue;
    }
    t->TargetAgentFlags |= kLunsValid;
    t->TargetBindFlags = 0;
    // The stored target ID and multipath setting are carried into the list, because the save
    // writes from that list and not from the store.
    p.TargetID = e->TargetId;
    t->TargetNewMultipathControl = e->MultipathControl;
  }
}

// Copies the stored setting bytes into the LUNs, so that a later save writes back unchanged
// whatever the command does not touch. It overwrites LunNewData and must therefore run before any
// requested change is applied.
void load_lun_settings(SDMDevice* d, const FOLUNDATALIST& list) {
  const int count = entry_count(list.EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOEXTERNALLUNDATAENTRY& e = list.DataEntry[i];
    SDMTarget* t = discovered(d, e.NodeName, e.PortName);
    if (t == nullptr) continue;
    bind_mark(t);
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) {
      if (l->LunID >= kLunBytes) {
        TCLILogMessage(kDebug, "LUN %u of " WWN_TEXT " has no setting byte; skipped", l->LunID, WWN_OF(e.PortName));
        continue;
      }
      l->LunNewData = e.Data[l->LunID];
    }
  }
}

}  // namespace zvtargets

extern "C" {

// Keeps one item per target and LUN. If the item exists, keep decides whether its data stays
// (nonzero) or is replaced (0); both cases answer 0.
int AddLunItemToList(const std::uint8_t* node, const std::uint8_t* port, std::uint16_t lun, std::uint32_t data,
                     int keep) {
  // Points at the link to fill, either the head or the last item's next, so an empty list needs no
  // special case when the new item is appended.
  LunItem** at = &g_headlunitemlist;
  for (; *at != nullptr; at = &(*at)->next) {
    LunItem* l = *at;
    if (!same_names(l->NodeName, l->PortName, node, port) || l->LunId != lun) continue;
    if (keep == 0) l->LunData = data;
    return 0;
  }
  // next is not set below, so the end of the list relies on this memory being zeroed.
  auto* n = static_cast<LunItem*>(CoreZMalloc(sizeof(LunItem)));
  if (n == nullptr) return zvtargets::kNoMemory;
  std::memcpy(n->NodeName, node, 8);
  std::memcpy(n->PortName, port, 8);
  n->LunId = lun;
  n->LunData = data;
  *at = n;
  return 0;
}

// Leaves the head null, so a second call does nothing and new items can be added at once.
void FreeLunItemList(void) {
  while (g_headlunitemlist != nullptr) {
    LunItem* next = g_headlunitemlist->next;
    CoreFree(g_headlunitemlist);
    g_headlunitemlist = next;
  }
}

// Applies the queued LUN requests in a fixed order: check them all, mark the targets, load the
// stored settings, apply the requests, save. It prints no message for its own result codes; the
// caller turns them into text.
int updateLunPersistentList(SDMDevice* device) {
  if (device == nullptr) return zvtargets::kNoPort;
  auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!summary) return zvtargets::kNoMemory;
  if (zvtargets::read_port_summary(device, summary.get()) != 0) return zvtargets::kStoreUnreadable;
  // Checks the whole queue before anything is changed, so one bad request leaves the target list
  // as it was.
  for (const LunItem* i = g_headlunitemlist; i != nullptr; i = i->next) {
    if (summary_entry(*summary, i->NodeName, i->PortName, false) == nullptr) return zvtargets::kNothingFound;
    SDMTarget* t = discovered(device, i->NodeName, i->PortName);
    if (t == nullptr) return zvtargets::kNothingFound;
    // A LUN beyond the mask cannot be set, as one the target lacks cannot.
    if (lun_of(t, i->LunId) == nullptr || i->LunId >= kLunBytes) return zvtargets::kLunUnknown;
  }
  zvtargets::mark_against_summary(device, *summary, false);
  std::unique_ptr<FOLUNDATALIST> luns;
  const int r = read_store_luns(device, luns);
  if (r != 0) return r;
  // Must come before the requests are applied, as it would replace them with the stored bytes.
  zvtargets::load_lun_settings(device, *luns);
  // The settings now sit in the LUNs, so the buffer can go before the save.
  luns.reset();
  for (const LunItem* i = g_headlunitemlist; i != nullptr; i = i->next) {
    SDMTarget* t = discovered(device, i->NodeName, i->PortName);
    if (t == nullptr) continue;
    bind_mark(t);
    SDMLun* l = lun_of(t, i->LunId);
    if (l == nullptr) continue;
    // Any nonzero data means enable. Since the queue has one item per target and LUN, the order of
    // the requests does not affect the outcome.
    if (i->LunData != 0)
      l->LunNewData |= kEnabled;
    else
      l->LunNewData = 0;
  }
  return SaveLinuxDeviceConfiguration(device);
}

// Saves the queued requests and reports the outcome. Every path empties the queue, failures
// included, so the next command does not inherit old requests.
int saveLunDataSpecificTargetSpecificLun(SDMDevice* device) {
  if (device == nullptr) {
    no_port();
    FreeLunItemList();
    return zvtargets::kNoPort;
  }
  // The save writes the port's whole target data from its list: targets the
  // load could not read would lose their stored settings.
  if (const int unread = zvtargets::refuse_unread_targets(device); unread != 0) {
    FreeLunItemList();
    return unread;
  }
  const int r = updateLunPersistentList(device);
  switch (r) {
    case 0:
      saved(device);
      break;
    case zvtargets::kLunUnknown:
      fail("Configuration aborted. Invalid LUN number!");
      break;
    // Covers both a target missing from the stored summary and one missing from the port's current
    // list.
    case zvtargets::kNothingFound:
      fail(text("Configuration aborted with this HBA (Instance %lu). No persistent binding data found!",
                instance(device)));
      break;
    case zvtargets::kStoreUnreadable:
      fail("Unable to get Target/LUN data!");
      break;
    case zvtargets::kNoMemory:
      fail("Unable to allocate memory!");
      break;
    default:
      // The store writer refused: the settings were not saved.
      fail(text("Unable to save selective LUN configuration on HBA instance %lu!", instance(device)));
      break;
  }
  FreeLunItemList();
  return r;
}

// Sets all LUNs of one target to enable (1 or 0) and saves the port. The target must be bound in
// the store; the other targets' settings are read back first because the save covers the whole
// port.
int saveLunDataSpecificTarget(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port, int enable) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  if (const int unread = zvtargets::refuse_unread_targets(device); unread != 0) return unread;
  auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
  // Lack of memory and a failed read share one message and one code here.
  if (!summary || zvtargets::read_port_summary(device, summary.get()) != 0) {
    tcfxPrint("Unable to read persistent data from persistent storage!");
    return zvtargets::kStoreUnreadable;
  }
  int byPortName = 0;
  if (isBindByPortName(device, &byPortName) != 0) {
    fail("Unable to get Target/LUN data!");
    return zvtargets::kStoreUnreadable;
  }
  // Checked before any target is marked, so this refusal leaves the list unchanged.
  if (summary_entry(*summary, node, port, false) == nullptr) {
    fail(text("Configuration aborted. Target " WWN_TEXT " is not persistently bound!", WWN_OF(node)));
    return zvtargets::kNothingFound;
  }
  if (device->TargetList.firstTarget == nullptr) {
    fail(no_fabric_devices(device));
    return zvtargets::kNothingFound;
  }
  zvtargets::mark_against_summary(device, *summary, false);
  auto luns = zeroed<FOLUNDATALIST>();
  if (!luns) {
    fail("Unable to allocate memory!");
    return zvtargets::kNoMemory;
  }
  if (zvtargets::read_lun_data(device, luns.get(), 1) != 0) {
    fail("Unable to get Target/LUN data!");
    return zvtargets::kStoreUnreadable;
  }
  const int count = zvtargets::entry_count(luns->EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOEXTERNALLUNDATAENTRY& e = luns->DataEntry[i];
    SDMTarget* t = discovered(device, e.NodeName, e.PortName);
    if (t == nullptr) continue;
    t->TargetAgentFlags |= kLunsValid;
    t->TargetBindFlags = 0;
    // Only the chosen target gets the new setting. The others take their stored bytes in the loop
    // below, so the save does not alter them.
    if (same_names(e.NodeName, e.PortName, node, port)) {
      set_all_luns(t, enable);
      continue;
    }
    // LUNs with IDs of 4096 and above have no stored byte and keep the value they hold.
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
      if (l->LunID < kLunBytes) l->LunNewData = e.Data[l->LunID];
  }
  luns.reset();
  const int r = SaveLinuxDeviceConfiguration(device);
  if (r != 0) {
    fail("Unable to save selective LUN configuration of selected target!");
    return r;
  }
  saved(device);
  return 0;
}

// Sets all LUNs of every target that is both bound and currently listed, then saves. The stored
// LUN bytes are not read, unlike in saveLunDataSpecificTarget, since no bound target is left out
// of the change.
int saveLunDataAll(SDMDevice* device, int enable) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  if (const int unread = zvtargets::refuse_unread_targets(device); unread != 0) return unread;
  auto summary = zeroed<FOPORTSUMMARYLISTBUFFER>();
  if (!summary || zvtargets::read_port_summary(device, summary.get()) != 0) {
    tcfxPrint("Unable to read persistent data from persistent storage!");
    return zvtargets::kStoreUnreadable;
  }
  // Becomes true once a summary entry matches a listed target; without such a match nothing is
  // saved.
  bool bound = false;
  const int count = zvtargets::entry_count(summary->EntryCount);
  for (int i = 0; i < count; ++i) {
    SDMTarget* t = discovered(device, summary->Entry[i].NodeName, summary->Entry[i].PortName);
    if (t == nullptr) continue;
    t->TargetAgentFlags |= kLunsValid;
    bound = true;
    set_all_luns(t, enable);
  }
  // Tested before bound, which would also be false with an empty list, so the user gets the more
  // precise message.
  if (device->TargetList.firstTarget == nullptr) {
    fail(no_fabric_devices(device));
    return zvtargets::kNothingFound;
  }
  if (!bound) {
    fail("Configuration aborted. Device(s) not currently bound!");
    return zvtargets::kNothingFound;
  }
  // Here the last of several matching summary entries counts, whereas the other save commands use
  // the first.
  zvtargets::mark_against_summary(device, *summary, true);
  if (SaveLinuxDeviceConfiguration(device) != 0) {
    fail(text("Unable to save selective LUN configuration of all targets on this HBA (Instance %d)!",
              static_cast<int>(device->DeviceNumber)));
    // Stands in for the writer's own code, which is not passed on.
    return kAllFailed;
  }
  saved(device);
  return 0;
}

// Shows one LUN's stored setting and changes nothing. A null port answers kInvalidId here, not
// kNoPort as in the save commands.
int retrieveLunDataSpecificTargetSpecificLun(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port,
                                             std::uint16_t lun) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kInvalidId;
  }
  std::unique_ptr<FOLUNDATALIST> luns;
  if (const int r = read_store_luns_told(device, luns); r != 0) return r;
  if (luns->EntryCount == 0) {
    fail(not_available(port));
    return zvtargets::kNothingFound;
  }
  const int count = zvtargets::entry_count(luns->EntryCount);
  for (int i = 0; i < count; ++i) {
    FOEXTERNALLUNDATAENTRY& e = luns->DataEntry[i];
    if (!same_names(e.NodeName, e.PortName, node, port)) continue;
    SDMTarget* t = discovered(device, e.NodeName, e.PortName);
    if (t == nullptr) {
      fail(text("Device not found - " WWN_TEXT "!", WWN_OF(e.PortName)));
      return zvtargets::kNothingFound;
    }
    SDMLun* l = lun_of(t, lun);
    // The LUN must be present on the target and also have a setting byte; the second test guards
    // the reads of Data below.
    if (l == nullptr || lun >= kLunBytes) {
      fail(text("Error: Specified LUN ID (%d) is invalid!", lun));
      return zvtargets::kLunUnknown;
    }
    if (bXmlOutPut) {
      // The enable bit picks the emitter, so the XML form differs for enabled and disabled LUNs.
      if (e.Data[lun] & kEnabled)
        zvcli::xml_emitters().selective_single_lun(device, t, &e, l);
      else
        zvcli::xml_emitters().unselective_single_lun(device, t, &e, l);
      return 0;
    }
    PrintHBAHeader(device);
    table_head();
    lun_row(t, e, lun);
    return 0;
  }
  // Nothing was shown: the target has no LUN data on this port.
  fail(not_available(port));
  return zvtargets::kNothingFound;
}

int retrieveLunDataSpecificTarget(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kNoPort;
  }
  if (bXmlOutPut) {
    // XML output requires the target to be in the current list, while the text form below works
    // from the stored entries.
    SDMTarget* t = discovered(device, node, port);
    if (t == nullptr) {
      XML_EmitErrorMessage(device, nullptr, 1,
                           text("Specified device not found (" WWN_TEXT ")!", WWN_OF(port)).c_str(), 0);
      return zvtargets::kNoTarget;
    }
    std::unique_ptr<FOLUNDATALIST> luns;
    // The emitter receives only the port and target, not this data. The read is there to stop with
    // a message and a code when the store cannot be read.
    if (const int r = read_store_luns_told(device, luns); r != 0) return r;
    zvcli::xml_emitters().selective_luns(device, t);
    return 0;
  }
  std::unique_ptr<FOLUNDATALIST> luns;
  if (const int r = read_store_luns_told(device, luns); r != 0) return r;
  if (luns->EntryCount == 0) {
    fail(not_available(port));
    return zvtargets::kNothingFound;
  }
  PrintHBAHeader(device);
  table_head();
  // The row count is not used: with entries stored for other targets only, the table stays empty
  // and the answer is still 0.
  zvtargets::print_lun_rows(device, *luns, node, port, zvtargets::LunView::OneTarget);
  return 0;
}

int retrieveLunDataAll(SDMDevice* device) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kInvalidId;
  }
  if (device->TargetList.firstTarget == nullptr) {
    fail(no_fabric_devices(device));
    return zvtargets::kNothingFound;
  }
  std::unique_ptr<FOLUNDATALIST> luns;
  if (const int r = read_store_luns_told(device, luns); r != 0) return r;
  // Comes before the test for an empty store, so XML output goes to the emitter even when there
  // are no entries.
  if (bXmlOutPut) {
    zvcli::xml_emitters().selective_luns(device, nullptr);
    return 0;
  }
  if (luns->EntryCount == 0) {
    fail(text("LUN configuration is disabled with this HBA (Instance %lu). No persistent binding data!",
              instance(device)));
    return zvtargets::kNothingFound;
  }
  PrintHBAHeader(device);
  table_head();
  // Null names select every stored target, and this view draws no dash lines between rows.
  zvtargets::print_lun_rows(device, *luns, nullptr, nullptr, zvtargets::LunView::AllTargets);
  return 0;
}

// Prints one target's table as a section of a larger report. If the store cannot be read it prints
// nothing at all, not even the header, and the caller is not told.
void DisplaySelectiveLunsThisOneTarget(SDMDevice* device, SDMTarget* target) {
  if (device == nullptr || target == nullptr) return;
  std::unique_ptr<FOLUNDATALIST> luns;
  if (read_store_luns(device, luns) != 0) return;
  PrintTargetHeader(device, target);
  table_head();
  zvtargets::print_lun_rows(device, *luns, target->DiscTargetProperty.NodeWWN, target->DiscTargetProperty.PortWWN,
                            zvtargets::LunView::Report);
}

// Asks for one LUN's state without printing it: 9 enabled, 10 disabled. 0 means that no entry
// matched or that the LUN ID was invalid and has been reported. Of the read failures only lack of
// memory gets a message; an unreadable store is just returned.
int retrieveLunDataSpecificTargetSpecificLunOnMenu(SDMDevice* device, SDMTarget* target, const std::uint8_t* port,
                                                   std::uint16_t lun) {
  if (device == nullptr) {
    no_port();
    return zvtargets::kInvalidId;
  }
  std::unique_ptr<FOLUNDATALIST> luns;
  const int r = read_store_luns(device, luns);
  if (r == zvtargets::kNoMemory) fail("Unable to allocate memory!");
  if (r != 0) return r;
  if (luns->EntryCount == 0 || target == nullptr) return zvtargets::kNothingFound;
  const int count = zvtargets::entry_count(luns->EntryCount);
  for (int i = 0; i < count; ++i) {
    const FOEXTERNALLUNDATAENTRY& e = luns->DataEntry[i];
    // The node name comes from the target but the port name from the argument, so the two must
    // belong together for an entry to match.
    if (!same_names(e.NodeName, e.PortName, target->DiscTargetProperty.NodeWWN, port)) continue;
    SDMTarget* t = discovered(device, e.NodeName, e.PortName);
    if (t == nullptr) return zvtargets::kNothingFound;
    if (lun_of(t, lun) == nullptr || lun >= kLunBytes) {
      fail(text("Error: Specified LUN ID (%d) is invalid!", lun));
      return 0;
    }
    return (e.Data[lun] & kEnabled) ? kEnabledCode : kDisabledCode;
  }
  return 0;
}

}  // extern "C"
