/*
 * Samples the link error counters of a port and of the targets behind it into a list of entries,
 * the port first and then its targets. GetLinkStatus and GetFCoELinkStatus share one collector,
 * which in the first sample of a run, or on a total refresh, also appends separate copies to the
 * global total list. Later samples in current or reset mode look a target up there by identity and
 * show counts relative to that copy. The mode comes from global flags that must be set before a
 * sample is taken. The total list has an index beside it, so additions and deletions go through
 * the functions here. The remaining functions reset counters or build a list of the reachable
 * targets.
 */
#include "diag/monitor/linkstatus.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

#include "cli/interruption.h"
#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/monitor/hbastats.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "zv/clock.h"

extern "C" {
// Owns the entries linked to it: once added, an entry stays until DeleteAllDevicesInLinkStatusList
// frees it.
LinkStatusEntry* g_pLinkStatusList = nullptr;
int g_iRunCount = 0;
// Unlike the two refresh flags below, this one is not cleared by a sample, so it holds until its
// setter takes it back.
int g_bResetStat = 0;
int g_bRefreshCurrent = 0;
int g_bRefreshTotal = 0;
}

namespace {

// A target query that ends with this status is reported as a removed device instead of a general
// query failure.
constexpr std::uint32_t kDeviceRemoved = 0x2000006F;

constexpr zvmonitor::LinkStatistics kDriver = {SDGetStatistics, SDGetPortStatisticsFC};
// Samples and target queries read through this pair, so a replacement reaches them all; the reset
// functions call the library directly.
zvmonitor::LinkStatistics g_reads = kDriver;

// The total list's tail and the first entry of each identity, so that a
// sample of many targets neither walks the list per append nor per lookup.
// Rebuilt when the list is not the one it was made for.
struct TotalIndex {
  // The list head this index was built for; a different global head makes total_index rebuild.
  LinkStatusEntry* head = nullptr;
  LinkStatusEntry* tail = nullptr;
  // The keys are views into the entries, not copies, so an entry must outlive its place in the map
  // and keep its identity bytes unchanged.
  std::unordered_map<std::string_view, LinkStatusEntry*> first;
  // Memory ran out while indexing: lookups walk the list.
  bool partial = false;
};
TotalIndex g_index;

// Port ID, node name and port name lie side by side: the 19 bytes of the
// entry itself are the key (an entry of the total list lives as long as it).
static_assert(offsetof(LinkStatusEntry, acNodeWWN) == offsetof(LinkStatusEntry, acPortID) + 3 &&
              offsetof(LinkStatusEntry, acPortWWN) == offsetof(LinkStatusEntry, acNodeWWN) + 8);
std::string_view identity(const LinkStatusEntry& e) {
  return {reinterpret_cast<const char*>(e.acPortID), 19};
}

// try_emplace leaves an existing key alone, so of several entries with the same identity the
// earliest stays the one that lookups return. After a failed allocation the map is emptied and
// stays unused until the index is rebuilt.
void remember(TotalIndex& index, LinkStatusEntry* e) {
  if (index.partial) return;
  try {
    index.first.try_emplace(identity(*e), e);
  } catch (const std::bad_alloc&) {
    index.partial = true;
    index.first.clear();
  }
}

TotalIndex& total_index() {
  // The heads are compared, not the contents: a node linked in or freed further down by other code
  // would go unnoticed.
  if (g_index.head != g_pLinkStatusList || (g_pLinkStatusList == nullptr && g_index.tail != nullptr)) {
    g_index = TotalIndex{};
    g_index.head = g_pLinkStatusList;
    // An empty list leaves the tail null, which AddLinkStatusToLinkStatusList takes as the sign
    // that its entry is the first.
    for (LinkStatusEntry* e = g_pLinkStatusList; e != nullptr; e = e->pNext) {
      remember(g_index, e);
      g_index.tail = e;
    }
  }
  return g_index;
}

// Cuts a value that is too long and still ends it with a null. The value is passed as an argument,
// so a percent sign in it is not read as a format.
void text(char* field, std::size_t size, const char* value) { std::snprintf(field, size, "%s", value); }

// Callers set some of the fields and rely on the rest being zero, above all pNext, which ends the
// list, and the counters. Entries are released with CoreFree.
LinkStatusEntry* new_entry() { return static_cast<LinkStatusEntry*>(CoreZMalloc(sizeof(LinkStatusEntry))); }

// The twelve counters of an entry, in the order of the statistics record.
std::uint32_t* counters(LinkStatusEntry& e) { return &e.ControllerErrorCount; }

void take_all(LinkStatusEntry& e, const STATISTICS& s) {
  e.ControllerErrorCount = s.ControllerErrorCount;
  e.DeviceErrorCount = s.DeviceErrorCount;
  e.IOCount = s.IOCount;
  e.MegabyteCount = s.MegabyteCount;
  e.LipResetCount = s.LipResetCount;
  e.InterruptCount = s.InterruptCount;
  e.LinkFailureCount = s.LinkFailureCount;
  e.LossOfSyncCount = s.LossOfSyncCount;
  e.LossOfSignalCount = s.LossOfSignalCount;
  e.PrimitiveSeqProtocolErrorCount = s.PrimitiveSeqProtocolErrorCount;
  e.InvalidTransmissionWordCount = s.InvalidTransmissionWordCount;
  e.InvalidCRCCount = s.InvalidCRCCount;
}

// The counts since the reference; a reading below its reference was cleared
// since and stands as read.
void since(LinkStatusEntry& e, const STATISTICS& s, const LinkStatusEntry& reference) {
  take_all(e, s);
  std::uint32_t* c = counters(e);
  const std::uint32_t* r = &reference.ControllerErrorCount;
  for (int i = 0; i < 12; ++i)
    if (c[i] >= r[i]) c[i] -= r[i];
}

// The text "Unknown" stays in a port entry whose counters were read without error; collect
// replaces it when the read fails. The loop ID is left to the caller.
void identify_port(LinkStatusEntry& e, const SDMDevice& d) {
  std::memcpy(e.acPortID, d.DevicePortProperty.PortID, 3);
  std::memcpy(e.acNodeWWN, d.DeviceNodeProperty.WWN, 8);
  std::memcpy(e.acPortWWN, d.DevicePortProperty.WWN, 8);
  text(e.acLinkStatusMessage, sizeof e.acLinkStatusMessage, "Unknown");
  text(e.acDevType, sizeof e.acDevType, "Port");
}

// Fills the 19 identity bytes the same way for a sample and for its reference copy, which is what
// lets FindDeviceInLinkStatusList pair them. A target whose port ID has changed no longer matches
// its old copy.
void identify_target(LinkStatusEntry& e, const SDMTarget& t) {
  std::memcpy(e.acPortID, t.DiscTargetProperty.PortID, 3);
  std::memcpy(e.acNodeWWN, t.DiscTargetProperty.NodeWWN, 8);
  std::memcpy(e.acPortWWN, t.DiscTargetProperty.PortWWN, 8);
  text(e.acDevType, sizeof e.acDevType, "Disk");
}

// Both bits are needed. collect reports a target that lacks either one as not present, while
// ResetCurrentLinkStatus leaves it out.
bool present(const SDMTarget& t) { return (t.TargetAgentFlags & 0x0002) != 0 && (t.TargetFlags & 0x00000001) != 0; }

// Addresses the target by its port name, with LUN 0. The record is zeroed first, so a counter the
// call does not fill reads as 0 and not as left-over memory.
SDMGT_STATUS query_target(const SDMDevice& d, const SDMTarget& t, STATISTICS& s) {
  DESTINATIONADDRESS a{};
  a.AddressType = SDMGT_ADDRESSTYPE_PORT;
  std::memcpy(a.AddressUsing.PortWWN, t.DiscTargetProperty.PortWWN, 8);
  a.LunNumber = 0;
  s = STATISTICS{};
  return g_reads.remote(static_cast<std::int32_t>(d.DeviceHandle), 0, &a, &s);
}

// Eight bytes make 16 digits, 7 dashes and the terminator, 24 characters in all; callers pass 32.
// It returns the buffer so that it can stand as a print argument, but two names in one call need
// two buffers.
const char* wwn_text(const std::uint8_t* w, char* out, std::size_t size, bool upper) {
  std::snprintf(out, size,
                upper ? "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X" : "%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x", w[0],
                w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return out;
}

enum class Mode { normal, total, current, reset };

// Several flags may be set at once: total wins over current, and current over reset.
Mode mode() {
  if (g_bRefreshTotal != 0) return Mode::total;
  if (g_bRefreshCurrent != 0) return Mode::current;
  if (g_bResetStat != 0) return Mode::reset;
  return Mode::normal;
}

// One sample of the port and its targets; fcoe takes the port's converged
// counters.
LinkStatusEntry* collect(SDMDevice* device, bool fcoe) {
  const char* self = fcoe ? "GetFCoELinkStatus" : "GetLinkStatus";
  LinkStatusEntry* head = new_entry();
  if (head == nullptr) {
    TCLILogMessage(100, "%s: Unable to allocate memory for return result!", self);
    return nullptr;
  }
  head->iStatusCode = -1;
  if (device == nullptr) {
    constexpr const char* kNone = "No compatible HBA(s) found in current system !";
    text(head->acStatusDetail, sizeof head->acStatusDetail, kNone);
    head->iStatusCode = 8;
    if (bXmlOutPut != 0)
      zvcli::xml_emitters().status_message(1, kNone, 0, 1, 1);
    else
      tcfxPrint(kNone);
    return head;
  }
  // Read once, so that the port and its targets are handled in the same mode throughout the
  // sample.
  const Mode m = mode();
  // Other samples add nothing to the total list, so it does not grow with the length of a run.
  const bool keep = g_iRunCount == 1 || m == Mode::total;
  char when[32];
  // Formatted once, so the entries of one sample carry the same time.
  zvmonitor::time_text(zv::wall_seconds(), when, sizeof when);
  char wwn[32];

  identify_port(*head, *device);
  head->iStatusCode = 0;
  head->iLinkStatus = 0;
  head->iLoopID = 128;
  text(head->acTimeStamp, sizeof head->acTimeStamp, when);
  text(head->acDateTime, sizeof head->acDateTime, when);
  // A node of its own, because the caller frees the returned list while the total list lives on.
  LinkStatusEntry* copy = keep ? new_entry() : nullptr;
  if (copy != nullptr) {
    identify_port(*copy, *device);
    copy->iLoopID = device->DevicePortProperty.PortType;
  }
  if (!fcoe)
    TCLILogMessage(100, "GetLinkStat:: Adding link status of Adapter WWPN %s ",
                   wwn_text(device->DevicePortProperty.WWN, wwn, sizeof wwn, true));
  STATISTICS s{};
  const SDMGT_STATUS rc = g_reads.port(static_cast<std::int32_t>(device->DeviceHandle), 0, &s);
  // An unreadable port does not end the sample: its targets are still queried. The failure shows
  // in iLinkStatus and in counters set to 1, while iStatusCode stays 0.
  if (rc != 0) {
    head->iLinkStatus = -1;
    head->LossOfSyncCount = 1;
    if (fcoe)
      head->PrimitiveSeqProtocolErrorCount = 1;
    else
      head->LossOfSignalCount = 1;
    text(head->acLinkStatusMessage, sizeof head->acLinkStatusMessage, "Error: Failed to retrieve adapter statistics!");
    TCLILogMessage(100, "%s: SDGetStatistics failed with error %d (%s)!", self, static_cast<int>(rc),
                   SDGetErrorString(rc));
    if (fcoe) TCLILogMessage(100, "GetFCoELinkStatus: PrimitiveSeqProtocolErrorCount(0x%x)=%d", rc, 1);
  } else {
    // Reset and current modes too show the port's counters as read: the
    // mode keys have just cleared them in the library.
    for (LinkStatusEntry* e : {head, copy}) {
      if (e == nullptr) continue;
      e->LinkFailureCount = s.LinkFailureCount;
      e->LossOfSyncCount = s.LossOfSyncCount;
      e->PrimitiveSeqProtocolErrorCount = s.PrimitiveSeqProtocolErrorCount;
      e->InvalidCRCCount = s.InvalidCRCCount;
      // For FCoE these two counters stay zero in both the sample and the copy.
      if (!fcoe) {
        e->LossOfSignalCount = s.LossOfSignalCount;
        e->InvalidTransmissionWordCount = s.InvalidTransmissionWordCount;
      }
    }
    if (fcoe) {
      TCLILogMessage(100, "GetFCoELinkStatus: PrimitiveSeqProtocolErrorCount=%d", s.PrimitiveSeqProtocolErrorCount);
      if (copy != nullptr)
        TCLILogMessage(100, "GetFCoELinkStatus: PrimitiveSeqProtocolErrorCount(Saved)=%d",
                       copy->PrimitiveSeqProtocolErrorCount);
    } else {
      TCLILogMessage(100,
                     "GetLinkStat:: LnkFailCnt=%d, LossOfSyncCnt=%d, LossOfSiglCnt=%d, InvalidCRCCnt=%d, "
                     "PriSeqProtErrCnt=%d, InvalidTranWordCnt=%d",
                     s.LinkFailureCount, s.LossOfSyncCount, s.LossOfSignalCount, s.InvalidCRCCount,
                     s.PrimitiveSeqProtocolErrorCount, s.InvalidTransmissionWordCount);
    }
  }
  // Added before the targets, so the total list has the same order as the sample. If the copy
  // could not be allocated, this prints a message and the sample goes on.
  if (keep) AddLinkStatusToLinkStatusList(copy);

  LinkStatusEntry* tail = head;
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    LinkStatusEntry* e = new_entry();
    if (e == nullptr) {
      if (fcoe)
        TCLILogMessage(3, "GetFCoELinkStatus: Unable to allocate memory for result statistical information");
      else
        TCLILogMessage(3, "GetLinkStat: Unable to allocate memory for result statistical information");
      // Drops the entries gathered so far, so the caller never gets a partial list. Copies already
      // in the total list are separate nodes and stay there.
      FreeLinkStatusResultList(head);
      return nullptr;
    }
    // Starts out as failed; a clean reading further down sets it to 0.
    e->iStatusCode = -1;
    e->iLoopID = t->TargetLoopID;
    identify_target(*e, *t);
    text(e->acLinkStatusMessage, sizeof e->acLinkStatusMessage, "Failed");
    text(e->acTimeStamp, sizeof e->acTimeStamp, when);
    text(e->acDateTime, sizeof e->acDateTime, when);
    LinkStatusEntry* c = keep ? new_entry() : nullptr;
    if (c != nullptr) {
      identify_target(*c, *t);
      // The copy keeps this status and text even after a good reading; since() takes nothing but
      // its counters.
      c->iStatusCode = -1;
      text(c->acLinkStatusMessage, sizeof c->acLinkStatusMessage, "Failed");
    }
    // An absent target is not queried, but its copy is still kept with zero counters. If it turns
    // up later, a reading of 4 against that zero reference is shown as 4.
    if (!present(*t)) {
      e->iLinkStatus = -16;
      char port[32];
      std::snprintf(e->acStatusDetail, sizeof e->acStatusDetail, "Target (%s) not present. Skipping...",
                    wwn_text(t->DiscTargetProperty.PortWWN, port, sizeof port, false));
      e->iStatusCode = 50;
      text(e->acDevType, sizeof e->acDevType, "Device");
      text(e->acLinkStatusMessage, sizeof e->acLinkStatusMessage, "Unknown/Device not present");
    } else {
      STATISTICS ts{};
      const SDMGT_STATUS qrc = query_target(*device, *t, ts);
      char port[32];
      if (qrc != 0) {
        e->iLinkStatus = -11;
        TCLILogMessage(100, "Debug: Unable to query target (%s) for pre link test status (0x%x) (%s)",
                       wwn_text(t->DiscTargetProperty.PortWWN, port, sizeof port, false), qrc,
                       SDGetErrorString(qrc));
        e->iStatusCode = -1;
        // The removed case differs in its texts alone; both failures carry link status -11 and
        // status code -1.
        if (qrc == kDeviceRemoved) {
          std::snprintf(e->acStatusDetail, sizeof e->acStatusDetail, "Device has been removed (0x%x) (%s)", qrc,
                        SDGetErrorString(qrc));
          text(e->acLinkStatusMessage, sizeof e->acLinkStatusMessage, "Device has been removed");
        } else {
          std::snprintf(e->acStatusDetail, sizeof e->acStatusDetail,
                        "Unable to query target for link status (0x%x) (%s)", qrc, SDGetErrorString(qrc));
          text(e->acLinkStatusMessage, sizeof e->acLinkStatusMessage, "Get link stats failed");
        }
        if (fcoe) e->LinkFailureCount = 1;
      } else {
        switch (m) {
          case Mode::total:
            take_all(*e, ts);
            if (c != nullptr) take_all(*c, ts);
            break;
          case Mode::current:
            // The sample entry itself is the search key, as identify_target has already filled its
            // identity. A target without a reference shows its full reading.
            if (const LinkStatusEntry* r = FindDeviceInLinkStatusList(e); r != nullptr)
              since(*e, ts, *r);
            else
              take_all(*e, ts);
            break;
          case Mode::reset:
            if (const LinkStatusEntry* r = FindDeviceInLinkStatusList(e); r != nullptr) since(*e, ts, *r);
            break;
          case Mode::normal:
            TCLILogMessage(100, "%s: Adding link status of device %s ", fcoe ? "GetFCoELinkStatus" : "GetLinkStat:",
                           wwn_text(t->DiscTargetProperty.PortWWN, port, sizeof port, true));
            take_all(*e, ts);
            if (c != nullptr) take_all(*c, ts);
            break;
        }
        e->acLinkStatusMessage[0] = '\0';
        // Four counters decide, after any subtraction: 7 CRC errors against a reference of 7 leave
        // 0 and count as success. Transmission word and primitive sequence errors are printed in
        // the detail text but do not make a target fail.
        if (e->LinkFailureCount == 0 && e->LossOfSyncCount == 0 && e->LossOfSignalCount == 0 &&
            e->InvalidCRCCount == 0) {
          e->iLinkStatus = 0;
          e->iStatusCode = 0;
          text(e->acLinkStatusMessage, sizeof e->acLinkStatusMessage, "Success");
        } else {
          e->iLinkStatus = -12;
          text(e->acLinkStatusMessage, sizeof e->acLinkStatusMessage, "Error ");
          std::snprintf(e->acStatusDetail, sizeof e->acStatusDetail,
                        "\tLnkFailure: %d SyncLoss: %d SignalLoss: %d InvalidCRC: %d InvalidTransWordCnt: %d "
                        "PriSeqProErrCnt: %d\n",
                        e->LinkFailureCount, e->LossOfSyncCount, e->LossOfSignalCount, e->InvalidCRCCount,
                        e->InvalidTransmissionWordCount, e->PrimitiveSeqProtocolErrorCount);
          TCLILogMessage(100, "%s", e->acStatusDetail);
        }
      }
    }
    tail->pNext = e;
    tail = e;
    // Comes after the lookup above, so a sample cannot find its own copy and take it as the
    // reference.
    if (keep) AddLinkStatusToLinkStatusList(c);
  }
  // A refresh request holds for one sample; the next one falls back to reset or normal mode.
  g_bRefreshTotal = 0;
  g_bRefreshCurrent = 0;
  return head;
}

}  // namespace

namespace zvmonitor {
// Both the given pair and the returned one are copies, so the caller's struct need not outlive the
// call, and passing the returned pair back restores the earlier reads.
LinkStatistics set_link_statistics(const LinkStatistics* reads) {
  const LinkStatistics previous = g_reads;
  g_reads = reads != nullptr ? *reads : kDriver;
  return previous;
}
}  // namespace zvmonitor

extern "C" {

// The third column is the value as text. log_file_name reads "N/A" as no log file, and 10 and 5
// equal the fallbacks of samples_setting and rate_setting.
UserStatParamEntry UserLinkStatTable[3] = {
    {"AutoPoll", "AP", "10"},
    {"SetRate", "SR", "5"},
    {"LogToFile", "LF", "N/A"},
};
int g_bStopLinkStatus = 0;

LinkStatusEntry* GetLinkStatus(SDMDevice* device) { return collect(device, false); }
LinkStatusEntry* GetFCoELinkStatus(SDMDevice* device) { return collect(device, true); }

// For lists returned by the sampling functions, null included. Entries of the total list must not
// come here, as the global head and the index would still point at them.
void FreeLinkStatusResultList(LinkStatusEntry* list) {
  while (list != nullptr) {
    LinkStatusEntry* next = list->pNext;
    CoreFree(list);
    list = next;
  }
}

// Takes over a single entry: its pNext is overwritten, so anything chained behind it would be lost
// from view. Returns 5 for null, otherwise 0.
int AddLinkStatusToLinkStatusList(LinkStatusEntry* entry) {
  if (entry == nullptr) {
    tcfxPrint("Unable to allocate memory!");
    return 5;
  }
  char wwn[32];
  wwn_text(entry->acPortWWN, wwn, sizeof wwn, true);
  TCLILogMessage(100, "Adding %s SyncLoss %d", wwn, entry->LossOfSyncCount);
  // The index must match the list before the entry is linked, since its tail decides where the
  // entry goes.
  TotalIndex& index = total_index();
  entry->pNext = nullptr;
  if (index.tail == nullptr) {
    // Both heads change together; otherwise the next call would take the list for a different one
    // and rebuild the index.
    g_pLinkStatusList = index.head = entry;
    TCLILogMessage(100, "Added (first) %s ", wwn);
  } else {
    index.tail->pNext = entry;
    TCLILogMessage(100, "Added (Next node) %s ", wwn);
  }
  index.tail = entry;
  remember(index, entry);
  return 0;
}

// Returns a pointer into the total list, not a copy: the caller must not free it, and it is valid
// until the list is deleted. With several entries of the same identity the earliest is returned,
// by either way of searching.
LinkStatusEntry* FindDeviceInLinkStatusList(const LinkStatusEntry* entry) {
  if (entry == nullptr) return nullptr;
  const TotalIndex& index = total_index();
  LinkStatusEntry* match = nullptr;
  if (index.partial) {
    for (LinkStatusEntry* e = g_pLinkStatusList; e != nullptr && match == nullptr; e = e->pNext)
      if (std::memcmp(e->acPortID, entry->acPortID, 3) == 0 && std::memcmp(e->acNodeWWN, entry->acNodeWWN, 8) == 0 &&
          std::memcmp(e->acPortWWN, entry->acPortWWN, 8) == 0)
        match = e;
  } else {
    const auto it = index.first.find(identity(*entry));
    if (it != index.first.end()) match = it->second;
  }
  if (match == nullptr) return nullptr;
  char found[32], device[32];
  TCLILogMessage(100, "Found matched entry: %s\n\t\tdevice: %s\n", wwn_text(match->acPortWWN, found, 32, true),
                 wwn_text(entry->acPortWWN, device, 32, true));
  return match;
}

void DeleteAllDevicesInLinkStatusList(void) {
  for (LinkStatusEntry* e = g_pLinkStatusList; e != nullptr;) {
    LinkStatusEntry* next = e->pNext;
    TCLILogMessage(100, "DeleteAllDevicesInLinkStatusList: Deallocating Total Link Status entry %02X-%02x-%02X...",
                   e->acPortID[0], e->acPortID[1], e->acPortID[2]);
    CoreFree(e);
    e = next;
  }
  g_pLinkStatusList = nullptr;
  // The index has to go with the list, because its keys view bytes inside the entries just freed.
  g_index = TotalIndex{};
}

// Returns 0 when done, 8 without a device and 51 when the library refuses. The statistics held in
// the device record are cleared first, and stay cleared even if the library call then fails.
int ResetLinkStatus(SDMDevice* device) {
  TCLILogMessage(100, "ResetLinkStatus:  Enter...");
  int result = 8;
  if (device != nullptr) {
    std::memset(&device->DeviceStatistics, 0, sizeof device->DeviceStatistics);
    device->LastIOCount = device->LastMegabyteCount = device->LastPollTime = 0;
    zvcli::begin_change();
    const SDMGT_STATUS rc = SDResetStatistics(static_cast<std::int32_t>(device->DeviceHandle), 0);
    TCLILogMessage(100, "ResetLinkStatus: SDResetStatistics() return 0x%x(%s)", rc, SDGetErrorString(rc));
    result = rc == 0 ? 0 : 51;
  }
  TCLILogMessage(100, "ResetLinkStatus:  Return %d", result);
  return result;
}

// Works through a statistics read: the option goes to the library with the request, and the 512
// bytes that come back are thrown away. Returns 0, 8 without a device, 115 without memory or 55
// when the call fails.
int ResetFwPrivStatsCounters(SDMDevice* device, std::uint16_t option) {
  TCLILogMessage(100, "ResetFwPrivStatsCounters:  Enter...");
  int result = 8;
  if (device != nullptr) {
    auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(512));
    if (buffer == nullptr) {
      result = 115;
    } else {
      const SDMGT_STATUS rc =
          SDGetPrivStatsEx(static_cast<std::int32_t>(device->DeviceHandle), 0, buffer, 512, option);
      TCLILogMessage(100, "ResetFwPrivStatsCounters: SDGetPrivStatsEx() return 0x%x(%s)", rc, SDGetErrorString(rc));
      CoreFree(buffer);
      result = rc == 0 ? 0 : 55;
    }
  }
  TCLILogMessage(100, "ResetFwPrivStatsCounters:  Return %d", result);
  return result;
}

int ResetLinkStatusCounters(SDMDevice* device) {
  char message[200];
  int result = 8;
  if (device == nullptr) {
    std::snprintf(message, sizeof message, "Unable to locate the specified HBA!");
  } else {
    char model[64];
    zvmonitor::model_text(device, model, sizeof model);
    // Folds the failures of the inner call, such as 115 or 55, into 51, so callers see 0, 8 or 51.
    result = ResetFwPrivStatsCounters(device, 1) == 0 ? 0 : 51;
    if (result == 0)
      std::snprintf(message, sizeof message, "FW counters of HBA %d (%s) have been reset successfully",
                    static_cast<int>(device->DeviceNumber), model);
    else
      std::snprintf(message, sizeof message, "Unable to reset fw counters of this HBA (Instance %lu - %s)!",
                    static_cast<unsigned long>(device->DeviceNumber), model);
  }
  // In XML a success carries no text, just code 0; plain output prints the message in both cases.
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(result == 0 ? 0 : 1, result == 0 ? nullptr : message, 0, 1, 1);
  else
    tcfxPrint(message);
  return result;
}

// Builds a list of identities whose counters stay zero, and leaves the total list alone. Without a
// device it returns one blank entry; null means that memory ran out.
LinkStatusEntry* ResetCurrentLinkStatus(SDMDevice* device) {
  LinkStatusEntry* head = new_entry();
  if (head == nullptr) {
    CoreLogMessage(100, "GetLinkStatus: Unable to allocate memory for return result!");
    return nullptr;
  }
  if (device == nullptr) return head;
  identify_port(*head, *device);
  head->iLoopID = device->DevicePortProperty.PortType;
  LinkStatusEntry* tail = head;
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    STATISTICS s{};
    // The query serves as a test of whether the target answers; its counters are discarded. Absent
    // or failing targets are left out here, whereas collect lists them with an error.
    if (!present(*t) || query_target(*device, *t, s) != 0) continue;
    LinkStatusEntry* e = new_entry();
    if (e == nullptr) {
      FreeLinkStatusResultList(head);
      return nullptr;
    }
    identify_target(*e, *t);
    e->iStatusCode = -1;
    tail->pNext = e;
    tail = e;
  }
  return head;
}

}  // extern "C"
